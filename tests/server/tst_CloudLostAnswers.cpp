// What this computer believes of the server's copy of a post when an answer was lost, or came but late: a lost
// answer to « Publier à nouveau » says the answer may have been taken, and the next pull or a « Déjà publié » settles
// it; a post the server published after an offline take-back leaves the held ledger and is named by no later quit;
// withdrawals a slow sign-out or switch-off saw answered are confirmed, their posts this computer's again. With the
// desktop's real CloudPublishingService and PublishScheduler against the real server, through the fault proxy.
#include "CloudRaceTest.h"
#include "backend/SupabaseClient.h"
#include "publishing/SocialPublisher.h"
#include "support/TestMain.h"
#include "ui/common/AccountSignOut.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_CloudLostAnswers : public CloudRaceTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUpScheduler(); }
    void cleanup() { tearDownScheduler(); }
    void lostAnswerToPublishAgainIsSaidAndSettled_data();
    void lostAnswerToPublishAgainIsSaidAndSettled();
    void ledgerForgetsWhatTheServerPublishedAfterAnOfflineTakeBack_data();
    void ledgerForgetsWhatTheServerPublishedAfterAnOfflineTakeBack();
    void slowWithdrawalsAnsweredAreConfirmed_data();
    void slowWithdrawalsAnsweredAreConfirmed();
    void lostPutBackIsSettledByItsOwnUsersPull_data();
    void lostPutBackIsSettledByItsOwnUsersPull();
    void lostPutBackGoesWithItsAccount();
};

void tst_CloudLostAnswers::lostAnswerToPublishAgainIsSaidAndSettled_data()
{
    QTest::addColumn<bool>("reached");
    QTest::addColumn<QString>("then");
    for (bool reached : {true, false}) {
        // The server carried the answer out and the connection closed before its answer, or the request never left.
        const char *answer = reached ? "answer lost" : "never left";
        for (const QString &then : {u"next pull"_s, u"« Déjà publié »"_s, u"restart, next pull"_s})
            QTest::addRow("%s, %s", answer, qPrintable(then)) << reached << then;
    }
}

void tst_CloudLostAnswers::lostAnswerToPublishAgainIsSaidAndSettled()
{
    QFETCH(bool, reached);
    QFETCH(QString, then);
    Post *post = finishedPost(u"publish again"_s);
    const PersistentIdentifier postID = post->persistentModelID();
    // Every attempt: Qt sends a request again by itself when its connection closed before any answer.
    addFault("POST"_ba, u"/cloud-sync/outcome"_s,
             reached ? FaultProxy::Fault::closeAfterService : FaultProxy::Fault::answerBeforeService, 0, 100);
    settle(putBack(u"publish again"_s, postID), 60000);
    QVERIFY(m_proxy->faultsApplied() >= 1);
    m_proxy->clearRules();
    QCOMPARE(jobState(u"linkedin"_s), reached ? u"pending"_s : u"failed"_s);
    // What the user reads is what is known; checked once the row's outcome is, so that a row says both.
    const QString said = post->lastError().value_or(QString());
    const QString truth = reached ? kPutBackMayHaveBeenTakenText : kPutBackNotTakenText;

    PostVariant *linkedIn = variantOn(*post, SocialPlatform::linkedin);
    if (then == u"« Déjà publié »") {
        // Found online by the user: the job the server has not started is not sent.
        settle(answerAlreadyPublished(postID), 60000);
        serverPassAfterTheDate();
        QCOMPARE(sentByServer(), 0);
        QVERIFY2(linkedIn->publishState() == PublishState::published,
                 qPrintable(post->lastError().value_or(QString())));
        QCOMPARE(said, truth);
        return;
    }
    if (then == u"restart, next pull")
        restartApplication();
    sync();
    if (reached) {
        // Listed pending: settled as handed back, the server's to send.
        QVERIFY2(!SocialPublisher::awaitsUser(*linkedIn), qPrintable(post->lastError().value_or(QString())));
        QCOMPARE(linkedIn->publishState(), PublishState::pending);
        QCOMPARE(post->status(), PostStatus::scheduled);
    } else {
        // Nothing changed on the server: the question still stands.
        QVERIFY(SocialPublisher::awaitsUser(*linkedIn));
    }
    serverPassAfterTheDate();
    QCOMPARE(sentByServer(), reached ? 1 : 0);
    QVERIFY(m_localCalls.isEmpty());
    QCOMPARE(said, truth);
}

void tst_CloudLostAnswers::ledgerForgetsWhatTheServerPublishedAfterAnOfflineTakeBack_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("quit") << u"quit"_s;
    QTest::newRow("signed out, quit") << u"signed out, quit"_s;
    QTest::newRow("restart") << u"restart"_s;
}

