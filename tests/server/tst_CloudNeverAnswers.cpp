// A server that never answers the removals of unlinked accounts or the withdrawals of posts taken back (its machine
// off, the packets dropped) holds nothing on this computer: the application's own publishing pass publishes what is
// due here at once, whether it syncs, does not, or the cloud is off. Each owed request leaves once per pass, beside
// it; given up at its bound, its outcome is unknown and what it was for stays owed, named by a quit and asked again
// by a later pass. With the desktop's real CloudPublishingService and PublishScheduler against the real server,
// behind the fault proxy.
#include "CloudSchedulerTest.h"
#include "TaskGroup.h"
#include "app/QuitTakeBacks.h"
#include "support/TestMain.h"
#include "ui/networks/NetworkAccounts.h"
#include "ui/shell/ProjectDeletion.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// What is due here leaves well within 20 s whatever the server does with what is owed to it; the limit leaves room
// for a machine whose cores are all busy, and stays far below the two minutes a request without a bound of its own
// waits for an answer that never comes.
constexpr int kDispatchLimitMs = 60000;

} // namespace

class tst_CloudNeverAnswers : public CloudSchedulerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUpScheduler(); }
    void cleanup() { tearDownScheduler(); }
    void duePostLeavesAtOnce_data();
    void duePostLeavesAtOnce();
    void requestGivenUpAtItsBoundStaysOwed_data();
    void requestGivenUpAtItsBoundStaysOwed();

private:
    // The columns "owed" (what the server is owed: "removal", "deleted project", "take-backs") and "pass" (the pass
    // under test: "syncs", "does not sync", "cloud off").
    static void addColumns();
    // Brings the test to the pass under test: the mirror up to date, `owed` owed to a server that refused it at once,
    // a post due here, and the next tick the pass `pass` names.
    void prepare(const QString &owed, const QString &pass);
    // Every DELETE the desktop sends (a removal, a withdrawal) meets `fault`, until the rules are cleared.
    void breakDeletes(FaultProxy::Fault fault);
    // A second project linked to the five networks under other accounts, registered with the server by the first pass.
    Project *addSecondProject();
    SocialAccount *account(SocialPlatform platform) const;

    int m_owedRequests = 0;
    Post *m_due = nullptr;
};

void tst_CloudNeverAnswers::addColumns()
{
    QTest::addColumn<QString>("owed");
    QTest::addColumn<QString>("pass");
}

void tst_CloudNeverAnswers::breakDeletes(FaultProxy::Fault fault)
{
    m_proxy->clearRules();
    FaultProxy::Rule rule;
    rule.method = "DELETE";
    rule.fault = fault;
    rule.status = 503;
    rule.times = 1000;
    m_proxy->addRule(rule);
}

Project *tst_CloudNeverAnswers::addSecondProject()
{
    auto *atelier = m_context->insert(std::make_unique<Project>(u"Atelier"_s, u"Céramique"_s, QString(), u"1A7F45"_s));
    const QString tiktokToken = tokenRecord(kTikTokToken, u"tt-refresh"_s, QDateTime::currentDateTimeUtc().addDays(1));
    const struct {
        SocialPlatform platform;
        QString name;
        QString id;
        QString token;
    } accounts[] = {
        {SocialPlatform::facebook, u"Atelier Page"_s, u"page-2"_s, FakeGraphApi::pageToken},
        {SocialPlatform::instagram, u"atelier"_s, u"ig-2"_s, FakeGraphApi::pageToken},
        {SocialPlatform::linkedin, u"Hugo"_s, u"urn:li:person:def"_s, FakeLinkedInApi::memberToken},
        {SocialPlatform::x, u"@atelier"_s, u"x-2"_s, QString()},
        {SocialPlatform::tiktok, u"Atelier TikTok"_s, u"tt-2"_s, tiktokToken},
    };
    for (const auto &linked : accounts) {
        const QString key = u"social.%1.%2"_s.arg(rawValue(linked.platform), linked.id);
        addAccount(linked.platform, linked.name, linked.id, key, linked.token)->setProject(atelier);
    }
    XToken::save(*m_keychain, XToken{FakeXApi::userToken, u"x-refresh"_s, QDateTime::currentDateTimeUtc().addDays(1)},
                 u"social.x.x-2"_s);
    return atelier;
}

