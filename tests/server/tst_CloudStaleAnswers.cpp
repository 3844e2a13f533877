// An answer from the server never undoes what the user decided after its request left. A state pull that left
// before a put-back, a put-back answered late, a sign-out or a quit while a put-back is on its way, a put-back that
// leaves after the user took the post back, the pull of the posts the server keeps with the cloud off, and a
// withdrawal's "kept" answer after an edit: each race ends with the server publishing a post taken back only when
// the quit named it, never twice, and the post saying what is true. With the desktop's real CloudPublishingService
// and PublishScheduler against the real server, through the fault proxy.
#include "CloudRaceTest.h"
#include "publishing/SocialPublisher.h"
#include "support/TestMain.h"
#include "ui/common/AccountSignOut.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// The user's timing after the last thing they did: quit that many milliseconds later, or stay (another pass of the
// scheduler runs).
constexpr int kLeftOpen = -1;

void addQuitRows(const QString &putBack, bool deleted, const QString &pull, std::initializer_list<int> quits)
{
    for (int quit : quits) {
        const QByteArray ending = quit == kLeftOpen ? "left open"_ba : "quit " + QByteArray::number(quit) + " ms";
        QTest::addRow("%s, %s, %s, %s", qPrintable(putBack), deleted ? "deleted" : "draft", qPrintable(pull),
                      ending.constData())
            << putBack << deleted << pull << quit;
    }
}

} // namespace

class tst_CloudStaleAnswers : public CloudRaceTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUpScheduler(); }
    void cleanup() { tearDownScheduler(); }
    void pullThatLeftBeforeAPutBackNeverUndoesATakeBack_data();
    void pullThatLeftBeforeAPutBackNeverUndoesATakeBack();
    void lateAnswerToAPutBackKeepsTheDraft_data();
    void lateAnswerToAPutBackKeepsTheDraft();
    void signOutWhileAPutBackIsOnItsWay_data();
    void signOutWhileAPutBackIsOnItsWay();
    void putBackNeverLeavesAfterANewerTakeBack_data();
    void putBackNeverLeavesAfterANewerTakeBack();
    void publishAgainOnItsWayAtQuitIsSettledAfterTheRestart_data();
    void publishAgainOnItsWayAtQuitIsSettledAfterTheRestart();
    void stalePullWithTheCloudOffNeverUndoesATakeBack_data();
    void stalePullWithTheCloudOffNeverUndoesATakeBack();
    void takeBackWhileAHandOverIsOnItsWay_data();
    void takeBackWhileAHandOverIsOnItsWay();
    void handOverWaitingItsTurnLeavesAsATakeBack();
    void publishNowNeverSendsAPostTakenBackWhileItWasReclaimed_data();
    void publishNowNeverSendsAPostTakenBackWhileItWasReclaimed();
    void keptAnswerAfterTheUserPlannedThePostAgain_data();
    void keptAnswerAfterTheUserPlannedThePostAgain();

private:
    // After the take-back: the quit `quit` ms later (its names), or another pass with the application left open.
    QStringList endAfterTakeBack(int quit);
};

QStringList tst_CloudStaleAnswers::endAfterTakeBack(int quit)
{
    if (quit != kLeftOpen)
        return quitAfter(quit).posts;
    anotherPass();
    closeApplication();
    return {};
}

void tst_CloudStaleAnswers::pullThatLeftBeforeAPutBackNeverUndoesATakeBack_data()
{
    QTest::addColumn<QString>("putBack");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("pull");
    QTest::addColumn<int>("quit");
    for (const QString &putBack : {u"publish again"_s, u"publish now"_s}) {
        for (bool deleted : {true, false}) {
            // The pull answered before the click: nothing stale.
            addQuitRows(putBack, deleted, u"pull on time"_s, {1000});
            // The server answered the pull before the click; its answer arrives after the put-back's.
            addQuitRows(putBack, deleted, u"pull answered after the put-back"_s, {200, 1000, 3000, kLeftOpen});
            // The scheduler's own pass, every answer 2 s late: the click while its pull is on its way.
            addQuitRows(putBack, deleted, u"every answer late, scheduler pass"_s, {1000, kLeftOpen});
        }
    }
}

