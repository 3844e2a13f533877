// A post handed back to this computer (the cloud switched off, a sign-out, « Publier maintenant ») is published
// exactly once, whatever becomes of its withdrawal: its answer lost after the server carried it out, the store
// refusing to record it, or the application killed while it was on its way. A post the user takes back leaves the
// server at once, so that quitting right after never lets the server publish it, and never races a push of the same
// post. A sign-out asks again before the session ends, and what it could not learn is said as such.
#include "CloudSchedulerTest.h"
#include "TaskGroup.h"
#include "app/QuitTakeBacks.h"
#include "model/store/StoreError.h"
#include "publishing/PublishScheduler.h"
#include "support/TestMain.h"
#include "ui/common/AccountSignOut.h"

#include <QTimer>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_CloudHandBack : public CloudSchedulerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUpScheduler(); }
    void cleanup() { tearDownScheduler(); }
    void handBackIsPublishedOnceAfterItsDate_data();
    void handBackIsPublishedOnceAfterItsDate();
    void takeBackLeavesTheServerAtOnce_data();
    void takeBackLeavesTheServerAtOnce();
    void quitWaitsForATakeBackOnItsWay_data();
    void quitWaitsForATakeBackOnItsWay();
    void takeBackDuringItsPushIsNeverOvertaken_data();
    void takeBackDuringItsPushIsNeverOvertaken();
    void signOutSettlesOrSaysWhatItCannotKnow_data();
    void signOutSettlesOrSaysWhatItCannotKnow();
    void ledgerForgetsWhatTheServerFinished();

private:
    void breakWithdrawals(FaultProxy::Fault fault, int status = 502, int times = 1);
    void breakNextStatePull(int times = 1);
    bool serverHolds(const QString &cloudID) const;
    // The application ends and starts again on what it left on disk: a new cloud service over the same settings and
    // store, with the same session.
    void restartCloud();
    // Everything published of the post, from here or by the server.
    qsizetype publications() const { return m_localCalls.size() + m_linkedIn->posts().size(); }
};

void tst_CloudHandBack::breakWithdrawals(FaultProxy::Fault fault, int status, int times)
{
    FaultProxy::Rule rule;
    rule.method = "DELETE";
    rule.pathEnding = u"/cloud-sync/posts"_s;
    rule.fault = fault;
    rule.status = status;
    rule.times = times;
    m_proxy->addRule(rule);
}

void tst_CloudHandBack::breakNextStatePull(int times)
{
    FaultProxy::Rule rule;
    rule.method = "GET";
    rule.pathEnding = u"/cloud-sync/posts"_s;
    rule.fault = FaultProxy::Fault::answerBeforeService;
    rule.status = 503;
    rule.times = times;
    m_proxy->addRule(rule);
}

bool tst_CloudHandBack::serverHolds(const QString &cloudID) const
{
    return m_server->database()
               .scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE post_id = ? AND state = 'pending'"_s, {cloudID})
               ->toInt()
           > 0;
}

void tst_CloudHandBack::restartCloud()
{
    m_scheduler->setCloud(nullptr);
    m_cloud = std::make_unique<CloudPublishingService>(*m_settings, *m_keychain);
    m_cloud->setAccount(m_account.get());
    m_cloud->setContext(m_context.get());
    m_scheduler->setCloud(m_cloud.get());
}

void tst_CloudHandBack::handBackIsPublishedOnceAfterItsDate_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("fault");
    for (const QString &route : {u"switch off"_s, u"sign out"_s, u"publish now"_s}) {
        // The server withdraws the post; its answer never reaches this computer, nor do the states after it.
        QTest::addRow("%s, answer lost", qPrintable(route)) << route << u"answer lost"_s;
        // The post cannot be unmarked on disk: nothing leaves, the post stays the server's.
        QTest::addRow("%s, store refuses", qPrintable(route)) << route << u"store refuses"_s;
        // The process dies while the withdrawal is on its way; the server carries it out.
        QTest::addRow("%s, killed", qPrintable(route)) << route << u"killed"_s;
    }
}