SocialAccount *tst_CloudNeverAnswers::account(SocialPlatform platform) const
{
    for (SocialAccount *linked : m_project->accounts()) {
        if (linked->platform() == platform)
            return linked;
    }
    return nullptr;
}

void tst_CloudNeverAnswers::prepare(const QString &owed, const QString &pass)
{
    QList<Post *> mirrored;
    if (owed == u"take-backs") {
        for (const QString &title : {u"Soirée jazz"_s, u"Menu d'automne"_s}) {
            Post *post = makePost({SocialPlatform::linkedin, SocialPlatform::facebook});
            post->setTitle(title);
            mirrored.append(post);
        }
    }
    Project *atelier = owed == u"deleted project" ? addSecondProject() : nullptr;
    // The first pass mirrors everything; a second, which does not sync, makes the next one a pass that does.
    settle(m_scheduler->tick(), kDispatchLimitMs);
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    for (const Post *post : std::as_const(mirrored))
        QVERIFY(post->cloudSyncedAt());
    if (pass != u"does not sync")
        settle(m_scheduler->tick(), kDispatchLimitMs);
    if (pass == u"cloud off")
        m_settings->setValue(CloudPublishingService::enabledKey, false);

    // Refused at once while the user takes them back: owed from now on.
    breakDeletes(FaultProxy::Fault::answerBeforeService);
    const int faultsBefore = m_proxy->faultsApplied();
    if (owed == u"removal") {
        QVERIFY(
            NetworkAccounts::unlinkAccount(account(SocialPlatform::facebook), *m_context, *m_keychain, m_cloud.get())
                .deleted);
        m_owedRequests = 1;
    } else if (owed == u"deleted project") {
        QVERIFY(ProjectDeletion::run(*m_context, *m_keychain, atelier, nullptr, m_cloud.get()).deleted);
        m_owedRequests = 5;
    } else {
        m_context->deleteObject(mirrored.at(0));
        mirrored.at(1)->setStatus(PostStatus::draft);
        m_context->save();
        m_owedRequests = 2;
    }
    QTRY_VERIFY(m_proxy->faultsApplied() - faultsBefore >= m_owedRequests && !m_cloud->isTakingBack());
    if (owed == u"take-backs")
        QCOMPARE(m_cloud->unconfirmedTakeBacks(*m_context).size(), m_owedRequests);
    else
        QCOMPARE(m_cloud->unconfirmedRemovals().size(), m_owedRequests);

    m_due = makePost({SocialPlatform::linkedin}, -5);
    m_due->setTitle(u"Ouverture"_s);
    m_context->save();
}

void tst_CloudNeverAnswers::duePostLeavesAtOnce_data()
{
    addColumns();
    for (const QString &owed : {u"removal"_s, u"deleted project"_s, u"take-backs"_s}) {
        for (const QString &pass : {u"syncs"_s, u"does not sync"_s, u"cloud off"_s})
            QTest::addRow("%s, pass %s", qPrintable(owed), qPrintable(pass)) << owed << pass;
    }
}