void tst_CloudStaleAnswers::pullThatLeftBeforeAPutBackNeverUndoesATakeBack()
{
    QFETCH(QString, putBack);
    QFETCH(bool, deleted);
    QFETCH(QString, pull);
    QFETCH(int, quit);
    Post *post = finishedPost(putBack);
    const PersistentIdentifier postID = post->persistentModelID();

    if (pull == u"pull on time") {
        settle(this->putBack(putBack, postID), 60000);
        sync();
    } else {
        // The pull is carried out by the server before the click, its answer held back.
        addFault("GET"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::holdAnswer);
        const bool scheduler = pull == u"every answer late, scheduler pass";
        if (scheduler) {
            // The put-back's answer too comes after the pull's request was carried out.
            addFault("POST"_ba, u"/cloud-sync/outcome"_s, FaultProxy::Fault::holdAnswer);
            delayEveryAnswer(2000);
        }
        TaskGroup run;
        if (scheduler)
            run.start(m_scheduler->syncNow());
        else
            run.start(m_cloud->syncAll(*m_context));
        waitForHeldAnswer();
        TaskGroup click;
        click.start(this->putBack(putBack, postID));
        if (scheduler)
            waitForHeldAnswer(2); // the server carried the put-back out; both answers are on their way
        else
            QVERIFY(click.wait(60000));
        m_proxy->releaseHeld();
        QVERIFY(run.wait(60000));
        QVERIFY(click.wait(60000));
    }
    // On the server again, due now.
    QCOMPARE(jobState(putBackPlatform(putBack)), u"pending"_s);

    takeBack(post, deleted);
    const QStringList named = endAfterTakeBack(quit);
    serverPassAfterTheDate();
    const QString fault = takenBackFault(named, titleOf(deleted));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void tst_CloudStaleAnswers::lateAnswerToAPutBackKeepsTheDraft_data()
{
    QTest::addColumn<QString>("putBack");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("pull");
    QTest::addColumn<int>("quit");
    for (const QString &putBack : {u"publish again"_s, u"publish now"_s})
        addQuitRows(putBack, false, u"answer 2 s late"_s, {200, 1000, 3000, kLeftOpen});
}

void tst_CloudStaleAnswers::lateAnswerToAPutBackKeepsTheDraft()
{
    QFETCH(QString, putBack);
    QFETCH(int, quit);
    Post *post = finishedPost(putBack);
    const PersistentIdentifier postID = post->persistentModelID();
    addFault("POST"_ba, u"/cloud-sync/outcome"_s, FaultProxy::Fault::delayAnswer, 2000);

    TaskGroup click;
    click.start(this->putBack(putBack, postID));
    // The server carried the put-back out; its answer is 2 s away. The user puts the post back to draft.
    QTRY_COMPARE_WITH_TIMEOUT(m_proxy->faultsApplied(), 1, 60000);
    post->setStatus(PostStatus::draft);

    QStringList named;
    if (quit == kLeftOpen) {
        QVERIFY(click.wait(60000));
        anotherPass();
        closeApplication();
    } else {
        named = quitAfter(quit).posts;
    }
    // What the next start reads: the user's draft, not a post the server publishes.
    const PostStatus status = post->status();
    const QString said = post->lastError().value_or(QString());
    QVERIFY(click.wait(60000));
    serverPassAfterTheDate();
    const QString fault = takenBackFault(named, titleOf(false));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(status, PostStatus::draft);
    QVERIFY2(said != CloudPublishing::leftToServerText, qPrintable(said));
}

void tst_CloudStaleAnswers::signOutWhileAPutBackIsOnItsWay_data()
{
    QTest::addColumn<QString>("putBack");
    QTest::newRow("publish again") << u"publish again"_s;
    QTest::newRow("publish now") << u"publish now"_s;
}

void tst_CloudStaleAnswers::signOutWhileAPutBackIsOnItsWay()
{
    QFETCH(QString, putBack);
    Post *post = finishedPost(putBack);
    const PersistentIdentifier postID = post->persistentModelID();
    addFault("POST"_ba, u"/cloud-sync/outcome"_s, FaultProxy::Fault::holdAnswer);
    TaskGroup click;
    click.start(this->putBack(putBack, postID));
    waitForHeldAnswer();

    // The sign-out, as the account settings do it, ends before the put-back's answer comes.
    TaskGroup signOut;
    const auto failures = signOut.start(signOutWithdrawingMirrored(*m_account, *m_context, m_cloud.get()));
    QVERIFY(signOut.wait(60000));
    QVERIFY(!m_account->session());
    m_proxy->releaseHeld();
    QVERIFY(click.wait(60000));
    const QStringList named = m_cloud->unconfirmedWithdrawals();
    QCOMPARE(**failures, int(named.size()));
    closeApplication();

    serverPassAfterTheDate();
    const QString fault = takenBackFault(named, titleOf(false));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void tst_CloudStaleAnswers::putBackNeverLeavesAfterANewerTakeBack_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("draft") << false;
    QTest::newRow("deleted") << true;
}

// « Publier maintenant » on a post the server keeps withdraws it first; the user takes the post back before that
// withdrawal's "kept" answer comes, and the retry that follows it must not leave.
void tst_CloudStaleAnswers::putBackNeverLeavesAfterANewerTakeBack()
{
    QFETCH(bool, deleted);
    Post *post = finishedPost(u"publish now"_s);
    const PersistentIdentifier postID = post->persistentModelID();
    addFault("DELETE"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::holdAnswer);
    TaskGroup click;
    click.start(m_scheduler->publishNow(postID));
    waitForHeldAnswer();
    takeBack(post, deleted);
    m_proxy->releaseHeld();
    QVERIFY(click.wait(60000));
    const QStringList named = quitAfter(1000).posts;
    const std::optional<PostStatus> status = deleted ? std::nullopt : std::optional(post->status());
    serverPassAfterTheDate();
    const QString fault = takenBackFault(named, titleOf(deleted));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    if (status)
        QCOMPARE(*status, PostStatus::draft);
}

void tst_CloudStaleAnswers::publishAgainOnItsWayAtQuitIsSettledAfterTheRestart_data()
{
    QTest::addColumn<bool>("killed");
    QTest::addColumn<bool>("alreadyPublished");
    for (bool killed : {false, true}) {
        const char *end = killed ? "killed" : "quit";
        QTest::addRow("%s, first pull after the restart", end) << killed << false;
        QTest::addRow("%s, « Déjà publié » after the restart", end) << killed << true;
    }
}

void tst_CloudStaleAnswers::publishAgainOnItsWayAtQuitIsSettledAfterTheRestart()
{
    QFETCH(bool, killed);
    QFETCH(bool, alreadyPublished);
    Post *post = finishedPost(u"publish again"_s);
    const PersistentIdentifier postID = post->persistentModelID();
    addFault("POST"_ba, u"/cloud-sync/outcome"_s, FaultProxy::Fault::holdAnswer);
    TaskGroup click;
    click.start(this->putBack(u"publish again"_s, postID));
    // The server put the job back; the application ends before the answer comes.
    waitForHeldAnswer();
    QCOMPARE(jobState(u"linkedin"_s), u"pending"_s);
    if (killed)
        closeApplication();
    else
        QVERIFY(quitAfter(0).isEmpty());
    m_proxy->releaseHeld();
    QVERIFY(click.wait(60000));
    restartApplication();

    PostVariant *linkedIn = variantOn(*post, SocialPlatform::linkedin);
    if (alreadyPublished) {
        // Found online by the user: the job the server has not started is not sent, and that is what the post says.
        settle(answerAlreadyPublished(postID), 60000);
        serverPassAfterTheDate();
        QCOMPARE(sentByServer(), 0);
        QVERIFY2(linkedIn->publishState() == PublishState::published,
                 qPrintable(post->lastError().value_or(QString())));
        return;
    }
    // The first pull lists the job pending: the question is settled as handed back.
    sync();
    QVERIFY2(!SocialPublisher::awaitsUser(*linkedIn), qPrintable(post->lastError().value_or(QString())));
    QCOMPARE(linkedIn->publishState(), PublishState::pending);
    QCOMPARE(post->status(), PostStatus::scheduled);
    serverPassAfterTheDate();
    QCOMPARE(sentByServer(), 1);
    QVERIFY(m_localCalls.isEmpty());
}

void tst_CloudStaleAnswers::stalePullWithTheCloudOffNeverUndoesATakeBack_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("deleted") << true;
    QTest::newRow("draft") << false;
}

