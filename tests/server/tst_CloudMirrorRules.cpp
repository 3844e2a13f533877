// The rules that keep one publisher per post between this computer and the server, with the desktop's real
// CloudPublishingService and PublishScheduler against the real server: "Publier maintenant" racing a sync's push
// leaves no copy on the server, a withdrawal the server refuses keeps the post the server's, and a post the server
// failed stays a draft when put back to draft and goes out once when rescheduled, and media uploaded before the
// server's public address changed still go out, and a network without an account ends failed once the post is due.
// A job whose outcome the server does not know waits for the user here and goes out again only when they ask. A
// mirrored post already due when the cloud is switched off stays the server's, and its outcome still comes back.
#include "CloudSchedulerTest.h"
#include "TaskGroup.h"
#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "publishing/PublishIssue.h"
#include "publishing/PublishScheduler.h"
#include "publishing/SocialPublisher.h"
#include "publishing/platforms/PublicationText.h"
#include "support/TestMain.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_CloudMirrorRules : public CloudSchedulerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init();
    void cleanup();
    void publishNowRacingASyncLeavesNoCopy_data();
    void publishNowRacingASyncLeavesNoCopy();
    void refusedWithdrawalKeepsThePostTheServers();
    void failedPostStaysADraftAndIsRetriedWhenRescheduled_data();
    void failedPostStaysADraftAndIsRetriedWhenRescheduled();
    void mediaUploadedUnderAnEarlierAddressKeepMirroring();
    void networkWithoutAccountEndsFailedOnceDue();
    void unknownOutcomeOnTheServerWaitsForTheUser_data();
    void unknownOutcomeOnTheServerWaitsForTheUser();
    void duePostKeptByTheServerGetsItsOutcome_data();
    void duePostKeptByTheServerGetsItsOutcome();

private:
    // Holds the first request of `method` on a path ending with `pathEnding` until releaseHeld().
    void hold(const QByteArray &method, const QString &pathEnding);
    void breakNext(const QByteArray &method, const QString &pathEnding, FaultProxy::Fault fault, int status = 500,
                   int times = 1);
    bool serverHolds(const Post &post) const;
};

void tst_CloudMirrorRules::init()
{
    setUpScheduler();
}

void tst_CloudMirrorRules::cleanup()
{
    tearDownScheduler();
}

void tst_CloudMirrorRules::hold(const QByteArray &method, const QString &pathEnding)
{
    breakNext(method, pathEnding, FaultProxy::Fault::holdRequest);
}

void tst_CloudMirrorRules::breakNext(const QByteArray &method, const QString &pathEnding, FaultProxy::Fault fault,
                                     int status, int times)
{
    FaultProxy::Rule rule;
    rule.status = status;
    rule.times = times;
    rule.method = method;
    rule.pathEnding = pathEnding;
    rule.fault = fault;
    m_proxy->addRule(rule);
}

bool tst_CloudMirrorRules::serverHolds(const Post &post) const
{
    return post.cloudID()
           && m_server->database()
                      .scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE post_id = ? AND state = 'pending'"_s,
                              {*post.cloudID()})
                      ->toInt()
                  > 0;
}

void tst_CloudMirrorRules::publishNowRacingASyncLeavesNoCopy_data()
{
    QTest::addColumn<QString>("race");
    // A mirrored post changed here: the sync's new push reaches the server after the press's withdrawal.
    QTest::newRow("push landing after the withdrawal") << u"push"_s;
    // A new post: the press comes while the sync uploads its image.
    QTest::newRow("press during the media upload") << u"upload"_s;
    // A sync starts while the press's withdrawal waits for the server's states.
    QTest::newRow("sync during the reclaim's state pull") << u"pull"_s;
}

