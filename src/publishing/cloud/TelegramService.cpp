/*
 * Connects the app to the user's Telegram bot through one backend function, and turns a bot QR
 * link into an image. Each call goes through request(), which needs a signed-in client and returns
 * the reply's JSON object. Operations the user starts are wrapped in run(), which raises isWorking
 * and turns a thrown error into French text in lastError through telegramErrorMessage().
 * Background reads (status, history, refresh) drop failures and also drop replies that arrive
 * after the signed-in user changed. followUser() resets all held state when the session's user id
 * changes, and change-checking setters emit a signal only on a real change.
 */
#include "publishing/cloud/TelegramService.h"

#include "ai/AIProviderError.h"
#include "backend/AccountStore.h"
#include "backend/DecodingError.h"
#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "publishing/cloud/CloudPublishingService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <algorithm>
#include <qrencode.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Every request names this backend function; the path passed to request() becomes the call's
// action inside it.
const QString kTelegramFunction = u"telegram-setup"_s;

QString telegramServiceCodeText(const QString &code)
{
    // Built once on first use. A code missing from the table gives an empty string, so
    // telegramErrorMessage() falls back to the server's own message. Two model codes share one
    // text.
    static const QHash<QString, QString> texts{
        {u"invalid_token"_s, u"Ce jeton de bot n'est pas valide. Copie-le à nouveau depuis @BotFather."_s},
        {u"webhook_failed"_s, u"Telegram a refusé la configuration du bot. Réessaie dans un instant."_s},
        {u"not_connected"_s, u"Connecte d'abord ton bot."_s},
        {u"not_paired"_s, u"Ouvre le lien d'appairage dans Telegram d'abord."_s},
        {u"invalid_key"_s, u"Cette clé IA est refusée par le fournisseur."_s},
        {u"model_not_found"_s, u"Ce modèle n'existe pas chez ce fournisseur."_s},
        {u"invalid_model"_s, u"Ce modèle n'existe pas chez ce fournisseur."_s},
    };
    return texts.value(code);
}

// {"ok": true} or {"disconnected": true}; false is the backend declining what was asked.
void telegramServiceConfirm(const QJsonObject &reply, const QString &key)
{
    // A missing flag counts as false here, so a reply without the key also throws.
    if (!TelegramReplies::flag(reply, key))
        throw TelegramUnconfirmedError();
}

} // namespace

QString TelegramUnconfirmedError::message() const
{
    return u"Telegram n'a pas confirmé l'opération."_s;
}

QString telegramErrorMessage(const std::exception &error)
{
    // Only API-kind backend errors carry a server code and message. Network, decoding and other
    // kinds fall through to the generic paths below.
    if (const auto *backend = dynamic_cast<const SupabaseError *>(&error);
        backend && backend->kind() == SupabaseError::Kind::api) {
        if (backend->code()) {
            if (const QString text = telegramServiceCodeText(*backend->code()); !text.isEmpty())
                return text;
        }
        return backend->serverMessage();
    }
    // The app's own errors, including TelegramUnconfirmedError and AIProviderError, give their
    // prepared text. Any other std::exception shows its raw what() text.
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

// A non-positive side, or text the encoder cannot fit, yields a null QImage that callers can test
// with isNull().
QImage qrCodeImage(const QString &text, int side)
{
    if (side <= 0)
        return {};
    const QByteArray bytes = text.toUtf8();
    QRcode *code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return {};
    // One module of quiet zone around the code.
    const int modules = code->width + 2;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const int row = int(qint64(y) * modules / side) - 1;
        if (row < 0 || row >= code->width)
            continue;
        for (int x = 0; x < side; ++x) {
            const int column = int(qint64(x) * modules / side) - 1;
            // Only the low bit of each encoder byte marks a dark module; the other bits are
            // ignored.
            if (column >= 0 && column < code->width && (code->data[row * code->width + column] & 1))
                line[x] = qRgb(0, 0, 0);
        }
    }
    // The encoder's buffer is freed only after the image is drawn; the image holds its own pixels.
    QRcode_free(code);
    return image;
}

TelegramService::TelegramService(Settings &settings, SecretStore &secrets, QObject *parent)
    : ProposalImport(parent)
    , m_settings(settings)
    , m_secrets(secrets)
{
}

TelegramService::~TelegramService() = default;

// Only this service's connections to the old store are removed. The current user id is taken at
// once, so the first sessionChanged resets only when the user really differs.
void TelegramService::setAccount(AccountStore *account)
{
    if (m_account)
        disconnect(m_account, nullptr, this, nullptr);
    m_account = account;
    m_userID = account && account->session() ? account->session()->id : QString();
    if (account)
        connect(account, &AccountStore::sessionChanged, this, &TelegramService::followUser);
}

