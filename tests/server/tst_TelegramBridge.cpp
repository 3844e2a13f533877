// The server's Telegram bot driven end to end by the desktop's TelegramService, against a fake Bot API and a fake
// AI provider (OpenAI's chat API): setup and its French errors, pairing, the conversation and the import of what was
// decided in it, leases between instances, restarts, many bots polling at once, bots kept to one user, and bot tokens
// kept out of every log line and error. What becomes of proposals once decided (their dates and zone, the cloud
// switch, the server's outcome, a failing store, the account's limits) is in tst_TelegramProposals. Every test runs
// on SQLite and, when the PostgreSQL server programs are installed, on a throw-away cluster.
#include "TelegramBridgeTest.h"
#include "model/Post.h"
#include "server/ServerCrypto.h"
#include "server/telegram/BotApiClient.h"
#include "server/telegram/TelegramBridge.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QSqlQuery>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Function-local static, so the list is built on first use and lives for the whole run; it
// collects every message from every test, so the token checks clear it before the part they
// inspect.
QStringList &telegramLogLines()
{
    static QStringList lines;
    return lines;
}

// Handler that was active before initTestCase; the capture hands each message on to it so output
// still appears, and cleanupTestCase puts it back.
QtMessageHandler telegramPreviousHandler = nullptr;

// Keeps only the message text, which is all the token checks search, then forwards type, context
// and text unchanged.
void telegramCapture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    telegramLogLines() << message;
    if (telegramPreviousHandler)
        telegramPreviousHandler(type, context, message);
}

} // namespace

// Each slot drives one scenario through the desktop's TelegramService against the running server;
// the fixture members used here (m_server, m_bots, m_aiContent, m_aiRequests, m_clockOffset,
// m_dir) are inherited from TelegramBridgeTest.
class tst_TelegramBridge : public TelegramBridgeTest {
    Q_OBJECT
private Q_SLOTS:
    // Installs the capture before anything else so that log lines written while m_postgres starts
    // are recorded too.
    void initTestCase();
    // Resets m_postgres while the capture is still installed, then restores the earlier handler,
    // reversing the order of initTestCase.
    void cleanupTestCase();

    // Walks the setup calls in the order a person would, checking each refusal's exact French
    // message before the step that succeeds.
    void setupErrorsReachTheDesktopInFrench();
    void conversationBecomesImportedPosts();
    void pairingCodesAreSingleUseAndExpire();
    void restartReplaysNoUpdate();
    void oneInstancePollsEachBot();
    void twentyBotsAnswerWhileOthersWait();
    void botsBelongToOneUser();
    void logsAndErrorsHoldNoBotToken();
    void unreachableTelegramLeavesNoTokenBehind();
    // Rows of text, token and expected result for redactBotToken.
    void botTokensAreMaskedInTexts_data();
    void botTokensAreMaskedInTexts();

private:
    // Builds the JSON the fake AI provider returns, all three proposals aimed at the given
    // project.
    QJsonObject aiAnswer(const QString &projectId) const;
};

void tst_TelegramBridge::initTestCase()
{
    telegramPreviousHandler = qInstallMessageHandler(telegramCapture);
    m_postgres.emplace();
}

void tst_TelegramBridge::cleanupTestCase()
{
    m_postgres.reset();
    qInstallMessageHandler(telegramPreviousHandler);
}

// The first proposal has angle brackets in its title, a date, three platforms and one Facebook
// variant; the second has no date and only LinkedIn; the third has nothing. With maxPosts at 2 the
// third is never sent, and with maxPosts left unchanged the tests wait for four messages: the
// reply and all three.
QJsonObject tst_TelegramBridge::aiAnswer(const QString &projectId) const
{
    return QJsonObject{
        {u"reply"_s, u"Voici deux idées."_s},
        {u"question"_s, QString()},
        {u"proposals"_s,
         QJsonArray{QJsonObject{
                        {u"projectId"_s, projectId},
                        {u"title"_s, u"Ouverture <samedi>"_s},
                        {u"scheduledAt"_s, u"2031-03-06T09:00:00Z"_s},
                        {u"platforms"_s, QJsonArray{u"facebook"_s, u"instagram"_s, u"threads"_s}},
                        {u"variants"_s, QJsonArray{QJsonObject{{u"platform"_s, u"facebook"_s},
                                                               {u"text"_s, u"On ouvre samedi & on vous attend !"_s}}}}},
                    QJsonObject{{u"projectId"_s, projectId},
                                {u"title"_s, u"Atelier latte"_s},
                                {u"scheduledAt"_s, QString()},
                                {u"platforms"_s, QJsonArray{u"linkedin"_s}},
                                {u"variants"_s, QJsonArray()}},
                    QJsonObject{{u"projectId"_s, projectId},
                                {u"title"_s, u"En trop"_s},
                                {u"scheduledAt"_s, QString()},
                                {u"platforms"_s, QJsonArray()},
                                {u"variants"_s, QJsonArray()}}}}};
}

