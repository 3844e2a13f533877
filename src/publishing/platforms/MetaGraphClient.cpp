/*
 * Every Graph request goes through either sendForm(), for urlencoded POSTs, or sendMultipart(),
 * for file uploads, and every reply is then read by checkResponse(). The `creates` flag routes a
 * request that publishes through sendCreation(); those callers then read the new identifier with
 * createdId(). Reads use getObject(), which sends the token as a Bearer header. permalink() and
 * the two find functions turn any Error into an empty result. The client holds only references and
 * configuration, so calls share no mutable state.
 */
#include "publishing/platforms/MetaGraphClient.h"

#include "backend/NetworkError.h"
#include "backend/http/HttpClient.h"
#include "backend/http/HttpUrl.h"
#include "model/social/SocialError.h"
#include "publishing/platforms/CreationRequest.h"
#include "publishing/platforms/RecentPostLookup.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The body field that carries the token in form and multipart requests.
const QString kAccessToken = u"access_token"_s;

HttpRequest graphRequest(QByteArray method, QUrl url, std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

// Instagram objects expose "permalink", while Page objects expose "permalink_url".
QueryItems permalinkQuery(bool instagram)
{
    QueryItems query;
    query.insert(u"fields"_s, instagram ? u"permalink"_s : u"permalink_url"_s);
    return query;
}

} // namespace

// An empty `sleeper` falls back to timerSleeper().
MetaGraphClient::MetaGraphClient(HttpClient &http, Endpoints endpoints, Sleeper sleeper)
    : m_http(http)
    , m_endpoints(std::move(endpoints))
    , m_sleeper(sleeper ? std::move(sleeper) : timerSleeper())
{
}

QUrl MetaGraphClient::graphAddress(const QString &path) const
{
    return joinedUrl(m_endpoints.graph, path);
}

QUrl MetaGraphClient::videoAddress(const QString &path) const
{
    return joinedUrl(m_endpoints.video, path);
}

// For example, "image/png" gives "media.png", "image/jpeg" gives "media.jpg", and any video gives
// "media.mp4" whatever its MIME type.
QString MetaGraphClient::fileName(const PublishableMedia &media)
{
    if (media.kind == MediaKind::video)
        return u"media.mp4"_s;
    return media.mimeType.contains(u"png"_s) ? u"media.png"_s : u"media.jpg"_s;
}

QCoro::Task<HttpResponse> MetaGraphClient::sendForm(QUrl address, QString accessToken, FormFields fields,
                                                    HttpCancellation cancellation, bool creates) const
{
    // The token is appended after the caller's fields.
    fields.append({kAccessToken, accessToken});
    HttpRequest request = graphRequest("POST"_ba, std::move(address), m_endpoints.formTimeout);
    request.withHeader("Content-Type"_ba, "application/x-www-form-urlencoded"_ba);
    request.body = formEncoded(fields);
    // A creation goes through sendCreation(), so the transport never repeats it.
    if (creates)
        co_return co_await sendCreation(m_http, std::move(request), std::move(cancellation));
    co_return co_await m_http.send(std::move(request), std::move(cancellation));
}

// Copies `fields` and then the token into a multipart body, followed by the file under
// `fileField`.
QCoro::Task<HttpResponse> MetaGraphClient::sendMultipart(QUrl address, QString accessToken, FormFields fields,
                                                         PublishableMedia media, QString fileField,
                                                         HttpCancellation cancellation, bool creates) const
{
    MultipartBody body;
    for (const auto &[name, value] : std::as_const(fields))
        body.addField(name, value);
    body.addField(kAccessToken, accessToken);
    body.addFile(fileField, fileName(media), media.mimeType, media.data);
    // The file is read where it lies while it is sent: no second copy of a large video.
    const std::unique_ptr<QIODevice> device = body.device();
    // Uploads use the fixed 600 s uploadTimeout, not an endpoint setting.
    HttpRequest request = graphRequest("POST"_ba, std::move(address), uploadTimeout);
    request.withHeader("Content-Type"_ba, body.contentType());
    // The request holds only a raw pointer. `device` lives in the coroutine frame until the send
    // completes, which keeps the pointer valid.
    request.bodyDevice = device.get();
    HttpResponse response;
    if (creates)
        response = co_await sendCreation(m_http, std::move(request), std::move(cancellation));
    else
        response = co_await m_http.send(std::move(request), std::move(cancellation));
    co_return response;
}

