// Proposals made in the Telegram conversation, once decided there, with the desktop's TelegramService against the
// real server, a fake Bot API and a fake AI provider: a planned proposal follows the desktop's time zone and cloud
// switch and shows the server's outcome when the server published it first, the bot takes the zone every desktop
// sends, an import loses no proposal when the store fails, and proposals stay within the account's limits without
// dropping one an import claimed whose posts may not be saved yet. A zone id shaped like a path is never looked up,
// and two computers of one account make one post of a proposal. Every test runs on SQLite and, when the PostgreSQL
// server programs are installed, on a throw-away cluster.
#include "TelegramBridgeTest.h"
#include "backend/SupabaseError.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/store/StoreError.h"
#include "publishing/PublishScheduler.h"
#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "publishing/cloud/TelegramImportLedger.h"
#include "support/ScopedTimeZone.h"
#include "support/TestMain.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_TelegramProposals : public TelegramBridgeTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_postgres.emplace(); }
    void cleanupTestCase() { m_postgres.reset(); }

    void plannedProposalFollowsTheDesktopsZoneAndCloudSwitch();
    void plannedProposalGetsTheServersOutcome_data();
    void plannedProposalGetsTheServersOutcome();
    void settingsTakeTheZoneOfEveryDesktop_data();
    void settingsTakeTheZoneOfEveryDesktop();
    void importLosesNoProposalWhenTheStoreFails();
    void proposalsStayWithinTheAccountsLimits();
    void claimedProposalsStayUntilMadeIntoPosts();
    void storedZoneShapedLikeAPathIsReadAsUtc();
    void twoComputersMakeOnePostOfAProposal_data();
    void twoComputersMakeOnePostOfAProposal();

private:
    // A desk with a project synced with a Facebook connection, its bot paired and given an AI key.
    std::unique_ptr<Desk> readyDesk();
    // Sends a message whose proposals the fake AI answers with `answer` (with a reply line), then presses `button`
    // ("s" Planifier, "d" Brouillon) on each; the proposals' ids.
    QStringList proposeAndDecide(const QJsonObject &answer, const QString &button);
};

std::unique_ptr<Desk> tst_TelegramProposals::readyDesk()
{
    auto desk = signedInDesk(*m_server, u"lea@example.fr"_s);
    syncProject(*m_server, *desk,
                QJsonArray{QJsonObject{
                    {u"platform"_s, u"facebook"_s}, {u"externalId"_s, u"page-1"_s}, {u"displayName"_s, u"Nova"_s}}});
    connectAndPair(*desk, *m_server);
    finish(desk->telegram->shareAIKey(AIProviderKind::openai, std::nullopt, std::nullopt));
    return desk;
}

QStringList tst_TelegramProposals::proposeAndDecide(const QJsonObject &answer, const QString &button)
{
    m_aiContent = QString::fromUtf8(QJsonDocument(answer).toJson());
    const int count = int(answer.value(u"proposals"_s).toArray().size());
    const int sent = int(m_bots->sentMessages(kBotToken).size());
    const int answered = int(m_bots->callbackAnswers(kBotToken).size());
    m_bots->sendText(kBotToken, kChat, u"Propose-moi quelque chose"_s);
    if (!waitForSent(kBotToken, sent + 1 + count))
        return {};
    QStringList ids;
    for (const QJsonObject &line : m_bots->sentMessages(kBotToken).mid(sent + 1)) {
        const QString data = line.value(u"reply_markup"_s)
                                 .toObject()
                                 .value(u"inline_keyboard"_s)
                                 .toArray()
                                 .first()
                                 .toArray()
                                 .at(button == u"s" ? 0 : 1)
                                 .toObject()
                                 .value(u"callback_data"_s)
                                 .toString();
        ids.append(data.section(u':', 1));
        m_bots->pressButton(kBotToken, kChat, data);
    }
    if (!QTest::qWaitFor([&] { return m_bots->callbackAnswers(kBotToken).size() == answered + count; }, 10000))
        return {};
    return ids;
}

