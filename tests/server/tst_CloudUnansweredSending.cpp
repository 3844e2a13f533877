// A copy the server may hold because a request that may have left it there went unanswered: the push of a planned
// post whose answer is withheld or lost, and a post planned in Telegram while the cloud is off here, whose take-back
// the import asked for without an answer. At its date such a post says, on its sheet and its card, that the server did
// not answer and may publish it, never that a withdrawal the user did not ask for is unconfirmed; the quit does not
// name it; the held ledger settles it as it settles a lost push, and it is published exactly once, by the server or by
// this computer. A withdrawal the user asked for (the switch-off) is still said as such, after a restart too. With the
// desktop's real CloudPublishingService, TelegramService and PublishScheduler against the real server, through the
// fault proxy, on SQLite and PostgreSQL.
#include "PostSentenceViews.h"
#include "publishing/cloud/TelegramService.h"
#include "support/TestMain.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// The copy « Planifier » left on the server for the proposal.
const QString kPlannedCopy = u"6f1c2a8e-0d4b-4c1e-9a57-3b2d8e4f7a10"_s;
const QString kProposalTitle = u"Soirée dégustation"_s;

} // namespace

class tst_CloudUnansweredSending : public CloudSentenceTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUpViews(); }
    void cleanup();
    void heldPostSaysWhyAndIsPublishedOnce_data();
    void heldPostSaysWhyAndIsPublishedOnce();
    void proposalWhoseTakeBackIsUnansweredIsPublishedOnce_data();
    void proposalWhoseTakeBackIsUnansweredIsPublishedOnce();

private:
    // Generous: a machine whose cores are all busy, under the sanitizers.
    static constexpr int kLimitMs = 60000;
    static constexpr std::chrono::milliseconds kInterval{200};

    void startLoop()
    {
        m_scheduler->setInterval(kInterval);
        m_scheduler->start();
    }
    // The application starts again over what it left on disk, the Telegram import wired again if it was.
    void restart();
    // The Telegram import wired as the application wires it: run by the scheduler's passes, holding through the cloud
    // service what it could not take back.
    void wireTelegramImport();
    // « Planifier » in Telegram on a proposal for LinkedIn, due 5 s ago: the server holds its copy and publishes it at
    // its date, as the bot leaves it.
    void planInTelegram();
    // The post the import made of the proposal; null until it did.
    Post *imported() const;
    // `post`'s sheet and card say `text`.
    void checkSaid(const Post &post, const QString &text);
    // Every request of the state pull and of the withdrawals reaches the server only at releaseHeld().
    void holdSettling()
    {
        addFault("GET"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::holdRequest, 0, 1000);
        addFault("DELETE"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::holdRequest, 0, 1000);
    }
    QString sessionUser() const { return m_account->session()->id; }

    std::unique_ptr<TelegramService> m_telegram;
};

void tst_CloudUnansweredSending::cleanup()
{
    m_views.reset();
    // The scheduler first: nothing of it resumes on the services after they went.
    m_scheduler.reset();
    m_telegram.reset();
    tearDownScheduler();
}

void tst_CloudUnansweredSending::restart()
{
    m_views.reset();
    restartApplication();
    if (m_telegram) {
        m_telegram->setCloud(m_cloud.get());
        m_scheduler->setProposalImport(m_telegram.get());
    }
}

void tst_CloudUnansweredSending::wireTelegramImport()
{
    m_telegram = std::make_unique<TelegramService>(*m_settings, *m_keychain);
    m_telegram->setAccount(m_account.get());
    m_telegram->setCloud(m_cloud.get());
    m_scheduler->setProposalImport(m_telegram.get());
}