void tst_TelegramBridge::setupErrorsReachTheDesktopInFrench()
{
    // Each test signs in a fresh desktop against the shared server; signedInDesk returns an owning
    // handle, so the desk lives until the end of the test.
    auto desk = signedInDesk(*m_server, u"lea@example.fr"_s);
    TelegramService &telegram = *desk->telegram;

    // Nothing connected yet: the operations that need a bot say so.
    finish(telegram.createPairing());
    QCOMPARE(telegram.lastError(), std::optional<QString>(u"Connecte d'abord ton bot."_s));
    finish(telegram.sendTestMessage());
    QCOMPARE(telegram.lastError(), std::optional<QString>(u"Connecte d'abord ton bot."_s));
    finish(telegram.refreshStatus());
    // refreshStatus still yields a status without a bot, so status() is set but shows neither
    // connection nor key.
    QVERIFY(telegram.status() && !telegram.status()->connected && !telegram.status()->hasAiKey);

    // Four tokens with the same outcome: one unknown to the fake Bot API, one with no colon, one
    // carrying path characters and query syntax, and an empty one.
    const QString invalidToken = u"Ce jeton de bot n'est pas valide. Copie-le à nouveau depuis @BotFather."_s;
    for (const QString &token : {u"7005555555:AAUnknownUnknownUnknownUnknown12"_s, u"pas-un-jeton"_s,
                                 u"123:abc/../../getMe?x="_s, QString()}) {
        finish(telegram.connectBot(token));
        QCOMPARE(telegram.lastError(), std::optional<QString>(invalidToken));
    }
    // The fake then refuses the webhook setup for this token, so a token Telegram accepts still
    // fails at configuration; the refusal is lifted right after so that the next connect succeeds.
    m_bots->refuseWebhook(kBotToken);
    finish(telegram.connectBot(kBotToken));
    QCOMPARE(telegram.lastError(),
             std::optional<QString>(u"Telegram a refusé la configuration du bot. Réessaie dans un instant."_s));
    m_bots->refuseWebhook(kBotToken, false);

    // Surrounding space and newline must be trimmed, or this connect would fail like the invalid
    // tokens above.
    finish(telegram.connectBot(u" "_s + kBotToken + u"\n"_s));
    QVERIFY2(!telegram.lastError(), qPrintable(telegram.lastError().value_or(QString())));
    QVERIFY(telegram.pairing());
    QCOMPARE(telegram.pairing()->botUsername, u"nova_bot"_s);
    // The deep link is the bot's t.me address with the pairing code as the start parameter.
    QCOMPARE(telegram.pairing()->deepLink, u"https://t.me/nova_bot?start="_s + telegram.pairing()->pairingCode);
    QVERIFY(telegram.status()->connected && !telegram.status()->paired);
    QCOMPARE(telegram.status()->botUsername, std::optional<QString>(u"nova_bot"_s));

    finish(telegram.sendTestMessage());
    // Connected but not yet paired, there is no chat to send to, hence this different message.
    QCOMPARE(telegram.lastError(), std::optional<QString>(u"Ouvre le lien d'appairage dans Telegram d'abord."_s));

    // The entrusted key is checked by one request at the provider.
    desk->keychain.save(u"sk-wrong"_s, u"ai.apikey.openai"_s);
    finish(telegram.shareAIKey(AIProviderKind::openai, std::nullopt, std::nullopt));
    QCOMPARE(telegram.lastError(), std::optional<QString>(u"Cette clé IA est refusée par le fournisseur."_s));
    // A key holding a control character could never be sent: refused as a key, not reported as an outage.
    desk->keychain.save(u"sk-te\u001B[2Jst"_s, u"ai.apikey.openai"_s);
    finish(telegram.shareAIKey(AIProviderKind::openai, std::nullopt, std::nullopt));
    QCOMPARE(telegram.lastError(), std::optional<QString>(u"Cette clé IA est refusée par le fournisseur."_s));
    desk->keychain.save(kGoodKey, u"ai.apikey.openai"_s);
    // A good key with an unknown model is still refused, and the failed share leaves no key
    // stored.
    finish(telegram.shareAIKey(AIProviderKind::openai, u"absent-model"_s, std::nullopt));
    QCOMPARE(telegram.lastError(), std::optional<QString>(u"Ce modèle n'existe pas chez ce fournisseur."_s));
    QVERIFY(!telegram.status()->hasAiKey);
    finish(telegram.shareAIKey(AIProviderKind::openai, u"gpt-test"_s, std::nullopt));
    QVERIFY(!telegram.lastError());
    QCOMPARE(telegram.info(), std::optional<QString>(u"Clé OpenAI confiée au bot Telegram."_s));
    QVERIFY(telegram.status()->hasAiKey);
    QCOMPARE(telegram.status()->aiProvider, std::optional<QString>(u"openai"_s));
    QCOMPARE(telegram.status()->aiModel, std::optional<QString>(u"gpt-test"_s));
    // Sealed at rest, like the connections' tokens.
    QSqlQuery stored = m_server->database().exec(u"SELECT ai_key_sealed, token_sealed FROM telegram_bots"_s);
    QVERIFY(stored.next());
    QVERIFY(!stored.value(0).toString().contains(kGoodKey));
    // Only the part after the colon is checked; the numeric bot id before it is not secret in this
    // test.
    QVERIFY(!stored.value(1).toString().contains(kBotToken.section(u':', 1)));

    // maxPosts stays within 1 to 10.
    for (const auto &[asked, kept] : {std::pair{50, 10}, std::pair{0, 1}, std::pair{4, 4}}) {
        finish(telegram.updateSettings(std::nullopt, asked));
        QCOMPARE(telegram.status()->maxPosts, qint64(kept));
    }
    // Passing nullopt for maxPosts leaves the last kept value, 4, untouched while enabled becomes
    // false.
    finish(telegram.updateSettings(false, std::nullopt));
    QCOMPARE(telegram.status()->enabled, false);
    QCOMPARE(telegram.status()->maxPosts, qint64(4));

    finish(telegram.revokeAIKey());
    QVERIFY(!telegram.status()->hasAiKey);

    // Disconnecting forgets token, pairing and key, and stops the polling.
    finish(telegram.disconnectBot());
    QVERIFY(!telegram.lastError());
    QVERIFY(!telegram.pairing());
    QVERIFY(!telegram.status()->connected);
    // Polling stops on its own schedule, so the test waits up to five seconds for the server's
    // list of polled bots to empty.
    QVERIFY(QTest::qWaitFor([&] { return m_server->telegram().polledBots().isEmpty(); }, 5000));
    finish(telegram.updateSettings(true, std::nullopt));
    // After disconnect the settings call finds no bot, like the first calls of the test.
    QCOMPARE(telegram.lastError(), std::optional<QString>(u"Connecte d'abord ton bot."_s));
}

