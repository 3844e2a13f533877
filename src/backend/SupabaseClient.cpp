/*
 * Sends the backend's HTTP requests and turns non-2xx answers into SupabaseError. Every request
 * starts from makeRequest, which adds the publishable key. authRequest sends optional JSON with an
 * optional bearer token and reads a JSON object back. restRequest and functionRequest go through
 * sendAuthorized, which takes its token from validSession and renews it once after a 401.
 * RequestBound halts the HTTP sender when its timer fires and resumes it only when the client's
 * count of bounds in force falls to zero.
 */
#include "backend/SupabaseClient.h"

#include "backend/DecodingError.h"
#include "backend/NetworkError.h"
#include "backend/SupabaseError.h"
#include "backend/SupabaseSessionStore.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QByteArray kApiKeyHeader = "apikey"_ba;
const QByteArray kAuthorizationHeader = "Authorization"_ba;
const QByteArray kContentTypeHeader = "Content-Type"_ba;
const QByteArray kPreferHeader = "Prefer"_ba;
const QByteArray kJsonType = "application/json"_ba;

QByteArray bearer(const QString &token)
{
    return "Bearer "_ba + token.toUtf8();
}

// Returns the first listed key whose value is a JSON string and skips keys holding other types, so
// {"code": 42, "error": "x"} gives "x" for the code.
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

// The initializers read m_store and m_config, which are declared before m_session and m_baseUrl. A
// default QUrl is invalid and so falls back to the configured address; an empty clock falls back
// to the system clock.
SupabaseClient::SupabaseClient(SupabaseConfig config, SupabaseSessionStore &store, QNetworkAccessManager &network,
                               QUrl baseUrl, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_store(store)
    , m_http(network)
    , m_baseUrl(baseUrl.isValid() ? std::move(baseUrl) : m_config.address())
    , m_clock(clock ? std::move(clock) : systemWallClock())
    , m_session(m_store.load())
{
}

// The requests in flight end with NetworkError::cancelled, resumed later from the event loop; every caller lets
// that pass without touching the client.
SupabaseClient::~SupabaseClient() = default;

SupabaseClient::RequestBound::RequestBound(SupabaseClient &client, std::chrono::milliseconds within)
    : m_client(&client)
{
    // The timeout lambda has the client as its context object, so Qt drops the connection if the
    // client is destroyed first.
    ++client.m_bounds;
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &client, [&client] { client.m_http.halt(); });
    m_timer.start(within);
}

SupabaseClient::RequestBound::~RequestBound()
{
    m_timer.stop();
    // Resumes only when the last bound goes. With two bounds whose first fired, destroying the
    // first leaves the count at 1 and the sender halted; destroying the second resumes it. A
    // destroyed client leaves m_client null, and nothing is counted down.
    if (m_client && --m_client->m_bounds == 0)
        m_client->m_http.resume();
}

bool SupabaseClient::RequestBound::isReached() const
{
    // The timer is single-shot and stopped only in the destructor, so an inactive timer means it
    // has fired.
    return m_client && !m_timer.isActive();
}

QUrl SupabaseClient::url(const QString &path, const QueryItems &query) const
{
    return joinedUrl(m_baseUrl, path, query);
}

HttpRequest SupabaseClient::makeRequest(QByteArray method, const QUrl &url, std::chrono::seconds timeout) const
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = url;
    request.timeout = timeout;
    request.headers.append({kApiKeyHeader, m_config.publishableKey.toUtf8()});
    return request;
}

void SupabaseClient::validate(int status, const QByteArray &body, SupabaseError::Route route)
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
        // "error" is in both lists, so a body holding only {"error": "invalid_grant"} yields that
        // text as both code and message.
        message = firstText(object, {u"msg", u"message", u"error_description", u"error"});
    }
    // A body that is not a JSON object, or that has no message field, supplies up to its first 300
    // bytes as the message.
    if (!message)
        message = QString::fromUtf8(body.left(300));
    throw SupabaseError::api(status, std::move(code), std::move(*message), route);
}

