// A server that answers nothing at all (its machine behind a router that drops the packets) holds nothing due on this
// computer: with the application's own loop, a post due here leaves at once on a pass that syncs, on one that does
// not, with the Telegram import wired as the application wires it, and with the cloud off (the import still runs for
// the signed-in user); the next passes are not held either. What the server may hold is still never sent from here:
// a copy whose push is on its way, or whose push's answer was lost, or a Telegram proposal imported as the server's.
// With the desktop's real CloudPublishingService, TelegramService and PublishScheduler against the real server,
// behind the fault proxy.
#include "CloudSchedulerTest.h"
#include "TaskGroup.h"
#include "publishing/cloud/TelegramService.h"
#include "support/TestMain.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_CloudSilentServer : public CloudSchedulerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUpScheduler(); }
    void cleanup();
    void duePostLeavesAtOnce_data();
    void duePostLeavesAtOnce();
    void copyTheServerMayHoldIsNotPublishedHere_data();
    void copyTheServerMayHoldIsNotPublishedHere();
    void postDueWhileItsPushSendsMediaLeavesHere();
    void proposalImportedAsTheServersIsNotPublishedHere_data();
    void proposalImportedAsTheServersIsNotPublishedHere();

private:
    // What is due here leaves well within 20 s whatever the server does; the limit leaves room for a machine whose
    // cores are all busy, and stays far below the two minutes a request of the cloud step waits for an answer that
    // never comes.
    static constexpr int kDispatchLimitMs = 60000;
    // The loop's interval in these tests: short, so that several passes run while the cloud step waits.
    static constexpr std::chrono::milliseconds kInterval{200};

    // Every request the desktop sends from now on reaches the server, and its answer never comes.
    void withholdEveryAnswer();
    // The Telegram import wired as the application wires it: the signed-in user's, run by the scheduler's passes.
    void wireTelegramImport();
    // A post of this computer's, due 5 s ago, for LinkedIn alone, saying `text`.
    Post *makeDuePost(const QString &text);
    // Starts the application's loop and waits until `text` was published from here; false when it was not within
    // the limit.
    bool leavesWithTheLoop(const QString &text);

    std::unique_ptr<TelegramService> m_telegram;
};

void tst_CloudSilentServer::cleanup()
{
    // The scheduler first: nothing of it resumes on the services after they went.
    m_scheduler.reset();
    m_telegram.reset();
    tearDownScheduler();
}

void tst_CloudSilentServer::withholdEveryAnswer()
{
    m_proxy->clearRules();
    for (const QByteArray &method : {"GET"_ba, "POST"_ba, "PUT"_ba, "PATCH"_ba, "DELETE"_ba}) {
        FaultProxy::Rule rule;
        rule.method = method;
        rule.fault = FaultProxy::Fault::withholdAnswer;
        rule.times = 1000;
        m_proxy->addRule(rule);
    }
}

void tst_CloudSilentServer::wireTelegramImport()
{
    m_telegram = std::make_unique<TelegramService>(*m_settings, *m_keychain);
    m_telegram->setAccount(m_account.get());
    m_telegram->setCloud(m_cloud.get());
    m_scheduler->setProposalImport(m_telegram.get());
}

Post *tst_CloudSilentServer::makeDuePost(const QString &text)
{
    Post *post = makePost({SocialPlatform::linkedin}, -5);
    post->setBody(text);
    m_context->save();
    return post;
}

bool tst_CloudSilentServer::leavesWithTheLoop(const QString &text)
{
    if (!m_scheduler->isRunning()) {
        m_scheduler->setInterval(kInterval);
        m_scheduler->start();
    }
    return QTest::qWaitFor([&] { return m_localCalls.contains(text); }, kDispatchLimitMs);
}

void tst_CloudSilentServer::duePostLeavesAtOnce_data()
{
    QTest::addColumn<bool>("syncs");
    QTest::addColumn<bool>("telegram");
    QTest::addColumn<bool>("cloudOn");
    QTest::newRow("pass syncs") << true << false << true;
    QTest::newRow("pass does not sync") << false << false << true;
    QTest::newRow("pass syncs, Telegram import wired") << true << true << true;
    QTest::newRow("cloud off, Telegram import wired") << true << true << false;
}