void tst_TelegramProposals::plannedProposalFollowsTheDesktopsZoneAndCloudSwitch()
{
    auto desk = readyDesk();
    // The desktop's settings carry its zone, and a bot holding another one is told this one at the next status read.
    finish(desk->telegram->updateSettings(std::nullopt, 1));
    const auto storedZone = [&] {
        return m_server->database().scalar(u"SELECT time_zone FROM telegram_bots"_s)->toString();
    };
    QCOMPARE(storedZone(), TelegramService::localTimeZoneID());
    m_server->database().exec(u"UPDATE telegram_bots SET time_zone = 'America/New_York'"_s);
    finish(desk->telegram->refreshStatus());
    QCOMPARE(storedZone(), TelegramService::localTimeZoneID());

    // A French user: "demain à 18h" is 18:00 in Paris, which the AI is told and which the proposal shows.
    finish(desk->telegram->request(u"settings"_s, {}, QByteArrayLiteral("POST"),
                                   QJsonObject{{u"timeZone"_s, u"Europe/Paris"_s}}));
    QCOMPARE(storedZone(), u"Europe/Paris"_s);
    const QJsonObject answer{
        {u"reply"_s, u"Voici."_s},
        {u"proposals"_s, QJsonArray{QJsonObject{{u"projectId"_s, desk->project->cloudID()},
                                                {u"title"_s, u"Soirée dégustation"_s},
                                                {u"scheduledAt"_s, u"2031-03-06T18:00:00"_s},
                                                {u"platforms"_s, QJsonArray{u"facebook"_s, u"linkedin"_s}},
                                                {u"variants"_s, QJsonArray()}}}}};
    const QStringList ids = proposeAndDecide(answer, u"s"_s);
    QCOMPARE(ids.size(), 1);
    const QString prompt = QString::fromUtf8(m_ai->requests().constLast().body);
    QVERIFY2(prompt.contains(u"Europe/Paris"_s) && !prompt.contains(u"(UTC)"_s), qPrintable(prompt));
    QString shown;
    for (const QJsonObject &line : m_bots->sentMessages(kBotToken)) {
        if (line.value(u"text"_s).toString().contains(u"🗓"_s))
            shown = line.value(u"text"_s).toString();
    }
    QVERIFY2(shown.contains(u"06/03/2031 18:00"_s) && !shown.contains(u"UTC"_s), qPrintable(shown));
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_posts"_s)->toInt(), 1);

    // Planned while the cloud is off on the desktop: the server's copy is taken back and the post is the desktop's
    // to publish, at 17:00 UTC.
    desk->settings.setValue(CloudPublishingService::enabledKey, false);
    finish(desk->telegram->importProposals(*desk->context));
    const QList<Post *> posts = desk->context->fetch<Post>();
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first()->status(), PostStatus::scheduled);
    QCOMPARE(posts.first()->scheduledAt(),
             std::optional<QDateTime>(QDateTime(QDate(2031, 3, 6), QTime(17, 0), Qt::UTC)));
    QVERIFY(!posts.first()->cloudSyncedAt());
    QVERIFY(!posts.first()->cloudID());
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_posts"_s)->toInt(), 0);
}

void tst_TelegramProposals::plannedProposalGetsTheServersOutcome_data()
{
    QTest::addColumn<bool>("cloudOn");
    // Too late for the desktop to take it back: the post comes in as the server's.
    QTest::newRow("cloud switched off") << false;
    QTest::newRow("cloud switched on") << true;
}