void tst_CloudLostAnswers::ledgerForgetsWhatTheServerPublishedAfterAnOfflineTakeBack()
{
    QFETCH(QString, then);
    Post *post = makePost({SocialPlatform::linkedin});
    sync();
    const QString cloudID = *post->cloudID();

    // Put back to draft while no request reaches the server: what it may still publish is said.
    for (const QByteArray &method : {"GET"_ba, "POST"_ba, "DELETE"_ba})
        addFault(method, QString(), FaultProxy::Fault::answerBeforeService, 0, 100000);
    post->setStatus(PostStatus::draft);
    QTRY_VERIFY_WITH_TIMEOUT(m_proxy->faultsApplied() > 0 && !m_cloud->isTakingBack(), 60000);
    QCOMPARE(m_cloud->unconfirmedTakeBacks(*m_context), QStringList{u"« Lancement »"_s});
    // It does, at its date; then the network comes back, and a pull tells.
    serverPassAfterTheDate();
    QCOMPARE(sentByServer(), 1);
    m_proxy->clearRules();
    // Counted from now on, answered as usual.
    addFault("DELETE"_ba, QString(), FaultProxy::Fault::delayAnswer, 0, 100000);
    sync();
    sync();
    const int withdrawals = m_proxy->faultsApplied();

    QVERIFY(!m_cloud->heldPosts().holder(cloudID));
    QVERIFY(!storedHeldIDs().contains(cloudID));
    if (then == u"restart") {
        closeApplication();
        restartApplication();
        // The start's pass: nothing is asked of the server again.
        anotherPass();
        QCOMPARE(m_proxy->faultsApplied(), withdrawals);
        QVERIFY(!m_cloud->heldPosts().holder(cloudID));
    } else if (then == u"signed out, quit") {
        settle(m_account->signOut(), 60000);
    }
    const QuitUnconfirmed unconfirmed = quitAfter(0);
    QVERIFY2(unconfirmed.isEmpty(), qPrintable(takeBacksUnconfirmedText(unconfirmed)));
    QCOMPARE(sentByServer(), 1);
}

void tst_CloudLostAnswers::slowWithdrawalsAnsweredAreConfirmed_data()
{
    QTest::addColumn<bool>("signOut");
    QTest::newRow("sign-out") << true;
    QTest::newRow("switch-off") << false;
}

// Every answer 6 s late: each withdrawal is answered 200 within the bound, the pull of states that would confirm them
// after it comes past the bound, and the server holds none.
void tst_CloudLostAnswers::slowWithdrawalsAnsweredAreConfirmed()
{
    QFETCH(bool, signOut);
    const QList<Post *> made = mirroredPosts(3);
    for (const Post *post : std::as_const(made))
        QVERIFY(post->cloudSyncedAt());
    slowNetwork();

    TaskGroup group;
    std::shared_ptr<std::optional<int>> failures;
    if (signOut) {
        failures = group.start(
            signOutWithdrawingMirrored(*m_account, *m_context, m_cloud.get(), kSlowNetworkConfirmFor));
    } else {
        m_settings->setValue(CloudPublishingService::enabledKey, false);
        failures = group.start(withdrawMirroredWithinBound(m_account.get(), *m_context, *m_cloud,
                                                           kSlowNetworkConfirmFor + kSignOutAnswerRoom));
    }
    // The bound and the server told of a sign-out, with room for a busy machine.
    QVERIFY(group.wait(int(5 * (kSlowNetworkConfirmFor + kSignOutAnswerRoom + SupabaseClient::signOutBound).count())));
    QCOMPARE(bool(m_account->session()), !signOut);
    for (const Post *post : std::as_const(made))
        QVERIFY(!serverHoldsPending(*post->cloudID()));
    // Confirmed: named nowhere, and this computer's again.
    QCOMPARE(m_cloud->unconfirmedWithdrawals(), QStringList());
    QVERIFY(*failures);
    QCOMPARE(**failures, 0);
    for (const Post *post : std::as_const(made)) {
        QVERIFY(!m_cloud->heldPosts().holder(*post->cloudID()));
        QVERIFY(!m_cloud->isLeftToBackend(*post));
        QVERIFY2(!post->lastError(), qPrintable(post->lastError().value_or(QString())));
    }
}

void tst_CloudLostAnswers::lostPutBackIsSettledByItsOwnUsersPull_data()
{
    QTest::addColumn<QString>("pull");
    for (const QString &pull : {u"sync"_s, u"restart, sync"_s, u"cloud off"_s, u"switch-off"_s, u"sign-out"_s})
        QTest::addRow("%s", qPrintable(pull)) << pull;
}