void tst_CloudUnansweredSending::planInTelegram()
{
    const QDateTime due = QDateTime::currentDateTimeUtc().addSecs(-5);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Database &db = m_server->database();
    db.exec(u"INSERT INTO cloud_posts (user_id, id, title, scheduled_at, media, created_at, updated_at) "
            u"VALUES (?, ?, ?, ?, '[]', ?, ?)"_s,
            {sessionUser(), kPlannedCopy, kProposalTitle, due.toMSecsSinceEpoch(), now, now});
    db.exec(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, scheduled_at, updated_at) "
            u"VALUES (?, ?, 'linkedin', 'urn:li:person:abc', ?, 'pending', ?, ?)"_s,
            {sessionUser(), kPlannedCopy, kProposalTitle, due.toMSecsSinceEpoch(), now});
    db.exec(u"INSERT INTO telegram_proposals (user_id, id, project_id, project_name, title, scheduled_at, platforms, "
            u"variants, status, cloud_post_id, created_at) VALUES (?, 'prop-1', ?, 'Nova', ?, ?, '[\"linkedin\"]', "
            u"'[]', 'scheduled', ?, ?)"_s,
            {sessionUser(), m_project->cloudID(), kProposalTitle, due.toString(Qt::ISODate), kPlannedCopy, now});
}

Post *tst_CloudUnansweredSending::imported() const
{
    const QList<Post *> posts = m_context->fetch<Post>([](const Post &p) { return p.title() == kProposalTitle; });
    return posts.isEmpty() ? nullptr : posts.constFirst();
}

void tst_CloudUnansweredSending::checkSaid(const Post &post, const QString &text)
{
    if (!m_views)
        openViews(post);
    QTRY_COMPARE_WITH_TIMEOUT(m_views->sheetSentence(), text, kLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_views->cardSentence(), text, kLimitMs);
}

void tst_CloudUnansweredSending::heldPostSaysWhyAndIsPublishedOnce_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("said");
    // The server took the copy; its answer comes only once the test lets it go, or never (the connection closes).
    QTest::newRow("push's answer withheld") << u"withheld"_s << QString() << CloudPublishing::sendingUnansweredText;
    QTest::newRow("push's answer lost") << u"lost"_s << QString() << CloudPublishing::sendingUnansweredText;
    QTest::newRow("push's answer lost, restart before its date")
        << u"lost"_s << u"restart"_s << CloudPublishing::sendingUnansweredText;
    // Nobody signed in can ask the server: the post says how it will be.
    QTest::newRow("push's answer lost, session ended")
        << u"lost"_s << u"signed out"_s << CloudPublishing::sendingUnansweredSignedOutText;
    // The user asked for it to go: its withdrawal, unconfirmed, is what it says, after a restart too.
    QTest::newRow("switched off, withdrawal unanswered, restart")
        << u"switched off"_s << u"restart"_s << CloudPublishing::withdrawalUnconfirmedText;
}

