// Plan application: where each planned post really goes (limit and count, project matching, imposed days, period,
// times, spacing, passed hours, taken days, daylight-saving days in Paris), its networks and texts, and the French
// notes that explain each correction.
#include "AssistantFixture.h"

#include "assistant/AssistantStore.h"
#include "assistant/PlanApplication.h"
#include "model/PostVariant.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/TemporarySettings.h"

#include "support/TestMain.h"
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// "Nova|2026-03-05|18:00" (project name as the AI wrote it, date, time).
AssistantPlan::PlannedPost planned(const QString &spec)
{
    // value() turns missing fields into empty strings, so a spec without a time gives an empty
    // time.
    const QStringList parts = spec.split(u'|');
    AssistantPlan::PlannedPost post;
    post.projectName = parts.value(0);
    post.date = parts.value(1);
    post.time = parts.value(2);
    // Every planned post gets the title Titre and a single instagram text, Texte; tests override
    // these where they matter.
    post.title = u"Titre"_s;
    post.variants = {{u"instagram"_s, u"Texte"_s}};
    return post;
}

QList<AssistantPlan::PlannedPost> plannedList(const QStringList &specs)
{
    QList<AssistantPlan::PlannedPost> out;
    for (const QString &spec : specs)
        out << planned(spec);
    return out;
}

// The same spec repeated, for rows that test limits and periods.
QStringList repeated(const QString &spec, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out << spec;
    return out;
}

} // namespace

class tst_PlanApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void placement_data();
    void placement();
    void networksAndTexts();
    void findProject_data();
    void findProject();
    void manyTakenDaysAreSkippedInOrder();
    void maxPostsSetting_data();
    void maxPostsSetting();

private:
    Project *project(const QString &name) const;

    // An in-memory model, rebuilt for each test.
    std::unique_ptr<ModelContext> m_context;
    // The three projects from init, in insertion order.
    QList<Project *> m_projects;
    TestEnvironment m_env;
};

void tst_PlanApplication::init()
{
    m_context = ModelContext::openInMemory(veskoSchema());
    m_context->setAutosaveEnabled(false);
    m_projects.clear();
    // The three projects are recreated for each test, so no row sees the posts or projects of an
    // earlier one.
    for (const QString &name : {u"Café Lumière"_s, u"Nova"_s, u"Atelier Bois"_s})
        m_projects << m_context->insert(std::make_unique<Project>(name, u"Accroche"_s, u"☕"_s, u"FF7A59"_s));
}

void tst_PlanApplication::cleanup()
{
    // The raw pointers are dropped before the context that owns the projects is destroyed.
    m_projects.clear();
    m_context.reset();
}

// Lookup by exact name; returns nullptr when no project has it.
Project *tst_PlanApplication::project(const QString &name) const
{
    for (Project *p : m_projects) {
        if (p->name() == name)
            return p;
    }
    return nullptr;
}