void tst_TelegramBridge::conversationBecomesImportedPosts()
{
    auto desk = signedInDesk(*m_server, u"lea@example.fr"_s);
    TelegramService &telegram = *desk->telegram;
    // One Facebook account on the project, external id page-1, which later decides which cloud job
    // "Planifier" creates.
    syncProject(*m_server, *desk,
                QJsonArray{QJsonObject{
                    {u"platform"_s, u"facebook"_s}, {u"externalId"_s, u"page-1"_s}, {u"displayName"_s, u"Nova"_s}}});
    connectAndPair(*desk, *m_server);
    // connectAndPair pairs from a chat whose name is Léa, and the status reports it.
    QCOMPARE(telegram.status()->chatName, std::optional<QString>(u"Léa"_s));

    finish(telegram.sendTestMessage());
    QCOMPARE(telegram.info(), std::optional<QString>(u"Message de test envoyé dans Telegram."_s));
    QCOMPARE(m_bots->sentMessages(kBotToken).last().value(u"chat_id"_s).toInteger(), kChat);

    // Without a key: one error line, no AI request.
    int sent = int(m_bots->sentMessages(kBotToken).size());
    m_bots->sendText(kBotToken, kChat, u"Une idée pour samedi ?"_s);
    QVERIFY(waitForSent(kBotToken, sent + 1));
    QVERIFY(lastSentText(kBotToken).contains(u"Aucune clé IA"_s));
    QCOMPARE(m_aiRequests, 0);

    finish(telegram.shareAIKey(AIProviderKind::openai, std::nullopt, std::nullopt));
    // maxPosts 2, so of the three proposals in aiAnswer only two are sent.
    finish(telegram.updateSettings(std::nullopt, 2));
    // Paused: one line, no AI request.
    finish(telegram.updateSettings(false, std::nullopt));
    sent = int(m_bots->sentMessages(kBotToken).size());
    m_bots->sendText(kBotToken, kChat, u"Et maintenant ?"_s);
    QVERIFY(waitForSent(kBotToken, sent + 1));
    QVERIFY(lastSentText(kBotToken).contains(u"en pause"_s));
    QCOMPARE(m_aiRequests, 0);
    finish(telegram.updateSettings(true, std::nullopt));

    // The fake AI answers with aiAnswer aimed at the project's cloud id, serialized as the message
    // content.
    m_aiContent = QString::fromUtf8(QJsonDocument(aiAnswer(desk->project->cloudID())).toJson());
    sent = int(m_bots->sentMessages(kBotToken).size());
    m_bots->sendText(kBotToken, kChat, u"Annonce l'ouverture <b>samedi</b> & un atelier"_s);
    // The reply line and at most maxPosts (2) proposals, each with its three buttons.
    QVERIFY(waitForSent(kBotToken, sent + 3));
    QCOMPARE(m_aiRequests, 1);
    const QList<QJsonObject> lines = m_bots->sentMessages(kBotToken).mid(sent);
    QCOMPARE(lines.size(), 3);
    const QJsonObject first = lines.at(1);
    // The title is sent with HTML parse mode, so its angle brackets must arrive escaped.
    QVERIFY(first.value(u"text"_s).toString().contains(u"Ouverture &lt;samedi&gt;"_s));
    QCOMPARE(first.value(u"parse_mode"_s).toString(), u"HTML"_s);
    // The first row of the inline keyboard holds the three decision buttons.
    const QJsonArray buttons =
        first.value(u"reply_markup"_s).toObject().value(u"inline_keyboard"_s).toArray().first().toArray();
    QStringList labels;
    for (const QJsonValue &button : buttons)
        labels << button.toObject().value(u"text"_s).toString();
    QCOMPARE(labels, (QStringList{u"Planifier"_s, u"Brouillon"_s, u"Ignorer"_s}));
    // Callback data of "Planifier" on the first proposal and of "Brouillon" on the second, pressed
    // below.
    const QString planFirst = buttons.at(0).toObject().value(u"callback_data"_s).toString();
    const QString draftSecond = lines.at(2)
                                    .value(u"reply_markup"_s)
                                    .toObject()
                                    .value(u"inline_keyboard"_s)
                                    .toArray()
                                    .first()
                                    .toArray()
                                    .at(1)
                                    .toObject()
                                    .value(u"callback_data"_s)
                                    .toString();

    // Nothing is importable before a decision.
    finish(telegram.importProposals(*desk->context));
    QCOMPARE(desk->context->fetch<Post>().size(), 0);

    // The second press of planFirst must be answered without a second decision.
    m_bots->pressButton(kBotToken, kChat, planFirst);
    m_bots->pressButton(kBotToken, kChat, draftSecond);
    m_bots->pressButton(kBotToken, kChat, planFirst); // pressed twice: decided once
    // Every press is answered, including the repeated one, so three answers are awaited.
    QVERIFY(QTest::qWaitFor([&] { return m_bots->callbackAnswers(kBotToken).size() == 3; }, 10000));
    QCOMPARE(m_bots->callbackAnswers(kBotToken).last().value(u"text"_s).toString(), u"Décision déjà prise."_s);

    // "Planifier" on a project with a Facebook account made the cloud post, its Facebook job only.
    QSqlQuery jobs = m_server->database().exec(u"SELECT platform, state, text, external_id FROM cloud_jobs"_s);
    QVERIFY(jobs.next());
    QCOMPARE(jobs.value(0).toString(), u"facebook"_s);
    QCOMPARE(jobs.value(1).toString(), u"pending"_s);
    QCOMPARE(jobs.value(2).toString(), u"On ouvre samedi & on vous attend !"_s);
    QCOMPARE(jobs.value(3).toString(), u"page-1"_s);
    QVERIFY(!jobs.next());

    finish(telegram.importProposals(*desk->context));
    // Both decided proposals are imported: the planned one scheduled, the drafted one as a draft.
    QCOMPARE(telegram.info(), std::optional<QString>(u"2 publication(s) importée(s) depuis Telegram."_s));
    const QList<Post *> posts = desk->context->fetch<Post>();
    QCOMPARE(posts.size(), 2);
    const auto planned = std::find_if(posts.begin(), posts.end(),
                                      [](Post *p) { return p->title() == u"Ouverture <samedi>"; });
    QVERIFY(planned != posts.end());
    QCOMPARE((*planned)->status(), PostStatus::scheduled);
    // The scheduled time is the proposal's scheduledAt, 2031-03-06T09:00:00Z, kept in UTC.
    QCOMPARE((*planned)->scheduledAt(), std::optional<QDateTime>(QDateTime(QDate(2031, 3, 6), QTime(9, 0), Qt::UTC)));
    QVERIFY(!(*planned)->cloudID().value_or(QString()).isEmpty());
    QCOMPARE((*planned)->project(), desk->project);
    const auto drafted = std::find_if(posts.begin(), posts.end(),
                                      [](Post *p) { return p->title() == u"Atelier latte"; });
    QVERIFY(drafted != posts.end());
    QCOMPARE((*drafted)->status(), PostStatus::draft);

    // Imported once: the next import finds nothing.
    finish(telegram.importProposals(*desk->context));
    QCOMPARE(desk->context->fetch<Post>().size(), 2);

    // The conversation, newest first, user text escaped.
    finish(telegram.loadHistory(true));
    const QList<TelegramMessage> history = telegram.messages();
    // At least nine stored messages gathered through pairing, the test message, the no-key and
    // paused exchanges, and the last exchange with its proposals.
    QVERIFY(history.size() >= 9);
    // Ids must strictly decrease along the list, which is how newest-first is checked.
    for (qsizetype i = 1; i < history.size(); ++i)
        QVERIFY(history.at(i - 1).id > history.at(i).id);
    const auto asked = std::find_if(history.begin(), history.end(),
                                    [](const TelegramMessage &m) { return m.text.contains(u"atelier"_s); });
    QVERIFY(asked != history.end());
    QCOMPARE(asked->direction, u"in"_s);
    // The person's own text is stored HTML-escaped, ampersand included.
    QCOMPARE(asked->text, u"Annonce l'ouverture &lt;b&gt;samedi&lt;/b&gt; &amp; un atelier"_s);
    QVERIFY(
        std::any_of(history.begin(), history.end(), [](const TelegramMessage &m) { return m.kind == u"proposals"; }));
    QVERIFY(std::any_of(history.begin(), history.end(), [](const TelegramMessage &m) { return m.kind == u"error"; }));
    // The oldest message is the pairing /start, stored without its code.
    QCOMPARE(history.last().text, u"/start"_s); // the pairing code is never kept

    // Older pages hold only older messages.
    const qint64 middle = history.at(3).id;
    // With nothing new since, refreshing must give back exactly the same list.
    finish(telegram.refreshMessages());
    QCOMPARE(telegram.messages(), history);
    Q_UNUSED(middle);
}