void tst_CloudStaleAnswers::stalePullWithTheCloudOffNeverUndoesATakeBack()
{
    QFETCH(bool, deleted);
    Post *post = finishedPost(u"publish again"_s);
    const PersistentIdentifier postID = post->persistentModelID();
    // Another post the server is sending on Facebook: with the cloud off, its outcome is still pulled.
    Post *sending = makePost({SocialPlatform::facebook}, 900);
    sending->setTitle(u"Brunch"_s);
    sync();
    m_server->database().exec(u"UPDATE cloud_jobs SET state = 'processing' WHERE post_id = ?"_s, {*sending->cloudID()});
    sync();
    // Switched off: the server keeps both, whose outcomes it may have sent.
    m_settings->setValue(CloudPublishingService::enabledKey, false);
    settle(m_cloud->withdrawMirrored(*m_context), 60000);
    QVERIFY(m_cloud->isLeftToBackend(*post));
    QVERIFY(m_cloud->isLeftToBackend(*sending));

    addFault("GET"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::holdAnswer);
    TaskGroup run;
    run.start(m_cloud->pullKeptStates(*m_context));
    waitForHeldAnswer();
    settle(this->putBack(u"publish again"_s, postID), 60000);
    QCOMPARE(jobState(u"linkedin"_s), u"pending"_s);
    m_proxy->releaseHeld();
    QVERIFY(run.wait(60000));

    takeBack(post, deleted);
    const QStringList named = quitAfter(1000).posts;
    serverPassAfterTheDate();
    // The post taken back is the one on LinkedIn.
    QVERIFY2(m_linkedIn->posts().isEmpty() || named.contains(titleOf(deleted)), qPrintable(named.join(u", "_s)));
    QVERIFY(m_localCalls.isEmpty());
}

