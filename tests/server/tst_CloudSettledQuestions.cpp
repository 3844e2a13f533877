// A question the server settled closes here, whatever became of the post since. LinkedIn's outcome is unknown; the
// server then publishes the job, is sending it, or knows it refused, and says so: in a state pull, in the take-back's
// 409 (it keeps what went out), or in its 409 to the user's answer (it knows the outcome, or is sending the job). The
// post's sheet then says what the server did, asks nothing more, and its sentence agrees with it on the sheet and on
// the card; a post the user put back to draft stays a draft; nothing is sent again. With the desktop's real
// CloudPublishingService and PublishScheduler against the real server, through the fault proxy.
#include "PostSentenceViews.h"
#include "publishing/PostSentence.h"
#include "support/TestMain.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

constexpr auto kLinkedIn = SocialPlatform::linkedin;
const QString kRefusal = u"Le réseau a refusé la publication : le texte dépasse la longueur permise."_s;

} // namespace

class tst_CloudSettledQuestions : public CloudSentenceTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUpViews(); }
    void cleanup() { tearDownViews(); }
    void lateAnswerThenDraftClosesTheQuestion_data();
    void lateAnswerThenDraftClosesTheQuestion();
    void answerRefusedBecauseTheServerKnowsClosesTheQuestion_data();
    void answerRefusedBecauseTheServerKnowsClosesTheQuestion();

private:
    // What the server did with LinkedIn, read where the user reads it: the outcome line says it, nothing asks, and the
    // sentence, on the sheet and on the card, says nothing else.
    void checkSaid(const Post &post, const QString &server);

    // LinkedIn's job as the server's own pass leaves it: published, or being sent.
    void setJobState(const QString &state)
    {
        m_server->database().exec(
            u"UPDATE cloud_jobs SET state = ?, error = NULL, published_at = ? "
            u"WHERE platform = 'linkedin'"_s,
            {state, state == u"published" ? QVariant(QDateTime::currentMSecsSinceEpoch()) : QVariant()});
    }
};

void tst_CloudSettledQuestions::checkSaid(const Post &post, const QString &server)
{
    const PostVariant *linkedIn = variantOn(post, kLinkedIn);
    QVERIFY2(!SocialPublisher::awaitsUser(*linkedIn), qPrintable(linkedIn->errorMessage().value_or(QString())));
    // Both views follow the store.
    QTRY_COMPARE(m_views->sheetSentence(), postSentence(post).value_or(QString()));
    QTRY_COMPARE(m_views->cardSentence(), postSentenceBeyondNetworks(post).value_or(QString()));
    QTRY_VERIFY(!m_views->asks(kLinkedIn));
    const QString line = m_views->outcomeLine(kLinkedIn);
    if (server == u"published") {
        QCOMPARE(linkedIn->publishState(), PublishState::published);
        QVERIFY2(line.contains(u"Publié"_s), qPrintable(line));
    } else if (server == u"refused") {
        QCOMPARE(linkedIn->publishState(), PublishState::failed);
        QVERIFY2(line.contains(kRefusal.toHtmlEscaped()), qPrintable(line));
    } else {
        QCOMPARE(linkedIn->publishState(), PublishState::publishing);
        QVERIFY2(line.isEmpty(), qPrintable(line));
    }
    // The sentence never contradicts the line: no question, no « unknown ».
    for (const QString &sentence : {m_views->sheetSentence(), m_views->cardSentence()}) {
        QVERIFY2(!sentence.contains(u"inconnu"_s) && !sentence.contains(u"Déjà publié"_s), qPrintable(sentence));
        QVERIFY2(!sentence.contains(u"connaît déjà le résultat"_s), qPrintable(sentence));
    }
    if (post.status() == PostStatus::draft && server == u"published") {
        const QString kept = u"Retiré du serveur VeskoDesk, sauf ce qui était déjà parti : publié sur LinkedIn."_s;
        QCOMPARE(m_views->sheetSentence(), kept);
        QCOMPARE(m_views->cardSentence(), kept);
    }
}

void tst_CloudSettledQuestions::lateAnswerThenDraftClosesTheQuestion_data()
{
    QTest::addColumn<QString>("server");
    // The server took the retry and published it, or is sending it when the take-back reaches it.
    QTest::newRow("published") << u"published"_s;
    QTest::newRow("sending") << u"sending"_s;
}