QCoro::Task<QJsonObject> MetaGraphClient::postForm(QUrl address, QString accessToken, FormFields fields,
                                                   HttpCancellation cancellation) const
{
    const HttpResponse response = co_await sendForm(std::move(address), std::move(accessToken), std::move(fields),
                                                    std::move(cancellation), false);
    co_return checkResponse(response.body, response.status);
}

QCoro::Task<QJsonObject> MetaGraphClient::uploadMultipart(QUrl address, QString accessToken, FormFields fields,
                                                          PublishableMedia media, QString fileField,
                                                          HttpCancellation cancellation) const
{
    const HttpResponse response = co_await sendMultipart(std::move(address), std::move(accessToken), std::move(fields),
                                                         std::move(media), std::move(fileField),
                                                         std::move(cancellation), false);
    co_return checkResponse(response.body, response.status);
}

namespace {

// Each key becomes a one-element path. For example, ["id", "post_id"] becomes [["id"],
// ["post_id"]], which createdId() tries in that order.
QList<QStringList> graphIdPaths(const QStringList &keys)
{
    QList<QStringList> paths;
    for (const QString &key : keys)
        paths.append(QStringList{key});
    return paths;
}

} // namespace

QCoro::Task<QString> MetaGraphClient::publishForm(QUrl address, QString accessToken, FormFields fields,
                                                  QStringList idKeys, HttpCancellation cancellation) const
{
    const HttpResponse response = co_await sendForm(std::move(address), std::move(accessToken), std::move(fields),
                                                    std::move(cancellation), true);
    // Checked before createdId(), so an explicit refusal is a graph error rather than an unknown
    // outcome. The returned object is not needed.
    checkResponse(response.body, response.status);
    co_return createdId(response, graphIdPaths(idKeys));
}

QCoro::Task<QString> MetaGraphClient::publishMultipart(QUrl address, QString accessToken, FormFields fields,
                                                       PublishableMedia media, QString fileField, QStringList idKeys,
                                                       HttpCancellation cancellation) const
{
    const HttpResponse response = co_await sendMultipart(std::move(address), std::move(accessToken), std::move(fields),
                                                         std::move(media), std::move(fileField),
                                                         std::move(cancellation), true);
    checkResponse(response.body, response.status);
    co_return createdId(response, graphIdPaths(idKeys));
}

QCoro::Task<QJsonObject> MetaGraphClient::getObject(QUrl address, QString accessToken,
                                                    HttpCancellation cancellation) const
{
    // Reads use lookupTimeout and carry the token as a header, not in the address.
    HttpRequest request = graphRequest("GET"_ba, std::move(address), m_endpoints.lookupTimeout);
    request.withHeader("Authorization"_ba, "Bearer "_ba + accessToken.toUtf8());
    const HttpResponse response = co_await m_http.send(std::move(request), std::move(cancellation));
    co_return checkResponse(response.body, response.status);
}

// An "error" object is checked before the status, so a 200 carrying one still throws. A 500
// without one throws "HTTP 500". A 2xx body that is not a JSON object yields an empty object.
QJsonObject MetaGraphClient::checkResponse(const QByteArray &body, int status)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject reply = document.isObject() ? document.object() : QJsonObject();
    const QJsonValue error = reply.value(u"error"_s);
    if (error.isObject()) {
        const QJsonObject details = error.toObject();
        QString message = u"erreur"_s;
        // "error_user_msg" is preferred over "message". When neither is text, the fixed fallback
        // word is used.
        if (details.value(u"error_user_msg"_s).isString())
            message = details.value(u"error_user_msg"_s).toString();
        else if (details.value(u"message"_s).isString())
            message = details.value(u"message"_s).toString();
        throw SocialError::graph(message);
    }
    if (status < 200 || status > 299)
        throw SocialError::graph(u"HTTP %1"_s.arg(status));
    return reply;
}

// A present but non-text value, such as a number, is refused just like a missing key.
QString MetaGraphClient::requireString(const QJsonObject &reply, const QString &key)
{
    const QJsonValue value = reply.value(key);
    if (!value.isString())
        throw SocialError::graph(u"réponse sans identifiant"_s);
    return value.toString();
}

