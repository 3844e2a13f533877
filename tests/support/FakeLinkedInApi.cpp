/*
 * Fakes LinkedIn's REST API and upload endpoints on one FakeServer, with a single catch-all route
 * that sends every request to handle(). A queued scripted answer always wins. Otherwise paths
 * under "/rest" go through rest(), which checks the token and headers before dispatching on
 * method, path and action, and "/upload/…" PUTs land in imagePut() or videoPut(). The initialise
 * calls record an upload in m_images or m_videos and hand out addresses whose last segments are
 * the list index (and the part number). Those addresses are the only link back to the record when
 * the PUT arrives. m_counter is shared by image, video and post URNs, so they never repeat.
 */
#include "support/FakeLinkedInApi.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

FakeResponse linkedInError(int status, const QString &code, const QString &message)
{
    return FakeResponse::json(QJsonObject{{u"status"_s, status}, {u"code"_s, code}, {u"message"_s, message}}, status);
}

} // namespace

FakeLinkedInApi::FakeLinkedInApi()
{
    // The predicate accepts everything, so routing, including the 404 for unknown paths, is
    // decided in handle().
    m_server.routeWhere([](const FakeRequest &) { return true; }).handle([this](const FakeRequest &request) {
        return handle(request);
    });
}

void FakeLinkedInApi::queueAnswer(const QByteArray &method, const QString &pathPrefix, const FakeResponse &answer)
{
    m_queued.queue(method, pathPrefix, answer);
}

void FakeLinkedInApi::queueOwnAnswer(const QByteArray &method, const QString &pathPrefix)
{
    m_queued.queue(method, pathPrefix, std::nullopt);
}

QStringList FakeLinkedInApi::calls() const
{
    QStringList calls;
    for (const FakeRequest &request : m_server.requests()) {
        // Each entry is "METHOD /path", followed by "?" and the decoded query when there is one.
        QString call = QString::fromLatin1(request.method) + u' ' + request.path;
        if (!request.query.isEmpty())
            call += u'?' + request.query.toString(QUrl::FullyDecoded);
        calls.append(call);
    }
    return calls;
}

FakeResponse FakeLinkedInApi::handle(const FakeRequest &request)
{
    const bool isRest = request.path.startsWith(u"/rest/"_s);
    // Dropping five characters keeps the leading slash: "/rest/posts" becomes "/posts", the form
    // queued prefixes use.
    const QString path = isRest ? request.path.mid(5) : request.path;
    // Scripted answers are tried before any header check. An empty optional, from
    // queueOwnAnswer(), falls through to the fake's own handling.
    if (std::optional<FakeResponse> scripted = m_queued.take(request.method, path))
        return *scripted;
    if (isRest)
        return rest(request, path);
    // "/upload/video/2/3" splits into ["upload", "video", "2", "3"], giving video index 2 and part
    // 3.
    const QStringList segments = path.mid(1).split(u'/');
    if (request.method == "PUT" && segments.size() == 3 && segments[0] == u"upload" && segments[1] == u"image")
        return imagePut(request, segments[2].toInt());
    if (request.method == "PUT" && segments.size() == 4 && segments[0] == u"upload" && segments[1] == u"video")
        return videoPut(request, segments[2].toInt(), segments[3].toInt());
    return linkedInError(404, u"NOT_FOUND"_s, u"Resource not found"_s);
}

FakeResponse FakeLinkedInApi::rest(const FakeRequest &request, const QString &path)
{
    // The token must match byte for byte after "Bearer ", and this check comes before the version
    // headers.
    if (request.header("Authorization") != "Bearer "_ba + memberToken.toUtf8())
        return linkedInError(401, u"INVALID_ACCESS_TOKEN"_s, u"Invalid access token"_s);
    if (request.header("LinkedIn-Version") != "202608")
        return linkedInError(426, u"NONEXISTENT_VERSION"_s, u"Requested version is not active"_s);
    if (request.header("X-Restli-Protocol-Version") != "2.0.0")
        return linkedInError(400, u"ILLEGAL_ARGUMENT"_s, u"Restli protocol 2.0.0 required"_s);
    // Removing the eight characters of "/videos/" leaves the video URN.
    if (request.method == "GET" && path.startsWith(u"/videos/"_s))
        return videoStatus(path.mid(8));
    if (request.method == "GET" && path == u"/posts")
        return listPosts(request);
    // GET and POST are the only methods handled past this point.
    if (request.method != "POST")
        return linkedInError(405, u"METHOD_NOT_ALLOWED"_s, u"Method not allowed"_s);
    if (request.header("Content-Type") != "application/json")
        return linkedInError(415, u"UNSUPPORTED_MEDIA_TYPE"_s, u"Content-Type must be application/json"_s);
    const QJsonDocument document = request.json();
    if (!document.isObject())
        return linkedInError(400, u"ILLEGAL_ARGUMENT"_s, u"Body is not a JSON object"_s);
    const QString action = request.query.queryItemValue(u"action"_s);
    if (path == u"/images" && action == u"initializeUpload")
        return initializeImage(document.object());
    if (path == u"/videos" && action == u"initializeUpload")
        return initializeVideo(document.object());
    if (path == u"/videos" && action == u"finalizeUpload")
        return finalizeVideo(document.object());
    // A POST to /posts with any action parameter is not a post creation and falls to the 404
    // below.
    if (path == u"/posts" && !request.query.hasQueryItem(u"action"_s))
        return createPost(document.object());
    return linkedInError(404, u"NOT_FOUND"_s, u"No resource at %1"_s.arg(path));
}