void tst_CloudHandBack::handBackIsPublishedOnceAfterItsDate()
{
    QFETCH(QString, route);
    QFETCH(QString, fault);
    Post *post = makePost({SocialPlatform::linkedin});
    const PersistentIdentifier postID = post->persistentModelID();
    sync();
    QVERIFY(post->cloudSyncedAt());
    const QString cloudID = *post->cloudID();
    QVERIFY(serverHolds(cloudID));

    if (fault == u"answer lost") {
        breakWithdrawals(FaultProxy::Fault::answerAfterService);
        breakNextStatePull();
    } else if (fault == u"killed")
        breakWithdrawals(FaultProxy::Fault::holdRequest);
    else
        m_context->setBeforeWriteHook([] { throw StoreError(StoreError::Kind::saveFailed, u"le disque est plein"_s); });

    TaskGroup group;
    if (route == u"switch off") {
        m_settings->setValue(CloudPublishingService::enabledKey, false);
        group.start([](CloudPublishingService *cloud, ModelContext *context) -> QCoro::Task<> {
            co_await cloud->withdrawMirrored(*context);
        }(m_cloud.get(), m_context.get()));
    } else if (route == u"sign out") {
        // As the account settings do, without asking again: the withdrawals, then the sign-out.
        group.start(signOutWithdrawingMirrored(*m_account, *m_context, m_cloud.get(), std::chrono::milliseconds(0)));
    } else {
        group.start(m_scheduler->publishNow(postID));
    }
    if (fault == u"killed") {
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->faultsApplied(), 1, 60000);
        // Killed: nothing more of this run happens here; the server carries the withdrawal out.
        m_scheduler->setCloud(nullptr);
        m_cloud.reset();
        m_proxy->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!serverHolds(cloudID), 60000);
    }
    QVERIFY(group.wait(120000));
    m_context->setBeforeWriteHook({});
    if (fault == u"killed") {
        restartCloud();
    } else {
        // What this computer says is what happened: the server may still publish the post, and nothing left here.
        QCOMPARE(m_localCalls.size(), 0);
        if (route != u"publish now")
            QCOMPARE(m_cloud->unconfirmedWithdrawals(), QStringList{u"« Lancement »"_s});
        if (route == u"publish now" && fault == u"answer lost")
            QCOMPARE(post->lastError(), std::optional(CloudPublishing::withdrawalUnconfirmedText));
    }
    QVERIFY(m_cloud->isLeftToBackend(*post));
    if (route == u"sign out" && !m_account->session())
        QVERIFY(settle(m_account->signIn(u"lea@example.fr"_s, kPassword)));

    // After the date: the server's pass, then this computer's, twice.
    m_clockOffset = 700;
    publish(*m_server);
    post->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(-5));
    settle(m_scheduler->syncNow());
    settle(m_scheduler->syncNow());
    QCOMPARE(publications(), 1);
    QCOMPARE(post->status(), PostStatus::published);
    QVERIFY(!serverHolds(cloudID));
}

void tst_CloudHandBack::takeBackLeavesTheServerAtOnce_data()
{
    QTest::addColumn<QString>("takeBack");
    QTest::addColumn<bool>("cloudOn");
    QTest::addColumn<bool>("reachable");
    for (const QString &takeBack :
         {u"draft"_s, u"deleted"_s, u"network removed"_s, u"variant deleted"_s, u"project deleted"_s})
        QTest::addRow("%s", qPrintable(takeBack)) << takeBack << true << true;
    // Handed back by the switch, its answer lost, then deleted: taken back with the cloud off.
    QTest::newRow("deleted, cloud off") << u"deleted"_s << false << true;
    // The server cannot be reached: the post is named as one it may still publish.
    QTest::newRow("draft, server unreachable") << u"draft"_s << true << false;
}

void tst_CloudHandBack::takeBackLeavesTheServerAtOnce()
{
    QFETCH(QString, takeBack);
    QFETCH(bool, cloudOn);
    QFETCH(bool, reachable);
    Post *post = makePost({SocialPlatform::linkedin});
    sync();
    QVERIFY(post->cloudSyncedAt());
    const QString cloudID = *post->cloudID();
    if (!cloudOn) {
        m_settings->setValue(CloudPublishingService::enabledKey, false);
        breakWithdrawals(FaultProxy::Fault::answerBeforeService, 503);
        QCOMPARE(settle(m_cloud->withdrawMirrored(*m_context)), 1);
        QVERIFY(serverHolds(cloudID));
    }
    if (!reachable)
        breakWithdrawals(FaultProxy::Fault::answerBeforeService, 503, 100);
    const int faultsBefore = m_proxy->faultsApplied();

    // The user takes it back; no run of the mirror follows.
    PostVariant *linkedIn = post->variants().at(SocialPlatforms::selectable().indexOf(SocialPlatform::linkedin));
    if (takeBack == u"deleted")
        m_context->deleteObject(post);
    else if (takeBack == u"project deleted")
        m_context->deleteObject(post->project());
    else if (takeBack == u"variant deleted")
        m_context->deleteObject(linkedIn);
    else if (takeBack == u"draft")
        post->setStatus(PostStatus::draft);
    else
        linkedIn->setIsEnabled(false);

    if (!reachable) {
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy->faultsApplied() > faultsBefore && !m_cloud->isTakingBack(), 60000);
        QCOMPARE(m_cloud->unconfirmedTakeBacks(*m_context), QStringList{u"« Lancement »"_s});
        QVERIFY(serverHolds(cloudID));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!serverHolds(cloudID), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), 60000);
    QVERIFY(m_cloud->unconfirmedTakeBacks(*m_context).isEmpty());

    // Quit at once: the server's pass after the date publishes nothing.
    m_scheduler->setCloud(nullptr);
    m_cloud.reset();
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 0);
    QVERIFY(m_linkedIn->posts().isEmpty());
}