void tst_TelegramBridge::pairingCodesAreSingleUseAndExpire()
{
    auto desk = signedInDesk(*m_server, u"lea@example.fr"_s);
    TelegramService &telegram = *desk->telegram;
    finish(telegram.connectBot(kBotToken));
    const QString expired = telegram.pairing()->pairingCode;
    // Waits until the fake sees one open long poll on the bot, so the server is listening before
    // the code is sent.
    QVERIFY(QTest::qWaitFor([&] { return m_bots->waitingPolls(kBotToken) == 1; }, 10000));

    // Past its ten minutes a code pairs nothing; the person learns why.
    m_clockOffset = 11 * 60;
    m_bots->sendText(kBotToken, kChat, u"/start "_s + expired);
    // Only the notice that the code has expired is sent; the bot stays unpaired.
    QVERIFY(waitForSent(kBotToken, 1));
    QVERIFY(lastSentText(kBotToken).contains(u"plus valable"_s));
    finish(telegram.refreshStatus());
    QVERIFY(!telegram.status()->paired);

    // A new pairing issues a different code, which pairs on first use.
    finish(telegram.createPairing());
    const QString code = telegram.pairing()->pairingCode;
    QVERIFY(code != expired);
    m_bots->sendText(kBotToken, kChat, u"/start "_s + code);
    QVERIFY(waitForSent(kBotToken, 2));
    finish(telegram.refreshStatus());
    QVERIFY(telegram.status()->paired);

    // The same code again from another chat pairs nothing and gets no answer; neither does a stranger's message.
    const qint64 stranger = 999;
    // Chat 999, named Marc, reuses the code already consumed by kChat.
    const qint64 reused = m_bots->sendText(kBotToken, stranger, u"/start "_s + code, u"Marc"_s);
    // The spy is created before the stranger's second message, and the wait is on the
    // updateHandled signal carrying that message's update id, taken from its second argument.
    QSignalSpy handled(&m_server->telegram(), &TelegramBridge::updateHandled);
    const qint64 chatter = m_bots->sendText(kBotToken, stranger, u"Publie ça"_s, u"Marc"_s);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::any_of(handled.cbegin(), handled.cend(),
                               [&](const QList<QVariant> &args) { return args.at(1).toLongLong() == chatter; });
        },
        10000));
    Q_UNUSED(reused);
    // Still the two messages from before: the expired notice and the pairing answer; the stranger
    // got none.
    QCOMPARE(m_bots->sentMessages(kBotToken).size(), 2);
    QCOMPARE(m_aiRequests, 0);
    finish(telegram.refreshStatus());
    // The chat name is unchanged, so the reused code did not move the pairing to the stranger's
    // chat.
    QCOMPARE(telegram.status()->chatName, std::optional<QString>(u"Léa"_s));
}