QCoro::Task<QJsonObject> SupabaseClient::authRequest(QByteArray method, QUrl url, std::optional<QJsonObject> body,
                                                     std::optional<QString> accessToken, HttpCancellation cancellation)
{
    HttpRequest request = makeRequest(std::move(method), url, std::chrono::seconds(30));
    if (accessToken)
        request.withHeader(kAuthorizationHeader, bearer(*accessToken));
    if (body) {
        request.withHeader(kContentTypeHeader, kJsonType);
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    const HttpResponse reply = co_await m_http.send(std::move(request), std::move(cancellation));
    validate(reply.status, reply.body, SupabaseError::Route::auth);
    const QByteArray &answer = reply.body;
    // An empty 2xx body yields an empty object rather than a DecodingError.
    if (answer.isEmpty())
        co_return QJsonObject();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw DecodingError(parseError.errorString());
    // Valid JSON that is not an object, such as an array, also yields an empty object.
    co_return document.isObject() ? document.object() : QJsonObject();
}

QCoro::Task<HttpResponse> SupabaseClient::sendAuthorized(HttpRequest request)
{
    const SupabaseSession session = co_await validSession();
    // The caller's request is copied, so the retry can start again from the version without a
    // token.
    HttpRequest first = request;
    first.withHeader(kAuthorizationHeader, bearer(session.accessToken));
    const HttpResponse reply = co_await m_http.send(std::move(first));
    if (reply.status != 401)
        co_return reply;
    // The server finds the token expired while this computer's clock says otherwise (the clocks disagree, or the
    // computer slept): the session is renewed once and the request sent again, unless another caller renewed it
    // meanwhile. A refused renewal means signed out.
    SupabaseSession renewed;
    // A different held token means another caller refreshed while this request was away. Reusing
    // that token avoids spending the refresh token twice. A session forgotten meanwhile goes to
    // refreshSession, which throws notSignedIn.
    if (m_session && m_session->accessToken != session.accessToken)
        renewed = *m_session;
    else
        renewed = co_await refreshSession();
    request.withHeader(kAuthorizationHeader, bearer(renewed.accessToken));
    // The second answer is returned as it is, even another 401; there is no further retry.
    co_return co_await m_http.send(std::move(request));
}

QCoro::Task<QByteArray> SupabaseClient::restRequest(QString table, QByteArray method, QueryItems query,
                                                    std::optional<QByteArray> body)
{
    HttpRequest request = makeRequest(std::move(method), url(u"rest/v1/"_s + table, query), std::chrono::seconds(60));
    if (body) {
        request.withHeader(kContentTypeHeader, kJsonType);
        request.withHeader(kPreferHeader, "return=representation"_ba);
        request.body = std::move(*body);
    }
    const HttpResponse reply = co_await sendAuthorized(std::move(request));
    validate(reply.status, reply.body);
    co_return reply.body;
}

QCoro::Task<QByteArray> SupabaseClient::functionRequest(FunctionCall call)
{
    QString path = u"functions/v1/"_s + call.function;
    // An action "x" on function "media-upload" gives the path "functions/v1/media-upload/x"; an
    // empty action adds no segment.
    if (!call.action.isEmpty())
        path += u'/' + call.action;
    HttpRequest request = makeRequest(std::move(call.method), url(path, call.query), call.timeout);
    // Set on every call, a "GET" without body included: the functions read it to choose how to parse.
    request.withHeader(kContentTypeHeader, call.contentType.toUtf8());
    request.body = call.body.value_or(QByteArray());
    HttpResponse reply;
    // Unauthorized calls skip validSession, so they work while nobody is signed in.
    if (call.authorized)
        reply = co_await sendAuthorized(std::move(request));
    else
        reply = co_await m_http.send(std::move(request));
    validate(reply.status, reply.body);
    co_return reply.body;
}

} // namespace vesko
