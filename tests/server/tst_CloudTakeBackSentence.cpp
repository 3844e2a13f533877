// A mirrored post the user put back to draft, whose take-back the server has not confirmed, says on its own sheet
// and on its card that the server may still publish it at its date and that the application keeps asking: once its
// request failed, or has been on its way past a short moment; after a pull that does not confirm it, after a restart,
// and, in its own words, while nobody is signed in. The sentence goes once the server confirms. It is the post's own:
// another post of the same title, or another untitled one, that stays planned says nothing of it. With the desktop's
// real CloudPublishingService and PublishScheduler against the real server, through the fault proxy.
#include "PostSentenceViews.h"
#include "support/TestMain.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_CloudTakeBackSentence : public CloudSentenceTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUpViews(); }
    void cleanup() { tearDownViews(); }
    void unconfirmedTakeBackIsSaidOnItsPost_data();
    void unconfirmedTakeBackIsSaidOnItsPost();

private:
    // `taken` say the take-back sentence on their cards (the first one on its sheet too), `planned` say nothing.
    void checkSaid(const QList<Post *> &taken, const QList<Post *> &planned)
    {
        const QString said = CloudPublishingService::takeBackUnconfirmedText;
        QTRY_COMPARE_WITH_TIMEOUT(m_views->sheetSentence(), said, 30000);
        for (const Post *post : taken)
            QTRY_COMPARE_WITH_TIMEOUT(m_views->cardSentence(*post), said, 30000);
        for (const Post *post : planned) {
            QCOMPARE(m_views->cardSentence(*post), QString());
            QVERIFY2(!post->lastError(), qPrintable(post->lastError().value_or(QString())));
        }
    }
};

void tst_CloudTakeBackSentence::unconfirmedTakeBackIsSaidOnItsPost_data()
{
    QTest::addColumn<QString>("server");
    // Every request refused before it reaches the server; the withdrawal alone refused (the pulls list the post);
    // the withdrawal carried out, its answer held back.
    QTest::newRow("unreachable") << u"unreachable"_s;
    QTest::newRow("withdrawal refused") << u"withdrawal refused"_s;
    QTest::newRow("answer on its way") << u"answer on its way"_s;
}

void tst_CloudTakeBackSentence::unconfirmedTakeBackIsSaidOnItsPost()
{
    QFETCH(QString, server);
    // Two « Promo » and two untitled posts, mirrored; one of each is put back to draft.
    const QList<Post *> made = mirroredPosts(4);
    for (int i = 0; i < made.size(); ++i) {
        QVERIFY(made[i]->cloudSyncedAt());
        made[i]->setTitle(i < 2 ? u"Promo"_s : QString());
    }
    const QList<Post *> taken{made[0], made[2]};
    const QList<Post *> planned{made[1], made[3]};
    openViews(*made[0]);
    QCOMPARE(m_views->sheetSentence(), QString());

    if (server == u"answer on its way") {
        addFault("DELETE"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::holdAnswer, 0, 2);
    } else {
        const QList<QByteArray> methods = server == u"unreachable" ? QList{"GET"_ba, "POST"_ba, "DELETE"_ba}
                                                                   : QList{"DELETE"_ba};
        for (const QByteArray &method : methods)
            addFault(method, QString(), FaultProxy::Fault::answerBeforeService, 0, 100000);
    }
    for (Post *post : taken)
        post->setStatus(PostStatus::draft);
    checkSaid(taken, planned);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(made[0]->status(), PostStatus::draft);

    if (server == u"answer on its way") {
        // The server confirms: nothing is said any more.
        waitForHeldAnswer(2);
        m_proxy->releaseHeld();
    } else {
        // Another pass, then a restart: still not confirmed, still said.
        anotherPass();
        checkSaid(taken, planned);
        if (QTest::currentTestFailed())
            return;
        m_views.reset();
        restartApplication();
        openViews(*made[0]);
        checkSaid(taken, planned);
        if (QTest::currentTestFailed())
            return;
        if (server == u"unreachable") {
            // Signed out, nothing can ask the server: the post says how the user can have it asked again.
            settle(m_account->signOut(), 60000);
            QTRY_COMPARE(m_views->sheetSentence(), CloudPublishingService::takeBackUnconfirmedSignedOutText);
            QTRY_COMPARE(m_views->cardSentence(), CloudPublishingService::takeBackUnconfirmedSignedOutText);
        }
        // The server answers again: the next pass confirms.
        m_proxy->clearRules();
        if (server == u"unreachable") {
            QVERIFY(settle(m_account->signIn(u"lea@example.fr"_s, kPassword)));
            checkSaid(taken, planned);
            if (QTest::currentTestFailed())
                return;
        }
        anotherPass();
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_views->sheetSentence(), QString(), 30000);
    for (const Post *post : taken)
        QTRY_COMPARE_WITH_TIMEOUT(m_views->cardSentence(*post), QString(), 30000);
    // The quit agrees: nothing is left unconfirmed.
    QCOMPARE(m_cloud->unconfirmedTakeBacks(*m_context), QStringList());
    // The server publishes the planned posts only.
    serverPassAfterTheDate();
    QCOMPARE(m_linkedIn->posts().size(), planned.size());
    QVERIFY(m_localCalls.isEmpty());
}

VESKO_GUI_TEST_MAIN(tst_CloudTakeBackSentence)
#include "tst_CloudTakeBackSentence.moc"