// "Planifier" in Telegram, and the server publishes the post before the desktop imports it: the scheduler's pass
// that imports it shows the server's outcome at once, whatever the cloud switch says.
void tst_TelegramProposals::plannedProposalGetsTheServersOutcome()
{
    QFETCH(bool, cloudOn);
    auto desk = readyDesk();
    desk->settings.setValue(CloudPublishingService::enabledKey, cloudOn);
    CloudPublishingService cloud(desk->settings, desk->keychain);
    cloud.setAccount(desk->account.get());
    cloud.setContext(desk->context.get());
    SocialPublisher publisher{SocialPublisher::Clients{}};
    PublishScheduler scheduler(publisher, desk->settings);
    scheduler.setContext(desk->context.get());
    scheduler.setCloud(&cloud);
    scheduler.setProposalImport(desk->telegram.get());

    const QJsonObject answer{{u"reply"_s, u"Voici."_s},
                             {u"proposals"_s, QJsonArray{QJsonObject{{u"projectId"_s, desk->project->cloudID()},
                                                                     {u"title"_s, u"Soirée dégustation"_s},
                                                                     {u"scheduledAt"_s, u"2031-03-06T18:00:00Z"_s},
                                                                     {u"platforms"_s, QJsonArray{u"facebook"_s}},
                                                                     {u"variants"_s, QJsonArray()}}}}};
    QCOMPARE(proposeAndDecide(answer, u"s"_s).size(), 1);
    // The server's pass published it (its publishing is off here: the job is written as the pass writes it).
    m_server->database().exec(u"UPDATE cloud_jobs SET state = 'published', platform_post_id = 'page-1_9', "
                              u"permalink = 'https://www.facebook.com/page-1_9', published_at = ?"_s,
                              {QDateTime::currentMSecsSinceEpoch()});

    finish(scheduler.syncNow());
    const QList<Post *> posts = desk->context->fetch<Post>();
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first()->status(), PostStatus::published);
    QVERIFY(posts.first()->cloudSyncedAt());
    const PostVariant *facebook = posts.first()->variants().first();
    QCOMPARE(facebook->platform(), SocialPlatform::facebook);
    QCOMPARE(facebook->publishState(), PublishState::published);
    QCOMPARE(facebook->externalID(), std::optional<QString>(u"page-1_9"_s));
}

void tst_TelegramProposals::settingsTakeTheZoneOfEveryDesktop_data()
{
    QTest::addColumn<QString>("zone");
    // What systems name their zone, canonical or not ("Etc/UTC" is a Debian machine set to UTC).
    for (const char *zone : {"Etc/UTC", "GMT", "UTC", "Europe/Kiev", "Asia/Calcutta", "US/Eastern", "America/Sao_Paulo",
                             "Australia/Lord_Howe", "Europe/Paris"})
        QTest::newRow(zone) << QString::fromLatin1(zone);
}

// The desktop sends its own zone with every change of the bot's settings; whatever its system calls it, the bot
// takes it, and reads dates in it.
void tst_TelegramProposals::settingsTakeTheZoneOfEveryDesktop()
{
    QFETCH(QString, zone);
    auto desk = signedInDesk(*m_server, u"lea@example.fr"_s);
    finish(desk->telegram->connectBot(kBotToken));
    const ScopedTimeZone inZone(zone.toUtf8());
    QCOMPARE(TelegramService::localTimeZoneID(), zone);

    for (const bool enabled : {false, true}) {
        finish(desk->telegram->updateSettings(enabled, 2));
        QVERIFY2(!desk->telegram->lastError(), qPrintable(desk->telegram->lastError().value_or(QString())));
        QCOMPARE(m_server->database().scalar(u"SELECT enabled FROM telegram_bots"_s)->toBool(), enabled);
    }
    QCOMPARE(m_server->database().scalar(u"SELECT time_zone FROM telegram_bots"_s)->toString(), zone);
    // An id no zone database knows is still refused, and so is one shaped like a path, which the zone database
    // would open as a file (a terminal or the console would block the server in a read); the stored zone stays.
    for (const QString &unknown :
         {u"Mars/Olympus_Mons"_s, u"Europe/Pariss"_s, QString(), u"../../../../etc/localtime"_s,
          u"Europe/../Europe/Paris"_s, u"/usr/share/zoneinfo/Europe/Paris"_s, u"Europe//Paris"_s, u"./UTC"_s,
          u"Europe/Paris/"_s, u"Europe/Paris\n"_s, u"../../../../proc/self/fd/0"_s}) {
        try {
            finish(desk->telegram->request(u"settings"_s, {}, QByteArrayLiteral("POST"),
                                           QJsonObject{{u"timeZone"_s, unknown}}));
            QFAIL("an unknown zone was accepted");
        } catch (const SupabaseError &error) {
            QCOMPARE(error.status(), 400);
        }
    }
    QCOMPARE(m_server->database().scalar(u"SELECT time_zone FROM telegram_bots"_s)->toString(), zone);
}