void tst_PlanApplication::placement_data()
{
    QTest::addColumn<QString>("now");
    QTest::addColumn<int>("maxPosts");
    QTest::addColumn<int>("count");               // -1: none asked
    QTest::addColumn<QStringList>("constrained"); // project names in the constraints
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<QStringList>("period"); // start and end day, or empty
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QStringList>("existing"); // "Nova@2026-03-05 10:00"
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<QStringList>("expected"); // "Nova@2026-03-05 18:00+01"
    QTest::addColumn<QStringList>("notes");

    // Monday 2 March 2026 at 09:00 in Paris, the default now.
    const QString monday = u"2026-03-02 09:00"_s;
    const QStringList none;
    // The note added whenever planned posts are cut off at the limit.
    const QString limit10 = u"Limite de 10 publications par demande : les suivantes n'ont pas été créées."_s;

    QStringList twelve;
    QStringList ten;
    // d runs from 10 to 21, giving twelve planned posts; only the first ten, the 10th to the 19th,
    // are expected.
    for (int d = 10; d < 22; ++d) {
        twelve << u"Nova|2026-03-%1|18:00"_s.arg(d);
        if (d < 20)
            ten << u"Nova@2026-03-%1 18:00+01"_s.arg(d);
    }
    // maxPosts 0 still gives a limit of 10, as the note shows.
    QTest::newRow("twelve planned, limit 10")
        << monday << 0 << -1 << none << none << none << none << none << none << twelve << ten << QStringList{limit10};
    // Asking for more than the limit adds a second note after the limit note.
    QTest::newRow("asked 15 above the limit")
        << monday << 10 << 15 << none << none << none << none << none << none << twelve << ten
        << QStringList{limit10, u"Tu as demandé 15 publications : la limite est de 10 par demande."_s};
    // When the AI gives fewer posts than asked, a note tells how many were created.
    QTest::newRow("asked 3, the AI gave 2") << monday << 10 << 3 << none << none << none << none << none << none
                                            << QStringList{u"Nova|2026-03-05|18:00"_s, u"Nova|2026-03-06|18:00"_s}
                                            << QStringList{u"Nova@2026-03-05 18:00+01"_s, u"Nova@2026-03-06 18:00+01"_s}
                                            << QStringList{u"2 publication(s) créée(s) sur les 3 demandées."_s};
    // With no posts at all, there is no shortfall note either.
    QTest::newRow("asked 3, the AI gave none")
        << monday << 10 << 3 << none << none << none << none << none << none << none << none << none;
    // A count of zero creates nothing, even with a post planned, and adds no note.
    QTest::newRow("asked 0") << monday << 10 << 0 << none << none << none << none << none << none
                             << QStringList{u"Nova|2026-03-05|18:00"_s} << none << none;

    // cafe lumiere matches after folding and LUMIERE by containment; !!! matches nothing and is
    // dropped with a note, while the rest keep their days.
    QTest::newRow("names folded, contained, unknown")
        << monday << 10 << -1 << none << none << none << none << none << none
        << QStringList{u"cafe lumiere|2026-03-05|18:00"_s, u"LUMIERE|2026-03-06|18:00"_s, u"!!!|2026-03-07|18:00"_s,
                       u"Nova|2026-03-07|18:00"_s}
        << QStringList{u"Café Lumière@2026-03-05 18:00+01"_s, u"Café Lumière@2026-03-06 18:00+01"_s,
                       u"Nova@2026-03-07 18:00+01"_s}
        << QStringList{u"Projet « !!! » introuvable, publication ignorée."_s};
    // With one target, a name that matches no project goes to that target.
    QTest::newRow("unknown name, one target takes it")
        << monday << 10 << -1 << QStringList{u"Nova"_s} << QStringList{u"Nova"_s} << none << none << none << none
        << QStringList{u"Marque X|2026-03-05|18:00"_s} << QStringList{u"Nova@2026-03-05 18:00+01"_s} << none;
    // With two targets, an unknown name is dropped; a known project outside the targets goes to
    // targets[index % 2], counting the dropped post, so index 1 goes to Atelier Bois and index 2
    // to Nova, and both keep 5 March because their projects differ.
    QTest::newRow("two targets: unknown skipped, others spread by index")
        << monday << 10 << -1 << QStringList{u"Nova"_s, u"Atelier Bois"_s} << QStringList{u"Nova"_s, u"Atelier Bois"_s}
        << none << none << none << none
        << QStringList{u"Inconnu|2026-03-05|18:00"_s, u"Café Lumière|2026-03-05|18:00"_s,
                       u"Café Lumière|2026-03-05|18:00"_s}
        << QStringList{u"Atelier Bois@2026-03-05 18:00+01"_s, u"Nova@2026-03-05 18:00+01"_s}
        << QStringList{u"Projet « Inconnu » introuvable, publication ignorée."_s};

    // An unparsable time discards the planned slot, date included: the post goes to today at
    // 10:00, which is still ahead of 09:00.
    QTest::newRow("time 9h does not parse: default time today")
        << monday << 10 << -1 << none << none << none << none << none << none << QStringList{u"Nova|2026-03-04|9h"_s}
        << QStringList{u"Nova@2026-03-02 10:00+01"_s} << none;
    // Without day constraints, a second post for the same project on the same day moves to the
    // next free day, with a note.
    QTest::newRow("free mode, same free day twice")
        << monday << 10 << -1 << none << none << none << none << none << none
        << QStringList{u"Nova|2026-03-05|18:00"_s, u"Nova|2026-03-05|18:00"_s}
        << QStringList{u"Nova@2026-03-05 18:00+01"_s, u"Nova@2026-03-06 18:00+01"_s}
        << QStringList{u"Nova avait déjà une publication le 5 mars 2026 : décalée au 6 mars 2026."_s};
    // Nova's stored posts on the 5th and the 6th take both days whatever their hour; Café
    // Lumière's post on the 7th does not count against Nova.
    QTest::newRow("free mode, days already taken by stored posts")
        << monday << 10 << -1 << none << none << none << none << none
        << QStringList{u"Nova@2026-03-05 10:00"_s, u"Nova@2026-03-06 21:00"_s, u"Café Lumière@2026-03-07 10:00"_s}
        << QStringList{u"Nova|2026-03-05|18:00"_s} << QStringList{u"Nova@2026-03-07 18:00+01"_s}
        << QStringList{u"Nova avait déjà une publication le 5 mars 2026 : décalée au 7 mars 2026."_s};
    // Five minutes ahead is too soon: the post goes to the next day at 10:00, and no note is
    // added.
    QTest::newRow("free mode, five minutes from now: tomorrow 10:00, no note")
        << monday << 10 << -1 << none << none << none << none << none << none << QStringList{u"Nova|2026-03-02|09:05"_s}
        << QStringList{u"Nova@2026-03-03 10:00+01"_s} << none;
    // A past date moves to tomorrow at 10:00; tomorrow already holds a Nova post, so the post
    // lands on the 4th, and the note names the 3rd, the day it was moved from.
    QTest::newRow("free mode, passed hour and tomorrow taken")
        << monday << 10 << -1 << none << none << none << none << none << QStringList{u"Nova@2026-03-03 08:00"_s}
        << QStringList{u"Nova|2026-03-01|18:00"_s} << QStringList{u"Nova@2026-03-04 10:00+01"_s}
        << QStringList{u"Nova avait déjà une publication le 3 mars 2026 : décalée au 4 mars 2026."_s};
    // A requested time replaces the AI's time, while each post keeps its own day.
    QTest::newRow("free mode, requested time on the planned day")
        << monday << 10 << -1 << none << none << none << none << QStringList{u"07:15"_s} << none
        << QStringList{u"Nova|2026-03-05|18:00"_s, u"Nova|2026-03-06|18:00"_s}
        << QStringList{u"Nova@2026-03-05 07:15+01"_s, u"Nova@2026-03-06 07:15+01"_s} << none;

    // Posts planned outside the requested days are given those days in turn by index (9, 11, 9,
    // 11), each keeping its own time; a second post on the same day is not moved.
    QTest::newRow("days Monday and Wednesday, four posts elsewhere")
        << monday << 10 << -1 << none << none << QStringList{u"2026-03-09"_s, u"2026-03-11"_s} << none << none << none
        << QStringList{u"Nova|2026-03-20|10:00"_s, u"Nova|2026-03-20|11:00"_s, u"Nova|2026-03-21|18:00"_s,
                       u"Nova|2026-03-22|19:00"_s}
        << QStringList{u"Nova@2026-03-09 10:00+01"_s, u"Nova@2026-03-11 11:00+01"_s, u"Nova@2026-03-09 18:00+01"_s,
                       u"Nova@2026-03-11 19:00+01"_s}
        << none;
    // A stored post on a requested day does not push the new post off that day.
    QTest::newRow("a post already on a requested day stays on it")
        << monday << 10 << -1 << none << none << QStringList{u"2026-03-09"_s, u"2026-03-11"_s} << none << none
        << QStringList{u"Nova@2026-03-11 10:00"_s} << QStringList{u"Nova|2026-03-11|18:00"_s}
        << QStringList{u"Nova@2026-03-11 18:00+01"_s} << none;
    // Three posts on one day come out at 09:00, 12:30 and 17:30, each at least three hours after
    // the one before.
    QTest::newRow("one day, 09:00 10:00 11:00 spaced by three hours")
        << monday << 10 << -1 << none << none << QStringList{u"2026-03-09"_s} << none << none << none
        << QStringList{u"Nova|2026-03-09|09:00"_s, u"Nova|2026-03-09|10:00"_s, u"Nova|2026-03-09|11:00"_s}
        << QStringList{u"Nova@2026-03-09 09:00+01"_s, u"Nova@2026-03-09 12:30+01"_s, u"Nova@2026-03-09 17:30+01"_s}
        << none;
    // With one requested time and two posts, the first takes 18:00 and the second gets another
    // slot, 09:30.
    QTest::newRow("one day, one time, two posts: the second moves to a slot")
        << monday << 10 << -1 << none << none << QStringList{u"2026-03-09"_s} << none << QStringList{u"18:00"_s} << none
        << QStringList{u"Nova|2026-03-09|10:00"_s, u"Nova|2026-03-09|10:00"_s}
        << QStringList{u"Nova@2026-03-09 18:00+01"_s, u"Nova@2026-03-09 09:30+01"_s} << none;
    // Requested times only one hour apart are both kept, despite the spacing.
    QTest::newRow("one day, two close times: both kept")
        << monday << 10 << -1 << none << none << QStringList{u"2026-03-09"_s} << none
        << QStringList{u"18:00"_s, u"19:00"_s} << none
        << QStringList{u"Nova|2026-03-09|10:00"_s, u"Nova|2026-03-09|10:00"_s}
        << QStringList{u"Nova@2026-03-09 18:00+01"_s, u"Nova@2026-03-09 19:00+01"_s} << none;
    // It is 19:00 on the imposed day and 18:00 has passed, so the post goes one hour from now, at
    // 20:00, with a note.
    QTest::newRow("imposed day today, hour passed: one hour from now")
        << u"2026-03-02 19:00"_s << 10 << -1 << none << none << QStringList{u"2026-03-02"_s} << none
        << QStringList{u"18:00"_s} << none << QStringList{u"Nova|2026-03-02|18:00"_s}
        << QStringList{u"Nova@2026-03-02 20:00+01"_s}
        << QStringList{u"Une heure demandée était déjà passée : publication placée dans une heure."_s};
    // Unlike free mode, an imposed day is used even when the project already has a post on it.
    QTest::newRow("imposed days ignore taken days")
        << monday << 10 << -1 << none << none << QStringList{u"2026-03-09"_s} << none << none
        << QStringList{u"Nova@2026-03-09 08:00"_s} << QStringList{u"Nova|2026-03-09|18:00"_s}
        << QStringList{u"Nova@2026-03-09 18:00+01"_s} << none;

    // A count of 3 over the seven days from the 9th to the 15th spreads the posts two days apart:
    // the 9th, 11th and 13th.
    QTest::newRow("period of 7 days, limit 3: days 1, 3, 5")
        << monday << 10 << 3 << none << none << none << QStringList{u"2026-03-09"_s, u"2026-03-15"_s} << none << none
        << repeated(u"Nova|2026-04-01|18:00"_s, 3)
        << QStringList{u"Nova@2026-03-09 18:00+01"_s, u"Nova@2026-03-11 18:00+01"_s, u"Nova@2026-03-13 18:00+01"_s}
        << none;
    // Without a count, the posts fill the first days of the period in a row.
    QTest::newRow("period of 7 days, limit 10: days 1, 2, 3")
        << monday << 10 << -1 << none << none << none << QStringList{u"2026-03-09"_s, u"2026-03-15"_s} << none << none
        << repeated(u"Nova|2026-04-01|18:00"_s, 3)
        << QStringList{u"Nova@2026-03-09 18:00+01"_s, u"Nova@2026-03-10 18:00+01"_s, u"Nova@2026-03-11 18:00+01"_s}
        << none;
    // A planned day that is already inside the period is kept.
    QTest::newRow("a day inside the period stays")
        << monday << 10 << -1 << none << none << none << QStringList{u"2026-03-09"_s, u"2026-03-15"_s} << none << none
        << QStringList{u"Nova|2026-03-12|18:00"_s} << QStringList{u"Nova@2026-03-12 18:00+01"_s} << none;

    // Europe/Paris: 29 March 2026 skips 02:00-03:00, 25 October 2026 repeats 02:00-03:00.
    QTest::newRow("spring gap: 02:30 becomes the first time after it")
        << monday << 10 << -1 << none << none << none << none << none << none << QStringList{u"Nova|2026-03-29|02:30"_s}
        << QStringList{u"Nova@2026-03-29 03:00+02"_s} << none;
    // On the repeated hour, 02:30 takes the earlier occurrence, still in summer time at +02.
    QTest::newRow("autumn repeat: 02:30 is its first occurrence")
        << monday << 10 << -1 << none << none << none << none << none << none << QStringList{u"Nova|2026-10-25|02:30"_s}
        << QStringList{u"Nova@2026-10-25 02:30+02"_s} << none;
    // The 28th is taken, so the post moves to the 29th, and its offset changes to +02 with the
    // date.
    QTest::newRow("taken day before the spring change moves across it")
        << monday << 10 << -1 << none << none << none << none << none << QStringList{u"Nova@2026-03-28 12:00"_s}
        << QStringList{u"Nova|2026-03-28|18:00"_s} << QStringList{u"Nova@2026-03-29 18:00+02"_s}
        << QStringList{u"Nova avait déjà une publication le 28 mars 2026 : décalée au 29 mars 2026."_s};
    // The requested 20:00 on 25 October falls in winter time again, +01.
    QTest::newRow("imposed day on the autumn change at a requested time")
        << monday << 10 << -1 << none << none << QStringList{u"2026-10-25"_s} << none << QStringList{u"20:00"_s} << none
        << QStringList{u"Nova|2026-10-20|10:00"_s} << QStringList{u"Nova@2026-10-25 20:00+01"_s} << none;
    // A count of 2 over 28 to 31 March gives the 28th and the 30th, one on each side of the
    // change, both at 09:00 local.
    QTest::newRow("period across the spring change")
        << monday << 10 << 2 << none << none << none << QStringList{u"2026-03-28"_s, u"2026-03-31"_s} << none << none
        << repeated(u"Nova|2026-05-01|09:00"_s, 2)
        << QStringList{u"Nova@2026-03-28 09:00+01"_s, u"Nova@2026-03-30 09:00+02"_s} << none;
}