void tst_CloudSilentServer::duePostLeavesAtOnce()
{
    QFETCH(bool, syncs);
    QFETCH(bool, telegram);
    QFETCH(bool, cloudOn);
    if (telegram)
        wireTelegramImport();
    // A mirrored post: a syncing pass, cloud on or off, asks the server for its state.
    Post *mirrored = makePost({SocialPlatform::linkedin, SocialPlatform::facebook});
    settle(m_scheduler->tick(), kDispatchLimitMs);
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    QVERIFY(mirrored->cloudSyncedAt());
    // The first pass synced; after a second, which does not, the loop's first pass syncs.
    if (syncs)
        settle(m_scheduler->tick(), kDispatchLimitMs);
    if (!cloudOn)
        m_settings->setValue(CloudPublishingService::enabledKey, false);

    withholdEveryAnswer();
    makeDuePost(u"Ouverture"_s);
    QVERIFY(leavesWithTheLoop(u"Ouverture"_s));
    // The passes after it are not held either, the cloud step of a syncing pass still waiting for the server.
    makeDuePost(u"Dégustation"_s);
    QVERIFY(leavesWithTheLoop(u"Dégustation"_s));
    QCOMPARE(m_localCalls.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_proxy->faultsApplied() > 0, kDispatchLimitMs);
    // Waiting for the server in the import, when it is wired, or in the mirror's run.
    QCOMPARE(m_cloud->isSyncing(), !telegram);
    // One step at a time: the syncing passes that came since asked the server nothing more.
    const int withheld = m_proxy->faultsApplied();
    const int ticks = m_scheduler->ticks();
    QTRY_VERIFY_WITH_TIMEOUT(m_scheduler->ticks() >= ticks + 4, kDispatchLimitMs);
    QCOMPARE(m_proxy->faultsApplied(), withheld);
    QCOMPARE(mirrored->status(), PostStatus::scheduled);
    QVERIFY(mirrored->cloudSyncedAt());
}

void tst_CloudSilentServer::copyTheServerMayHoldIsNotPublishedHere_data()
{
    QTest::addColumn<bool>("answerLost");
    QTest::newRow("push on its way") << false;
    QTest::newRow("push's answer lost") << true;
}

// The push of a post leaves, then the user brings its date forward to now: whether the server took the copy is not
// known, so the post stays the server's to publish, while what is due here leaves.
void tst_CloudSilentServer::copyTheServerMayHoldIsNotPublishedHere()
{
    QFETCH(bool, answerLost);
    settle(m_scheduler->tick(), kDispatchLimitMs);
    settle(m_scheduler->tick(), kDispatchLimitMs);
    Post *pushed = makePost({SocialPlatform::linkedin}, 600);
    pushed->setBody(u"Soirée jazz"_s);
    m_context->save();

    m_proxy->clearRules();
    FaultProxy::Rule push;
    push.method = "POST";
    push.pathEnding = u"/functions/v1/cloud-sync/posts"_s;
    push.fault = answerLost ? FaultProxy::Fault::closeAfterService : FaultProxy::Fault::withholdAnswer;
    // Qt sends a request once more by itself when its connection closes before any answer byte: lost again.
    push.times = 100;
    m_proxy->addRule(push);
    m_scheduler->setInterval(kInterval);
    m_scheduler->start();
    QTRY_VERIFY_WITH_TIMEOUT(m_proxy->faultsApplied() >= 1, kDispatchLimitMs);
    if (answerLost)
        QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isSyncing(), kDispatchLimitMs);
    // The server took the copy either way.
    QTRY_COMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_posts"_s)->toInt(), 1);
    QVERIFY(!pushed->cloudSyncedAt());

    withholdEveryAnswer();
    pushed->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(-5));
    m_context->save();
    makeDuePost(u"Ouverture"_s);
    QVERIFY(leavesWithTheLoop(u"Ouverture"_s));
    // A few passes more: none sends the post the server may publish.
    const int ticks = m_scheduler->ticks();
    QTRY_VERIFY_WITH_TIMEOUT(m_scheduler->ticks() >= ticks + 3, kDispatchLimitMs);
    QCOMPARE(m_localCalls, QStringList{u"Ouverture"_s});
    QCOMPARE(pushed->status(), PostStatus::scheduled);
    // Nobody asked for it to go: the server did not answer its sending.
    QCOMPARE(pushed->lastError(), std::optional<QString>(CloudPublishing::sendingUnansweredText));
}