// « Publier à nouveau », its answer late; the user puts the post back to draft meanwhile, and the server sends the job
// before the answer arrives (or is sending it). The answer writes nothing (the user decided since), the take-back is
// answered 409 (the server keeps what went out), and that settles the question: at once, after a pull, and after a
// restart.
void tst_CloudSettledQuestions::lateAnswerThenDraftClosesTheQuestion()
{
    QFETCH(QString, server);
    Post *post = finishedPost(u"publish again"_s);
    const PersistentIdentifier postID = post->persistentModelID();
    openViews(*post);
    QVERIFY(m_views->asks(kLinkedIn));

    addFault("POST"_ba, u"/cloud-sync/outcome"_s, FaultProxy::Fault::holdAnswer);
    TaskGroup click;
    click.start(putBack(u"publish again"_s, postID));
    waitForHeldAnswer();
    post->setStatus(PostStatus::draft);
    // The server sends the job while its answer is on its way.
    if (server == u"published") {
        serverPassAfterTheDate();
        QCOMPARE(sentByServer(), 1);
    } else {
        setJobState(u"processing"_s);
    }
    m_proxy->releaseHeld();
    QVERIFY(click.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(!SocialPublisher::awaitsUser(*variantOn(*post, kLinkedIn)), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), 60000);
    QCOMPARE(post->status(), PostStatus::draft);
    checkSaid(*post, server);
    if (QTest::currentTestFailed())
        return;

    anotherPass();
    QCOMPARE(post->status(), PostStatus::draft);
    checkSaid(*post, server);
    if (QTest::currentTestFailed())
        return;

    m_views.reset();
    restartApplication();
    anotherPass();
    openViews(*post);
    QCOMPARE(post->status(), PostStatus::draft);
    checkSaid(*post, server);
    if (QTest::currentTestFailed())
        return;
    // Nothing more is sent, from here or by the server (whose sending, in the test, never ends).
    if (server == u"published") {
        serverPassAfterTheDate();
        QCOMPARE(sentByServer(), 1);
    }
    QVERIFY(m_localCalls.isEmpty());
}

void tst_CloudSettledQuestions::answerRefusedBecauseTheServerKnowsClosesTheQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("draft");
    for (const QString &answer : {u"« Déjà publié »"_s, u"« Publier à nouveau »"_s}) {
        for (bool draft : {false, true}) {
            const char *status = draft ? "draft" : "as the server left it";
            // The server knows the outcome: answered 409 outcome_known. (It takes « Publier à nouveau » on a job the
            // network refused: the user asks it to send it again.)
            QTest::addRow("%s, published, %s", qPrintable(answer), status) << answer << u"published"_s << draft;
            if (answer == u"« Déjà publié »")
                QTest::addRow("%s, refused, %s", qPrintable(answer), status) << answer << u"refused"_s << draft;
            // The server is sending the job: answered 409 job_started.
            QTest::addRow("%s, sending, %s", qPrintable(answer), status) << answer << u"sending"_s << draft;
        }
    }
}

// The server settled LinkedIn's job before this computer pulled its states (another computer answered, say); the
// user answers the question still open here. The server refuses the answer, saying why, and that settles it here.
void tst_CloudSettledQuestions::answerRefusedBecauseTheServerKnowsClosesTheQuestion()
{
    QFETCH(QString, answer);
    QFETCH(QString, server);
    QFETCH(bool, draft);
    Post *post = finishedPost(u"publish again"_s);
    const PersistentIdentifier postID = post->persistentModelID();
    if (draft) {
        // The server finished the post: nothing is left there to take back.
        post->setStatus(PostStatus::draft);
        QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), 60000);
    }
    if (server == u"refused")
        endJob(u"linkedin"_s, kRefusal);
    else
        setJobState(server == u"published" ? u"published"_s : u"processing"_s);
    openViews(*post);
    QVERIFY(m_views->asks(kLinkedIn));

    if (answer == u"« Déjà publié »")
        QTest::mouseClick(m_views->sheet().alreadyPublishedButton(), Qt::LeftButton);
    else
        QTest::mouseClick(m_views->sheet().publishAgainButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_views->sheet().isPublishing(), 60000);
    QCOMPARE(post->status() == PostStatus::draft, draft);
    checkSaid(*post, server);
    if (QTest::currentTestFailed())
        return;
    anotherPass();
    checkSaid(*post, server);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_localCalls.isEmpty());
    QCOMPARE(sentByServer(), 0);
}

VESKO_GUI_TEST_MAIN(tst_CloudSettledQuestions)
#include "tst_CloudSettledQuestions.moc"
