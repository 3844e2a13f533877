#include "backend/SupabaseClient.h"

#include "backend/DecodingError.h"
#include "backend/NetworkError.h"
#include "backend/SupabaseError.h"
#include "backend/SupabaseSessionStore.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

struct LaterDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

const QByteArray kApiKeyHeader = "apikey"_ba;
const QByteArray kAuthorizationHeader = "Authorization"_ba;
const QByteArray kContentTypeHeader = "Content-Type"_ba;
const QByteArray kPreferHeader = "Prefer"_ba;
const QByteArray kJsonType = "application/json"_ba;

QByteArray bearer(const QString &token) { return "Bearer "_ba + token.toUtf8(); }

std::optional<QString> firstText(const QJsonObject &object, std::initializer_list<const char16_t *> keys)
{
    for (const char16_t *key : keys) {
        const QJsonValue value = object.value(QStringView(key));
        if (value.isString())
            return value.toString();
    }
    return std::nullopt;
}

} // namespace

SupabaseClient::SupabaseClient(SupabaseConfig config, SupabaseSessionStore &store, QNetworkAccessManager &network,
                               QUrl baseUrl, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_store(store)
    , m_network(network)
    , m_baseUrl(baseUrl.isValid() ? std::move(baseUrl) : SupabaseConfig::baseURL(m_config.projectRef))
    , m_clock(clock ? std::move(clock) : systemWallClock())
    , m_session(m_store.load())
{
}

SupabaseClient::~SupabaseClient()
{
    // The coroutines waiting on these replies resume later, from the event loop; send() then finds the client
    // gone and throws, and every caller lets that pass without touching the client.
    const QList<QPointer<QNetworkReply>> inFlight = std::exchange(m_inFlight, {});
    for (const QPointer<QNetworkReply> &reply : inFlight) {
        if (reply)
            reply->abort();
    }
}

QUrl SupabaseClient::url(const QString &path, const QueryItems &query) const
{
    QUrl result = m_baseUrl;
    QString base = result.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    result.setPath(base + u'/' + path);
    if (!query.isEmpty()) {
        QByteArray encoded;
        for (auto it = query.cbegin(); it != query.cend(); ++it) {
            if (!encoded.isEmpty())
                encoded += '&';
            encoded += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
        }
        result.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return result;
}

QNetworkRequest SupabaseClient::makeRequest(const QUrl &url, std::chrono::seconds timeout) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(std::chrono::milliseconds(timeout).count()));
    // Requests carry the key and often a token: never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader(kApiKeyHeader, m_config.publishableKey.toUtf8());
    return request;
}

QCoro::Task<std::pair<int, QByteArray>> SupabaseClient::send(QNetworkRequest request, QByteArray method,
                                                             std::optional<QByteArray> body)
{
    const QPointer<SupabaseClient> self(this);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(
            m_network.sendCustomRequest(request, method, body.value_or(QByteArray())));
    m_inFlight.append(reply.get());
    co_await qCoro(reply.get()).waitForFinished();
    if (!self)
        throw NetworkError::cancelled();
    m_inFlight.removeAll(reply.get());
    if (!hasHttpAnswer(*reply))
        throw NetworkError::fromReply(*reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    co_return std::pair<int, QByteArray>(status, reply->readAll());
}

void SupabaseClient::validate(int status, const QByteArray &body)
{
    if (status >= 200 && status <= 299)
        return;
    std::optional<QString> code;
    std::optional<QString> message;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject object = document.object();
        code = firstText(object, {u"error_code", u"code", u"error"});
        message = firstText(object, {u"msg", u"message", u"error_description", u"error"});
    }
    if (!message)
        message = QString::fromUtf8(body.left(300));
    throw SupabaseError::api(status, std::move(code), std::move(*message));
}

QCoro::Task<QJsonObject> SupabaseClient::authRequest(QByteArray method, QUrl url, std::optional<QJsonObject> body,
                                                     std::optional<QString> accessToken)
{
    QNetworkRequest request = makeRequest(url, std::chrono::seconds(30));
    if (accessToken)
        request.setRawHeader(kAuthorizationHeader, bearer(*accessToken));
    std::optional<QByteArray> payload;
    if (body) {
        request.setRawHeader(kContentTypeHeader, kJsonType);
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    const std::pair<int, QByteArray> reply = co_await send(std::move(request), std::move(method), std::move(payload));
    validate(reply.first, reply.second);
    const QByteArray &answer = reply.second;
    if (answer.isEmpty())
        co_return QJsonObject();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw DecodingError(parseError.errorString());
    co_return document.isObject() ? document.object() : QJsonObject();
}

QCoro::Task<QByteArray> SupabaseClient::restRequest(QString table, QByteArray method, QueryItems query,
                                                    std::optional<QByteArray> body)
{
    const SupabaseSession session = co_await validSession();
    QNetworkRequest request = makeRequest(url(u"rest/v1/"_s + table, query), std::chrono::seconds(60));
    request.setRawHeader(kAuthorizationHeader, bearer(session.accessToken));
    if (body) {
        request.setRawHeader(kContentTypeHeader, kJsonType);
        request.setRawHeader(kPreferHeader, "return=representation"_ba);
    }
    const std::pair<int, QByteArray> reply = co_await send(std::move(request), std::move(method), std::move(body));
    validate(reply.first, reply.second);
    co_return reply.second;
}

QCoro::Task<QByteArray> SupabaseClient::functionRequest(FunctionCall call)
{
    QString path = u"functions/v1/"_s + call.function;
    if (!call.action.isEmpty())
        path += u'/' + call.action;
    QNetworkRequest request = makeRequest(url(path, call.query), call.timeout);
    if (call.authorized) {
        const SupabaseSession session = co_await validSession();
        request.setRawHeader(kAuthorizationHeader, bearer(session.accessToken));
    }
    // Set on every call, a "GET" without body included: the functions read it to choose how to parse.
    request.setRawHeader(kContentTypeHeader, call.contentType.toUtf8());
    const std::pair<int, QByteArray> reply =
            co_await send(std::move(request), std::move(call.method), std::move(call.body));
    validate(reply.first, reply.second);
    co_return reply.second;
}

} // namespace vesko