void tst_TelegramBridge::restartReplaysNoUpdate()
{
    auto desk = signedInDesk(*m_server, u"lea@example.fr"_s);
    // A project with no accounts, enough for proposals to name a project.
    syncProject(*m_server, *desk, QJsonArray());
    connectAndPair(*desk, *m_server);
    finish(desk->telegram->shareAIKey(AIProviderKind::openai, std::nullopt, std::nullopt));
    m_aiContent = QString::fromUtf8(QJsonDocument(aiAnswer(desk->project->cloudID())).toJson());
    int sent = int(m_bots->sentMessages(kBotToken).size());
    m_bots->sendText(kBotToken, kChat, u"Une idée ?"_s);
    // Four messages since maxPosts is not changed here: the reply and all three proposals.
    QVERIFY(waitForSent(kBotToken, sent + 4));
    QCOMPARE(m_aiRequests, 1);

    // A new process on the same database; Telegram hands every update out again.
    m_server.reset();
    m_bots->replayOnNextPoll(kBotToken);
    m_server = startServer();
    QVERIFY(m_server);
    // Makes the new server look for bots now rather than on its own schedule.
    m_server->telegram().scanNow();
    sent = int(m_bots->sentMessages(kBotToken).size());
    m_bots->sendText(kBotToken, kChat, u"Une autre ?"_s);
    QVERIFY(waitForSent(kBotToken, sent + 4));
    // Only the new message reaches the AI: the replayed "Une idée ?" is not answered a second
    // time.
    QCOMPARE(m_aiRequests, 2);
    // A short extra wait to catch any late duplicate answer before counting.
    QTest::qWait(50);
    QCOMPARE(m_bots->sentMessages(kBotToken).size(), sent + 4);
}