void tst_PlanApplication::placement()
{
    QFETCH(QString, now);
    QFETCH(int, maxPosts);
    QFETCH(int, count);
    QFETCH(QStringList, constrained);
    QFETCH(QStringList, targets);
    QFETCH(QStringList, days);
    QFETCH(QStringList, period);
    QFETCH(QStringList, times);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, plan);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, notes);

    const CalendarContext calendar = parisCalendar();
    PromptEntityExtractor::Constraints c;
    for (const QString &name : constrained) {
        // Each constrained project is listed both by cloud ID and by name.
        c.projectIDs << project(name)->cloudID();
        c.projectNames << name;
    }
    // A count of -1 leaves the constraint unset, which is not the same as asking for zero.
    if (count >= 0)
        c.count = count;
    for (const QString &day : days)
        c.days << paris(day + u" 00:00"_s);
    if (!period.isEmpty()) {
        c.periodStart = paris(period.at(0) + u" 00:00"_s);
        c.periodEnd = paris(period.at(1) + u" 00:00"_s);
    }
    for (const QString &time : times)
        c.times << PromptEntityExtractor::TimeOfDay{time.left(2).toInt(), time.mid(3).toInt()};
    QList<Project *> targetProjects;
    for (const QString &name : targets)
        targetProjects << project(name);
    QList<Post *> existingPosts;
    for (const QString &spec : existing) {
        // Stored posts are scheduled at the spec's time and assigned to the project named before
        // the @.
        Post *post = m_context->insert(
            std::make_unique<Post>(u"Déjà là"_s, QString(), paris(spec.section(u'@', 1)), PostStatus::scheduled));
        post->setProject(project(spec.section(u'@', 0, 0)));
        existingPosts << post;
    }

    const QDateTime fixedNow = paris(now);
    // The clock always returns the row's now, so past and near times are judged against that
    // moment.
    const PlanApplication application(
        maxPosts, [fixedNow] { return fixedNow; }, calendar);
    // The arguments are the planned posts, the target projects, every project, the stored posts,
    // the constraints, and the context that receives the new posts.
    const PlanApplication::Result result = application.apply(plannedList(plan), targetProjects, m_projects,
                                                             existingPosts, c, *m_context);

    QStringList placed;
    // parisText includes the UTC offset, so each row also checks which side of a clock change a
    // post lands on.
    for (const Post *post : result.posts)
        placed << post->project()->name() + u'@' + parisText(*post->scheduledAt());
    QCOMPARE(placed, expected);
    QCOMPARE(result.notes, notes);
}

