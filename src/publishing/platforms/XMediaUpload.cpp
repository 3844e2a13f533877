// X media uploads: a video in 4 MiB chunks (initialize, append, finalize), an image in one request, and the wait
// while X processes them.
#include "publishing/platforms/XAPIClient.h"

#include "backend/http/FormBody.h"
#include "backend/http/HttpClient.h"
#include "backend/http/HttpUrl.h"
#include "model/social/SocialError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A missing or non-object body yields an empty object, so callers see absent members instead of a
// parse failure.
QJsonObject replyData(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object().value(u"data"_s).toObject();
}

// This helper serves the three video steps and the image upload; the status request in
// waitForProcessing() builds its own request without setting POST.
HttpRequest uploadRequest(QUrl url, const QString &accessToken, std::chrono::seconds timeout)
{
    HttpRequest request;
    request.method = "POST"_ba;
    request.url = std::move(url);
    request.timeout = timeout;
    request.withHeader("Authorization"_ba, "Bearer "_ba + accessToken.toUtf8());
    return request;
}

QByteArray initializeBody(const PublishableMedia &media, const QString &category)
{
    QJsonObject body;
    body.insert(u"media_type"_s, media.mimeType);
    // total_bytes is the size of the whole medium, which the appended chunks together cover.
    body.insert(u"total_bytes"_s, qint64(media.data.size()));
    body.insert(u"media_category"_s, category);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// One append body: the chunk is read where it lies in the medium and copied once, into this body only.
MultipartBody chunkBody(const QByteArray &data, qsizetype offset, qsizetype length, int index)
{
    // fromRawData borrows the bytes without copying, so this body is valid only while `data`
    // lives; uploadVideo() turns it into bytes within the same loop pass.
    MultipartBody body;
    body.addField(u"segment_index"_s, QString::number(index));
    body.addFile(u"media"_s, u"chunk%1"_s.arg(index), u"application/octet-stream"_s,
                 QByteArray::fromRawData(data.constData() + offset, length));
    return body;
}

QueryItems statusQuery(const QString &mediaId)
{
    QueryItems query;
    query.insert(u"command"_s, u"STATUS"_s);
    query.insert(u"media_id"_s, mediaId);
    return query;
}

// How long X asks to wait before the next status request, kept between 1 and 30 s.
std::chrono::milliseconds checkAfter(const QJsonValue &value)
{
    // A missing or non-numeric value gives the default 3 s.
    if (!value.isDouble())
        return XAPIClient::defaultCheckAfter;
    // For example, 0.2 becomes 1 s, 45 becomes 30 s and 2.5 becomes 2500 ms.
    const double seconds = std::clamp(value.toDouble(), double(XAPIClient::minCheckAfter.count()),
                                      double(XAPIClient::maxCheckAfter.count()));
    return std::chrono::milliseconds(qint64(std::llround(seconds * 1000)));
}

} // namespace

QCoro::Task<QString> XAPIClient::uploadVideo(PublishableMedia media, QString accessToken, QString category,
                                             HttpCancellation cancellation) const
{
    HttpRequest initialize = uploadRequest(address(u"media/upload/initialize"_s), accessToken, initializeTimeout);
    initialize.withHeader("Content-Type"_ba, "application/json"_ba);
    initialize.body = initializeBody(media, category);
    const HttpResponse initialized = co_await m_http.send(std::move(initialize), cancellation);
    checkResponse(initialized.status, initialized.body, true);
    const QJsonValue id = replyData(initialized.body).value(u"id"_s);
    // A reply without a string data.id ends the upload before any chunk is sent.
    if (!id.isString())
        throw SocialError::upload(u"session d'envoi X invalide"_s);
    const QString mediaId = id.toString();

    const QUrl appendAddress = address(u"media/upload/%1/append"_s.arg(mediaId));
    int index = 0;
    // The chunks are 4 MiB each and numbered from 0: a 10 MiB video sends chunks 0 and 1 of 4 MiB
    // and chunk 2 of 2 MiB, while an empty medium sends no append at all.
    for (qsizetype offset = 0; offset < media.data.size(); offset += chunkBytes, ++index) {
        const qsizetype length = std::min(chunkBytes, media.data.size() - offset);
        const MultipartBody body = chunkBody(media.data, offset, length, index);
        HttpRequest append = uploadRequest(appendAddress, accessToken, appendTimeout);
        append.withHeader("Content-Type"_ba, body.contentType());
        append.body = body.toByteArray();
        const HttpResponse appended = co_await m_http.send(std::move(append), cancellation);
        // Each append goes out only after the previous one has been accepted, and any refusal
        // stops the upload.
        checkResponse(appended.status, appended.body, true);
    }

    const HttpResponse finalized = co_await m_http.send(
        uploadRequest(address(u"media/upload/%1/finalize"_s.arg(mediaId)), accessToken, finalizeTimeout), cancellation);
    checkResponse(finalized.status, finalized.body, true);
    // The wait happens only when finalize reports a processing_info object; otherwise the medium
    // is already usable.
    if (replyData(finalized.body).value(u"processing_info"_s).isObject())
        co_await waitForProcessing(mediaId, accessToken, cancellation);
    co_return mediaId;
}