void tst_TelegramProposals::importLosesNoProposalWhenTheStoreFails()
{
    auto desk = readyDesk();
    QJsonArray proposals;
    for (const QString &title : {u"Un"_s, u"Deux"_s, u"Trois"_s})
        proposals.append(QJsonObject{{u"projectId"_s, desk->project->cloudID()},
                                     {u"title"_s, title},
                                     {u"scheduledAt"_s, QString()},
                                     {u"platforms"_s, QJsonArray{u"facebook"_s}},
                                     {u"variants"_s, QJsonArray()}});
    finish(desk->telegram->updateSettings(std::nullopt, 3));
    const QStringList ids = proposeAndDecide(QJsonObject{{u"reply"_s, u"Voici."_s}, {u"proposals"_s, proposals}},
                                             u"d"_s);
    QCOMPARE(ids.size(), 3);

    // The disk is full: nothing is kept, nothing acknowledged, and the user is told.
    desk->context->setBeforeWriteHook([] { throw StoreError(StoreError::Kind::saveFailed, u"le disque est plein"_s); });
    finish(desk->telegram->importProposals(*desk->context));
    desk->context->setBeforeWriteHook({});
    QCOMPARE(desk->context->fetch<Post>().size(), 0);
    QVERIFY(desk->telegram->lastError().value_or(QString()).contains(u"n'ont pas pu être enregistrées"_s));
    // Claimed for this computer, which keeps its claim and alone is given them again.
    const std::optional<TelegramImportLedger::Claim> claim =
        TelegramImportLedger(desk->settings).claim(desk->account->session()->id);
    QVERIFY(claim);
    QCOMPARE(m_server->database()
                 .scalar(u"SELECT COUNT(*) FROM telegram_proposals WHERE import_claim = ?"_s, {claim->name})
                 ->toInt(),
             3);

    // A quit left the first proposal saved but not acknowledged, the second noted but never saved.
    auto *saved = desk->context->insert(std::make_unique<Post>(u"Un"_s, QString(), std::nullopt, PostStatus::draft));
    saved->setProject(desk->project);
    desk->context->save();
    TelegramImportLedger ledger(desk->settings);
    TelegramImportLedger::Entry lost = TelegramImportLedger::entryFor(ids.at(1), *saved);
    lost.post = PersistentIdentifier(desk->context->storeID(), u"Post"_s, 999);
    ledger.setEntries(desk->account->session()->id, {TelegramImportLedger::entryFor(ids.at(0), *saved), lost});

    // The next import brings the others, the first one once, and acknowledges all three.
    finish(desk->telegram->importProposals(*desk->context));
    QStringList titles;
    for (const Post *post : desk->context->fetch<Post>())
        titles.append(post->title());
    titles.sort();
    QCOMPARE(titles, (QStringList{u"Deux"_s, u"Trois"_s, u"Un"_s}));
    QVERIFY(ledger.entries(desk->account->session()->id).isEmpty());
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM telegram_proposals WHERE imported = 1"_s)->toInt(), 3);
    finish(desk->telegram->importProposals(*desk->context));
    QCOMPARE(desk->context->fetch<Post>().size(), 3);
    // An acknowledgment naming a proposal twice counts it once.
    const QJsonObject acknowledged = finish(
        desk->telegram->request(u"imported"_s, {}, QByteArrayLiteral("POST"),
                                QJsonObject{{u"ids"_s, QJsonArray{ids.at(0), ids.at(0), ids.at(1)}}}));
    QCOMPARE(acknowledged.value(u"updated"_s).toInt(), 2);
}