void tst_PlanApplication::networksAndTexts()
{
    const QDateTime now = paris(u"2026-03-02 09:00"_s);
    const PlanApplication application(
        10, [now] { return now; }, parisCalendar());

    AssistantPlan::PlannedPost plain = planned(u"Nova|2026-03-05|18:00"_s);
    // Two texts and two hashtags, one already starting with # and one without.
    plain.variants = {{u"instagram"_s, u"Le texte Insta"_s}, {u"x"_s, u"Court"_s}};
    plain.hashtags = {u"#Spring"_s, u"sale"_s};

    AssistantPlan::PlannedPost chosenByAI = planned(u"Nova|2026-03-06|18:00"_s);
    // threads and the capitalised Instagram do not count, so only linkedin and x end up enabled.
    chosenByAI.platforms = {u"linkedin"_s, u"threads"_s, u"Instagram"_s, u"x"_s};
    chosenByAI.variants = {{u"x"_s, u"Déjà #tagué"_s}, {u"linkedin"_s, u"Pro"_s}};
    // A hashtag with a # inside it and an empty one test the hashtag line.
    chosenByAI.hashtags = {u"a#b"_s, QString()};

    AssistantPlan::PlannedPost noVariants = planned(u"Nova|2026-03-07|18:00"_s);
    noVariants.variants.clear();
    noVariants.title = u"Juste un titre"_s;

    PromptEntityExtractor::Constraints none;
    PlanApplication::Result result = application.apply({plain, chosenByAI, noVariants}, {}, m_projects, {}, none,
                                                       *m_context);
    QCOMPARE(result.posts.size(), 3);

    // Each variant as its platform, + or - for enabled, then its text, in the post's variant
    // order.
    const auto variantsOf = [](const Post *post) {
        QStringList out;
        for (const PostVariant *v : post->variants())
            out << rawValue(v->platform()) + (v->isEnabled() ? u"+"_s : u"-"_s) + u':' + v->text();
        return out;
    };
    // Neither the sentence nor the AI names a network: Instagram first (its text is the body), then Facebook.
    const Post *first = result.posts.at(0);
    // The Instagram text, a blank line, then the hashtag line, where sale has gained its #.
    QCOMPARE(first->body(), u"Le texte Insta\n\n#Spring #sale"_s);
    QCOMPARE(first->status(), PostStatus::draft);
    QVERIFY(first->isProposal());
    QCOMPARE(first->title(), u"Titre"_s);
    // The five networks always appear in this order; those without their own text take the first
    // variant's text, and only the instagram variant carries the hashtag line.
    QCOMPARE(variantsOf(first),
             (QStringList{u"facebook+:Le texte Insta"_s, u"instagram+:Le texte Insta\n\n#Spring #sale"_s,
                          u"linkedin-:Le texte Insta"_s, u"x-:Court"_s, u"tiktok-:Le texte Insta"_s}));
    for (const PostVariant *v : first->variants())
        QCOMPARE(v->publishState(), PublishState::pending);

    // The AI's networks, exact raw values only and selectable ones only; the first chooses the body.
    const Post *second = result.posts.at(1);
    // linkedin, the first of the AI's valid networks, gives the body.
    QCOMPARE(second->body(), u"Pro"_s);
    // The networks without their own text take the x text, the first variant listed.
    QCOMPARE(variantsOf(second), (QStringList{u"facebook-:Déjà #tagué"_s, u"instagram-:Déjà #tagué"_s,
                                              u"linkedin+:Pro"_s, u"x+:Déjà #tagué"_s, u"tiktok-:Déjà #tagué"_s}));

    const Post *third = result.posts.at(2);
    // With no variant at all, the title becomes the body.
    QCOMPARE(third->body(), u"Juste un titre"_s);

    // The sentence's networks win over the AI's.
    PromptEntityExtractor::Constraints imposed;
    // youtube is not one of the five variants, so only tiktok ends up enabled, and the AI's
    // linkedin and x are turned off.
    imposed.platforms = {u"tiktok"_s, u"youtube"_s};
    result = application.apply({chosenByAI}, {}, m_projects, {}, imposed, *m_context);
    QCOMPARE(variantsOf(result.posts.at(0)).filter(u"+:"_s), QStringList{u"tiktok+:Déjà #tagué"_s});
    // Inner # signs are removed and an empty tag becomes a lone #: a#b gives #ab, and the empty
    // string gives #.
    QCOMPARE(PlanApplication::hashtagLine(chosenByAI.hashtags), u"#ab #"_s);
}