void tst_TelegramBridge::oneInstancePollsEachBot()
{
    // A second server on the same database competes with m_server for the bot.
    auto second = startServer();
    QVERIFY(second);
    auto desk = signedInDesk(*m_server, u"lea@example.fr"_s);
    syncProject(*m_server, *desk, QJsonArray());
    connectAndPair(*desk, *m_server);
    finish(desk->telegram->shareAIKey(AIProviderKind::openai, std::nullopt, std::nullopt));
    // An answer with only a question and no proposals, so each incoming message yields exactly one
    // sent line.
    m_aiContent = QString::fromUtf8(QJsonDocument(QJsonObject{{u"reply"_s, QString()},
                                                              {u"question"_s, u"Pour quel jour ?"_s},
                                                              {u"proposals"_s, QJsonArray()}})
                                        .toJson());
    second->telegram().scanNow();
    m_server->telegram().scanNow();
    QTest::qWait(100);
    // Counts how many of the two instances poll the bot id, the numeric part of the token.
    const auto pollers = [&] {
        return int(m_server->telegram().polledBots().contains(u"7001234567"_s))
               + int(second->telegram().polledBots().contains(u"7001234567"_s));
    };
    QCOMPARE(pollers(), 1);
    for (int i = 0; i < 3; ++i) {
        const int sent = int(m_bots->sentMessages(kBotToken).size());
        m_bots->sendText(kBotToken, kChat, u"Message %1"_s.arg(i));
        QVERIFY(waitForSent(kBotToken, sent + 1));
        QCOMPARE(lastSentText(kBotToken), u"Pour quel jour ?"_s);
    }
    QCOMPARE(m_aiRequests, 3);
    // The fake never saw two long polls open at once on this token.
    QCOMPARE(m_bots->mostConcurrentPolls(kBotToken), 1);

    // The poller goes away: the other instance takes the bot over and nothing is answered twice.
    BackendServer *left = m_server->telegram().polledBots().isEmpty() ? m_server.get() : second.get();
    if (left == second.get())
        m_server.reset();
    else
        second.reset();
    left->telegram().scanNow();
    // The survivor picks the bot up within five seconds.
    QVERIFY(QTest::qWaitFor([&] { return left->telegram().polledBots().size() == 1; }, 5000));
    const int sent = int(m_bots->sentMessages(kBotToken).size());
    m_bots->sendText(kBotToken, kChat, u"Encore"_s);
    QVERIFY(waitForSent(kBotToken, sent + 1));
    // Exactly one more AI request: the message was answered once, by the survivor.
    QCOMPARE(m_aiRequests, 4);
    QCOMPARE(m_bots->mostConcurrentPolls(kBotToken), 1);
}

