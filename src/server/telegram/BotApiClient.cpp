/*
 * Implements one bot's Bot API calls: every public method builds its JSON parameters and goes
 * through call, which posts them to the base path plus "/bot<token>/<method>" and returns the
 * reply's "result". Each failure becomes a BotApiError whose text has passed through
 * redactBotToken, because the token sits in the address and may appear in transport messages.
 */
#include "server/telegram/BotApiClient.h"

#include "backend/http/HttpClient.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vesko {

QString redactBotToken(QString text, const QString &token)
{
    // An empty token is skipped, since an empty search string would match at every position.
    if (!token.isEmpty())
        text.replace(token, u"[jeton masqué]"_s);
    // Also masks tokens other than the given one: five or more digits, a colon, then twenty or
    // more token characters.
    static const QRegularExpression shaped(u"[0-9]{5,}:[A-Za-z0-9_-]{20,}"_s);
    text.replace(shaped, u"[jeton masqué]"_s);
    return text;
}

bool isWellFormedBotToken(const QString &token)
{
    // Anchored at both ends, so the whole string must be 1–20 digits, a colon and 20–100 token
    // characters.
    static const QRegularExpression shape(u"^[0-9]{1,20}:[A-Za-z0-9_-]{20,100}$"_s);
    return shape.match(token).hasMatch();
}

BotApiClient::BotApiClient(QNetworkAccessManager &network, QUrl base, QString token)
    : m_network(network)
    , m_base(std::move(base))
    , m_token(std::move(token))
{
}

QCoro::Task<QJsonValue> BotApiClient::call(QString method, QJsonObject parameters, std::chrono::milliseconds timeout,
                                           HttpCancellation cancellation, bool once)
{
    HttpRequest request;
    request.method = "POST"_ba;
    QUrl url = m_base;
    QString path = url.path();
    if (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + u"/bot"_s + m_token + u'/' + method);
    request.url = url;
    // The token is given to the HTTP client as a secret as well as sitting in the path.
    request.secrets = {m_token};
    request.headers = {{"Content-Type"_ba, "application/json"_ba}};
    request.body = QJsonDocument(parameters).toJson(QJsonDocument::Compact);
    request.timeout = timeout;
    if (once)
        request.resend = HttpRequest::Resend::never;
    HttpClient http(m_network);
    HttpResponse response;
    try {
        response = co_await http.send(std::move(request), cancellation);
    } catch (const std::exception &failure) {
        // No answer came at all: not a refusal, code 0, and the transport's text is redacted
        // because it may quote the address.
        throw BotApiError(
            false, 0,
            redactBotToken(u"Telegram injoignable (%1) : %2"_s.arg(method, QString::fromUtf8(failure.what())),
                           m_token));
    }
    const QJsonObject reply = QJsonDocument::fromJson(response.body).object();
    // Success needs both Telegram's "ok" true and a successful HTTP status.
    if (reply.value(u"ok"_s).toBool() && response.isSuccess())
        co_return reply.value(u"result"_s);
    // Any reply carrying "ok" counts as Telegram's refusal; a missing error_code falls back to the
    // HTTP status.
    if (reply.contains(u"ok"_s))
        throw BotApiError(
            true, reply.value(u"error_code"_s).toInt(response.status),
            redactBotToken(u"Telegram a refusé %1 : %2"_s.arg(method, reply.value(u"description"_s).toString()),
                           m_token));
    // The body was not a Telegram answer, so only the HTTP status is known.
    throw BotApiError(
        false, response.status,
        redactBotToken(u"Réponse illisible de Telegram à %1 (HTTP %2)"_s.arg(method).arg(response.status), m_token));
}

QCoro::Task<BotApiClient::Me> BotApiClient::getMe()
{
    const QString method = u"getMe"_s;
    const QJsonValue result = co_await call(method, {}, callTimeout, {});
    const QJsonObject me = result.toObject();
    const qint64 id = me.value(u"id"_s).toInteger();
    // An id of zero or less is refused; a missing is_bot defaults to true, so only an explicit
    // false refuses.
    if (id <= 0 || !me.value(u"is_bot"_s).toBool(true))
        throw BotApiError(true, 0, u"getMe ne décrit pas un bot"_s);
    Me identity;
    identity.id = QString::number(id);
    identity.username = me.value(u"username"_s).toString();
    co_return identity;
}

QCoro::Task<> BotApiClient::deleteWebhook()
{
    const QString method = u"deleteWebhook"_s;
    const QJsonObject parameters{{u"drop_pending_updates"_s, false}};
    co_await call(method, parameters, callTimeout, {});
}

QCoro::Task<QJsonArray> BotApiClient::getUpdates(qint64 offset, int waitSeconds, HttpCancellation cancellation)
{
    const QJsonObject parameters{{u"offset"_s, offset},
                                 {u"timeout"_s, waitSeconds},
                                 {u"allowed_updates"_s, QJsonArray{u"message"_s, u"callback_query"_s}}};
    const QString method = u"getUpdates"_s;
    // The transport waits for the long poll plus the usual call time, e.g. 50 s of waiting gives
    // an 80 s timeout.
    const std::chrono::milliseconds timeout = std::chrono::seconds(waitSeconds) + callTimeout;
    const QJsonValue result = co_await call(method, parameters, timeout, cancellation);
    co_return result.toArray();
}

QCoro::Task<> BotApiClient::sendMessage(qint64 chatId, QString html, std::optional<QJsonObject> markup)
{
    QJsonObject parameters{{u"chat_id"_s, chatId}, {u"text"_s, html}, {u"parse_mode"_s, u"HTML"_s}};
    if (markup)
        parameters.insert(u"reply_markup"_s, *markup);
    const QString method = u"sendMessage"_s;
    co_await call(method, parameters, callTimeout, {}, true);
}

QCoro::Task<> BotApiClient::answerCallbackQuery(QString callbackId, QString text)
{
    const QString method = u"answerCallbackQuery"_s;
    const QJsonObject parameters{{u"callback_query_id"_s, callbackId}, {u"text"_s, text}};
    co_await call(method, parameters, callTimeout, {});
}

} // namespace vesko