void tst_CloudUnansweredSending::heldPostSaysWhyAndIsPublishedOnce()
{
    QFETCH(QString, held);
    QFETCH(QString, then);
    QFETCH(QString, said);
    Post *post = makePost({SocialPlatform::linkedin}, 600);
    post->setTitle(u"Lancement"_s);
    m_context->save();
    const PersistentIdentifier postID = post->persistentModelID();

    if (held == u"switched off") {
        sync();
        QVERIFY(post->cloudSyncedAt());
        // « Désactiver la publication dans le cloud » while the server refuses every withdrawal.
        addFault("DELETE"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::answerBeforeService, 0, 1000);
        QCOMPARE(settle(m_cloud->withdrawMirrored(*m_context), kLimitMs), 1);
        m_settings->setValue(CloudPublishingService::enabledKey, false);
        holdSettling();
    } else {
        addFault("POST"_ba, u"/cloud-sync/posts"_s,
                 held == u"withheld" ? FaultProxy::Fault::holdAnswer : FaultProxy::Fault::closeAfterService, 0,
                 // Qt sends a request once more by itself when its connection closes before any answer: lost again.
                 held == u"withheld" ? 1 : 1000);
        startLoop();
        if (held == u"withheld")
            waitForHeldAnswer();
        else
            QTRY_VERIFY_WITH_TIMEOUT(m_proxy->faultsApplied() >= 1 && !m_cloud->isSyncing(), kLimitMs);
        holdSettling();
    }
    // The server holds the copy, which this computer does not know.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_posts"_s)->toInt(), 1, kLimitMs);
    QVERIFY(!post->cloudSyncedAt());
    const QString cloudID = *post->cloudID();
    QCOMPARE(m_cloud->heldPosts().holder(cloudID), std::optional(sessionUser()));
    if (then == u"restart") {
        // What it says is read again from what the application left on disk.
        restart();
        post = m_context->model<Post>(postID);
    }
    startLoop();

    // Its date comes (the user brings it forward to now): nothing leaves from here, and the post says why.
    post->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(-5));
    m_context->save();
    if (then == u"signed out")
        settle(m_account->signOut(), kLimitMs);
    checkSaid(*post, said);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_localCalls.isEmpty());
    // The quit names what the user asked to go, not what it wants published.
    const QStringList named = m_cloud->unconfirmedTakeBacks(*m_context);
    QCOMPARE(named, held == u"switched off" ? QStringList{u"« Lancement »"_s} : QStringList());
    if (then == u"signed out") {
        QVERIFY(settle(m_account->signIn(u"lea@example.fr"_s, kPassword), kLimitMs));
        checkSaid(*post, CloudPublishing::sendingUnansweredText);
        if (QTest::currentTestFailed())
            return;
    }

    // The server answers again: the held ledger settles the copy, and the post is published here, once.
    m_proxy->clearRules();
    m_proxy->releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(m_localCalls.size(), 1, kLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(post->status(), PostStatus::published, kLimitMs);
    QVERIFY2(!CloudPublishing::isCloudSentence(post->lastError().value_or(QString())),
             qPrintable(post->lastError().value_or(QString())));
    serverPassAfterTheDate();
    QCOMPARE(sentByServer(), 0);
    QCOMPARE(m_localCalls.size(), 1);
}

void tst_CloudUnansweredSending::proposalWhoseTakeBackIsUnansweredIsPublishedOnce_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("import");
    // Where it is published: "here", "server".
    QTest::addColumn<QString>("publishedBy");
    const QString step = u"scheduler's step"_s;
    // « Importer les décisions » and the Telegram section's load run the import themselves, before any pass.
    const QString section = u"Telegram section"_s;
    QTest::newRow("withdrawn, scheduler's step") << u"withdrawn"_s << step << u"here"_s;
    QTest::newRow("gone (404), scheduler's step") << u"gone"_s << step << u"here"_s;
    QTest::newRow("kept (409), scheduler's step") << u"kept"_s << step << u"server"_s;
    // The server carries the take-back out and the connection closes before its answer, every time.
    QTest::newRow("answer lost, scheduler's step") << u"lost"_s << step << u"here"_s;
    QTest::newRow("answer lost, the pull answers later, scheduler's step")
        << u"lost, pull later"_s << step << u"here"_s;
    QTest::newRow("answer lost, the pull answers later, Telegram section")
        << u"lost, pull later"_s << section << u"here"_s;
    QTest::newRow("answer lost, the pull answers later, restart") << u"lost, pull later"_s << u"restart"_s << u"here"_s;
    // The take-back never reaches the server, which publishes the post at its date while its pull waits.
    QTest::newRow("refused before the server, the server publishes") << u"refused"_s << step << u"server"_s;
}

