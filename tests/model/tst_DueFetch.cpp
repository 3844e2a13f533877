// The scheduler's question, "which scheduled posts are due now": a filtered indexed fetch must give exactly the posts
// and the order a plain scan gives, whatever form the filter takes, after any change, and from a reopened file.
#include "support/TemporaryStore.h"

#include "model/Post.h"
#include "model/Project.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTimeZone>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// The instant every due check is asked against; the comparison is inclusive, so a post scheduled
// exactly at this time is due.
const QDateTime kDueMoment(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

// Written without Post::isDueBy, from the plain getters, as the scheduler used to ask.
bool dueByScan(const Post &post, const QString &status, const QDateTime &moment)
{
    // A post is due when its status matches, it is not a proposal, and it has a date at or before
    // the moment; a post without a date is never due.
    const std::optional<QDateTime> when = post.scheduledAt();
    return post.statusRaw() == status && !post.isProposal() && when && *when <= moment;
}

} // namespace

class tst_DueFetch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dueByMoment_data();
    void dueByMoment();
    void filteredIndexedFetchFollowsEveryChange();
};

void tst_DueFetch::dueByMoment_data()
{
    QTest::addColumn<QDateTime>("scheduledAt"); // none when invalid
    QTest::addColumn<bool>("proposal");
    QTest::addColumn<bool>("due");

    // The same instant expressed in another time zone must still be due, so the comparison is by
    // instant and not by wall-clock fields.
    const QDateTime paris = kDueMoment.toTimeZone(QTimeZone("Europe/Paris"_ba));
    QTest::newRow("no date") << QDateTime() << false << false;
    QTest::newRow("a minute ago") << kDueMoment.addSecs(-60) << false << true;
    QTest::newRow("this very moment") << kDueMoment << false << true;
    // One millisecond later is not yet due, so millisecond precision is kept.
    QTest::newRow("a millisecond ahead") << kDueMoment.addMSecs(1) << false << false;
    QTest::newRow("this moment, given in Paris time") << paris << false << true;
    // Proposals are never due, whatever their date.
    QTest::newRow("a proposal whose date has come") << kDueMoment.addDays(-1) << true << false;
    QTest::newRow("a proposal ahead") << kDueMoment.addDays(1) << true << false;
}

void tst_DueFetch::dueByMoment()
{
    QFETCH(QDateTime, scheduledAt);
    QFETCH(bool, proposal);
    QFETCH(bool, due);

    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    // An invalid date from the table becomes no schedule at all.
    Post *post = ctx.insert(std::make_unique<Post>(u"Titre"_s, u"Corps"_s,
                                                   scheduledAt.isValid() ? std::optional(scheduledAt) : std::nullopt,
                                                   PostStatus::scheduled));
    post->setIsProposal(proposal);
    QCOMPARE(post->isDueBy(kDueMoment), due);
    // The indexed fetch by status with the same predicate must find the post exactly when isDueBy
    // says so.
    QCOMPARE(
        ctx.fetchMatching<Post>(Post::StatusRaw, u"scheduled"_s, [](const Post &p) { return p.isDueBy(kDueMoment); })
            .size(),
        due ? 1 : 0);
    ctx.save();

    // Values read back from the file are kept as the store decodes them, not as they were set.
    const Post *reopened = store.reopen().fetch<Post>().value(0);
    // reopened is null if the post was not read back, so the test stops here before it is
    // dereferenced.
    QVERIFY(reopened);
    QCOMPARE(reopened->isDueBy(kDueMoment), due);
}