void tst_CloudStaleAnswers::takeBackWhileAHandOverIsOnItsWay_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<int>("quit");
    for (bool deleted : {false, true}) {
        for (int quit : {1000, kLeftOpen}) {
            QTest::addRow("%s, %s", deleted ? "deleted" : "draft", quit == kLeftOpen ? "left open" : "quit 1000 ms")
                << deleted << quit;
        }
    }
}

// After « Publier maintenant » on a post the server keeps, the next run hands the post over to the server (due now,
// it finishes what it began). The user takes the post back while that withdrawal is on its way: its "kept" answer
// says nothing of the take-back, which is sent after it.
void tst_CloudStaleAnswers::takeBackWhileAHandOverIsOnItsWay()
{
    QFETCH(bool, deleted);
    QFETCH(int, quit);
    Post *post = finishedPost(u"publish now"_s);
    settle(m_scheduler->publishNow(post->persistentModelID()), 60000);
    QCOMPARE(jobState(u"facebook"_s), u"pending"_s);
    const QString cloudID = *post->cloudID();

    addFault("DELETE"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::holdAnswer);
    TaskGroup run;
    run.start(m_cloud->syncAll(*m_context));
    waitForHeldAnswer();
    takeBack(post, deleted);
    m_proxy->releaseHeld();
    QVERIFY(run.wait(60000));
    // Sent by itself once the hand-over was answered, with no other run to ask for it.
    QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), 60000);
    QVERIFY(!serverHoldsPending(cloudID));

    const QStringList named = endAfterTakeBack(quit);
    serverPassAfterTheDate();
    const QString fault = takenBackFault(named, titleOf(deleted));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Five posts put back by « Publier maintenant » on the server, which keeps them: the next run hands all five over,
// four withdrawals at a time. The user takes back the fifth while it waits for its turn: it leaves as a take-back,
// and the server sends nothing more of it.
void tst_CloudStaleAnswers::handOverWaitingItsTurnLeavesAsATakeBack()
{
    QList<Post *> posts;
    for (int i = 1; i <= 5; ++i) {
        Post *post = makePost({SocialPlatform::linkedin, SocialPlatform::facebook});
        post->setTitle(u"Lancement %1"_s.arg(i));
        posts.append(post);
    }
    sync();
    endJob(u"linkedin"_s, publication::unknownOutcomeText());
    endJob(u"facebook"_s, u"Le réseau a refusé la publication : (#200) Permissions error"_s);
    sync();
    for (Post *post : std::as_const(posts))
        settle(m_scheduler->publishNow(post->persistentModelID()), 60000);
    // The last one to leave: withdrawals leave in the order of their ids.
    Post *last = *std::max_element(posts.cbegin(), posts.cend(),
                                   [](const Post *a, const Post *b) { return *a->cloudID() < *b->cloudID(); });
    const QString cloudID = *last->cloudID();
    QCOMPARE(jobState(u"facebook"_s, nullptr, cloudID), u"pending"_s);

    addFault("DELETE"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::holdAnswer, 0, 4);
    TaskGroup run;
    run.start(m_cloud->syncAll(*m_context));
    waitForHeldAnswer(4);
    takeBack(last, false);
    m_proxy->releaseHeld();
    QVERIFY(run.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), 60000);
    const QStringList named = quitAfter(0).posts;
    serverPassAfterTheDate();
    const QString sent = jobState(u"facebook"_s, nullptr, cloudID);
    QVERIFY2(sent != u"published" || named.contains(u"« %1 »"_s.arg(last->title())),
             qPrintable(u"published, the quit named: "_s + named.join(u", "_s)));
}

