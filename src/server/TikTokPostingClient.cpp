/*
 * Publishes a creator's post through TikTok's posting API in a fixed order. post() first reads the
 * privacy levels the creator may use. Then either uploadVideo() announces a video and sends it in
 * ranged PUT chunks, or a single creation request lists the photo addresses for TikTok to pull.
 * waitForPublication() then polls the status until completion, failure or the deadline. send()
 * builds each JSON POST with the bearer token and sends creation requests through sendCreation();
 * call() adds checkResponse() on top, and the injected sleeper and clock drive the polling.
 */
#include "server/TikTokPostingClient.h"

#include "backend/NetworkError.h"
#include "backend/http/HttpClient.h"
#include "model/social/SocialError.h"
#include "publishing/platforms/CreationRequest.h"
#include "publishing/platforms/ReplyText.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Each JSON request to the API gets one minute.
const auto tiktokPostingRequestTimeout = std::chrono::seconds(60);
// A chunk PUT gets ten minutes, since the last chunk can carry almost twice chunkBytes.
const auto tiktokPostingChunkTimeout = std::chrono::seconds(600);

// The bodies are built outside the coroutines: g++ 12 miscompiles some braced lists inside them.
QJsonObject tiktokPostingPhotoBody(const QString &text, const QString &privacyLevel, const QJsonArray &images)
{
    // The title is cut to the first 90 characters while the description keeps the whole text; the
    // image at index 0 becomes the cover.
    return QJsonObject{
        {u"post_info"_s,
         QJsonObject{{u"title"_s, text.left(90)}, {u"description"_s, text}, {u"privacy_level"_s, privacyLevel}}},
        {u"source_info"_s,
         QJsonObject{{u"source"_s, u"PULL_FROM_URL"_s}, {u"photo_cover_index"_s, 0}, {u"photo_images"_s, images}}},
        {u"post_mode"_s, u"DIRECT_POST"_s},
        {u"media_type"_s, u"PHOTO"_s}};
}

// Here the whole text is the title, and the sizes must match what chunking() returned, because
// uploadVideo() later sends exactly `count` ranges of `chunk` bytes.
QJsonObject tiktokPostingVideoBody(const QString &text, const QString &privacyLevel, qint64 size, qint64 chunk,
                                   qint64 count)
{
    return QJsonObject{{u"post_info"_s, QJsonObject{{u"title"_s, text}, {u"privacy_level"_s, privacyLevel}}},
                       {u"source_info"_s, QJsonObject{{u"source"_s, u"FILE_UPLOAD"_s},
                                                      {u"video_size"_s, size},
                                                      {u"chunk_size"_s, chunk},
                                                      {u"total_chunk_count"_s, count}}}};
}

QJsonObject tiktokPostingStatusBody(const QString &publishId)
{
    return QJsonObject{{u"publish_id"_s, publishId}};
}

// The single path createdId() follows to find the identifier: "data" then "publish_id".
QList<QStringList> tiktokPostingPublishIdPaths()
{
    return {{u"data"_s, u"publish_id"_s}};
}

// Both ends are inclusive: the first chunk of a 26214400-byte video gives "bytes
// 0-10485759/26214400".
QByteArray tiktokPostingRange(qint64 first, qint64 last, qint64 size)
{
    return "bytes "_ba + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(size);
}

} // namespace

// An empty sleeper or clock falls back to the timer sleeper and the steady clock.
TikTokPostingClient::TikTokPostingClient(HttpClient &http, TikTokEndpoints endpoints, Sleeper sleeper,
                                         MonotonicClock clock)
    : m_http(http)
    , m_endpoints(std::move(endpoints))
    , m_sleeper(sleeper ? std::move(sleeper) : timerSleeper())
    , m_clock(clock ? std::move(clock) : steadyClock())
{
}

// A body that is not a JSON object reads as an empty reply whose code defaults to "ok", so a 2xx
// with an unreadable body still returns an empty object.
QJsonObject TikTokPostingClient::checkResponse(int status, const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject reply = document.isObject() ? document.object() : QJsonObject();
    const QJsonObject error = reply.value(u"error"_s).toObject();
    const QString code = error.value(u"code"_s).toString(u"ok"_s);
    if (status >= 200 && status <= 299 && code == u"ok")
        return reply;
    // TikTok's message is preferred, then its error code; with neither, refusalText() gets no
    // detail beside the raw body and status.
    std::optional<QString> detail;
    if (!error.value(u"message"_s).toString().isEmpty())
        detail = error.value(u"message"_s).toString();
    else if (code != u"ok")
        detail = code;
    throw SocialError::graph(refusalText(detail, body, status));
}