void tst_TelegramProposals::proposalsStayWithinTheAccountsLimits()
{
    ServerConfig limited = config();
    limited.accountLimits.pendingJobs = 1;
    limited.accountLimits.telegramProposals = 4;
    m_server.reset();
    m_server = std::make_unique<BackendServer>(limited);
    QVERIFY(!m_server->start());
    auto desk = readyDesk();
    const auto proposal = [&](const QString &title) {
        return QJsonObject{{u"projectId"_s, desk->project->cloudID()},
                           {u"title"_s, title},
                           {u"scheduledAt"_s, u"2031-03-06T09:00:00Z"_s},
                           {u"platforms"_s, QJsonArray{u"facebook"_s}},
                           {u"variants"_s, QJsonArray()}};
    };
    Database &db = m_server->database();
    // "Planifier" counts the pending publications as a push does: the second one would pass the limit and is
    // refused in French, its proposal left open.
    const QStringList ids = proposeAndDecide(
        QJsonObject{{u"reply"_s, u"Voici."_s}, {u"proposals"_s, QJsonArray{proposal(u"Un"_s), proposal(u"Deux"_s)}}},
        u"s"_s);
    QCOMPARE(ids.size(), 2);
    QCOMPARE(db.scalar(u"SELECT COUNT(*) FROM cloud_jobs"_s)->toInt(), 1);
    QCOMPARE(m_bots->callbackAnswers(kBotToken).last().value(u"text"_s).toString(), u"Non planifiée"_s);
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QList<QJsonObject> lines = m_bots->sentMessages(kBotToken);
            return std::any_of(lines.cbegin(), lines.cend(), [](const QJsonObject &line) {
                const QString text = line.value(u"text"_s).toString();
                return text.contains(u"n'est pas planifiée"_s) && text.contains(u"Trop de publications en attente"_s);
            });
        },
        10000));
    QCOMPARE(db.scalar(u"SELECT status FROM telegram_proposals WHERE id = ?"_s, {ids.at(1)})->toString(),
             u"proposed"_s);

    // Stored proposals are bounded too: two kept and three more asked for pass four, and none of the two has done
    // its work yet, so the AI is not even asked.
    const int asked = m_aiRequests;
    int sent = int(m_bots->sentMessages(kBotToken).size());
    m_bots->sendText(kBotToken, kChat, u"Encore ?"_s);
    QVERIFY(waitForSent(kBotToken, sent + 1));
    QVERIFY2(lastSentText(kBotToken).contains(u"propositions attendent"_s), qPrintable(lastSentText(kBotToken)));
    QCOMPARE(m_aiRequests, asked);
    // An ignored proposal makes room.
    const int answered = int(m_bots->callbackAnswers(kBotToken).size());
    m_bots->pressButton(kBotToken, kChat, u"i:"_s + ids.at(1));
    QVERIFY(QTest::qWaitFor([&] { return m_bots->callbackAnswers(kBotToken).size() == answered + 1; }, 10000));
    sent = int(m_bots->sentMessages(kBotToken).size());
    m_bots->sendText(kBotToken, kChat, u"Et là ?"_s);
    QVERIFY(waitForSent(kBotToken, sent + 2));
    QCOMPARE(m_aiRequests, asked + 1);
    QCOMPARE(db.scalar(u"SELECT COUNT(*) FROM telegram_proposals WHERE id = ?"_s, {ids.at(1)})->toInt(), 0);
}

