// The fold of entities into explicit constraints, their equality and emptiness, and the French
// block that writes them into the planning prompt (exact lines).
#include "ParisCalendar.h"
#include "assistant/PromptEntityExtractor.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;
using Constraints = PromptEntityExtractor::Constraints;

namespace {

// Two projects where one name begins with the other, so the fold rows can show that "nova lab" is
// read as the longer project and that IDs follow the order of first mention.
const QList<PromptProjectRef> kProjects = {{u"id-nova"_s, u"Nova"_s}, {u"id-lab"_s, u"Nova Lab"_s}};

// First line of every non-empty block in the block_data rows; each constraint line follows it,
// joined by newlines.
const QString kHeader =
    u"CONTRAINTES EXPLICITES DE L'UTILISATEUR (prioritaires, à respecter à la lettre, elles priment sur tes règles par défaut) :"_s;
// Ending of the date line: the block rows append it after the list of dates, so every expected
// date line ends with it.
const QString kDaysTail =
    u". Toutes les publications à ces dates uniquement ; plusieurs le même jour sont autorisées, espacées d'au moins 3 heures."_s;

} // namespace

// Lets Constraints be a QTest column and come back through QFETCH.
Q_DECLARE_METATYPE(vesko::PromptEntityExtractor::Constraints)

class tst_PromptConstraints : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fold_data();
    void fold();
    void projectWithoutReferenceKeepsItsText();
    void dismissedEntitiesAreLeftOut();
    void equalityAndEmptiness();
    void block_data();
    void block();
};

// Rows pair a sentence, read at kNow (the day before the 15 March that "demain" gives), with the
// constraints it folds to and the expected period label, a null QString meaning none. The rows pin
// the fold's rules: a day said twice is kept once, days come out ascending, the first count and
// the first period win, times keep order and repeats, and projects and networks are kept once
// each.
void tst_PromptConstraints::fold_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<Constraints>("expected");
    QTest::addColumn<QString>("label");

    QTest::newRow("nothing") << u"Bonjour"_s << Constraints{} << QString();
    Constraints sameDay;
    sameDay.days = {day(2025, 3, 15)};
    QTest::newRow("same day twice") << u"demain, oui demain"_s << sameDay << QString();
    Constraints twoDays;
    twoDays.days = {day(2025, 3, 15), day(2025, 3, 16)};
    // "après-demain" is read first in the sentence, yet 15 March comes before 16 March: days are
    // sorted, not kept in reading order.
    QTest::newRow("days ascending") << u"après-demain ou demain"_s << twoDays << QString();
    Constraints firstCount;
    firstCount.count = 2;
    QTest::newRow("first count wins") << u"2 posts, non 3 posts"_s << firstCount << QString();
    Constraints firstPeriod;
    firstPeriod.periodStart = day(2025, 3, 14);
    firstPeriod.periodEnd = day(2025, 3, 16);
    // Only the first period is kept, and its label is the text as matched; "cette semaine" on
    // Friday 14 March runs from today to Sunday 16.
    QTest::newRow("first period wins") << u"cette semaine, sinon le mois prochain"_s << firstPeriod
                                       << u"cette semaine"_s;
    Constraints repeatedTimes;
    // Unlike days, times are neither sorted nor deduplicated: 18:00 appears twice.
    repeatedTimes.times = {{18, 0}, {9, 30}, {18, 0}};
    QTest::newRow("times kept in order with repeats") << u"18h, 9h30 et 18h"_s << repeatedTimes << QString();
    Constraints projects;
    // Names come from the project list, not the typed text: "nova lab" in the sentence still
    // yields "Nova Lab". The three mentions give two projects, ordered by first mention.
    projects.projectIDs = {u"id-lab"_s, u"id-nova"_s};
    projects.projectNames = {u"Nova Lab"_s, u"Nova"_s};
    QTest::newRow("projects once, by first mention") << u"nova lab, Nova et NOVA LAB"_s << projects << QString();
    Constraints networks;
    // Insta and Instagram both name instagram, twitter and X both name x, so four mentions give
    // two platforms.
    networks.platforms = {u"instagram"_s, u"x"_s};
    QTest::newRow("networks once") << u"Insta, Instagram, twitter et sur X"_s << networks << QString();
    Constraints all;
    all.projectIDs = {u"id-nova"_s};
    all.projectNames = {u"Nova"_s};
    all.count = 3;
    all.days = {day(2025, 3, 15)};
    all.times = {{18, 0}};
    all.platforms = {u"instagram"_s};
    QTest::newRow("sentence") << u"3 posts Nova demain à 18h sur Instagram"_s << all << QString();
}