QCoro::Task<QString> XAPIClient::uploadImage(PublishableMedia media, QString accessToken,
                                             HttpCancellation cancellation) const
{
    // The MIME type is compared without regard to case, and it chooses both the category and the
    // file name.
    const bool gif = media.mimeType.toLower() == u"image/gif"_s;
    MultipartBody body;
    body.addField(u"media_category"_s, gif ? u"tweet_gif"_s : u"tweet_image"_s);
    body.addFile(u"media"_s, gif ? u"image.gif"_s : u"image"_s, media.mimeType, media.data);
    HttpRequest request = uploadRequest(address(u"media/upload"_s), accessToken, imageUploadTimeout);
    request.withHeader("Content-Type"_ba, body.contentType());
    request.body = body.toByteArray();
    const HttpResponse response = co_await m_http.send(std::move(request), cancellation);
    checkResponse(response.status, response.body, true);
    const QJsonObject data = replyData(response.body);
    if (!data.value(u"id"_s).isString())
        throw SocialError::upload(u"identifiant de média X absent"_s);
    const QString mediaId = data.value(u"id"_s).toString();
    // Here any processing_info member triggers the wait, whatever its type.
    if (data.contains(u"processing_info"_s))
        co_await waitForProcessing(mediaId, accessToken, cancellation);
    co_return mediaId;
}

QCoro::Task<> XAPIClient::waitForProcessing(QString mediaId, QString accessToken, HttpCancellation cancellation) const
{
    // The 900 s limit runs on the monotonic clock from the first call and is checked before each
    // status request, so a last pause or request can run past it.
    const std::chrono::milliseconds deadline = m_clock() + processingDeadline;
    const QUrl statusAddress = joinedUrl(m_endpoints.api, u"media/upload"_s, statusQuery(mediaId));
    for (;;) {
        if (m_clock() >= deadline)
            throw SocialError::timeout(u"X n'a pas terminé le traitement de la vidéo à temps."_s);
        HttpRequest request;
        request.url = statusAddress;
        request.timeout = statusTimeout;
        request.withHeader("Authorization"_ba, "Bearer "_ba + accessToken.toUtf8());
        const HttpResponse response = co_await m_http.send(std::move(request), cancellation);
        checkResponse(response.status, response.body, true);
        const QJsonObject info = replyData(response.body).value(u"processing_info"_s).toObject();
        const QJsonValue state = info.value(u"state"_s);
        // A reply without a string state ends the wait as if processing had succeeded; any state
        // other than succeeded or failed leads to a pause and another request.
        if (!state.isString() || state == u"succeeded"_s)
            co_return;
        if (state == u"failed"_s) {
            const QJsonObject error = info.value(u"error"_s).toObject();
            // The reason is X's error message if there is one, else its name, else a generic
            // sentence.
            QString message = u"traitement échoué"_s;
            if (error.value(u"message"_s).isString())
                message = error.value(u"message"_s).toString();
            else if (error.value(u"name"_s).isString())
                message = error.value(u"name"_s).toString();
            throw SocialError::upload(message);
        }
        // Cancellation also cuts the pause short.
        co_await m_sleeper(checkAfter(info.value(u"check_after_secs"_s)), cancellation);
    }
}

} // namespace vesko