// The push of a post is still sending its media, which the server never acknowledges, when the user brings the post's
// date forward to now: its request has not left, so nothing may hold a copy on the server. The post leaves from here
// at once, and the push sends nothing more.
void tst_CloudSilentServer::postDueWhileItsPushSendsMediaLeavesHere()
{
    settle(m_scheduler->tick(), kDispatchLimitMs);
    settle(m_scheduler->tick(), kDispatchLimitMs);
    Post *pushed = makePost({SocialPlatform::linkedin}, 600);
    pushed->setBody(u"Soirée jazz"_s);
    m_context->save();

    withholdEveryAnswer();
    m_scheduler->setInterval(kInterval);
    m_scheduler->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_proxy->faultsApplied(), 1, kDispatchLimitMs);
    QVERIFY(m_cloud->isSyncing());
    pushed->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(-5));
    m_context->save();
    QVERIFY(leavesWithTheLoop(u"Soirée jazz"_s));
    QCOMPARE(pushed->status(), PostStatus::published);
    QVERIFY(!pushed->cloudSyncedAt());
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_posts"_s)->toInt(), 0);
}

void tst_CloudSilentServer::proposalImportedAsTheServersIsNotPublishedHere_data()
{
    QTest::addColumn<bool>("cloudOn");
    QTest::newRow("cloud on") << true;
    // The import asks the server to give the post back, and the answer never comes: held as the server's may be.
    QTest::newRow("cloud off, its withdrawal unanswered") << false;
}

// « Planifier » in Telegram: the server holds the post and publishes it at its date, which has come. The import
// answers, every other request waits for ever: the post comes in as the server's, or held while the server may hold it
// (the cloud off here, its take-back unanswered), and is never published here, while what is due here leaves.
void tst_CloudSilentServer::proposalImportedAsTheServersIsNotPublishedHere()
{
    QFETCH(bool, cloudOn);
    wireTelegramImport();
    settle(m_scheduler->tick(), kDispatchLimitMs);
    settle(m_scheduler->tick(), kDispatchLimitMs);
    QVERIFY(!m_project->cloudID().isEmpty());
    if (!cloudOn)
        m_settings->setValue(CloudPublishingService::enabledKey, false);
    const QString due = QDateTime::currentDateTimeUtc().addSecs(-5).toString(Qt::ISODate);
    m_server->database().exec(
        u"INSERT INTO telegram_proposals (user_id, id, project_id, project_name, title, scheduled_at, platforms, "
        u"variants, status, cloud_post_id, created_at) VALUES (?, 'prop-1', ?, 'Nova', 'Soirée dégustation', ?, "
        u"'[\"linkedin\"]', '[]', 'scheduled', '6f1c2a8e-0d4b-4c1e-9a57-3b2d8e4f7a10', ?)"_s,
        {m_account->session()->id, m_project->cloudID(), due, QDateTime::currentMSecsSinceEpoch()});

    m_proxy->clearRules();
    for (const auto &[method, path] :
         {std::pair{"GET"_ba, u"/functions/v1/cloud-sync/posts"_s},
          std::pair{"POST"_ba, u"/functions/v1/cloud-sync/posts"_s},
          std::pair{"POST"_ba, u"/functions/v1/project-sync"_s}, std::pair{"DELETE"_ba, QString()}}) {
        FaultProxy::Rule rule;
        rule.method = method;
        rule.pathEnding = path;
        rule.fault = FaultProxy::Fault::withholdAnswer;
        rule.times = 1000;
        m_proxy->addRule(rule);
    }
    makeDuePost(u"Ouverture"_s);
    QVERIFY(leavesWithTheLoop(u"Ouverture"_s));
    const auto imported = [this] {
        return m_context->fetch<Post>([](const Post &p) { return p.title() == u"Soirée dégustation"_s; });
    };
    QTRY_COMPARE_WITH_TIMEOUT(imported().size(), 1, kDispatchLimitMs);
    const int ticks = m_scheduler->ticks();
    QTRY_VERIFY_WITH_TIMEOUT(m_scheduler->ticks() >= ticks + 3, kDispatchLimitMs);
    Post *proposal = imported().first();
    QCOMPARE(proposal->cloudSyncedAt().has_value(), cloudOn);
    QVERIFY(m_cloud->isLeftToBackend(*proposal));
    QCOMPARE(proposal->status(), PostStatus::scheduled);
    QCOMPARE(m_localCalls, QStringList{u"Ouverture"_s});
}

VESKO_TEST_MAIN(tst_CloudSilentServer)
#include "tst_CloudSilentServer.moc"