// At the bound, a proposal an import claimed is never dropped to make room while its posts may not be saved yet:
// the claim, made again, must find it. A computer's new claim says that its last one's posts are saved; another
// computer's claim says nothing of them.
void tst_TelegramProposals::claimedProposalsStayUntilMadeIntoPosts()
{
    ServerConfig limited = config();
    limited.accountLimits.telegramProposals = 4;
    m_server.reset();
    m_server = std::make_unique<BackendServer>(limited);
    QVERIFY(!m_server->start());
    auto first = readyDesk();
    finish(first->telegram->updateSettings(std::nullopt, 1));
    auto second = std::make_unique<Desk>(m_server->publicUrl(), *m_network);
    QVERIFY(finish(second->account->signIn(u"lea@example.fr"_s, kTelegramPassword)));
    Database &db = m_server->database();
    QStringList ids;
    for (int i = 0; i < 4; ++i) {
        const QJsonObject proposal{{u"projectId"_s, first->project->cloudID()},
                                   {u"title"_s, u"Proposition %1"_s.arg(i)},
                                   {u"scheduledAt"_s, u"2031-03-06T09:00:00Z"_s},
                                   {u"platforms"_s, QJsonArray{u"facebook"_s}},
                                   {u"variants"_s, QJsonArray()}};
        const int sent = int(m_bots->sentMessages(kBotToken).size());
        ids += proposeAndDecide(QJsonObject{{u"reply"_s, u"Voici."_s}, {u"proposals"_s, QJsonArray{proposal}}}, u"d"_s);
        // The reply, the proposal and the line that confirms the decision.
        QVERIFY(waitForSent(kBotToken, sent + 3));
    }
    QCOMPARE(ids.size(), 4);
    const auto claim = [](Desk &desk, const QStringList &named, const QString &name) {
        return finish(
            desk.telegram->request(u"imported"_s, {}, QByteArrayLiteral("POST"),
                                   QJsonObject{{u"ids"_s, QJsonArray::fromStringList(named)}, {u"claim"_s, name}}));
    };
    const auto askFor = [&](const QString &text, int lines) {
        const int sent = int(m_bots->sentMessages(kBotToken).size());
        m_bots->sendText(kBotToken, kChat, text);
        return waitForSent(kBotToken, sent + lines);
    };
    const auto kept = [&] {
        QStringList left;
        for (const QString &id : std::as_const(ids)) {
            if (db.scalar(u"SELECT COUNT(*) FROM telegram_proposals WHERE id = ?"_s, {id})->toInt() == 1)
                left.append(id);
        }
        return left;
    };

    // The first computer claims three and has not saved their posts (a failed save, a quit); the fourth waits.
    QCOMPARE(claim(*first, ids.mid(0, 3), u"a-1"_s).value(u"taken"_s).toArray().size(), 3);
    const int asked = m_aiRequests;
    QVERIFY(askFor(u"Encore ?"_s, 1));
    QVERIFY2(lastSentText(kBotToken).contains(u"propositions attendent"_s), qPrintable(lastSentText(kBotToken)));
    QCOMPARE(m_aiRequests, asked);
    QCOMPARE(kept(), ids);

    // The other computer claims the fourth with a claim of its own: the first one's may still be unsaved.
    QCOMPARE(claim(*second, {ids.at(3)}, u"b-1"_s).value(u"taken"_s).toArray().size(), 1);
    QVERIFY(askFor(u"Et maintenant ?"_s, 1));
    QVERIFY2(lastSentText(kBotToken).contains(u"propositions attendent"_s), qPrintable(lastSentText(kBotToken)));
    QCOMPARE(m_aiRequests, asked);
    QCOMPARE(kept(), ids);
    // Made again, the first computer's claim finds its three.
    QCOMPARE(claim(*first, ids.mid(0, 3), u"a-1"_s).value(u"taken"_s).toArray().size(), 3);

    // Its posts saved, the first computer makes a new claim (for a proposal the other took meanwhile): the oldest of
    // its last claim makes room, the others stay.
    QCOMPARE(claim(*first, {ids.at(3)}, u"a-2"_s).value(u"taken"_s).toArray().size(), 0);
    m_aiContent = QString::fromUtf8(
        QJsonDocument(QJsonObject{{u"reply"_s, u"Voici."_s}, {u"proposals"_s, QJsonArray()}}).toJson());
    QVERIFY(askFor(u"Et là ?"_s, 1));
    QCOMPARE(m_aiRequests, asked + 1);
    QCOMPARE(kept(), ids.mid(1));
}

// A zone stored before ids were checked, shaped like a path: the bot reads dates in UTC and never opens it.
void tst_TelegramProposals::storedZoneShapedLikeAPathIsReadAsUtc()
{
    auto desk = readyDesk();
    m_server->database().exec(u"UPDATE telegram_bots SET time_zone = '../../../../etc/localtime'"_s);
    const QJsonObject answer{{u"reply"_s, u"Voici."_s},
                             {u"proposals"_s, QJsonArray{QJsonObject{{u"projectId"_s, desk->project->cloudID()},
                                                                     {u"title"_s, u"Soirée dégustation"_s},
                                                                     {u"scheduledAt"_s, u"2031-03-06T18:00:00"_s},
                                                                     {u"platforms"_s, QJsonArray{u"facebook"_s}},
                                                                     {u"variants"_s, QJsonArray()}}}}};
    QCOMPARE(proposeAndDecide(answer, u"d"_s).size(), 1);
    const QString prompt = QString::fromUtf8(m_ai->requests().constLast().body);
    QVERIFY2(prompt.contains(u"fuseau UTC"_s) && !prompt.contains(u"localtime"_s), qPrintable(prompt));
    QCOMPARE(m_server->database().scalar(u"SELECT scheduled_at FROM telegram_proposals"_s)->toString(),
             u"2031-03-06T18:00:00Z"_s);
}

