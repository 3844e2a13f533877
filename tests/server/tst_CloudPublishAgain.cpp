// A copy put back on the server (« Publier à nouveau » on an unknown outcome, « Publier maintenant » on a post the
// server keeps) is the user's to take back like any other: deleting the post or putting it back to draft right after
// withdraws it, and a quit that could not confirm it names it. With the desktop's real CloudPublishingService and
// PublishScheduler against the real server.
#include "CloudSchedulerTest.h"
#include "app/QuitTakeBacks.h"
#include "publishing/platforms/PublicationText.h"
#include "support/TestMain.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_CloudPublishAgain : public CloudSchedulerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUpScheduler(); }
    void cleanup() { tearDownScheduler(); }
    void takenBackRightAfterItWasPutBack_data();
    void takenBackRightAfterItWasPutBack();

private:
    void endJob(const QString &platform, const QString &error);
    // Publications the server sent, on Facebook and LinkedIn.
    qsizetype sentByServer() const { return m_graph->publications().size() + m_linkedIn->posts().size(); }
};

void tst_CloudPublishAgain::endJob(const QString &platform, const QString &error)
{
    m_server->database().exec(u"UPDATE cloud_jobs SET state = 'failed', error = ? WHERE platform = ?"_s,
                              {error, platform});
}

void tst_CloudPublishAgain::takenBackRightAfterItWasPutBack_data()
{
    QTest::addColumn<QString>("putBack");
    QTest::addColumn<QString>("takeBack");
    QTest::addColumn<bool>("reachable");
    for (const QString &putBack : {u"publish again"_s, u"publish now"_s}) {
        for (const QString &takeBack : {u"deleted"_s, u"draft"_s}) {
            QTest::addRow("%s, %s", qPrintable(putBack), qPrintable(takeBack)) << putBack << takeBack << true;
            // Its withdrawal never reaches the server: the quit names the post.
            QTest::addRow("%s, %s, withdrawal unanswered", qPrintable(putBack), qPrintable(takeBack))
                << putBack << takeBack << false;
        }
    }
}

void tst_CloudPublishAgain::takenBackRightAfterItWasPutBack()
{
    QFETCH(QString, putBack);
    QFETCH(QString, takeBack);
    QFETCH(bool, reachable);
    const bool again = putBack == u"publish again";
    // « Publier à nouveau »: LinkedIn's outcome is unknown on the server. « Publier maintenant »: the server keeps a
    // post it began, LinkedIn with an unknown outcome and Facebook refused, and sends Facebook again.
    Post *post = makePost(again ? QList{SocialPlatform::linkedin}
                                : QList{SocialPlatform::linkedin, SocialPlatform::facebook});
    const PersistentIdentifier postID = post->persistentModelID();
    sync();
    QVERIFY(post->cloudSyncedAt());
    const QString cloudID = *post->cloudID();
    endJob(u"linkedin"_s, publication::unknownOutcomeText());
    if (!again)
        endJob(u"facebook"_s, u"Le réseau a refusé la publication : (#200) Permissions error"_s);
    // The states come back: the server finished the post.
    sync();
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    const QString putBackPlatform = again ? u"linkedin"_s : u"facebook"_s;
    if (again)
        settle(m_scheduler->settleUnknownOutcome(postID, SocialPlatform::linkedin, UnknownOutcomeAnswer::publishAgain));
    else
        settle(m_scheduler->publishNow(postID));
    // On the server again, due now.
    QCOMPARE(jobState(putBackPlatform), u"pending"_s);

    if (!reachable) {
        FaultProxy::Rule rule;
        rule.method = "DELETE";
        rule.pathEnding = u"/cloud-sync/posts"_s;
        rule.fault = FaultProxy::Fault::answerBeforeService;
        rule.status = 503;
        rule.times = 100;
        m_proxy->addRule(rule);
    }
    // Taken back at once, and the application quits; no run of the mirror comes in between.
    if (takeBack == u"deleted")
        m_context->deleteObject(post);
    else
        post->setStatus(PostStatus::draft);
    const QuitUnconfirmed unconfirmed = QCoro::waitFor(
        takeBacksBeforeQuit(*m_cloud, *m_context, std::chrono::seconds(60)));
    m_scheduler->setCloud(nullptr);
    m_cloud.reset();

    // The server's pass after the date: never published unless the quit named the post.
    m_clockOffset = 700;
    publish(*m_server);
    const QString title = takeBack == u"deleted" ? CloudPublishing::deletedPostTitle : u"« Lancement »"_s;
    if (reachable) {
        QVERIFY(unconfirmed.isEmpty());
        QCOMPARE(sentByServer(), 0);
        // Withdrawn: gone with its post, or skipped where the server keeps what may be online.
        const QString state = jobState(putBackPlatform, nullptr, cloudID);
        QVERIFY2(state.isEmpty() || state == u"skipped"_s, qPrintable(state));
    } else {
        QCOMPARE(unconfirmed.posts, QStringList{title});
        QVERIFY(takeBacksUnconfirmedText(unconfirmed).contains(title));
    }
    QVERIFY(m_localCalls.isEmpty());
}

VESKO_TEST_MAIN(tst_CloudPublishAgain)
#include "tst_CloudPublishAgain.moc"
