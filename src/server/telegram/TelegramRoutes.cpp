// The "telegram-setup/…" functions the desktop's Telegram service calls. Every reply and error has the shape the
// desktop decodes: the records it names, or {"error": code, "message": French text}.
#include "server/BackendServer.h"
#include "server/telegram/BotApiClient.h"
#include "server/telegram/TelegramAI.h"
#include "server/telegram/TelegramBridge.h"
#include "server/telegram/TelegramRows.h"

#include "ai/AIProviderError.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSet>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcTelegramRoutes, "vesko.server.telegram")

namespace vesko {

namespace {

const QString telegramRoutesPrefix = u"/functions/v1/telegram-setup/"_s;

// Renders epoch milliseconds as a UTC ISO-8601 time with milliseconds, the form every time in
// these replies takes.
QString telegramRoutesIso(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// The desktop reads an empty column as null, not as an empty string.
QJsonValue telegramRoutesText(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The response carries the user id alongside its JSON body.
ServerResponse telegramRoutesAnswer(const QJsonObject &object, const QString &userId)
{
    ServerResponse answer = ServerResponse::json(object);
    answer.userId = userId;
    return answer;
}

// A refusal decided before the route's own work starts.
QCoro::Task<ServerResponse> telegramRoutesAnswered(ServerResponse response)
{
    co_return response;
}

// The 409 refusal for a signed-in user whose row has no bot.
ServerResponse telegramRoutesNotConnected()
{
    return functionError(409, u"not_connected"_s, u"Connecte d'abord ton bot."_s);
}

ServerResponse telegramRoutesInvalid(const QString &message)
{
    return functionError(400, u"invalid_body"_s, message);
}

// A column that is not a JSON array, or not valid JSON at all, becomes an empty array.
QJsonValue telegramRoutesJsonColumn(const QVariant &value)
{
    return QJsonDocument::fromJson(value.toString().toUtf8()).array();
}

// A proposal as the desktop reads it, from a row of these columns.
const QString telegramRoutesProposalColumns =
    u"id, project_id, project_name, title, scheduled_at, platforms, variants, status, cloud_post_id"_s;

// The indexes follow telegramRoutesProposalColumns. Queries that add a column after them, as
// proposals does with imported at index 9, keep these eight positions.
QJsonObject telegramRoutesProposal(const QSqlQuery &row)
{
    return QJsonObject{{u"id"_s, row.value(0).toString()},
                       {u"projectId"_s, telegramRoutesText(row.value(1).toString())},
                       {u"projectName"_s, telegramRoutesText(row.value(2).toString())},
                       {u"title"_s, row.value(3).toString()},
                       {u"scheduledAt"_s, telegramRoutesText(row.value(4).toString())},
                       {u"platforms"_s, telegramRoutesJsonColumn(row.value(5))},
                       {u"variants"_s, telegramRoutesJsonColumn(row.value(6))},
                       {u"status"_s, row.value(7).toString()},
                       {u"cloudPostId"_s, telegramRoutesText(row.value(8).toString())}};
}

} // namespace

// Each bridge takes a random instance name and uses it as lease owner. A restarted server is
// therefore a new owner, and its old leases only free up when the destructor clears them or they
// lapse.
TelegramBridge::TelegramBridge(BackendServer &server)
    : m_server(server)
    , m_instance(ServerCrypto::randomName())
{
    m_scan.setInterval(scanMilliseconds);
    QObject::connect(&m_scan, &QTimer::timeout, this, &TelegramBridge::scan);
}

TelegramBridge::~TelegramBridge()
{
    // Cancelling first lets the polls end without renewing leases that are about to be released.
    for (const Poll &poll : std::as_const(m_polls))
        poll.cancellation.cancel();
    // Hands the bots over at once instead of when the leases lapse.
    try {
        // Failures are ignored; the leases then lapse on their own.
        m_server.m_db->exec(u"UPDATE telegram_bots SET lease_owner = NULL, lease_until = NULL WHERE lease_owner = ?"_s,
                            {m_instance});
    } catch (const DatabaseError &) {
    }
}

// The body cap is passed through as given; the GET routes register with 0.
void TelegramBridge::addRoute(const char *method, const QString &action, qint64 cap, RouteHandler handler)
{
    Route route;
    route.method = QByteArray(method);
    route.path = telegramRoutesPrefix + action;
    route.bodyCap = cap;
    route.handler = std::move(handler);
    m_server.m_http.addRoute(std::move(route));
}

template <typename Who>
void TelegramBridge::addRoute(const char *method, const QString &action, qint64 cap, Identify<Who> identify,
                              Handler<Who> handler)
{
    // identify either names the caller, of type Who, or gives a refusal. A refusal is returned as
    // an already finished task, so the handler never runs.
    addRoute(method, action, cap, [this, identify, handler](ServerRequest request) {
        auto who = (this->*identify)(request);
        if (auto *refusal = std::get_if<ServerResponse>(&who))
            return telegramRoutesAnswered(std::move(*refusal));
        return (this->*handler)(std::move(request), std::get<Who>(std::move(who)));
    });
}

// The routes are registered before the scan timer starts, so the first scan runs only after
// scanMilliseconds.
void TelegramBridge::start()
{
    const qint64 small = BackendServer::smallBodyCap;
    const auto signedIn = &TelegramBridge::caller;
    const auto connected = &TelegramBridge::connectedCaller;
    addRoute("GET", u"status"_s, 0, signedIn, &TelegramBridge::status);
    addRoute("POST", u"connect"_s, small, signedIn, &TelegramBridge::connect);
    addRoute("DELETE", u"connect"_s, small, signedIn, &TelegramBridge::disconnect);
    addRoute("POST", u"pairing"_s, small, connected, &TelegramBridge::pairing);
    addRoute("POST", u"ai"_s, small, connected, &TelegramBridge::shareKey);
    addRoute("DELETE", u"ai"_s, small, connected, &TelegramBridge::revokeKey);
    addRoute("POST", u"settings"_s, small, connected, &TelegramBridge::settings);
    addRoute("POST", u"send-test"_s, small, connected, &TelegramBridge::sendTest);
    addRoute("GET", u"messages"_s, 0, signedIn, &TelegramBridge::messages);
    addRoute("GET", u"proposals"_s, 0, signedIn, &TelegramBridge::proposals);
    // This route needs the full caller rather than just the user id, because the claim records its
    // signInId.
    addRoute("POST", u"imported"_s, small, &TelegramBridge::signedInCaller, &TelegramBridge::imported);
    m_scan.start();
}

qint64 TelegramBridge::nowMs() const
{
    return m_server.nowMs();
}

// An empty column and a secret that cannot be opened both give an empty string.
QString TelegramBridge::openSecret(const QString &sealed) const
{
    if (sealed.isEmpty())
        return {};
    return QString::fromUtf8(m_server.m_box.open(sealed).value_or(QByteArray()));
}

// Narrows a signed-in caller to its user id and passes any refusal through.
std::variant<QString, ServerResponse> TelegramBridge::caller(const ServerRequest &request)
{
    auto who = signedInCaller(request);
    if (auto *refusal = std::get_if<ServerResponse>(&who))
        return std::move(*refusal);
    return std::get<BackendServer::Caller>(who).userId;
}

std::variant<BackendServer::Caller, ServerResponse> TelegramBridge::signedInCaller(const ServerRequest &request)
{
    // A request without the API key is refused before authorization is tried.
    if (!m_server.hasApiKey(request))
        return BackendServer::invalidApiKey();
    return m_server.authorize(request, BackendServer::ErrorStyle::function);
}

// Requires a row that has a bot; a user whose row has no bot gets the not_connected refusal.
std::variant<TelegramBotRow, ServerResponse> TelegramBridge::connectedCaller(const ServerRequest &request)
{
    auto who = caller(request);
    if (auto *refusal = std::get_if<ServerResponse>(&who))
        return std::move(*refusal);
    std::optional<TelegramBotRow> bot = botOf(std::get<QString>(who));
    if (!bot || bot->botId.isEmpty())
        return telegramRoutesNotConnected();
    return std::move(*bot);
}

// The column indexes follow telegramBotColumns. A null chat_id reads as 0, meaning not paired; a
// null paired_at leaves pairedAt unset; and a null pairing_expires reads as 0, which is always
// expired.
std::optional<TelegramBotRow> TelegramBridge::botOf(const QString &userId)
{
    QSqlQuery query = m_server.m_db->exec(
        u"SELECT "_s + telegramBotColumns + u" FROM telegram_bots WHERE user_id = ?"_s, {userId});
    if (!query.next())
        return std::nullopt;
    TelegramBotRow row;
    row.userId = query.value(0).toString();
    row.botId = query.value(1).toString();
    row.username = query.value(2).toString();
    row.token = openSecret(query.value(3).toString());
    row.chatId = query.value(4).isNull() ? 0 : query.value(4).toLongLong();
    row.chatName = query.value(5).toString();
    if (!query.value(6).isNull())
        row.pairedAt = query.value(6).toLongLong();
    row.pairingHash = query.value(7).toString();
    row.pairingExpires = query.value(8).toLongLong();
    row.aiProvider = query.value(9).toString();
    row.aiModel = query.value(10).toString();
    row.aiWorkspace = query.value(11).toString();
    row.aiKey = openSecret(query.value(12).toString());
    row.enabled = query.value(13).toInt() != 0;
    row.maxPosts = query.value(14).toInt();
    row.offset = query.value(15).toLongLong();
    row.timeZone = query.value(16).toString();
    return row;
}

// Only the code's digest is stored, so the plain code exists only in this reply, and the new code
// replaces any earlier one. The deep link makes Telegram send "/start <code>" to the bot, which
// handleUpdate checks.
QJsonObject TelegramBridge::newPairing(const QString &userId, const QString &username)
{
    const QString code = ServerCrypto::randomToken(24);
    const qint64 expires = nowMs() + qint64(pairingSeconds) * 1000;
    m_server.m_db->exec(u"UPDATE telegram_bots SET pairing_hash = ?, pairing_expires = ?, updated_at = ? "
                        u"WHERE user_id = ?"_s,
                        {ServerCrypto::digest(code), expires, nowMs(), userId});
    return QJsonObject{{u"botUsername"_s, username},
                       {u"pairingCode"_s, code},
                       {u"deepLink"_s, u"https://t.me/%1?start=%2"_s.arg(username, code)},
                       {u"expiresAt"_s, telegramRoutesIso(expires)}};
}

// Without a row, status reports the defaults: not connected, enabled, and defaultMaxPosts. The AI
// fields are null unless a stored key can be opened.
QCoro::Task<ServerResponse> TelegramBridge::status(ServerRequest, QString userId)
{
    const std::optional<TelegramBotRow> bot = botOf(userId);
    const bool connected = bot && !bot->botId.isEmpty();
    const bool paired = connected && bot->chatId != 0;
    QJsonObject status{
        {u"connected"_s, connected},
        {u"botUsername"_s, connected ? telegramRoutesText(bot->username) : QJsonValue(QJsonValue::Null)},
        {u"paired"_s, paired},
        {u"chatName"_s, paired ? telegramRoutesText(bot->chatName) : QJsonValue(QJsonValue::Null)},
        {u"pairedAt"_s,
         paired && bot->pairedAt ? QJsonValue(telegramRoutesIso(*bot->pairedAt)) : QJsonValue(QJsonValue::Null)},
        {u"hasAiKey"_s, bot && !bot->aiKey.isEmpty()},
        {u"aiProvider"_s,
         bot && !bot->aiKey.isEmpty() ? telegramRoutesText(bot->aiProvider) : QJsonValue(QJsonValue::Null)},
        {u"aiModel"_s, bot && !bot->aiKey.isEmpty() ? telegramRoutesText(bot->aiModel) : QJsonValue(QJsonValue::Null)},
        {u"enabled"_s, bot ? bot->enabled : true},
        {u"maxPosts"_s, bot ? bot->maxPosts : defaultMaxPosts},
        {u"timeZone"_s, bot && !bot->timeZone.isEmpty() ? QJsonValue(bot->timeZone) : QJsonValue(QJsonValue::Null)}};
    co_return telegramRoutesAnswer(status, userId);
}

// The steps run in order. The token's shape is checked, a queue turn is awaited, getMe proves the
// token and names the bot, and the webhook is removed, since Telegram serves getUpdates only to
// bots without one. Only then is the row written.
QCoro::Task<ServerResponse> TelegramBridge::connect(ServerRequest request, QString userId)
{
    const QString token = request.jsonObject().value_or(QJsonObject()).value(u"botToken"_s).toString().trimmed();
    const ServerResponse invalidToken = functionError(
        400, u"invalid_token"_s, u"Ce jeton de bot n'est pas valide. Copie-le à nouveau depuis @BotFather."_s);
    // The token becomes part of an address: anything not shaped like one never reaches Telegram.
    if (!isWellFormedBotToken(token))
        co_return invalidToken;
    // Telegram's answers wait their turn in the server's queue, as every exchange a request asks for.
    std::variant<WorkQueue::Turn, ServerResponse> turn = co_await m_server.m_queue.turn(
        WorkQueue::Client::of(request, userId), WorkQueue::Kind::exchange, WorkQueue::WhenGone::drop);
    if (const auto *refusal = std::get_if<ServerResponse>(&turn))
        co_return *refusal;
    QPointer<TelegramBridge> self(this);
    BotApiClient bot(m_server.m_network, m_server.m_config.telegramApiBase, token);
    BotApiClient::Me me;
    try {
        me = co_await bot.getMe();
    } catch (const BotApiError &error) {
        if (self)
            qCWarning(lcTelegramRoutes).noquote() << error.description();
        // A refused token gets the invalid_token reply; any other Telegram failure is reported as
        // unreachable.
        if (error.refused())
            co_return invalidToken;
        co_return functionError(502, u"telegram_unreachable"_s,
                                u"Telegram est injoignable pour le moment. Réessaie dans un instant."_s);
    }
    if (!self)
        co_return functionError(503, u"stopping"_s, u"Le serveur s'arrête. Réessaie dans un instant."_s);
    try {
        co_await bot.deleteWebhook();
    } catch (const BotApiError &error) {
        if (self)
            qCWarning(lcTelegramRoutes).noquote() << error.description();
        co_return functionError(502, u"webhook_failed"_s,
                                u"Telegram a refusé la configuration du bot. Réessaie dans un instant."_s);
    }
    if (!self)
        co_return functionError(503, u"stopping"_s, u"Le serveur s'arrête. Réessaie dans un instant."_s);
    Database &db = *m_server.m_db;
    bool taken = false;
    // On Postgres, FOR UPDATE locks both rows, so two users connecting the same bot at once are
    // decided one after the other.
    db.transaction([&] {
        const QString lock = db.isPostgres() ? u" FOR UPDATE"_s : QString();
        const std::optional<QVariant> owner = db.scalar(u"SELECT user_id FROM telegram_bots WHERE bot_id = ?"_s + lock,
                                                        {me.id});
        if (owner && owner->toString() != userId) {
            taken = true;
            return;
        }
        const std::optional<QVariant> previous = db.scalar(
            u"SELECT bot_id FROM telegram_bots WHERE user_id = ?"_s + lock, {userId});
        const QString sealed = m_server.m_box.seal(token.toUtf8());
        // There are three cases: no row yet, the same bot again, or a different bot.
        if (!previous) {
            db.exec(u"INSERT INTO telegram_bots (user_id, bot_id, bot_username, token_sealed, updated_at) "
                    u"VALUES (?, ?, ?, ?, ?)"_s,
                    {userId, me.id, me.username, sealed, nowMs()});
        } else if (previous->toString() == me.id) {
            // The same bot with a new token keeps its pairing and its place in the update stream.
            db.exec(u"UPDATE telegram_bots SET bot_username = ?, token_sealed = ?, updated_at = ? WHERE user_id = ?"_s,
                    {me.username, sealed, nowMs(), userId});
        } else {
            // A different bot starts over: no pairing, offset 0, and no lease, so any instance's
            // scan can claim it.
            db.exec(u"UPDATE telegram_bots SET bot_id = ?, bot_username = ?, token_sealed = ?, chat_id = NULL, "
                    u"chat_name = NULL, paired_at = NULL, pairing_hash = NULL, pairing_expires = NULL, "
                    u"update_offset = 0, lease_owner = NULL, lease_until = NULL, updated_at = ? WHERE user_id = ?"_s,
                    {me.id, me.username, sealed, nowMs(), userId});
        }
    });
    if (taken)
        co_return functionError(
            409, u"bot_in_use"_s,
            u"Ce bot est déjà relié à un autre compte VeskoDesk. Crée un autre bot avec @BotFather."_s);
    const QJsonObject pairing = newPairing(userId, me.username);
    // Nudges polling so a just-connected bot is claimed without waiting for the timer.
    scanNow();
    co_return telegramRoutesAnswer(pairing, userId);
}

// Stops the local poll first. Clearing the token and lease makes any other instance's renewal
// match no row, so that poll ends too. The row itself stays, keeping the message history and its
// sequence.
QCoro::Task<ServerResponse> TelegramBridge::disconnect(ServerRequest, QString userId)
{
    if (const std::optional<TelegramBotRow> bot = botOf(userId); bot && !bot->botId.isEmpty())
        stopPolling(bot->botId);
    m_server.m_db->exec(
        u"UPDATE telegram_bots SET bot_id = NULL, bot_username = NULL, token_sealed = NULL, chat_id = NULL, "
        u"chat_name = NULL, paired_at = NULL, pairing_hash = NULL, pairing_expires = NULL, ai_provider = NULL, "
        u"ai_model = NULL, ai_workspace = NULL, ai_key_sealed = NULL, update_offset = 0, lease_owner = NULL, "
        u"lease_until = NULL, updated_at = ? WHERE user_id = ?"_s,
        {nowMs(), userId});
    co_return telegramRoutesAnswer(QJsonObject{{u"disconnected"_s, true}}, userId);
}

// Issues a fresh code, which invalidates the previous one.
QCoro::Task<ServerResponse> TelegramBridge::pairing(ServerRequest, TelegramBotRow bot)
{
    co_return telegramRoutesAnswer(newPairing(bot.userId, bot.username), bot.userId);
}

QCoro::Task<ServerResponse> TelegramBridge::shareKey(ServerRequest request, TelegramBotRow bot)
{
    const QJsonObject body = request.jsonObject().value_or(QJsonObject());
    TelegramAIKey key{body.value(u"provider"_s).toString(), body.value(u"apiKey"_s).toString(),
                      body.value(u"model"_s).toString().trimmed(), body.value(u"workspaceId"_s).toString().trimmed()};
    if (!TelegramAI::isKnownProvider(key.provider))
        co_return telegramRoutesInvalid(u"Fournisseur d'IA inconnu : choisis Claude, OpenAI ou Gemini."_s);
    // A key is printable ASCII: any other character could not even be sent to the provider.
    key.apiKey = key.apiKey.trimmed();
    // Printable ASCII here means 0x21 to 0x7E. After trimming, any inner space or non-ASCII
    // character makes the key invalid.
    const bool printable = std::all_of(key.apiKey.cbegin(), key.apiKey.cend(),
                                       [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
    if (key.apiKey.isEmpty() || !printable)
        co_return functionError(400, u"invalid_key"_s, u"Cette clé IA est refusée par le fournisseur."_s);
    if (key.model.isEmpty())
        key.model = TelegramAI::defaultModel(key.provider);
    // The provider is contacted only after the request gets its turn in the queue.
    std::variant<WorkQueue::Turn, ServerResponse> turn = co_await m_server.m_queue.turn(
        WorkQueue::Client::of(request, bot.userId), WorkQueue::Kind::exchange, WorkQueue::WhenGone::drop);
    if (const auto *refusal = std::get_if<ServerResponse>(&turn))
        co_return *refusal;
    QPointer<TelegramBridge> self(this);
    const std::unique_ptr<AIProvider> provider = TelegramAI::makeProvider(key, &m_server.m_network,
                                                                          m_server.m_config.aiBases);
    try {
        co_await TelegramAI::check(*provider);
    } catch (const AIProviderError &error) {
        // Among HTTP errors, 401 and 403 reject the key, as does a 400 whose text mentions "key".
        // A 404 means an unknown model, and any other status is a temporary 502.
        if (error.kind() == AIProviderError::Kind::http) {
            const bool keyWords = error.text().contains(u"key"_s, Qt::CaseInsensitive);
            if (error.status() == 401 || error.status() == 403 || (error.status() == 400 && keyWords))
                co_return functionError(400, u"invalid_key"_s, u"Cette clé IA est refusée par le fournisseur."_s);
            if (error.status() == 404)
                co_return functionError(400, u"model_not_found"_s, u"Ce modèle n'existe pas chez ce fournisseur."_s);
            co_return functionError(
                502, u"ai_unavailable"_s,
                u"Le fournisseur d'IA n'a pas pu vérifier la clé (HTTP %1). Réessaie plus tard."_s.arg(error.status()));
        }
        // Any other answer came from the provider with this key: the key works.
    } catch (const std::exception &) {
        // Any exception that is not an AIProviderError means the provider could not be reached.
        co_return functionError(502, u"ai_unreachable"_s,
                                u"Le fournisseur d'IA est injoignable. Réessaie dans un instant."_s);
    }
    // The key is checked before it is saved, and then stored sealed.
    if (!self)
        co_return functionError(503, u"stopping"_s, u"Le serveur s'arrête. Réessaie dans un instant."_s);
    m_server.m_db->exec(
        u"UPDATE telegram_bots SET ai_provider = ?, ai_model = ?, ai_workspace = ?, ai_key_sealed = ?, "
        u"updated_at = ? WHERE user_id = ?"_s,
        {key.provider, key.model, key.workspace, m_server.m_box.seal(key.apiKey.toUtf8()), nowMs(), bot.userId});
    co_return telegramRoutesAnswer(QJsonObject{{u"ok"_s, true}}, bot.userId);
}

// Removes the provider, model, workspace and sealed key together, leaving the bot and its pairing.
QCoro::Task<ServerResponse> TelegramBridge::revokeKey(ServerRequest, TelegramBotRow bot)
{
    m_server.m_db->exec(u"UPDATE telegram_bots SET ai_provider = NULL, ai_model = NULL, ai_workspace = NULL, "
                        u"ai_key_sealed = NULL, updated_at = ? WHERE user_id = ?"_s,
                        {nowMs(), bot.userId});
    co_return telegramRoutesAnswer(QJsonObject{{u"ok"_s, true}}, bot.userId);
}

// Each field is optional; one that is absent keeps its stored value.
QCoro::Task<ServerResponse> TelegramBridge::settings(ServerRequest request, TelegramBotRow bot)
{
    const QJsonObject body = request.jsonObject().value_or(QJsonObject());
    const QJsonValue enabled = body.value(u"enabled"_s);
    const QJsonValue maxPosts = body.value(u"maxPosts"_s);
    if (!enabled.isUndefined() && !enabled.isBool())
        co_return telegramRoutesInvalid(u"« enabled » doit valoir true ou false."_s);
    // Only an integer-valued number passes, so 2.5 is refused. Values outside the range are
    // clamped below; for example, 0 becomes 1.
    if (!maxPosts.isUndefined() && (!maxPosts.isDouble() || maxPosts.toDouble() != double(maxPosts.toInteger())))
        co_return telegramRoutesInvalid(u"« maxPosts » doit être un nombre entier."_s);
    const QJsonValue timeZone = body.value(u"timeZone"_s);
    // Any id the zone database knows, aliases included ("Etc/UTC", "US/Eastern"): the desktop sends the one its
    // system names, which need not be in the canonical list. The database reads an id as a path under its folder,
    // so an id of any other shape ("../../dev/console") is refused before it is looked up.
    if (!timeZone.isUndefined() && (!timeZone.isString() || !TelegramAI::isKnownZoneId(timeZone.toString())))
        co_return telegramRoutesInvalid(u"« timeZone » doit être un fuseau horaire connu, comme Europe/Paris."_s);
    const bool on = enabled.isBool() ? enabled.toBool() : bot.enabled;
    const qint64 count = maxPosts.isDouble() ? std::clamp<qint64>(maxPosts.toInteger(), 1, maxMaxPosts) : bot.maxPosts;
    const QString zone = timeZone.isString() ? timeZone.toString() : bot.timeZone;
    m_server.m_db->exec(u"UPDATE telegram_bots SET enabled = ?, max_posts = ?, time_zone = ?, updated_at = ? "
                        u"WHERE user_id = ?"_s,
                        {on ? 1 : 0, count, zone.isEmpty() ? QVariant() : QVariant(zone), nowMs(), bot.userId});
    co_return telegramRoutesAnswer(QJsonObject{{u"ok"_s, true}}, bot.userId);
}

// Needs a paired chat. If the bridge goes away during the send, the reply still says ok, because
// Telegram accepted the message, but nothing is logged.
QCoro::Task<ServerResponse> TelegramBridge::sendTest(ServerRequest request, TelegramBotRow bot)
{
    if (bot.chatId == 0)
        co_return functionError(409, u"not_paired"_s, u"Ouvre le lien d'appairage dans Telegram d'abord."_s);
    const QString text = u"✅ Message de test de VeskoDesk : ton bot est bien relié."_s;
    std::variant<WorkQueue::Turn, ServerResponse> turn = co_await m_server.m_queue.turn(
        WorkQueue::Client::of(request, bot.userId), WorkQueue::Kind::exchange, WorkQueue::WhenGone::drop);
    if (const auto *refusal = std::get_if<ServerResponse>(&turn))
        co_return *refusal;
    QPointer<TelegramBridge> self(this);
    BotApiClient client(m_server.m_network, m_server.m_config.telegramApiBase, bot.token);
    try {
        co_await client.sendMessage(bot.chatId, text);
    } catch (const BotApiError &error) {
        if (self)
            qCWarning(lcTelegramRoutes).noquote() << error.description();
        co_return functionError(502, u"telegram_failed"_s,
                                u"Telegram n'a pas accepté le message de test. Réessaie dans un instant."_s);
    }
    if (!self)
        co_return telegramRoutesAnswer(QJsonObject{{u"ok"_s, true}}, bot.userId);
    // logMessage runs in a transaction, as its id sequence needs.
    m_server.m_db->transaction([&] { logMessage(bot.userId, u"out"_s, text, u"test"_s); });
    co_return telegramRoutesAnswer(QJsonObject{{u"ok"_s, true}}, bot.userId);
}

QCoro::Task<ServerResponse> TelegramBridge::messages(ServerRequest request, QString userId)
{
    bool limitOk = false;
    // An unreadable limit falls back to 50, and a readable one is clamped to 1..pageLimit.
    const int limit = std::clamp(request.queryValue(u"limit"_s).value_or(u"50"_s).toInt(&limitOk), 1, pageLimit);
    bool beforeOk = false;
    // before is a cursor: only ids below it are returned, newest first. For example, before=20
    // with limit=2 gives ids 19 and 18 if they exist. Without it, the newest page is returned.
    const qint64 before = request.queryValue(u"before"_s).value_or(QString()).toLongLong(&beforeOk);
    QSqlQuery rows = m_server.m_db->exec(
        u"SELECT id, direction, text, kind, created_at FROM telegram_messages WHERE user_id = ? AND id < ? "
        u"ORDER BY id DESC LIMIT ?"_s,
        {userId, beforeOk ? before : std::numeric_limits<qint64>::max(), limitOk ? limit : 50});
    QJsonArray page;
    while (rows.next())
        page.append(QJsonObject{{u"id"_s, rows.value(0).toLongLong()},
                                {u"direction"_s, rows.value(1).toString()},
                                {u"text"_s, rows.value(2).toString()},
                                {u"kind"_s, rows.value(3).toString()},
                                {u"createdAt"_s, telegramRoutesIso(rows.value(4).toLongLong())}});
    co_return telegramRoutesAnswer(QJsonObject{{u"messages"_s, page}}, userId);
}

// Filtering by status and import state happens here, over rows in creation order. The limit counts
// only the proposals that pass, and reading stops once it is reached.
QCoro::Task<ServerResponse> TelegramBridge::proposals(ServerRequest request, QString userId)
{
    const QStringList statuses =
        request.queryValue(u"status"_s).value_or(u"draft,scheduled"_s).split(u',', Qt::SkipEmptyParts);
    const bool notImported = request.queryValue(u"notImported"_s).value_or(QString()) == u"true";
    bool limitOk = false;
    int limit = request.queryValue(u"limit"_s).value_or(QString()).toInt(&limitOk);
    limit = limitOk ? std::clamp(limit, 1, pageLimit) : pageLimit;
    QJsonArray list;
    QSqlQuery rows = m_server.m_db->exec(u"SELECT "_s + telegramRoutesProposalColumns
                                             + u", imported FROM telegram_proposals WHERE user_id = ? "
                                               u"ORDER BY created_at, id"_s,
                                         {userId});
    while (rows.next() && list.size() < limit) {
        if (!statuses.contains(rows.value(7).toString()) || (notImported && rows.value(9).toInt() != 0))
            continue;
        list.append(telegramRoutesProposal(rows));
    }
    co_return telegramRoutesAnswer(QJsonObject{{u"proposals"_s, list}}, userId);
}

QCoro::Task<ServerResponse> TelegramBridge::imported(ServerRequest request, BackendServer::Caller caller)
{
    const QString userId = caller.userId;
    const QJsonObject body = request.jsonObject().value_or(QJsonObject());
    const QJsonValue ids = body.value(u"ids"_s);
    // Non-string ids are ignored and duplicates are kept once. The count check applies to the
    // array as sent.
    if (!ids.isArray() || ids.toArray().size() > maxClaimedProposals)
        co_return telegramRoutesInvalid(
            u"« ids » doit être une liste d'au plus %1 propositions."_s.arg(maxClaimedProposals));
    // The import is a claim: of the proposals named, this caller takes those nobody took yet, in one statement, and
    // makes posts of those alone. Its claim's name makes a repeat of the same claim (an answer lost, a save that
    // failed) take the same proposals again; a caller that names none claims for itself alone.
    const QJsonValue named = body.value(u"claim"_s);
    if (!named.isUndefined()
        && (!named.isString() || named.toString().isEmpty() || named.toString().size() > maxClaimName))
        co_return telegramRoutesInvalid(u"« claim » doit être un nom de %1 caractères au plus."_s.arg(maxClaimName));
    // Without a name, a random claim is used that no later request can repeat.
    const QString claim = named.isString() ? named.toString() : ServerCrypto::randomName();
    QStringList wanted;
    for (const QJsonValue &id : ids.toArray()) {
        if (id.isString() && !wanted.contains(id.toString()))
            wanted.append(id.toString());
    }
    QJsonArray taken;
    QJsonArray records;
    qint64 updated = 0;
    if (!wanted.isEmpty()) {
        // For example, three ids give " AND id IN (?, ?, ?)", with the ids bound after the other
        // values.
        const QString among = u" AND id IN ("_s + QStringList(wanted.size(), u"?"_s).join(u", "_s) + u")"_s;
        QVariantList values;
        for (const QString &id : std::as_const(wanted))
            values.append(id);
        Database &db = *m_server.m_db;
        // With no string ids, nothing is read or written, and the reply has zero updated and empty
        // lists.
        db.transaction([&] {
            // Only the caller's own proposals, still to be imported or already its claim's. What a claim takes may
            // not be made into posts yet, and is kept until it is known to be (see makeRoomForProposals); a desktop
            // that names no claim acknowledges posts it has saved already.
            db.exec(u"UPDATE telegram_proposals SET imported = 1, import_claim = ?, import_sign_in = ?, "
                    u"import_made = ? WHERE user_id = ? AND status IN ('draft', 'scheduled') AND (imported = 0 OR "
                    u"import_claim = ?)"_s
                        + among,
                    QVariantList{claim, caller.signInId, named.isString() ? 0 : 1, userId, claim} + values);
            // A computer names a new claim only once the posts of its last one are saved: what its other claims
            // took is made. Another computer's claims say nothing of this one's.
            if (named.isString())
                db.exec(u"UPDATE telegram_proposals SET import_made = 1 WHERE user_id = ? AND import_sign_in = ? "
                        u"AND import_claim <> ? AND import_made = 0"_s,
                        {userId, caller.signInId, claim});
            QSqlQuery rows = db.exec(u"SELECT "_s + telegramRoutesProposalColumns
                                         + u" FROM telegram_proposals WHERE user_id = ? AND import_claim = ? AND "
                                           u"status IN ('draft', 'scheduled')"_s
                                         + among + u" ORDER BY created_at, id"_s,
                                     QVariantList{userId, claim} + values);
            while (rows.next()) {
                taken.append(rows.value(0).toString());
                records.append(telegramRoutesProposal(rows));
            }
            // The result set is released before the next statement runs inside the same
            // transaction.
            rows.finish();
            // As an acknowledgment always answered: how many of the caller's open proposals it names, each once.
            updated = db.scalar(u"SELECT COUNT(*) FROM telegram_proposals WHERE user_id = ? AND status IN "
                                u"('draft', 'scheduled')"_s
                                    + among,
                                QVariantList{userId} + values)
                          ->toLongLong();
        });
    }
    // taken and proposals list only what this claim holds; updated counts every open proposal
    // named, whoever holds it.
    co_return telegramRoutesAnswer(QJsonObject{{u"updated"_s, updated}, {u"taken"_s, taken}, {u"proposals"_s, records}},
                                   userId);
}

} // namespace vesko