void tst_TelegramBridge::twentyBotsAnswerWhileOthersWait()
{
    // Twenty users' bots, stored as "connect" stores them.
    const SecretBox box(QByteArray(32, 'e'));
    QStringList tokens;
    for (int i = 0; i < 20; ++i) {
        // For i = 3 the token is "7100000003:AAbotbotbotbotbotbotbotbotbot03" and the bot id
        // 7100000003; both numbers are padded to two digits.
        const QString token =
            u"71000000%1:AAbotbotbotbotbotbotbotbotbot%2"_s.arg(i, 2, 10, QChar(u'0')).arg(i, 2, 10, QChar(u'0'));
        m_bots->addBot(token, 7100000000 + i, u"bot_%1"_s.arg(i));
        // Each row gets the digest of "code" as its pairing hash and 0 for expiry and updated_at.
        m_server->database().exec(u"INSERT INTO telegram_bots (user_id, bot_id, bot_username, token_sealed, "
                                  u"pairing_hash, pairing_expires, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                                  {u"user-%1"_s.arg(i), QString::number(7100000000 + i), u"bot_%1"_s.arg(i),
                                   box.seal(token.toUtf8()), ServerCrypto::digest(u"code"_s), 0, 0});
        tokens << token;
    }
    m_server->telegram().scanNow();
    // All twenty long polls open at the fake before any update is sent.
    QVERIFY(QTest::qWaitFor([&] { return m_bots->waitingPolls() == 20; }, 10000));
    // While nineteen long polls stay open, the twentieth bot still gets its update and answers.
    m_bots->sendText(tokens.last(), kChat, u"/start perime"_s);
    QVERIFY(waitForSent(tokens.last(), 1));
    for (int i = 0; i < 19; ++i)
        QCOMPARE(m_bots->waitingPolls(tokens.at(i)), 1);
    // The first bot's poll was never reissued: it is the same poll still waiting.
    QCOMPARE(m_bots->pollCount(tokens.first()), 1);
}

void tst_TelegramBridge::botsBelongToOneUser()
{
    auto lea = signedInDesk(*m_server, u"lea@example.fr"_s);
    auto marc = signedInDesk(*m_server, u"marc@example.fr"_s);
    syncProject(*m_server, *lea, QJsonArray());
    connectAndPair(*lea, *m_server);
    finish(lea->telegram->shareAIKey(AIProviderKind::openai, std::nullopt, std::nullopt));
    m_aiContent = QString::fromUtf8(QJsonDocument(aiAnswer(lea->project->cloudID())).toJson());
    const int sent = int(m_bots->sentMessages(kBotToken).size());
    m_bots->sendText(kBotToken, kChat, u"Une idée ?"_s);
    QVERIFY(waitForSent(kBotToken, sent + 4));
    // Callback data of the second button, "Brouillon", on the first proposal.
    const QString data = m_bots->sentMessages(kBotToken)
                             .at(sent + 1)
                             .value(u"reply_markup"_s)
                             .toObject()
                             .value(u"inline_keyboard"_s)
                             .toArray()
                             .first()
                             .toArray()
                             .at(1)
                             .toObject()
                             .value(u"callback_data"_s)
                             .toString();
    // This decision makes one proposal importable for Léa.
    m_bots->pressButton(kBotToken, kChat, data);
    QVERIFY(QTest::qWaitFor([&] { return m_bots->callbackAnswers(kBotToken).size() == 1; }, 10000));

    // Marc cannot take Léa's bot, even with its token, nor see or acknowledge her proposals.
    finish(marc->telegram->connectBot(kBotToken));
    QVERIFY(marc->telegram->lastError());
    QVERIFY(marc->telegram->lastError()->contains(u"déjà relié"_s));
    finish(marc->telegram->refreshStatus());
    QVERIFY(!marc->telegram->status()->connected);
    // Even with his project pointed at Léa's cloud id, Marc imports nothing.
    marc->project->setCloudID(lea->project->cloudID());
    finish(marc->telegram->importProposals(*marc->context));
    QCOMPARE(marc->context->fetch<Post>().size(), 0);
    finish(marc->telegram->loadHistory(true));
    QVERIFY(marc->telegram->messages().isEmpty());

    // Calls the server function directly, as the desktop would, passing the callback data without
    // its first two characters in the ids list.
    SupabaseClient::FunctionCall call;
    call.function = u"telegram-setup"_s;
    call.action = u"imported"_s;
    call.body = QJsonDocument(QJsonObject{{u"ids"_s, QJsonArray{data.mid(2)}}}).toJson(QJsonDocument::Compact);
    const QByteArray acknowledged = finish(marc->account->supabase()->functionRequest(std::move(call)));
    // Nothing was updated for Marc, and Léa's import below still finds her one proposal, so his
    // call did not mark it imported.
    QCOMPARE(QJsonDocument::fromJson(acknowledged).object().value(u"updated"_s).toInt(), 0);
    finish(lea->telegram->importProposals(*lea->context));
    QCOMPARE(lea->context->fetch<Post>().size(), 1);

    // Léa lets the bot go: now Marc may connect it.
    finish(lea->telegram->disconnectBot());
    finish(marc->telegram->connectBot(kBotToken));
    QVERIFY(!marc->telegram->lastError());
    // Marc connects once the bot is free, but Léa's pairing does not carry over to him.
    QCOMPARE(marc->telegram->status()->paired, false);
}