void tst_CloudMirrorRules::publishNowRacingASyncLeavesNoCopy()
{
    QFETCH(QString, race);
    Post *post = makePost({SocialPlatform::linkedin});
    const PersistentIdentifier postID = post->persistentModelID();
    if (race != u"upload") {
        sync();
        QVERIFY(post->cloudSyncedAt());
        post->setTitle(u"Lancement, nouvelle version"_s);
    }

    TaskGroup group;
    if (race == u"pull") {
        hold("GET", u"/cloud-sync/posts"_s);
        group.start(m_scheduler->publishNow(postID));
        QTRY_COMPARE(m_proxy->faultsApplied(), 1);
        group.start(m_cloud->syncAll(*m_context));
    } else {
        hold("POST", race == u"push" ? u"/cloud-sync/posts"_s : u"/media-upload"_s);
        group.start(m_cloud->syncAll(*m_context));
        QTRY_COMPARE(m_proxy->faultsApplied(), 1);
        group.start(m_scheduler->publishNow(postID));
    }
    // Whatever either side would send while the held request waits goes out now.
    QTest::qWait(300);
    m_proxy->releaseHeld();
    QVERIFY(group.wait(60000));
    sync();

    // Published once, from here; nothing left on the server to publish it again.
    QCOMPARE(m_localCalls.size(), 1);
    QCOMPARE(post->status(), PostStatus::published);
    QVERIFY(!post->cloudSyncedAt());
    QVERIFY(!serverHolds(*post));
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 0);
    QVERIFY(m_linkedIn->posts().isEmpty());
}

void tst_CloudMirrorRules::refusedWithdrawalKeepsThePostTheServers()
{
    // The push reaches the server but its answer is lost: the run fails, the post is not marked mirrored.
    Post *post = makePost({SocialPlatform::linkedin});
    // Every attempt, retries included.
    breakNext("POST", u"/cloud-sync/posts"_s, FaultProxy::Fault::closeAfterService, 500, 5);
    sync();
    QVERIFY(m_cloud->lastError());
    QVERIFY(!post->cloudSyncedAt());

    // The server publishes it at its date; here the post comes due, so the next run takes it back, which the
    // server refuses. That run's state pull fails.
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 1);
    post->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(-5));
    breakNext("GET", u"/cloud-sync/posts"_s, FaultProxy::Fault::answerBeforeService, 403);
    sync();
    QVERIFY(m_cloud->lastError());
    // The server says why: it keeps the post.
    SupabaseClient::FunctionCall withdrawal;
    withdrawal.function = u"cloud-sync"_s;
    withdrawal.action = u"posts"_s;
    withdrawal.method = "DELETE";
    withdrawal.body = QJsonDocument(QJsonObject{{u"id"_s, *post->cloudID()}}).toJson();
    try {
        settle(m_services.supabase->functionRequest(std::move(withdrawal)));
        QFAIL("the withdrawal of a published post was accepted");
    } catch (const SupabaseError &error) {
        QCOMPARE(error.status(), 409);
        QCOMPARE(error.code().value_or(QString()), u"post_kept"_s);
    }

    // With the cloud switched off here, the scheduler still leaves it to the server, which published it.
    m_settings->setValue(CloudPublishingService::enabledKey, false);
    settle(m_scheduler->tick());
    QVERIFY(m_localCalls.isEmpty());
    QCOMPARE(m_linkedIn->posts().size(), 1);

    // Once the cloud is on again, the next run brings the outcome back.
    m_settings->setValue(CloudPublishingService::enabledKey, true);
    sync();
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    QCOMPARE(post->status(), PostStatus::published);
}

void tst_CloudMirrorRules::failedPostStaysADraftAndIsRetriedWhenRescheduled_data()
{
    QTest::addColumn<bool>("outcomeUnknown");
    QTest::newRow("refused by the network") << false;
    // The request may have reached the network: it must never be sent again.
    QTest::newRow("outcome unknown") << true;
}