// Extracts with kNow and the Paris calendar, then folds with the same project list, so the fold
// can look up each project's name by its ID.
void tst_PromptConstraints::fold()
{
    QFETCH(QString, sentence);
    QFETCH(Constraints, expected);
    QFETCH(QString, label);
    const auto entities = PromptEntityExtractor::extract(sentence, kProjects, kNow, paris());
    const Constraints folded = PromptEntityExtractor::constraints(entities, kProjects);
    QCOMPARE(folded, expected);
    // Equality leaves names and labels out: check them on their own.
    QCOMPARE(folded.projectNames, expected.projectNames);
    // A null label in the row means the fold must leave periodLabel unset; otherwise it must hold
    // that exact text.
    QCOMPARE(folded.periodLabel, label.isNull() ? std::nullopt : std::optional(label));
    // Only the "Bonjour" row expects nothing that binds the plan.
    QCOMPARE(folded.isEmpty(), sentence == u"Bonjour"_s);
}

// An entity whose ID is missing from the project list: the fold keeps the ID and, with no name to
// look up, falls back on the text the entity carries.
void tst_PromptConstraints::projectWithoutReferenceKeepsItsText()
{
    PromptEntity gone;
    gone.kind = PromptEntity::Kind::project;
    gone.text = u"Ancien Projet"_s;
    gone.projectID = u"id-gone"_s;
    const Constraints c = PromptEntityExtractor::constraints({gone}, kProjects);
    QCOMPARE(c.projectIDs, QStringList{u"id-gone"_s});
    QCOMPARE(c.projectNames, QStringList{u"Ancien Projet"_s});
}

void tst_PromptConstraints::dismissedEntitiesAreLeftOut()
{
    // How the assistant store uses keys: the user dismissed the chip "Demain"; the other
    // spelling of the same day in the sentence goes with it.
    const auto entities = PromptEntityExtractor::extract(u"Demain 18h, demain"_s, {}, kNow, paris());
    // A key of the shape key() returns; both "Demain" and "demain" must give it, since the test
    // expects no day left and only the 18h time to fold.
    const QSet<QString> ignored = {u"day|demain"_s};
    QList<PromptEntity> kept;
    for (const PromptEntity &e : entities) {
        if (!ignored.contains(e.key()))
            kept.append(e);
    }
    const Constraints c = PromptEntityExtractor::constraints(kept, {});
    QVERIFY(c.days.isEmpty());
    QCOMPARE(c.times.size(), 1);
}

// Copies that differ only in display fields must compare equal, while a change to a binding field
// (times, period end) must break equality.
void tst_PromptConstraints::equalityAndEmptiness()
{
    Constraints a;
    a.projectIDs = {u"p"_s};
    a.projectNames = {u"Nova"_s};
    a.periodStart = day(2025, 3, 17);
    a.periodEnd = day(2025, 3, 23);
    a.periodLabel = u"la semaine prochaine"_s;
    Constraints b = a;
    b.projectNames = {u"Autre nom"_s};
    b.periodLabel = u"next week"_s;
    // b differs from a only in projectNames and periodLabel, which equality ignores.
    QCOMPARE(a, b);
    b.times = {{9, 5}};
    QVERIFY(!(a == b));
    Constraints c = a;
    c.periodEnd = day(2025, 3, 24);
    QVERIFY(!(a == c));

    // Only the fields that bind the plan make constraints non-empty.
    Constraints onlyLabels;
    onlyLabels.projectNames = {u"Nova"_s};
    onlyLabels.periodEnd = day(2025, 3, 23);
    onlyLabels.periodLabel = u"x"_s;
    // A period end with no start does not make the constraints non-empty, and empty constraints
    // write no block at all.
    QVERIFY(onlyLabels.isEmpty());
    QCOMPARE(PromptEntityExtractor::constraintBlock(onlyLabels, paris()), QString());
}