void tst_PlanApplication::findProject_data()
{
    QTest::addColumn<QStringList>("projects");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");
    const QStringList three{u"Café Lumière"_s, u"Nova"_s, u"Atelier Bois"_s};
    // Case and the hyphen are ignored, along with the accents.
    QTest::newRow("exact after folding") << three << u"CAFE-LUMIERE"_s << u"Café Lumière"_s;
    QTest::newRow("contained") << three << u"bois"_s << u"Atelier Bois"_s;
    QTest::newRow("containing") << three << u"Nova Paris"_s << u"Nova"_s;
    // An exact folded match beats a containment match, even when the containing project comes
    // first.
    QTest::newRow("exact wins over an earlier containment")
        << QStringList{u"Nova Studio"_s, u"Nova"_s} << u"nova"_s << u"Nova"_s;
    QTest::newRow("punctuation only") << three << u"— !"_s << QString();
    // A name that folds to nothing matches a project whose name also folds to nothing.
    QTest::newRow("punctuation only, a project folding to nothing")
        << QStringList{u"Nova"_s, u"🚀"_s} << u"!!"_s << u"🚀"_s;
    QTest::newRow("nothing alike") << three << u"Zèbre"_s << QString();
}

void tst_PlanApplication::findProject()
{
    QFETCH(QStringList, projects);
    QFETCH(QString, name);
    QFETCH(QString, found);
    QList<Project *> list;
    // These projects join the context alongside the three from init, but only this list is
    // searched.
    for (const QString &n : projects)
        list << m_context->insert(std::make_unique<Project>(n, QString(), QString(), u"000000"_s));
    const Project *match = PlanApplication::findProject(name, list);
    // An empty expected name means no match.
    QCOMPARE(match ? match->name() : QString(), found);
}