// Posts keep changing status, date and proposal flag, come and go; after each change every status is asked with a
// lambda, a std::function and an empty std::function, and each answer is compared with a scan.
void tst_DueFetch::filteredIndexedFetchFollowsEveryChange()
{
    const QStringList statuses{u"scheduled"_s, u"draft"_s, u"published"_s};
    // For each status, compares the indexed fetch using a lambda, a std::function and an empty
    // std::function against plain scans. List equality also checks order. The empty function must
    // mean no filter and return every post of that status.
    auto checkAgainstScan = [&](ModelContext &ctx, const QString &when) {
        for (const QString &status : statuses) {
            const auto scanned = ctx.fetch<Post>([&](const Post &p) { return dueByScan(p, status, kDueMoment); });
            const auto byLambda = ctx.fetchMatching<Post>(Post::StatusRaw, status,
                                                          [](const Post &p) { return p.isDueBy(kDueMoment); });
            const std::function<bool(const Post &)> wrapped = [](const Post &p) { return p.isDueBy(kDueMoment); };
            const auto byFunction = ctx.fetchMatching<Post>(Post::StatusRaw, status, wrapped);
            const auto unfiltered = ctx.fetchMatching<Post>(Post::StatusRaw, status,
                                                            std::function<bool(const Post &)>());
            const auto allScanned = ctx.fetch<Post>([&](const Post &p) { return p.statusRaw() == status; });
            if (byLambda != scanned || byFunction != scanned || unfiltered != allScanned)
                QFAIL(qPrintable(u"%1, %2: lambda %3, function %4, scan %5; unfiltered %6 of %7"_s.arg(when, status)
                                     .arg(byLambda.size())
                                     .arg(byFunction.size())
                                     .arg(scanned.size())
                                     .arg(unfiltered.size())
                                     .arg(allScanned.size())));
        }
    };
    // A quarter of the dates are absent, a quarter sit exactly on the boundary, and half fall
    // within two hours either side, counted in seconds, so due and not-due posts both stay common.
    auto randomDate = [](QRandomGenerator &random) -> std::optional<QDateTime> {
        switch (random.bounded(4)) {
        case 0:
            return std::nullopt;
        case 1:
            return kDueMoment; // the boundary itself is due
        default:
            return kDueMoment.addSecs(random.bounded(-7200, 7200));
        }
    };

    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    Project *project = ctx.insert(std::make_unique<Project>(u"Projet"_s, u"Slogan"_s, u"⭐"_s, u"1877F2"_s));
    // A fixed seed, so a failing step repeats on every run.
    QRandomGenerator random(49);
    for (int i = 0; i < 30; ++i) {
        // Odd-numbered posts start as scheduled and even-numbered ones as drafts.
        Post *post = ctx.insert(std::make_unique<Post>(u"Titre %1"_s.arg(i), QString(), randomDate(random),
                                                       i % 2 ? PostStatus::scheduled : PostStatus::draft));
        post->setProject(project);
    }
    checkAgainstScan(ctx, u"at first"_s);

    // Each step applies one random change and then re-checks every status. Case 0 moves a post to
    // another status, 1 redates it, 2 flips its proposal flag, 3 adds a scheduled post and 4
    // deletes one.
    for (int step = 0; step < 300; ++step) {
        const QList<Post *> posts = ctx.fetch<Post>();
        // some is null only when every post has been deleted, and the editing cases skip it then.
        Post *some = posts.isEmpty() ? nullptr : posts.at(random.bounded(int(posts.size())));
        switch (random.bounded(5)) {
        case 0:
            if (some)
                some->setStatusRaw(statuses.at(random.bounded(int(statuses.size()))));
            break;
        case 1:
            if (some)
                some->setScheduledAt(randomDate(random));
            break;
        case 2:
            if (some)
                some->setIsProposal(!some->isProposal());
            break;
        case 3:
            ctx.insert(std::make_unique<Post>(u"Nouveau"_s, QString(), randomDate(random), PostStatus::scheduled))
                ->setProject(project);
            break;
        default:
            ctx.deleteObject(some);
        }
        checkAgainstScan(ctx, u"step %1"_s.arg(step));
    }
    // After saving and reopening, the index must still agree with the scan.
    ctx.save();
    checkAgainstScan(store.reopen(), u"after reopening"_s);
}

VESKO_TEST_MAIN(tst_DueFetch)
#include "tst_DueFetch.moc"