void tst_CloudNeverAnswers::duePostLeavesAtOnce()
{
    QFETCH(QString, owed);
    QFETCH(QString, pass);
    prepare(owed, pass);
    if (QTest::currentTestFailed())
        return;

    // The server carries out every removal and withdrawal, and its answers never come.
    breakDeletes(FaultProxy::Fault::withholdAnswer);
    TaskGroup group;
    group.start(m_scheduler->tick());
    QTRY_VERIFY_WITH_TIMEOUT(m_localCalls.size() == 1, kDispatchLimitMs);
    QCOMPARE(m_due->status(), PostStatus::published);
    QVERIFY(group.wait(kDispatchLimitMs));
    // Nothing was confirmed meanwhile: what was owed still is.
    if (owed == u"take-backs")
        QCOMPARE(m_cloud->unconfirmedTakeBacks(*m_context).size(), m_owedRequests);
    else
        QCOMPARE(m_cloud->unconfirmedRemovals().size(), m_owedRequests);
}

void tst_CloudNeverAnswers::requestGivenUpAtItsBoundStaysOwed_data()
{
    addColumns();
    QTest::addColumn<int>("fault");
    const int withheld = int(FaultProxy::Fault::withholdAnswer);
    const int dropped = int(FaultProxy::Fault::holdRequest);
    // The passes that used to send them twice: at their start, and again in the sync or the pull.
    QTest::newRow("removal, answer withheld, pass syncs") << u"removal"_s << u"syncs"_s << withheld;
    QTest::newRow("removal, request dropped, cloud off") << u"removal"_s << u"cloud off"_s << dropped;
    QTest::newRow("take-backs, request dropped, pass syncs") << u"take-backs"_s << u"syncs"_s << dropped;
    QTest::newRow("take-backs, answer withheld, pass does not sync")
        << u"take-backs"_s << u"does not sync"_s << withheld;
}

void tst_CloudNeverAnswers::requestGivenUpAtItsBoundStaysOwed()
{
    QFETCH(QString, owed);
    QFETCH(QString, pass);
    QFETCH(int, fault);
    prepare(owed, pass);
    if (QTest::currentTestFailed())
        return;
    QStringList accounts = m_cloud->unconfirmedRemovals();
    QStringList posts = m_cloud->unconfirmedTakeBacks(*m_context);
    posts.sort();

    breakDeletes(FaultProxy::Fault(fault));
    const int faultsBefore = m_proxy->faultsApplied();
    TaskGroup group;
    group.start(m_scheduler->tick());
    QVERIFY(group.wait(kDispatchLimitMs));
    QCOMPARE(m_localCalls.size(), 1);
    // The pass has ended; what it sent is still on its way. A quit now waits for it, then names what it was for.
    QTRY_COMPARE(m_proxy->faultsApplied() - faultsBefore, m_owedRequests);
    QVERIFY(m_cloud->isTakingBack());
    QuitUnconfirmed atQuit = settle(takeBacksBeforeQuit(*m_cloud, *m_context, std::chrono::seconds(1)));
    atQuit.posts.sort();
    QCOMPARE(atQuit.accounts, accounts);
    QCOMPARE(atQuit.posts, posts);

    // Given up at its bound, each request left once; its outcome unknown, what it was for is still owed.
    QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), kDispatchLimitMs);
    QCOMPARE(m_proxy->faultsApplied() - faultsBefore, m_owedRequests);
    QCOMPARE(m_cloud->unconfirmedRemovals(), accounts);
    QStringList postsAfter = m_cloud->unconfirmedTakeBacks(*m_context);
    postsAfter.sort();
    QCOMPARE(postsAfter, posts);

    // The network back, the next pass settles them.
    m_proxy->clearRules();
    settle(m_scheduler->tick(), kDispatchLimitMs);
    QTRY_VERIFY(!m_cloud->isTakingBack() && m_cloud->unconfirmedRemovals().isEmpty()
                && m_cloud->unconfirmedTakeBacks(*m_context).isEmpty());
    QVERIFY(m_cloud->connectionRemovals().entries().isEmpty());
    QCOMPARE(
        m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_connections WHERE platform = 'facebook'"_s)->toInt(),
        owed == u"removal" ? 0 : 1);
}

VESKO_TEST_MAIN(tst_CloudNeverAnswers)
#include "tst_CloudNeverAnswers.moc"