void tst_PlanApplication::manyTakenDaysAreSkippedInOrder()
{
    // Thirty taken days in a row: the loop walks past all of them and stops on the first free one.
    QList<Post *> existing;
    for (int d = 0; d < 30; ++d) {
        // One Nova post per day at noon, from 5 March to 3 April.
        Post *post = m_context->insert(
            std::make_unique<Post>(u"x"_s, QString(), paris(u"2026-03-05 12:00"_s).addDays(d), PostStatus::scheduled));
        post->setProject(project(u"Nova"_s));
        existing << post;
    }
    const QDateTime now = paris(u"2026-03-02 09:00"_s);
    const PlanApplication application(
        10, [now] { return now; }, parisCalendar());
    const auto result = application.apply(plannedList({u"Nova|2026-03-05|18:00"_s}), {}, m_projects, existing, {},
                                          *m_context);
    // 4 April is the first free day, and it falls in summer time, +02.
    QCOMPARE(parisText(*result.posts.at(0)->scheduledAt()), u"2026-04-04 18:00+02"_s);
}

void tst_PlanApplication::maxPostsSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("max");
    // A missing, zero, negative or non-numeric setting falls back to 10; a numeric text is read as
    // its number.
    QTest::newRow("missing") << QVariant() << 10;
    QTest::newRow("zero") << QVariant(0) << 10;
    QTest::newRow("negative") << QVariant(-4) << 10;
    QTest::newRow("25") << QVariant(25) << 25;
    QTest::newRow("text 3") << QVariant(u"3"_s) << 3;
    QTest::newRow("not a number") << QVariant(u"beaucoup"_s) << 10;
}

void tst_PlanApplication::maxPostsSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(int, max);
    TemporarySettings file;
    // Settings over a temporary file, so each row starts with only its own value.
    Settings settings(file.settings());
    if (stored.isValid())
        settings.setValue(AssistantStore::maxPostsKey, stored);
    TestEnvironment env;
    *env.clock = paris(u"2026-03-02 09:00"_s);
    // The store reads its limit from these settings and takes its clock from env.
    AssistantStore store(settings, env.make());
    QCOMPARE(store.maxPosts(), max);
    // Thirty posts for the same day; the number created must equal the limit.
    const auto result = store.applyPlan(plannedList(repeated(u"Nova|2026-03-05|18:00"_s, 30)), {}, m_projects, {}, {},
                                        *m_context);
    QCOMPARE(result.posts.size(), qsizetype(max));
}

VESKO_TEST_MAIN(tst_PlanApplication)
#include "tst_PlanApplication.moc"