FakeResponse FakeLinkedInApi::initializeImage(const QJsonObject &body)
{
    const QJsonObject request = body.value(u"initializeUploadRequest"_s).toObject();
    // initializeUploadRequest must hold exactly one key, an owner URN; anything more gets 422.
    if (!request.value(u"owner"_s).toString().startsWith(u"urn:li:"_s) || request.size() != 1)
        return linkedInError(422, u"UNPROCESSABLE_ENTITY"_s, u"initializeUploadRequest.owner is required"_s);
    // The index is taken before the append, so it is the new entry's position: the third image
    // gets ".../upload/image/2".
    const int index = int(m_images.size());
    m_images.append({u"urn:li:image:C4E10AQ%1"_s.arg(++m_counter), {}, {}, false});
    const QUrl base = m_imageUploadBase.isEmpty() ? m_server.url(u"/upload/image"_s) : m_imageUploadBase;
    const QString uploadUrl = base.toString() + u'/' + QString::number(index);
    return FakeResponse::json(QJsonObject{{u"value"_s, QJsonObject{{u"uploadUrlExpiresAt"_s, 1750000000000.0},
                                                                   {u"uploadUrl"_s, uploadUrl},
                                                                   {u"image"_s, m_images.last().urn}}}});
}

FakeResponse FakeLinkedInApi::imagePut(const FakeRequest &request, int index)
{
    if (index < 0 || index >= m_images.size())
        return linkedInError(404, u"NOT_FOUND"_s, u"Unknown upload"_s);
    if (request.header("Authorization") != "Bearer "_ba + memberToken.toUtf8())
        return linkedInError(401, u"INVALID_ACCESS_TOKEN"_s, u"Invalid access token"_s);
    ImageUpload &image = m_images[index];
    image.contentType = request.header("Content-Type");
    image.data = request.body;
    image.uploaded = true;
    return FakeResponse::withStatus(201);
}

FakeResponse FakeLinkedInApi::initializeVideo(const QJsonObject &body)
{
    const QJsonObject request = body.value(u"initializeUploadRequest"_s).toObject();
    const QJsonValue size = request.value(u"fileSizeBytes"_s);
    // The size must be a JSON number, and captions and thumbnail must be an explicit false, not
    // just absent.
    if (!request.value(u"owner"_s).toString().startsWith(u"urn:li:"_s) || !size.isDouble()
        || request.value(u"uploadCaptions"_s) != QJsonValue(false)
        || request.value(u"uploadThumbnail"_s) != QJsonValue(false))
        return linkedInError(422, u"UNPROCESSABLE_ENTITY"_s, u"Invalid initializeUploadRequest"_s);
    VideoUpload video;
    video.urn = u"urn:li:video:D4E10AQ%1"_s.arg(++m_counter);
    video.size = qint64(size.toDouble());
    const int index = int(m_videos.size());
    QJsonArray instructions;
    int part = 0;
    // With the default 4 MB parts, a 10485760-byte file gives three parts: bytes 0–4194303,
    // 4194304–8388607 and 8388608–10485759. A size of 0 gives no instructions.
    for (qint64 first = 0; first < video.size; first += m_partSize, ++part) {
        const qint64 last = std::min(video.size, first + m_partSize) - 1;
        instructions.append(
            QJsonObject{{u"uploadUrl"_s, m_server.url(u"/upload/video/%1/%2"_s.arg(index).arg(part)).toString()},
                        {u"firstByte"_s, first},
                        {u"lastByte"_s, last}});
        video.parts.append(QByteArray());
        // The ETags include the quotes, and finalizeVideo compares them with the IDs sent back, in
        // this order.
        video.etags.append(u"\"etag-%1-%2\""_s.arg(index).arg(part));
    }
    m_videos.append(video);
    return FakeResponse::json(QJsonObject{{u"value"_s, QJsonObject{{u"uploadUrlsExpireAt"_s, 1750000000000.0},
                                                                   {u"video"_s, video.urn},
                                                                   {u"uploadInstructions"_s, instructions},
                                                                   {u"uploadToken"_s, u"tok-%1"_s.arg(index)}}}});
}