void TelegramService::setCloud(CloudPublishingService *cloud)
{
    m_cloud = cloud;
}

void TelegramService::followUser()
{
    // A null account or a missing session both map to an empty id, so signing out also counts as a
    // change.
    const QString userID = m_account && m_account->session() ? m_account->session()->id : QString();
    // Signing out keeps nothing to show either; the next user starts from nothing.
    if (userID == m_userID)
        return;
    m_userID = userID;
    setStatus(std::nullopt);
    setPairing(std::nullopt);
    setMessages({});
    // History is reset to "more available" so the next user's first loadHistory asks the backend
    // instead of assuming it is exhausted.
    setHasMoreHistory(true);
    setInfo(std::nullopt);
    setLastError(std::nullopt);
}

SupabaseClient *TelegramService::serverClient() const
{
    // Looked up on each call rather than cached, so a session that ends between calls makes
    // request() throw notSignedIn instead of sending with a stale client.
    if (!m_account || !m_account->session())
        return nullptr;
    return m_account->supabase();
}

QCoro::Task<QJsonObject> TelegramService::request(QString path, QueryItems query, QByteArray method,
                                                  std::optional<QJsonObject> body)
{
    SupabaseClient *client = serverClient();
    if (!client)
        throw SupabaseError::notSignedIn();
    SupabaseClient::FunctionCall call;
    call.function = kTelegramFunction;
    call.action = path;
    call.method = std::move(method);
    call.query = std::move(query);
    // Without a body the call carries none at all, which is what the GET and DELETE actions
    // expect.
    if (body)
        call.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    const QByteArray reply = co_await client->functionRequest(std::move(call));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    // Any reply that is not a JSON object, including an array or an empty body, is treated as a
    // decoding failure, even after a 2xx status.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw DecodingError(u"la réponse n'est pas un objet JSON"_s);
    co_return document.object();
}

QCoro::Task<> TelegramService::run(std::function<QCoro::Task<>()> operation)
{
    // The operation may finish after the service is destroyed. The failure text is computed first,
    // but no setter is touched unless the service still exists.
    QPointer<TelegramService> self(this);
    setIsWorking(true);
    // Clearing the previous error on start means lastError always describes the latest operation
    // only.
    setLastError(std::nullopt);
    std::optional<QString> failure;
    try {
        co_await operation();
    } catch (const std::exception &error) {
        failure = telegramErrorMessage(error);
    }
    if (!self)
        co_return;
    if (failure)
        setLastError(failure);
    setIsWorking(false);
}

QString TelegramService::localTimeZoneID()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

QCoro::Task<> TelegramService::refreshStatus()
{
    QPointer<TelegramService> self(this);
    // Without a signed-in client the status is cleared rather than kept, so the UI never shows the
    // previous session's bot.
    if (!serverClient()) {
        setStatus(std::nullopt);
        co_return;
    }
    // The user is captured before suspending. Comparing it after the reply drops a status fetched
    // for a user who has since signed out or switched.
    const QString userID = m_userID;
    std::optional<Status> fresh;
    QJsonValue botZone;
    try {
        const QJsonObject reply = co_await request(u"status"_s, {}, QByteArrayLiteral("GET"), std::nullopt);
        fresh = Status::fromJson(reply);
        botZone = reply.value(u"timeZone"_s);
    } catch (const std::exception &) {
        co_return;
    }
    // A reply for the user who has signed out since is dropped.
    if (!self || m_userID != userID)
        co_return;
    setStatus(fresh);
    // The bot reads and shows dates in this computer's zone: a bot that knows another one (or none, while the
    // server tells it) is told this one, quietly.
    if (fresh->connected && !botZone.isUndefined() && botZone.toString() != localTimeZoneID()) {
        QJsonObject body;
        body.insert(u"timeZone"_s, localTimeZoneID());
        const QByteArray method = "POST";
        try {
            co_await request(u"settings"_s, {}, method, body);
        } catch (const std::exception &) {
            // Told again at the next status read.
        }
    }
}

QCoro::Task<> TelegramService::connectBot(QString token)
{
    // Kept out of the co_await expression: g++ 12 destroys a lambda built there too early.
    std::function<QCoro::Task<>()> operation = [this, token]() -> QCoro::Task<> {
        QPointer<TelegramService> self(this);
        QJsonObject body;
        // Surrounding whitespace from a pasted token is dropped before the backend validates it.
        body.insert(u"botToken"_s, token.trimmed());
        const QJsonObject reply = co_await request(u"connect"_s, {}, QByteArrayLiteral("POST"), body);
        const Pairing pairing = Pairing::fromJson(reply);
        if (!self)
            co_return;
        // The pairing link is shown before the status re-read, so the user can open it even if
        // that read fails.
        setPairing(pairing);
        co_await refreshStatus();
    };
    co_await run(std::move(operation));
}