void tst_CloudHandBack::quitWaitsForATakeBackOnItsWay_data()
{
    QTest::addColumn<bool>("answeredInTime");
    QTest::newRow("answered within the wait") << true;
    QTest::newRow("still on its way at the bound") << false;
}

void tst_CloudHandBack::quitWaitsForATakeBackOnItsWay()
{
    QFETCH(bool, answeredInTime);
    Post *post = makePost({SocialPlatform::linkedin});
    sync();
    const QString cloudID = *post->cloudID();
    FaultProxy::Rule rule;
    rule.method = "DELETE";
    rule.pathEnding = u"/cloud-sync/posts"_s;
    rule.fault = answeredInTime ? FaultProxy::Fault::delayAnswer : FaultProxy::Fault::holdRequest;
    rule.delay = std::chrono::milliseconds(500);
    m_proxy->addRule(rule);

    // Taken back, and the application told to quit in the same moment.
    post->setStatus(PostStatus::draft);
    const QStringList unconfirmed =
        QCoro::waitFor(takeBacksBeforeQuit(*m_cloud, *m_context, std::chrono::seconds(answeredInTime ? 60 : 1))).posts;
    if (answeredInTime) {
        QVERIFY(unconfirmed.isEmpty());
        QVERIFY(takeBacksUnconfirmedText({unconfirmed, {}}).isEmpty());
        QVERIFY(!serverHolds(cloudID));
        return;
    }
    // Told before closing, by name.
    QCOMPARE(unconfirmed, QStringList{u"« Lancement »"_s});
    QVERIFY(takeBacksUnconfirmedText({unconfirmed, {}}).contains(u"« Lancement »"_s));
    QVERIFY(serverHolds(cloudID));
    m_proxy->releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), 60000);
}

void tst_CloudHandBack::takeBackDuringItsPushIsNeverOvertaken_data()
{
    QTest::addColumn<QString>("takeBack");
    QTest::addColumn<QString>("held");
    QTest::addColumn<bool>("answeredInTime");
    for (const QString &takeBack : {u"draft"_s, u"deleted"_s}) {
        QTest::addRow("%s, push answered within the wait", qPrintable(takeBack)) << takeBack << u"push"_s << true;
        QTest::addRow("%s, push still on its way at the bound", qPrintable(takeBack)) << takeBack << u"push"_s << false;
    }
    // Its media going up first: nothing is pushed once they are, and the take-back need not wait for them.
    QTest::newRow("draft, media upload still on its way at the bound") << u"draft"_s << u"media upload"_s << false;
}

void tst_CloudHandBack::takeBackDuringItsPushIsNeverOvertaken()
{
    QFETCH(QString, takeBack);
    QFETCH(QString, held);
    QFETCH(bool, answeredInTime);
    Post *post = makePost({SocialPlatform::linkedin});
    sync();
    const QString cloudID = *post->cloudID();
    // Edited: the next run pushes it again, over a connection that holds the push (or the upload before it).
    post->setScheduledAt(post->scheduledAt()->addSecs(60));
    if (held == u"media upload")
        post->addMedia(
            m_context->insert(std::make_unique<PostMedia>(cloudJpeg(), u"image/jpeg"_s, MediaKind::image, QString())));
    FaultProxy::Rule rule;
    rule.method = "POST";
    rule.pathEnding = held == u"push" ? u"/cloud-sync/posts"_s : u"/media-upload"_s;
    rule.fault = FaultProxy::Fault::holdRequest;
    m_proxy->addRule(rule);
    TaskGroup group;
    group.start(m_cloud->syncAll(*m_context));
    QTRY_COMPARE_WITH_TIMEOUT(m_proxy->faultsApplied(), 1, 60000);

    // Taken back while its push is on its way, and the application told to quit in the same moment.
    if (takeBack == u"deleted")
        m_context->deleteObject(post);
    else
        post->setStatus(PostStatus::draft);
    if (answeredInTime)
        QTimer::singleShot(0, m_proxy.get(), [this] { m_proxy->releaseHeld(); });
    const QStringList unconfirmed =
        QCoro::waitFor(takeBacksBeforeQuit(*m_cloud, *m_context, std::chrono::seconds(answeredInTime ? 60 : 1))).posts;
    const bool pushOnItsWay = held == u"push" && !answeredInTime;
    const QString title = takeBack == u"deleted" ? CloudPublishing::deletedPostTitle : u"« Lancement »"_s;
    QCOMPARE(unconfirmed, pushOnItsWay ? QStringList{title} : QStringList());

    // The application closes; what was on the network arrives; the server's pass after the date.
    m_scheduler->setCloud(nullptr);
    m_cloud.reset();
    m_proxy->releaseHeld();
    QVERIFY(group.wait(60000));
    m_clockOffset = 700;
    publish(*m_server);
    // Published by the server only when the user was told, by name, that it might be.
    QCOMPARE(m_linkedIn->posts().size(), pushOnItsWay ? 1 : 0);
    QVERIFY(!serverHolds(cloudID));
}