// Size 26214400 (25 MB) is over chunkBytes, so it gives {10485760, 2}; the second chunk then
// carries the remaining 15728640 bytes. Any size up to chunkBytes, zero included, goes as one
// chunk of its own size.
std::pair<qint64, qint64> TikTokPostingClient::chunking(qint64 size)
{
    if (size < minChunkBytes || size <= chunkBytes)
        return {size, 1};
    // The last chunk takes the remainder, so the count is rounded down.
    return {chunkBytes, size / chunkBytes};
}

QCoro::Task<HttpResponse> TikTokPostingClient::send(QString path, QString accessToken, QJsonObject body, bool creates,
                                                    HttpCancellation cancellation) const
{
    HttpRequest request;
    request.method = "POST"_ba;
    // The endpoint path is appended to whatever path the configured API address already has.
    QUrl address = m_endpoints.api;
    address.setPath(address.path() + path);
    request.url = address;
    request.timeout = tiktokPostingRequestTimeout;
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.withHeader("Authorization"_ba, "Bearer "_ba + accessToken.toUtf8())
        .withHeader("Content-Type"_ba, "application/json; charset=UTF-8"_ba);
    HttpResponse response;
    // Only creation requests go through sendCreation(), which the transport never repeats.
    if (creates)
        response = co_await sendCreation(m_http, std::move(request), std::move(cancellation));
    else
        response = co_await m_http.send(std::move(request), std::move(cancellation));
    co_return response;
}

QCoro::Task<QJsonObject> TikTokPostingClient::call(QString path, QString accessToken, QJsonObject body, bool creates,
                                                   HttpCancellation cancellation) const
{
    const HttpResponse response = co_await send(std::move(path), std::move(accessToken), std::move(body), creates,
                                                std::move(cancellation));
    co_return checkResponse(response.status, response.body);
}

QCoro::Task<TikTokPostingClient::Published> TikTokPostingClient::post(QString accessToken, QString text,
                                                                      QList<PublishableMedia> media,
                                                                      QList<QUrl> photoAddresses,
                                                                      HttpCancellation cancellation) const
{
    // Only the first video counts; any further videos are ignored.
    const auto video = std::find_if(media.cbegin(), media.cend(),
                                    [](const PublishableMedia &m) { return m.kind == MediaKind::video; });
    if (video == media.cend() && photoAddresses.isEmpty())
        throw SocialError::upload(u"TikTok n'accepte pas un texte seul : ajoute une vidéo ou des photos au post."_s);

    // TikTok asks for the creator's information before every post: the privacy level must be one it offers.
    const QJsonObject creator = co_await call(u"/v2/post/publish/creator_info/query/"_s, accessToken, QJsonObject(),
                                              false, cancellation);
    // A missing "data" or options array reads as empty, so no level matches and the post is
    // refused.
    const QJsonArray levels = creator.value(u"data"_s).toObject().value(u"privacy_level_options"_s).toArray();
    // The match is on the exact string of the configured level.
    if (!levels.contains(QJsonValue(m_endpoints.privacyLevel)))
        throw SocialError::graph(u"ce compte TikTok ne permet pas la visibilité « %1 » choisie sur le serveur"_s.arg(
            m_endpoints.privacyLevel));

    Published published;
    // A video takes precedence: when there is one, the photo addresses are not used.
    if (video != media.cend()) {
        published.publishId = co_await uploadVideo(accessToken, text, *video, cancellation);
    } else {
        QJsonArray images;
        // At most maxPhotos addresses are sent, in order; any beyond that are dropped.
        for (qsizetype i = 0; i < photoAddresses.size() && i < maxPhotos; ++i)
            images.append(photoAddresses.at(i).toString(QUrl::FullyEncoded));
        const QJsonObject body = tiktokPostingPhotoBody(text, m_endpoints.privacyLevel, images);
        const HttpResponse reply = co_await send(u"/v2/post/publish/content/init/"_s, accessToken, body, true,
                                                 cancellation);
        // Called for its throw only: a refusal stops here, before createdId() reads the identifier
        // from the same reply.
        checkResponse(reply.status, reply.body);
        // TikTok took the photos' creation: without its name, the post may go public all the same.
        published.publishId = createdId(reply, tiktokPostingPublishIdPaths());
    }
    // Both paths wait for the status with the publish identifier they obtained.
    published.postId = co_await waitForPublication(accessToken, published.publishId, cancellation);
    co_return published;
}