QCoro::Task<> TelegramService::createPairing()
{
    // Kept out of the co_await expression: g++ 12 destroys a lambda built there too early.
    std::function<QCoro::Task<>()> operation = [this]() -> QCoro::Task<> {
        QPointer<TelegramService> self(this);
        const QJsonObject reply = co_await request(u"pairing"_s, {}, QByteArrayLiteral("POST"), std::nullopt);
        const Pairing pairing = Pairing::fromJson(reply);
        if (self)
            setPairing(pairing);
    };
    co_await run(std::move(operation));
}

QCoro::Task<> TelegramService::disconnectBot()
{
    // Kept out of the co_await expression: g++ 12 destroys a lambda built there too early.
    std::function<QCoro::Task<>()> operation = [this]() -> QCoro::Task<> {
        QPointer<TelegramService> self(this);
        const QJsonObject reply = co_await request(u"connect"_s, {}, QByteArrayLiteral("DELETE"), std::nullopt);
        // A 2xx reply must also say "disconnected"; otherwise TelegramUnconfirmedError is raised
        // and the pairing is kept.
        telegramServiceConfirm(reply, u"disconnected"_s);
        if (!self)
            co_return;
        setPairing(std::nullopt);
        co_await refreshStatus();
    };
    co_await run(std::move(operation));
}

QCoro::Task<> TelegramService::shareAIKey(AIProviderKind kind, std::optional<QString> model,
                                          std::optional<QString> workspace)
{
    // Kept out of the co_await expression: g++ 12 destroys a lambda built there too early.
    std::function<QCoro::Task<>()> operation = [this, kind, model, workspace]() -> QCoro::Task<> {
        QPointer<TelegramService> self(this);
        // The local model kind has no API key to share, so it fails the same way as a provider
        // whose key is not stored.
        if (kind == AIProviderKind::localModel)
            throw AIProviderError::missingAPIKey(kind);
        // The key is read from the secret store under "ai.apikey." plus the kind's raw value. An
        // empty stored key counts as missing, and no request is sent.
        const std::optional<QString> key = m_secrets.read(u"ai.apikey."_s + rawValue(kind));
        if (!key || key->isEmpty())
            throw AIProviderError::missingAPIKey(kind);
        QJsonObject body;
        body.insert(u"provider"_s, rawValue(kind));
        body.insert(u"apiKey"_s, *key);
        // Empty model or workspace strings are left out of the body, like absent ones, so the
        // backend uses its defaults.
        if (model && !model->isEmpty())
            body.insert(u"model"_s, *model);
        if (workspace && !workspace->isEmpty())
            body.insert(u"workspaceId"_s, *workspace);
        const QJsonObject reply = co_await request(u"ai"_s, {}, QByteArrayLiteral("POST"), body);
        telegramServiceConfirm(reply, u"ok"_s);
        if (!self)
            co_return;
        // The confirmation text is shown only after the backend said ok and the service still
        // exists.
        setInfo(u"Clé "_s + displayName(kind) + u" confiée au bot Telegram."_s);
        co_await refreshStatus();
    };
    co_await run(std::move(operation));
}

QCoro::Task<> TelegramService::revokeAIKey()
{
    // Kept out of the co_await expression: g++ 12 destroys a lambda built there too early.
    std::function<QCoro::Task<>()> operation = [this]() -> QCoro::Task<> {
        QPointer<TelegramService> self(this);
        const QJsonObject reply = co_await request(u"ai"_s, {}, QByteArrayLiteral("DELETE"), std::nullopt);
        telegramServiceConfirm(reply, u"ok"_s);
        if (self)
            co_await refreshStatus();
    };
    co_await run(std::move(operation));
}

QCoro::Task<> TelegramService::updateSettings(std::optional<bool> enabled, std::optional<qint64> maxPosts)
{
    // Kept out of the co_await expression: g++ 12 destroys a lambda built there too early.
    std::function<QCoro::Task<>()> operation = [this, enabled, maxPosts]() -> QCoro::Task<> {
        QPointer<TelegramService> self(this);
        QJsonObject body;
        // Options left empty are omitted, so the backend keeps its current values for them; only
        // the time zone is always sent.
        if (enabled)
            body.insert(u"enabled"_s, *enabled);
        if (maxPosts)
            body.insert(u"maxPosts"_s, *maxPosts);
        body.insert(u"timeZone"_s, localTimeZoneID());
        const QJsonObject reply = co_await request(u"settings"_s, {}, QByteArrayLiteral("POST"), body);
        telegramServiceConfirm(reply, u"ok"_s);
        if (self)
            co_await refreshStatus();
    };
    co_await run(std::move(operation));
}