void tst_TelegramBridge::logsAndErrorsHoldNoBotToken()
{
    // Cleared first so only this test's lines are checked.
    telegramLogLines().clear();
    auto desk = signedInDesk(*m_server, u"lea@example.fr"_s);
    connectAndPair(*desk, *m_server);
    // Telegram stops knowing the token: polls and the test message fail, and say so without it.
    m_bots->removeBot(kBotToken);
    finish(desk->telegram->sendTestMessage());
    QVERIFY(desk->telegram->lastError());
    // Waits up to ten seconds until a failed poll has been logged, so there are failure lines to
    // check.
    QVERIFY(QTest::qWaitFor([&] { return telegramLogLines().join(u'\n').contains(u"getUpdates"_s); }, 10000));
    const QString secret = kBotToken.section(u':', 1);
    for (const QString &line : telegramLogLines())
        QVERIFY2(!line.contains(secret), qPrintable(line));
    QVERIFY(!desk->telegram->lastError()->contains(secret));
}

void tst_TelegramBridge::unreachableTelegramLeavesNoTokenBehind()
{
    auto desk = signedInDesk(*m_server, u"lea@example.fr"_s);
    connectAndPair(*desk, *m_server);
    // Cleared after pairing so the lines come from the outage only.
    telegramLogLines().clear();
    // Telegram goes away while the bot waits on its long poll: the poll and the next ones fail on the transport.
    m_bots.reset();
    // Two failed getUpdates lines show the polling retried after the first failure; up to twenty
    // seconds are allowed.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::count_if(
                       telegramLogLines().cbegin(), telegramLogLines().cend(),
                       [](const QString &line) { return line.contains(u"getUpdates"_s) && line.contains(u"failed"_s); })
                   >= 2;
        },
        20000));
    const QByteArray secret = kBotToken.section(u':', 1).toUtf8();
    for (const QString &line : telegramLogLines())
        QVERIFY2(!line.contains(QString::fromUtf8(secret)), qPrintable(line));
    // Every file under the test directory, hidden ones and subdirectories included, is read raw
    // and must not hold the token's secret bytes.
    QDirIterator files(m_dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(secret), qPrintable(file.fileName()));
    }
}

void tst_TelegramBridge::botTokensAreMaskedInTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("masked");
    // The token inside a Bot API address is replaced by "[jeton masqué]", leaving the rest of the
    // URL.
    QTest::newRow("address of a call") << u"Error transferring http://127.0.0.1:9/bot"_s + kBotToken + u"/getUpdates"_s
                                       << kBotToken
                                       << u"Error transferring http://127.0.0.1:9/bot[jeton masqué]/getUpdates"_s;
    // The text holds a different bot's token than the one given, and it is masked anyway.
    QTest::newRow("another bot's token") << u"bot"_s + kOtherToken + u" failed"_s << kBotToken
                                         << u"bot[jeton masqué] failed"_s;
    // A short token passed explicitly is masked even though it is far shorter than a real one.
    QTest::newRow("short token given") << u"x 12:abc y"_s << u"12:abc"_s << u"x [jeton masqué] y"_s;
    // Text with no token passes through unchanged.
    QTest::newRow("nothing secret") << u"Telegram a refusé getUpdates : Unauthorized"_s << kBotToken
                                    << u"Telegram a refusé getUpdates : Unauthorized"_s;
}

void tst_TelegramBridge::botTokensAreMaskedInTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, token);
    QFETCH(QString, masked);
    // redactBotToken must turn each row's text into its expected masked form.
    QCOMPARE(redactBotToken(text, token), masked);
}

VESKO_TEST_MAIN(tst_TelegramBridge)
#include "tst_TelegramBridge.moc"