void tst_TelegramProposals::twoComputersMakeOnePostOfAProposal_data()
{
    QTest::addColumn<bool>("cloudOn");
    QTest::addColumn<QString>("order");
    QTest::newRow("cloud off, one after the other") << false << u"in turn"_s;
    QTest::newRow("cloud off, at once") << false << u"at once"_s;
    QTest::newRow("cloud on, at once") << true << u"at once"_s;
    // The first computer's claim reached the server, its answer did not.
    QTest::newRow("cloud off, first answer lost") << false << u"answer lost"_s;
}

// "Planifier" in Telegram, and two computers of the account import it: one of them makes the post.
void tst_TelegramProposals::twoComputersMakeOnePostOfAProposal()
{
    QFETCH(bool, cloudOn);
    QFETCH(QString, order);
    auto first = readyDesk();
    auto second = std::make_unique<Desk>(m_server->publicUrl(), *m_network);
    QVERIFY(finish(second->account->signIn(u"lea@example.fr"_s, kTelegramPassword)));
    second->project->setCloudID(first->project->cloudID());
    for (Desk *desk : {first.get(), second.get()})
        desk->settings.setValue(CloudPublishingService::enabledKey, cloudOn);
    const QJsonObject answer{{u"reply"_s, u"Voici."_s},
                             {u"proposals"_s, QJsonArray{QJsonObject{{u"projectId"_s, first->project->cloudID()},
                                                                     {u"title"_s, u"Soirée dégustation"_s},
                                                                     {u"scheduledAt"_s, u"2031-03-06T18:00:00Z"_s},
                                                                     {u"platforms"_s, QJsonArray{u"facebook"_s}},
                                                                     {u"variants"_s, QJsonArray()}}}}};
    const QStringList ids = proposeAndDecide(answer, u"s"_s);
    QCOMPARE(ids.size(), 1);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_posts"_s)->toInt(), 1);

    const auto import = [](Desk &desk) { return desk.telegram->importProposals(*desk.context); };
    if (order == u"at once") {
        StartedTask<void> one(import(*first));
        StartedTask<void> other(import(*second));
        QVERIFY(one.wait() && other.wait());
    } else {
        if (order == u"answer lost") {
            const QString user = first->account->session()->id;
            finish(first->telegram->request(u"imported"_s, {}, QByteArrayLiteral("POST"),
                                            QJsonObject{{u"ids"_s, QJsonArray{ids.first()}}, {u"claim"_s, u"c-1"_s}}));
            TelegramImportLedger(first->settings).setClaim(user, TelegramImportLedger::Claim{u"c-1"_s, ids});
            finish(import(*second));
            QCOMPARE(second->context->fetch<Post>().size(), 0);
        }
        finish(import(*first));
        finish(import(*second));
    }
    // Later imports make nothing more.
    finish(import(*second));
    finish(import(*first));
    const QList<Post *> mine = first->context->fetch<Post>();
    const QList<Post *> theirs = second->context->fetch<Post>();
    QCOMPARE(mine.size() + theirs.size(), 1);
    if (order != u"at once")
        QCOMPARE(mine.size(), 1);
    const Post *post = mine.isEmpty() ? theirs.first() : mine.first();
    QCOMPARE(post->status(), PostStatus::scheduled);
    // With the cloud off, the computer that took it publishes it; the server's copy is gone.
    QCOMPARE(post->cloudSyncedAt().has_value(), cloudOn);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_posts"_s)->toInt(), cloudOn ? 1 : 0);
    for (Desk *desk : {first.get(), second.get()})
        QVERIFY(!TelegramImportLedger(desk->settings).claim(desk->account->session()->id));
}

VESKO_TEST_MAIN(tst_TelegramProposals)
#include "tst_TelegramProposals.moc"