void tst_CloudHandBack::signOutSettlesOrSaysWhatItCannotKnow_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("settled");
    // The server withdraws the post, its answer is lost, and the state pull after it fails once: asked again.
    QTest::newRow("answer lost, pull refused once") << u"answer lost"_s << true;
    // The same for as long as the sign-out asks: the server holds nothing, and this computer cannot know it.
    QTest::newRow("answers lost throughout") << u"lost throughout"_s << false;
    // The withdrawal never reaches the server: it still holds the post, and publishes it.
    QTest::newRow("server unreachable") << u"unreachable"_s << false;
}

void tst_CloudHandBack::signOutSettlesOrSaysWhatItCannotKnow()
{
    QFETCH(QString, fault);
    QFETCH(bool, settled);
    Post *post = makePost({SocialPlatform::linkedin});
    sync();
    const QString cloudID = *post->cloudID();
    if (fault == u"answer lost") {
        breakWithdrawals(FaultProxy::Fault::answerAfterService);
        breakNextStatePull();
    } else {
        breakWithdrawals(fault == u"unreachable" ? FaultProxy::Fault::answerBeforeService
                                                 : FaultProxy::Fault::answerAfterService,
                         503, 1000);
        breakNextStatePull(1000);
    }
    const int failures = settle(signOutWithdrawingMirrored(*m_account, *m_context, m_cloud.get(),
                                                           std::chrono::milliseconds(settled ? 60000 : 1500)));
    QVERIFY(!m_account->session());
    QCOMPARE(failures, settled ? 0 : 1);
    const QString banner = signOutWithdrawalFailureText(failures, m_cloud->unconfirmedWithdrawals());
    if (!settled) {
        QVERIFY(banner.contains(u"« Lancement »"_s));
        QVERIFY(banner.contains(u"reconnectes"_s));
    }
    m_proxy->clearRules();

    // After the date, nobody signed in: the server's pass, then this computer's.
    m_clockOffset = 700;
    publish(*m_server);
    post->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(-5));
    settle(m_scheduler->syncNow());
    QCOMPARE(publications(), fault == u"lost throughout" ? 0 : 1);
    if (!settled) {
        // Never that the post is the server's: it may be, or may not.
        QCOMPARE(post->lastError(), std::optional(CloudPublishing::withdrawalUnconfirmedSignedOutText));
        // Signing in again settles it: published once in all.
        QVERIFY(settle(m_account->signIn(u"lea@example.fr"_s, kPassword)));
        settle(m_scheduler->syncNow());
        settle(m_scheduler->syncNow());
        QCOMPARE(publications(), 1);
    }
    QCOMPARE(m_localCalls.size(), fault == u"unreachable" ? 0 : 1);
    QVERIFY(!serverHolds(cloudID));
}

void tst_CloudHandBack::ledgerForgetsWhatTheServerFinished()
{
    Post *published = makePost({SocialPlatform::linkedin});
    sync();
    Post *upcoming = makePost({SocialPlatform::linkedin}, 3600);
    sync();
    const QString publishedID = *published->cloudID();
    const QString upcomingID = *upcoming->cloudID();
    QVERIFY(m_cloud->heldPosts().holder(publishedID));
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 1);

    // The states come back: what the server finished needs no withdrawal any more; what it still holds does.
    sync();
    QCOMPARE(published->status(), PostStatus::published);
    QVERIFY(!m_cloud->heldPosts().holder(publishedID));
    QVERIFY(m_cloud->heldPosts().holder(upcomingID));
    sync();
    QVERIFY(!m_cloud->heldPosts().holder(publishedID));
    // Still the server's: nothing of it is published from here.
    QVERIFY(m_cloud->isLeftToBackend(*published));
    QCOMPARE(m_cloud->leftToBackendText(*published), CloudPublishing::leftToServerText);
}

VESKO_TEST_MAIN(tst_CloudHandBack)
#include "tst_CloudHandBack.moc"