FakeResponse FakeLinkedInApi::videoPut(const FakeRequest &request, int video, int part)
{
    // Indexes come from the path segments, so an address not handed out by initializeVideo gets
    // 404.
    if (video < 0 || video >= m_videos.size() || part < 0 || part >= m_videos[video].parts.size())
        return linkedInError(404, u"NOT_FOUND"_s, u"Unknown upload"_s);
    // Part addresses are signed: a token is neither needed nor wanted there.
    if (request.hasHeader("Authorization"))
        return linkedInError(400, u"ILLEGAL_ARGUMENT"_s, u"Unexpected Authorization on a signed upload"_s);
    // Uploading the same part again replaces its bytes and reports the same ETag.
    m_videos[video].parts[part] = request.body;
    return FakeResponse::withStatus(200).withHeader("ETag", m_videos[video].etags[part].toUtf8());
}

FakeResponse FakeLinkedInApi::finalizeVideo(const QJsonObject &body)
{
    const QJsonObject request = body.value(u"finalizeUploadRequest"_s).toObject();
    // Videos are found by their URN, from the first one created to the last.
    for (VideoUpload &video : m_videos) {
        if (video.urn != request.value(u"video"_s).toString())
            continue;
        QStringList ids;
        for (const QJsonValue &id : request.value(u"uploadedPartIds"_s).toArray())
            ids.append(id.toString());
        // The sent IDs are recorded before the check, so a test can inspect them even when
        // finalisation fails.
        video.finalizedIds = ids;
        qint64 received = 0;
        for (const QByteArray &part : std::as_const(video.parts))
            received += part.size();
        // Both must hold: the IDs equal the ETags in order, and the part sizes add up to the
        // declared fileSizeBytes.
        if (ids != video.etags || received != video.size)
            return linkedInError(400, u"ILLEGAL_ARGUMENT"_s, u"Uploaded parts do not match"_s);
        video.finalized = true;
        return FakeResponse::withStatus(200);
    }
    return linkedInError(404, u"NOT_FOUND"_s, u"Unknown video"_s);
}

FakeResponse FakeLinkedInApi::videoStatus(const QString &urn)
{
    ++m_statusRequests;
    // Entries are used up one per request until one is left, and that last one then repeats: with
    // {"PROCESSING", "AVAILABLE"}, the second and every later request see AVAILABLE.
    const QString status = m_videoStatuses.size() > 1 ? m_videoStatuses.takeFirst() : m_videoStatuses.first();
    bool isNumber = false;
    const int code = status.toInt(&isNumber);
    if (isNumber)
        return FakeResponse::withStatus(code);
    // Only the first colon splits: "PROCESSING_FAILED:a:b" gives status PROCESSING_FAILED and
    // reason "a:b".
    QJsonObject reply{{u"id"_s, urn}, {u"status"_s, status.section(u':', 0, 0)}};
    if (status.contains(u':'))
        reply.insert(u"processingFailureReason"_s, status.section(u':', 1));
    return FakeResponse::json(reply);
}

FakeResponse FakeLinkedInApi::createPost(const QJsonObject &body)
{
    // author must be a URN and commentary must be a string; other fields are stored unchecked.
    if (!body.value(u"author"_s).toString().startsWith(u"urn:li:"_s) || !body.value(u"commentary"_s).isString())
        return linkedInError(422, u"UNPROCESSABLE_ENTITY"_s, u"/author and /commentary are required"_s);
    m_posts.append(body);
    const QString urn = u"urn:li:share:7%1"_s.arg(++m_counter);
    // Prepending keeps m_listed newest first, which is the order listPosts returns.
    m_listed.prepend(QJsonObject{{u"id"_s, urn},
                                 {u"author"_s, body.value(u"author"_s)},
                                 {u"commentary"_s, body.value(u"commentary"_s)},
                                 {u"createdAt"_s, double(QDateTime::currentMSecsSinceEpoch())}});
    return FakeResponse::withStatus(201).withHeader("x-restli-id", urn.toUtf8());
}

FakeResponse FakeLinkedInApi::listPosts(const FakeRequest &request)
{
    if (request.query.queryItemValue(u"q"_s) != u"author"_s)
        return linkedInError(400, u"ILLEGAL_ARGUMENT"_s, u"q=author is required"_s);
    const QString author = request.query.queryItemValue(u"author"_s, QUrl::FullyDecoded);
    // count defaults to 10. A value that is not a number reads as 0, which returns no posts.
    const int count = request.query.hasQueryItem(u"count"_s) ? request.query.queryItemValue(u"count"_s).toInt() : 10;
    QJsonArray elements;
    for (const QJsonObject &post : std::as_const(m_listed)) {
        // The loop keeps the first `count` matches in newest-first order; posts by other authors
        // do not count toward the limit.
        if (post.value(u"author"_s).toString() == author && elements.size() < count)
            elements.append(post);
    }
    return FakeResponse::json(QJsonObject{{u"elements"_s, elements}});
}

} // namespace vesko
