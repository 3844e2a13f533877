#include "publishing/platforms/MetaGraphClient.h"

#include "backend/NetworkError.h"
#include "backend/http/HttpClient.h"
#include "backend/http/HttpUrl.h"
#include "model/social/SocialError.h"

#include <QIODevice>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kAccessToken = u"access_token"_s;

HttpRequest graphRequest(QByteArray method, QUrl url, std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

QueryItems permalinkQuery(bool instagram)
{
    QueryItems query;
    query.insert(u"fields"_s, instagram ? u"permalink"_s : u"permalink_url"_s);
    return query;
}

} // namespace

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

QString MetaGraphClient::fileName(const PublishableMedia &media)
{
    if (media.kind == MediaKind::video)
        return u"media.mp4"_s;
    return media.mimeType.contains(u"png"_s) ? u"media.png"_s : u"media.jpg"_s;
}

QCoro::Task<QJsonObject> MetaGraphClient::postForm(QUrl address, QString accessToken, FormFields fields,
                                                   HttpCancellation cancellation) const
{
    fields.append({kAccessToken, accessToken});
    HttpRequest request = graphRequest("POST"_ba, std::move(address), formTimeout);
    request.withHeader("Content-Type"_ba, "application/x-www-form-urlencoded"_ba);
    request.body = formEncoded(fields);
    const HttpResponse response = co_await m_http.send(std::move(request), std::move(cancellation));
    co_return checkResponse(response.body, response.status);
}

QCoro::Task<QJsonObject> MetaGraphClient::uploadMultipart(QUrl address, QString accessToken, FormFields fields,
                                                          PublishableMedia media, QString fileField,
                                                          HttpCancellation cancellation) const
{
    MultipartBody body;
    for (const auto &[name, value] : std::as_const(fields))
        body.addField(name, value);
    body.addField(kAccessToken, accessToken);
    body.addFile(fileField, fileName(media), media.mimeType, media.data);
    // The file is read where it lies while it is sent: no second copy of a large video.
    const std::unique_ptr<QIODevice> device = body.device();
    HttpRequest request = graphRequest("POST"_ba, std::move(address), uploadTimeout);
    request.withHeader("Content-Type"_ba, body.contentType());
    request.bodyDevice = device.get();
    const HttpResponse response = co_await m_http.send(std::move(request), std::move(cancellation));
    co_return checkResponse(response.body, response.status);
}

QCoro::Task<QJsonObject> MetaGraphClient::getObject(QUrl address, QString accessToken,
                                                    HttpCancellation cancellation) const
{
    HttpRequest request = graphRequest("GET"_ba, std::move(address), m_endpoints.lookupTimeout);
    request.withHeader("Authorization"_ba, "Bearer "_ba + accessToken.toUtf8());
    const HttpResponse response = co_await m_http.send(std::move(request), std::move(cancellation));
    co_return checkResponse(response.body, response.status);
}

QJsonObject MetaGraphClient::checkResponse(const QByteArray &body, int status)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject reply = document.isObject() ? document.object() : QJsonObject();
    const QJsonValue error = reply.value(u"error"_s);
    if (error.isObject()) {
        const QJsonObject details = error.toObject();
        QString message = u"erreur"_s;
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
    QUrl address = joinedUrl(m_endpoints.graph, objectId, permalinkQuery(instagram));
    QJsonObject reply;
    try {
        reply = co_await getObject(std::move(address), std::move(accessToken), std::move(cancellation));
    } catch (const Error &) {
        co_return std::nullopt;
    }
    for (const QString &key : {u"permalink"_s, u"permalink_url"_s}) {
        if (reply.value(key).isString())
            co_return reply.value(key).toString();
    }
    co_return std::nullopt;
}

} // namespace vesko