QCoro::Task<QString> TikTokPostingClient::uploadVideo(QString accessToken, QString text, PublishableMedia video,
                                                      HttpCancellation cancellation) const
{
    // Checked before the init request, so an unusable video never starts an upload on TikTok's
    // side.
    video.checkUploadable();
    const qint64 size = video.data.size();
    const std::pair<qint64, qint64> chunks = chunking(size);
    const qint64 chunk = chunks.first;
    const qint64 count = chunks.second;
    const QJsonObject body = tiktokPostingVideoBody(text, m_endpoints.privacyLevel, size, chunk, count);
    const QJsonObject reply = co_await call(u"/v2/post/publish/video/init/"_s, accessToken, body, false, cancellation);
    const QJsonObject data = reply.value(u"data"_s).toObject();
    const QString publishId = data.value(u"publish_id"_s).toString();
    const QUrl uploadUrl(data.value(u"upload_url"_s).toString());
    // The upload address must parse and carry a scheme; a relative or empty address counts as a
    // missing one.
    if (publishId.isEmpty() || !uploadUrl.isValid() || uploadUrl.scheme().isEmpty())
        throw SocialError::graph(u"réponse sans adresse d'envoi"_s);
    for (qint64 index = 0; index < count; ++index) {
        const qint64 first = index * chunk;
        // Only the last range runs to size - 1: with two chunks of a 26214400-byte video, index 1
        // covers 10485760 to 26214399.
        const qint64 last = index + 1 == count ? size - 1 : first + chunk - 1;
        HttpRequest put;
        put.method = "PUT"_ba;
        put.url = uploadUrl;
        put.timeout = tiktokPostingChunkTimeout;
        put.body = video.data.mid(first, last - first + 1);
        put.withHeader("Content-Type"_ba, video.mimeType.toUtf8())
            .withHeader("Content-Range"_ba, tiktokPostingRange(first, last, size));
        HttpResponse response;
        // The last chunk completes the upload, and with it the publication.
        if (index + 1 == count)
            response = co_await sendCreation(m_http, std::move(put), cancellation);
        else
            response = co_await m_http.send(std::move(put), cancellation);
        // Any unsuccessful chunk aborts the upload, with no retry of that chunk.
        if (!response.isSuccess())
            throw SocialError::upload(refusalText(std::nullopt, response.body, response.status));
    }
    co_return publishId;
}

QCoro::Task<QString> TikTokPostingClient::waitForPublication(QString accessToken, QString publishId,
                                                             HttpCancellation cancellation) const
{
    // The deadline is fixed once before the first poll; the wait between polls counts against it.
    const std::chrono::milliseconds deadline = m_clock() + m_endpoints.processingDeadline;
    for (;;) {
        // TikTok has the post from here on: a status it could not give (no answer, a refusal, a 5xx, a 429) says
        // nothing of the post, which may go public all the same. Only its own FAILED is a refusal.
        QJsonObject reply;
        try {
            reply = co_await call(u"/v2/post/publish/status/fetch/"_s, accessToken, tiktokPostingStatusBody(publishId),
                                  false, cancellation);
        } catch (const NetworkError &error) {
            // A cancellation keeps its own NetworkError, so the caller sees a cancellation rather
            // than an unknown outcome.
            if (error.kind() == NetworkError::Kind::cancelled)
                throw;
            throw SocialError::unknownOutcome(u"état de la publication TikTok illisible : "_s + error.message());
        } catch (const Error &error) {
            throw SocialError::unknownOutcome(u"état de la publication TikTok refusé : "_s + error.message());
        }
        const QJsonObject data = reply.value(u"data"_s).toObject();
        const QString status = data.value(u"status"_s).toString();
        if (status == u"PUBLISH_COMPLETE") {
            // The first identifier is returned as a string whether TikTok sent it as a number or a
            // string; an empty array gives an empty postId.
            const QJsonArray ids = data.value(u"publicaly_available_post_id"_s).toArray();
            co_return ids.isEmpty() ? QString() : ids.first().toVariant().toString();
        }
        if (status == u"FAILED")
            throw SocialError::graph(data.value(u"fail_reason"_s).toString(u"échec de la publication"_s));
        // TikTok has the post and may still make it public: whether it did is for the user to check.
        if (m_clock() >= deadline)
            throw SocialError::unknownOutcome(u"TikTok traitait encore la publication à l'échéance"_s);
        // Any other status, empty included, is polled again after statusInterval; the sleeper also
        // receives the cancellation.
        co_await m_sleeper(m_endpoints.statusInterval, cancellation);
    }
}

} // namespace vesko