// « Planifier » in Telegram while the cloud is switched off here: the import takes the server's copy back first.
void tst_CloudUnansweredSending::proposalWhoseTakeBackIsUnansweredIsPublishedOnce()
{
    QFETCH(QString, answer);
    QFETCH(QString, import);
    QFETCH(QString, publishedBy);
    wireTelegramImport();
    // Two passes with the cloud on: the connections and the project are on the server.
    settle(m_scheduler->tick(), kLimitMs);
    settle(m_scheduler->tick(), kLimitMs);
    QVERIFY(!m_project->cloudID().isEmpty());
    m_settings->setValue(CloudPublishingService::enabledKey, false);
    planInTelegram();

    const bool lost = answer.startsWith(u"lost");
    if (answer == u"gone") {
        m_server->database().exec(u"DELETE FROM cloud_jobs"_s);
        m_server->database().exec(u"DELETE FROM cloud_posts"_s);
        addFault("DELETE"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::answerBeforeService, 0, 1, 404);
    } else if (answer == u"kept") {
        // The server's pass published it before the import.
        m_clockOffset = 5;
        publish(*m_server);
        QCOMPARE(sentByServer(), 1);
    } else if (lost) {
        addFault("DELETE"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::closeAfterService, 0, 1000);
    } else if (answer == u"refused") {
        addFault("DELETE"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::answerBeforeService, 0, 1000);
    }
    const bool waits = answer == u"lost, pull later" || answer == u"refused";
    if (waits)
        addFault("GET"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::holdRequest, 0, 1000);

    if (import == u"scheduler's step") {
        startLoop();
        QTRY_VERIFY_WITH_TIMEOUT(imported(), kLimitMs);
    } else {
        settle(m_telegram->importProposals(*m_context), kLimitMs);
        QVERIFY(imported());
        if (import == u"restart")
            restart();
        startLoop();
    }
    Post *post = imported();
    const PersistentIdentifier postID = post->persistentModelID();
    const std::optional<QString> holder = m_cloud->heldPosts().holder(kPlannedCopy);
    if (answer == u"withdrawn" || answer == u"gone") {
        // This computer's: it carries no copy.
        QVERIFY(!post->cloudID());
    } else if (answer == u"kept") {
        QVERIFY(post->cloudSyncedAt());
    } else if (waits) {
        // At its date, while the pull waits: what the user reads is true.
        checkSaid(*post, CloudPublishing::sendingUnansweredText);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_localCalls.isEmpty());
        // Held for the user, not marked: the server may hold it or not, and only a pull tells.
        QCOMPARE(post->cloudID(), std::optional(kPlannedCopy));
        QVERIFY(!post->cloudSyncedAt());
        QCOMPARE(holder, std::optional(sessionUser()));
        QVERIFY(m_settings->text(CloudHeldPosts::settingsKey).contains(kPlannedCopy));
        // The user wants it published: the quit does not name it.
        QCOMPARE(m_cloud->unconfirmedTakeBacks(*m_context), QStringList());
        if (answer == u"refused") {
            // It is, by the server, at its date.
            serverPassAfterTheDate();
            QCOMPARE(sentByServer(), 1);
        }
        m_proxy->clearRules();
        m_proxy->releaseHeld();
    }

    if (publishedBy == u"here") {
        QTRY_COMPARE_WITH_TIMEOUT(m_localCalls.size(), 1, kLimitMs);
        serverPassAfterTheDate();
        QCOMPARE(sentByServer(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_context->model<Post>(postID)->status(), PostStatus::published, kLimitMs);
        QCOMPARE(sentByServer(), 1);
        // A few more passes: nothing leaves from here.
        const int ticks = m_scheduler->ticks();
        QTRY_VERIFY_WITH_TIMEOUT(m_scheduler->ticks() >= ticks + 4, kLimitMs);
    }
    post = m_context->model<Post>(postID);
    QTRY_COMPARE_WITH_TIMEOUT(post->status(), PostStatus::published, kLimitMs);
    QCOMPARE(sentByServer() + m_localCalls.size(), 1);
    if (publishedBy == u"here")
        QVERIFY2(!CloudPublishing::isCloudSentence(post->lastError().value_or(QString())),
                 qPrintable(post->lastError().value_or(QString())));
    // Nothing is left for the quit to name.
    QCOMPARE(m_cloud->unconfirmedTakeBacks(*m_context), QStringList());
    if (lost)
        QVERIFY(!m_cloud->heldPosts().holder(kPlannedCopy));
}

VESKO_GUI_TEST_MAIN(tst_CloudUnansweredSending)
#include "tst_CloudUnansweredSending.moc"