QCoro::Task<> TelegramService::sendTestMessage()
{
    // Kept out of the co_await expression: g++ 12 destroys a lambda built there too early.
    std::function<QCoro::Task<>()> operation = [this]() -> QCoro::Task<> {
        QPointer<TelegramService> self(this);
        const QJsonObject reply = co_await request(u"send-test"_s, {}, QByteArrayLiteral("POST"), std::nullopt);
        telegramServiceConfirm(reply, u"ok"_s);
        if (self)
            setInfo(u"Message de test envoyé dans Telegram."_s);
    };
    co_await run(std::move(operation));
}

QCoro::Task<> TelegramService::loadHistory(bool reset)
{
    QPointer<TelegramService> self(this);
    if (!serverClient())
        co_return;
    QueryItems query;
    query.insert(u"limit"_s, QString::number(historyPageSize));
    // Rows are held newest first, so the last row's id is the oldest loaded. Paging asks for rows
    // before it. A reset, or an empty list, fetches the newest page instead.
    if (!reset && !m_messages.isEmpty())
        query.insert(u"before"_s, QString::number(m_messages.constLast().id));
    const QString userID = m_userID;
    QList<Message> page;
    try {
        const QJsonObject reply = co_await request(u"messages"_s, query, QByteArrayLiteral("GET"), std::nullopt);
        page = TelegramReplies::messagePage(reply);
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || m_userID != userID)
        co_return;
    // A full page of 50 means more may remain, while 37 rows means the history is exhausted. An
    // exactly full final page costs one more request, which returns 0 rows and clears the flag.
    const bool full = page.size() == historyPageSize;
    if (reset) {
        setMessages(page);
    } else {
        // Pages can overlap when new messages arrived between requests. Ids already held are
        // skipped, and the older page is appended at the end.
        QSet<qint64> known;
        for (const Message &message : std::as_const(m_messages))
            known.insert(message.id);
        QList<Message> merged = m_messages;
        for (const Message &message : std::as_const(page)) {
            if (!known.contains(message.id)) {
                known.insert(message.id);
                merged.append(message);
            }
        }
        setMessages(merged);
    }
    setHasMoreHistory(full);
}

QCoro::Task<> TelegramService::refreshMessages()
{
    QPointer<TelegramService> self(this);
    if (!serverClient())
        co_return;
    const QString userID = m_userID;
    QList<Message> page;
    try {
        QueryItems query;
        // Only the newest 20 rows are fetched. If more than 20 arrived since the last read, the
        // rows between stay missing until history is paged back to them.
        query.insert(u"limit"_s, QString::number(refreshPageSize));
        const QJsonObject reply = co_await request(u"messages"_s, query, QByteArrayLiteral("GET"), std::nullopt);
        page = TelegramReplies::messagePage(reply);
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || m_userID != userID)
        co_return;
    QSet<qint64> known;
    for (const Message &message : std::as_const(m_messages))
        known.insert(message.id);
    QList<Message> merged;
    for (const Message &message : std::as_const(page)) {
        if (!known.contains(message.id)) {
            known.insert(message.id);
            merged.append(message);
        }
    }
    // Nothing new means no change and no signal; hasMoreHistory is never touched here.
    if (merged.isEmpty())
        co_return;
    merged += m_messages;
    // New rows are put in front and the whole list is re-sorted by id, descending. This keeps the
    // newest-first order that loadHistory's "before" cursor relies on.
    std::stable_sort(merged.begin(), merged.end(), [](const Message &a, const Message &b) { return a.id > b.id; });
    setMessages(merged);
}

void TelegramService::setStatus(const std::optional<Status> &value)
{
    // Each setter emits only on a real change, so repeated refreshes with identical data do not
    // re-render bound views.
    if (m_status == value)
        return;
    m_status = value;
    Q_EMIT statusChanged();
}

void TelegramService::setPairing(const std::optional<Pairing> &value)
{
    if (m_pairing == value)
        return;
    m_pairing = value;
    Q_EMIT pairingChanged();
}

void TelegramService::setMessages(const QList<Message> &value)
{
    if (m_messages == value)
        return;
    m_messages = value;
    Q_EMIT messagesChanged();
}

void TelegramService::setIsWorking(bool value)
{
    if (m_isWorking == value)
        return;
    m_isWorking = value;
    Q_EMIT isWorkingChanged();
}

void TelegramService::setHasMoreHistory(bool value)
{
    if (m_hasMoreHistory == value)
        return;
    m_hasMoreHistory = value;
    Q_EMIT hasMoreHistoryChanged();
}

void TelegramService::setLastError(const std::optional<QString> &value)
{
    if (m_lastError == value)
        return;
    m_lastError = value;
    Q_EMIT lastErrorChanged();
}

void TelegramService::setInfo(const std::optional<QString> &value)
{
    if (m_info == value)
        return;
    m_info = value;
    Q_EMIT infoChanged();
}

} // namespace vesko