void tst_CloudStaleAnswers::publishNowNeverSendsAPostTakenBackWhileItWasReclaimed_data()
{
    QTest::addColumn<QByteArray>("held");
    QTest::newRow("while the withdrawal is on its way") << "DELETE"_ba;
    QTest::newRow("while the states are on their way") << "GET"_ba;
}

// « Publier maintenant » on a post the server holds takes it back from the server first; the user puts the post back
// to draft before that is answered. The draft is the newer decision: nothing is published, here or by the server.
void tst_CloudStaleAnswers::publishNowNeverSendsAPostTakenBackWhileItWasReclaimed()
{
    QFETCH(QByteArray, held);
    Post *post = makePost({SocialPlatform::linkedin});
    sync();
    QVERIFY(post->cloudSyncedAt());
    addFault(held, u"/cloud-sync/posts"_s, FaultProxy::Fault::holdAnswer);
    TaskGroup click;
    click.start(m_scheduler->publishNow(post->persistentModelID()));
    waitForHeldAnswer();
    takeBack(post, false);
    m_proxy->releaseHeld();
    QVERIFY(click.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), 60000);
    QCOMPARE(post->status(), PostStatus::draft);
    QVERIFY2(m_localCalls.isEmpty(), qPrintable(m_localCalls.join(u", "_s)));
    // Its withdrawal's answer proved it gone: nothing is left to say about the server.
    QVERIFY2(!post->lastError(), qPrintable(post->lastError().value_or(QString())));
    const QStringList named = quitAfter(0).posts;
    serverPassAfterTheDate();
    const QString fault = takenBackFault(named, titleOf(false));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void tst_CloudStaleAnswers::keptAnswerAfterTheUserPlannedThePostAgain_data()
{
    QTest::addColumn<bool>("late");
    QTest::newRow("kept answered before the post is planned again") << false;
    QTest::newRow("kept answered after the post is planned again") << true;
}

// The server published Facebook and waits to send LinkedIn; the user puts the post back to draft (the server keeps
// what is online, and skips LinkedIn), then plans it again. LinkedIn is published once, by the server or from here.
void tst_CloudStaleAnswers::keptAnswerAfterTheUserPlannedThePostAgain()
{
    QFETCH(bool, late);
    Post *post = makePost({SocialPlatform::linkedin, SocialPlatform::facebook});
    sync();
    m_server->database().exec(u"UPDATE cloud_jobs SET state = 'published', platform_post_id = 'online-1', "
                              u"published_at = ?, error = NULL WHERE platform = 'facebook'"_s,
                              {QDateTime::currentMSecsSinceEpoch()});
    sync();
    const qsizetype facebookBefore = m_graph->publications().size();

    if (late)
        addFault("DELETE"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::holdAnswer);
    post->setStatus(PostStatus::draft);
    if (late) {
        waitForHeldAnswer();
        post->setStatus(PostStatus::scheduled);
        m_proxy->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), 60000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), 60000);
        post->setStatus(PostStatus::scheduled);
    }
    sync();
    sync();

    // After the date: the server's pass, then this computer's, twice.
    serverPassAfterTheDate();
    post->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(-5));
    settle(m_scheduler->syncNow(), 60000);
    settle(m_scheduler->syncNow(), 60000);
    QCOMPARE(m_linkedIn->posts().size() + m_localCalls.size(), 1);
    QCOMPARE(m_graph->publications().size(), facebookBefore);
}

VESKO_TEST_MAIN(tst_CloudStaleAnswers)
#include "tst_CloudStaleAnswers.moc"