QCoro::Task<std::optional<QString>> MetaGraphClient::permalink(QString objectId, QString accessToken, bool instagram,
                                                               HttpCancellation cancellation) const
{
    // The permalink field is asked for with a query on the object's own address.
    QUrl address = joinedUrl(m_endpoints.graph, objectId, permalinkQuery(instagram));
    QJsonObject reply;
    // Every Error-derived failure, including a refusal from checkResponse(), ends with nothing.
    try {
        reply = co_await getObject(std::move(address), std::move(accessToken), std::move(cancellation));
    } catch (const Error &) {
        co_return std::nullopt;
    }
    // Both key names are tried, so the reply is read the same way whichever field was asked for.
    for (const QString &key : {u"permalink"_s, u"permalink_url"_s}) {
        if (reply.value(key).isString())
            co_return reply.value(key).toString();
    }
    co_return std::nullopt;
}

namespace {

// Graph's "2026-05-04T09:30:00+0000".
QDateTime graphClientTime(const QString &text)
{
    // ISODate parsing can fail on an offset with no colon, such as "+0000". In that case only the
    // first 19 characters, date and time, are parsed again.
    QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    if (!when.isValid() && text.endsWith(u"+0000"_s))
        when = QDateTime::fromString(text.left(19), u"yyyy-MM-ddTHH:mm:ss"_s);
    // The fallback parse has no zone, so its wall time is relabelled as UTC, not converted.
    if (when.isValid() && when.timeSpec() == Qt::LocalTime)
        when.setTimeSpec(Qt::UTC);
    return when;
}

// Returns an empty object when "data" is missing or empty.
QJsonObject graphClientNewest(const QJsonObject &listing)
{
    const QJsonArray data = listing.value(u"data"_s).toArray();
    return data.isEmpty() ? QJsonObject() : data.first().toObject();
}

} // namespace

// With a limit of 1, only the Page's newest post is compared. A post just ahead of ours would
// therefore hide it.
QCoro::Task<std::optional<QString>> MetaGraphClient::findPagePost(QString pageId, QString accessToken, QString message,
                                                                  QDateTime sentAt, HttpCancellation cancellation) const
{
    QueryItems query;
    query.insert(u"fields"_s, u"id,message,created_time"_s);
    query.insert(u"limit"_s, u"1"_s);
    QJsonObject listing;
    try {
        listing = co_await getObject(joinedUrl(m_endpoints.graph, pageId + u"/posts"_s, query), accessToken,
                                     std::move(cancellation));
    } catch (const Error &) {
        co_return std::nullopt;
    }
    const QJsonObject newest = graphClientNewest(listing);
    // A missing or unparsable "created_time" gives an invalid date, which is passed to
    // recentpost::matches() as it is.
    const QDateTime created = graphClientTime(newest.value(u"created_time"_s).toString());
    if (!newest.value(u"id"_s).isString()
        || !recentpost::matches(newest.value(u"message"_s).toString(), created, message, sentAt))
        co_return std::nullopt;
    co_return newest.value(u"id"_s).toString();
}

// Two reads, in this order: the container's status, then the account's newest medium. The listing
// is only requested when the status reads "PUBLISHED".
QCoro::Task<std::optional<QString>> MetaGraphClient::findInstagramPublication(QString instagramUserId,
                                                                              QString containerId, QString accessToken,
                                                                              HttpCancellation cancellation) const
{
    QueryItems statusQuery;
    statusQuery.insert(u"fields"_s, u"status_code"_s);
    QueryItems mediaQuery;
    mediaQuery.insert(u"fields"_s, u"id"_s);
    mediaQuery.insert(u"limit"_s, u"1"_s);
    QJsonObject newest;
    try {
        // `cancellation` is copied rather than moved because both requests need it.
        const QJsonObject status = co_await getObject(joinedUrl(m_endpoints.graph, containerId, statusQuery),
                                                      accessToken, cancellation);
        if (status.value(u"status_code"_s).toString() != u"PUBLISHED")
            co_return std::nullopt;
        const QJsonObject listing = co_await getObject(
            joinedUrl(m_endpoints.graph, instagramUserId + u"/media"_s, mediaQuery), accessToken, cancellation);
        newest = graphClientNewest(listing);
    } catch (const Error &) {
        co_return std::nullopt;
    }
    // An empty listing or a non-text id means nothing was found.
    if (!newest.value(u"id"_s).isString())
        co_return std::nullopt;
    co_return newest.value(u"id"_s).toString();
}

} // namespace vesko