// Each row gives constraints and the exact lines the block must contain; the test joins them with
// newlines. The full row fixes the line order: header, projects, count, days, times, networks.
void tst_PromptConstraints::block_data()
{
    QTest::addColumn<Constraints>("constraints");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty") << Constraints{} << QStringList{};
    Constraints platformOnly;
    platformOnly.platforms = {u"linkedin"_s};
    // A single binding field is enough for the header to appear.
    QTest::newRow("network only") << platformOnly
                                  << QStringList{kHeader, u"- Réseaux imposés : linkedin. Aucun autre réseau."_s};
    Constraints example;
    example.projectIDs = {u"p"_s};
    example.projectNames = {u"Nova"_s};
    example.count = 3;
    example.days = {day(2025, 3, 14)};
    example.times = {{18, 0}};
    example.platforms = {u"instagram"_s};
    // Each date is written as its ISO date, then the French weekday, day without leading zero,
    // month and year; 14 March 2025 is a Friday, hence "vendredi".
    QTest::newRow("full") << example
                          << QStringList{kHeader,
                                         u"- Projet(s) : Nova. Uniquement ce(s) projet(s)."_s,
                                         u"- Nombre exact de publications : 3. Ni plus, ni moins."_s,
                                         u"- Date(s) imposée(s) : 2025-03-14 (vendredi 14 mars 2025)"_s + kDaysTail,
                                         u"- Heure(s) imposée(s) : 18:00."_s,
                                         u"- Réseaux imposés : instagram. Aucun autre réseau."_s};
    Constraints period;
    period.periodStart = day(2025, 3, 17);
    period.periodEnd = day(2025, 3, 23);
    period.periodLabel = u"la semaine prochaine"_s;
    // The label is quoted in French guillemets inside the line; the bare row below shows the
    // parentheses go away with it.
    QTest::newRow("period with label")
        << period
        << QStringList{kHeader, u"- Période imposée (« la semaine prochaine ») : du 2025-03-17 au 2025-03-23."_s};
    Constraints bare = period;
    bare.periodLabel.reset();
    QTest::newRow("period without label")
        << bare << QStringList{kHeader, u"- Période imposée : du 2025-03-17 au 2025-03-23."_s};
    // Days set on top of a period replace the period line: the expected block has the date line
    // and no period line. The dates sit on both 2025 clock changes and across a new year, and must
    // still get the right weekday.
    Constraints daysWin = period;
    daysWin.days = {day(2025, 3, 30), day(2025, 10, 26), day(2026, 1, 1)};
    QTest::newRow("days win over the period, change days and new year")
        << daysWin
        << QStringList{kHeader, u"- Date(s) imposée(s) : 2025-03-30 (dimanche 30 mars 2025), 2025-10-26 "
                                "(dimanche 26 octobre 2025), 2026-01-01 (jeudi 1 janvier 2026)"_s
                                    + kDaysTail};
    Constraints times;
    // Times are written on two digits each, HH:MM, with repeats kept and midnight as 00:00; the
    // block does not sort them either.
    times.times = {{9, 5}, {9, 5}, {0, 0}};
    QTest::newRow("times on two digits, repeats kept")
        << times << QStringList{kHeader, u"- Heure(s) imposée(s) : 09:05, 09:05, 00:00."_s};
    Constraints two;
    two.projectIDs = {u"a"_s, u"b"_s};
    two.projectNames = {u"Nova"_s, u"Café Crème"_s};
    two.platforms = {u"x"_s, u"tiktok"_s};
    // Names and platforms come out in the order stored, not alphabetically, and names keep their
    // accents as stored.
    QTest::newRow("names and networks in stored order")
        << two
        << QStringList{kHeader, u"- Projet(s) : Nova, Café Crème. Uniquement ce(s) projet(s)."_s,
                       u"- Réseaux imposés : x, tiktok. Aucun autre réseau."_s};
}

void tst_PromptConstraints::block()
{
    QFETCH(Constraints, constraints);
    QFETCH(QStringList, lines);
    // Joining with '\n' means no trailing newline, and the empty row's empty list joins to an
    // empty string.
    QCOMPARE(PromptEntityExtractor::constraintBlock(constraints, paris()), lines.join(u'\n'));
}

VESKO_TEST_MAIN(tst_PromptConstraints)
#include "tst_PromptConstraints.moc"