void tst_CloudMirrorRules::failedPostStaysADraftAndIsRetriedWhenRescheduled()
{
    QFETCH(bool, outcomeUnknown);
    Post *post = makePost({SocialPlatform::facebook});
    m_graph->queueAnswer(
        "POST", u"/page-1/photos"_s,
        FakeResponse::json(QJsonObject{{u"error"_s, FakeGraphApi::errorObject(u"(#200) Permissions error"_s, 200)}},
                           400));
    sync();
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 1);
    if (outcomeUnknown)
        m_server->database().exec(u"UPDATE cloud_jobs SET error = ?"_s, {publication::unknownOutcomeText()});
    sync();
    QCOMPARE(post->status(), PostStatus::failed);

    // "Repasser en brouillon": the post stays a draft through the next runs.
    post->setStatus(PostStatus::draft);
    sync();
    sync();
    QCOMPARE(post->status(), PostStatus::draft);

    // Rescheduled: a refused publication goes out at its new date, once; an unknown outcome is never sent again.
    post->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(1200));
    post->setStatus(PostStatus::scheduled);
    sync();
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    QCOMPARE(jobState(u"facebook"_s), outcomeUnknown ? u"failed"_s : u"pending"_s);
    m_clockOffset = 1300;
    QCOMPARE(publish(*m_server), outcomeUnknown ? 0 : 1);
    QCOMPARE(publish(*m_server), 0);
    QCOMPARE(m_graph->publications().size(), outcomeUnknown ? 0 : 1);
    sync();
    QCOMPARE(post->status(), outcomeUnknown ? PostStatus::failed : PostStatus::published);
    QVERIFY(m_localCalls.isEmpty());
}

void tst_CloudMirrorRules::mediaUploadedUnderAnEarlierAddressKeepMirroring()
{
    Post *earlier = makePost({SocialPlatform::facebook});
    sync();
    PostMedia *medium = earlier->media().first();
    const QString object = medium->remoteURL()->section(u"/storage/v1/"_s, 1);
    QVERIFY(!object.isEmpty());
    // The server's public address changed since the upload: the medium keeps the one it was given.
    medium->setRemoteURL(u"http://ancienne-adresse.example:8080/storage/v1/"_s + object);
    earlier->setTitle(u"Lancement, nouvelle version"_s);
    Post *later = makePost({SocialPlatform::linkedin});
    sync();
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    QVERIFY(earlier->cloudSyncedAt() && later->cloudSyncedAt());

    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 2);
    QCOMPARE(jobState(u"facebook"_s), u"published"_s);
    QCOMPARE(m_graph->submissionsTo(u"/photos"_s).size(), 1);
}

void tst_CloudMirrorRules::networkWithoutAccountEndsFailedOnceDue()
{
    Post *post = makePost({SocialPlatform::linkedin, SocialPlatform::tiktok});
    for (SocialAccount *account : m_context->fetch<SocialAccount>()) {
        if (account->platform() == SocialPlatform::tiktok)
            m_context->deleteObject(account);
    }
    sync();
    QVERIFY(post->cloudSyncedAt());
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 1);

    // Before its date here an account may still be linked: TikTok waits.
    sync();
    QCOMPARE(post->status(), PostStatus::scheduled);
    // Once due, it ends failed with the pre-flight's line and the post settles.
    m_cloud->setClock([] { return QDateTime::currentDateTimeUtc().addSecs(700); });
    sync();
    QCOMPARE(post->status(), PostStatus::partial);
    const PostVariant *tiktok = post->variants().at(SocialPlatforms::selectable().indexOf(SocialPlatform::tiktok));
    QCOMPARE(tiktok->publishState(), PublishState::failed);
    QCOMPARE(tiktok->errorMessage().value_or(QString()), PublishIssue::notConnectedText(SocialPlatform::tiktok));
}

void tst_CloudMirrorRules::unknownOutcomeOnTheServerWaitsForTheUser_data()
{
    QTest::addColumn<bool>("publishAgain");
    QTest::newRow("Déjà publié") << false;
    QTest::newRow("Publier à nouveau") << true;
}