// Léa's « Publier à nouveau », its answer lost: her server holds the job waiting. She signs out while the server is
// out of reach, and Tom signs in on the same computer: his server does not list her post, and none of his pulls may
// say how her put-back ended. Once she signs in again, hers does.
void tst_CloudLostAnswers::lostPutBackIsSettledByItsOwnUsersPull()
{
    QFETCH(QString, pull);
    Post *post = finishedPost(u"publish again"_s);
    const PersistentIdentifier postID = post->persistentModelID();
    const QString cloudID = *post->cloudID();
    const QString lea = m_account->session()->id;
    addFault("POST"_ba, u"/cloud-sync/outcome"_s, FaultProxy::Fault::closeAfterService, 0, 100);
    settle(putBack(u"publish again"_s, postID), 60000);
    m_proxy->clearRules();
    QCOMPARE(jobState(u"linkedin"_s), u"pending"_s);
    QCOMPARE(m_cloud->copies().putBacks(cloudID), QList<SocialPlatform>{SocialPlatform::linkedin});

    for (const QByteArray &method : {"GET"_ba, "POST"_ba, "DELETE"_ba})
        addFault(method, QString(), FaultProxy::Fault::answerBeforeService, 0, 100000);
    settle(signOutWithdrawingMirrored(*m_account, *m_context, m_cloud.get(), std::chrono::milliseconds(0)), 60000);
    QVERIFY(!m_account->session());
    m_proxy->clearRules();
    QCOMPARE(m_cloud->heldPosts().holder(cloudID), std::optional(lea));
    // Still what is known: her server may have taken it.
    QCOMPARE(post->lastError().value_or(QString()), kPutBackMayHaveBeenTakenText);

    signUp(u"tom@example.fr"_s);
    QVERIFY(settle(m_account->signIn(u"tom@example.fr"_s, kPassword)));
    // Counts the pulls from now on, answered as usual.
    addFault("GET"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::delayAnswer, 0, 100000);
    if (pull == u"restart, sync") {
        restartApplication();
        sync();
    } else if (pull == u"sync") {
        sync();
    } else if (pull == u"cloud off") {
        // Tom's own post, mirrored, then the switch turned off without taking it back: the pull of the states it
        // waits for.
        makePost({SocialPlatform::linkedin})->setTitle(u"Tom"_s);
        sync();
        m_settings->setValue(CloudPublishingService::enabledKey, false);
        settle(m_cloud->pullKeptStates(*m_context), 60000);
    } else if (pull == u"switch-off") {
        m_settings->setValue(CloudPublishingService::enabledKey, false);
        settle(withdrawMirroredWithinBound(m_account.get(), *m_context, *m_cloud), 60000);
    } else {
        settle(signOutWithdrawingMirrored(*m_account, *m_context, m_cloud.get(), std::chrono::milliseconds(0)), 60000);
    }
    QVERIFY(m_proxy->faultsApplied() >= (pull == u"cloud off" ? 2 : 1));
    // Nothing of Léa's copy was settled by Tom's server: her question still stands as it was, on disk too.
    QCOMPARE(post->lastError().value_or(QString()), kPutBackMayHaveBeenTakenText);
    QCOMPARE(m_cloud->copies().putBacks(cloudID), QList<SocialPlatform>{SocialPlatform::linkedin});
    QVERIFY(m_settings->value(CloudCopies::putBacksKey).toString().contains(cloudID));
    QCOMPARE(m_cloud->heldPosts().holder(cloudID), std::optional(lea));
    QVERIFY(serverHoldsPending(cloudID));

    if (m_account->session())
        settle(m_account->signOut(), 60000);
    m_settings->setValue(CloudPublishingService::enabledKey, true);
    QVERIFY(settle(m_account->signIn(u"lea@example.fr"_s, kPassword)));
    sync();
    QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), 60000);
    sync();
    // Her pull settled it: what the post says is what her server holds (her sign-out's withdrawal, owed since, has
    // left first: the job is gone, and the question is hers again).
    QVERIFY(m_cloud->copies().putBacks(cloudID).isEmpty());
    PostVariant *linkedIn = variantOn(*post, SocialPlatform::linkedin);
    QCOMPARE(SocialPublisher::awaitsUser(*linkedIn), !serverHoldsPending(cloudID));
    serverPassAfterTheDate();
    QVERIFY(sentByServer() + m_localCalls.size() <= 1);
}

// Léa's « Publier à nouveau », its answer lost, then she deletes her account: her server holds nothing of it any more,
// and no pull will ever say how it ended.
void tst_CloudLostAnswers::lostPutBackGoesWithItsAccount()
{
    Post *post = finishedPost(u"publish again"_s);
    const QString cloudID = *post->cloudID();
    addFault("POST"_ba, u"/cloud-sync/outcome"_s, FaultProxy::Fault::closeAfterService, 0, 100);
    settle(putBack(u"publish again"_s, post->persistentModelID()), 60000);
    m_proxy->clearRules();
    QCOMPARE(post->lastError().value_or(QString()), kPutBackMayHaveBeenTakenText);

    QVERIFY(settle(m_account->deleteAccount(u"lea@example.fr"_s), 60000));
    QVERIFY(!serverHoldsPending(cloudID));
    QVERIFY(m_cloud->copies().putBacks(cloudID).isEmpty());
    QVERIFY(!m_settings->value(CloudCopies::putBacksKey).toString().contains(cloudID));
    // The question is the user's again, as before the put-back left.
    QVERIFY(SocialPublisher::awaitsUser(*variantOn(*post, SocialPlatform::linkedin)));
    QCOMPARE(post->lastError().value_or(QString()), SocialPublisher::awaitingUserHint(*post));
}

VESKO_TEST_MAIN(tst_CloudLostAnswers)
#include "tst_CloudLostAnswers.moc"