void tst_CloudMirrorRules::unknownOutcomeOnTheServerWaitsForTheUser()
{
    QFETCH(bool, publishAgain);
    Post *post = makePost({SocialPlatform::linkedin});
    const PersistentIdentifier postID = post->persistentModelID();
    sync();
    QVERIFY(post->cloudSyncedAt());
    // The server's lease lapsed while it was sending: nobody knows whether LinkedIn has the post.
    m_server->database().exec(u"UPDATE cloud_jobs SET state = 'failed', error = ?"_s,
                              {publication::unknownOutcomeText()});
    sync();
    PostVariant *linkedIn = post->variants().at(SocialPlatforms::selectable().indexOf(SocialPlatform::linkedin));
    QVERIFY(SocialPublisher::awaitsUser(*linkedIn));

    // Neither "Publier maintenant" here nor a push sends it meanwhile.
    settle(m_scheduler->publishNow(postID));
    post->setTitle(u"Lancement, nouvelle version"_s);
    sync();
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 0);
    QVERIFY(m_localCalls.isEmpty());

    settle(m_scheduler->settleUnknownOutcome(postID, SocialPlatform::linkedin,
                                             publishAgain ? UnknownOutcomeAnswer::publishAgain
                                                          : UnknownOutcomeAnswer::alreadyPublished));
    QVERIFY(!SocialPublisher::awaitsUser(*linkedIn));
    QCOMPARE(jobState(u"linkedin"_s), publishAgain ? u"pending"_s : u"published"_s);
    // Sent again once, by the server that holds the post, and only when the user asked; never from here.
    QCOMPARE(publish(*m_server), publishAgain ? 1 : 0);
    QCOMPARE(publish(*m_server), 0);
    QCOMPARE(m_linkedIn->posts().size(), publishAgain ? 1 : 0);
    QVERIFY(m_localCalls.isEmpty());
    sync();
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    QCOMPARE(post->status(), PostStatus::published);

    // A question still open here (left by an older state) finds the outcome known: nothing is sent, and the server's
    // word closes it.
    linkedIn->setPublishStateRaw(u"failed"_s);
    linkedIn->setIsOutcomeUnknown(true);
    settle(m_scheduler->settleUnknownOutcome(postID, SocialPlatform::linkedin, UnknownOutcomeAnswer::publishAgain));
    QVERIFY(!SocialPublisher::awaitsUser(*linkedIn));
    QCOMPARE(linkedIn->publishState(), PublishState::published);
    QCOMPARE(post->status(), PostStatus::published);
    QCOMPARE(publish(*m_server), 0);
    QVERIFY(m_localCalls.isEmpty());
}

void tst_CloudMirrorRules::duePostKeptByTheServerGetsItsOutcome_data()
{
    QTest::addColumn<QStringList>("platforms");
    QTest::addColumn<bool>("facebookRefuses");
    QTest::addColumn<QString>("status");
    QTest::newRow("published") << QStringList{u"linkedin"_s} << false << u"published"_s;
    QTest::newRow("refused") << QStringList{u"facebook"_s} << true << u"failed"_s;
    QTest::newRow("partly published") << QStringList{u"linkedin"_s, u"facebook"_s} << true << u"partial"_s;
}

void tst_CloudMirrorRules::duePostKeptByTheServerGetsItsOutcome()
{
    QFETCH(QStringList, platforms);
    QFETCH(bool, facebookRefuses);
    QFETCH(QString, status);
    QList<SocialPlatform> enabled;
    for (const QString &raw : std::as_const(platforms))
        enabled.append(*SocialPlatforms::fromRaw(raw));
    if (facebookRefuses)
        m_graph->queueAnswer(
            "POST", u"/page-1/photos"_s,
            FakeResponse::json(QJsonObject{{u"error"_s, FakeGraphApi::errorObject(u"(#200) Permissions error"_s, 200)}},
                               400));
    Post *post = makePost(enabled);
    sync();
    QVERIFY(post->cloudSyncedAt());

    // Switched off 20 s before the date: too late to take it back, the server publishes it.
    m_cloud->setClock([] { return QDateTime::currentDateTimeUtc().addSecs(580); });
    m_settings->setValue(CloudPublishingService::enabledKey, false);
    QCOMPARE(settle(m_cloud->withdrawMirrored(*m_context)), 0);
    QVERIFY(post->cloudSyncedAt());
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), int(enabled.size()));

    settle(m_scheduler->syncNow());
    QCOMPARE(post->statusRaw(), status);
    QVERIFY(m_localCalls.isEmpty());
    for (const PostVariant *variant : post->variants()) {
        if (!variant->isEnabled())
            continue;
        const bool refused = facebookRefuses && variant->platform() == SocialPlatform::facebook;
        QCOMPARE(variant->publishState(), refused ? PublishState::failed : PublishState::published);
        QCOMPARE(variant->externalID().has_value(), !refused);
    }
    QVERIFY(!m_cloud->isActive());

    // Settled: the passes that follow leave it as it is.
    settle(m_scheduler->syncNow());
    QCOMPARE(post->statusRaw(), status);
}

VESKO_TEST_MAIN(tst_CloudMirrorRules)
#include "tst_CloudMirrorRules.moc"
