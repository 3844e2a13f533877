/*
 * Emulates media upload, posting and post listing behind one catch-all predicate route on its own
 * FakeServer. handle() strips the "/2" prefix and serves any answer the test queued for that
 * method and path. It then checks the bearer token and dispatches on method and path segments.
 * Uploaded media and created posts are stored for the test to inspect, with ids numbered by one
 * shared counter. processingReply() hands out the scripted processing states, and finalize, image
 * and status replies draw from that same sequence.
 */
#include "support/FakeXApi.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The status appears both as the HTTP status and inside the JSON body.
FakeResponse problem(int status, const QString &title, const QString &detail)
{
    return FakeResponse::json(QJsonObject{{u"title"_s, title},
                                          {u"detail"_s, detail},
                                          {u"type"_s, u"https://api.twitter.com/2/problems/invalid-request"_s},
                                          {u"status"_s, status}},
                              status);
}

// Any other content type gives nullopt; mid(30) skips exactly the "multipart/form-data; boundary="
// prefix and leaves the boundary for multipartParts().
std::optional<QList<MultipartPart>> partsOf(const FakeRequest &request)
{
    const QByteArray type = request.header("Content-Type");
    if (!type.startsWith("multipart/form-data; boundary="))
        return std::nullopt;
    return multipartParts(request.body, type.mid(30));
}

} // namespace

FakeXApi::FakeXApi()
{
    // The predicate accepts everything, but findRoute() checks exact and prefix routes first, so
    // routes the test adds to server() take precedence over this fake.
    m_server.routeWhere([](const FakeRequest &) { return true; }).handle([this](const FakeRequest &request) {
        return handle(request);
    });
}

void FakeXApi::queueAnswer(const QByteArray &method, const QString &pathPrefix, const FakeResponse &answer)
{
    m_queued.queue(method, pathPrefix, answer);
}

void FakeXApi::queueOwnAnswer(const QByteArray &method, const QString &pathPrefix)
{
    m_queued.queue(method, pathPrefix, std::nullopt);
}

QStringList FakeXApi::calls() const
{
    QStringList calls;
    for (const FakeRequest &request : m_server.requests())
        calls.append(QString::fromLatin1(request.method) + u' ' + request.path.mid(2));
    return calls;
}

FakeXApi::Media *FakeXApi::find(const QString &id)
{
    for (Media &media : m_media) {
        if (media.id == id)
            return &media;
    }
    return nullptr;
}

FakeResponse FakeXApi::handle(const FakeRequest &request)
{
    if (!request.path.startsWith(u"/2/"_s))
        return problem(404, u"Not Found Error"_s, u"No route"_s);
    const QString path = request.path.mid(2);
    const QString key = QString::fromLatin1(request.method) + u' ' + path;
    // A scripted answer is served before the token check, so a queued refusal needs no valid
    // Authorization header.
    if (std::optional<FakeResponse> scripted = m_queued.take(request.method, path))
        return *scripted;
    if (request.header("Authorization") != "Bearer "_ba + userToken.toUtf8())
        return problem(401, u"Unauthorized"_s, u"Unauthorized"_s);
    // "/media/upload/18000001/append" splits into media, upload, 18000001 and append, giving four
    // segments with the id third; the first two segments are not checked.
    const QStringList segments = path.mid(1).split(u'/');
    if (request.method == "POST" && path == u"/media/upload/initialize")
        return initialize(request);
    if (request.method == "POST" && segments.size() == 4 && segments[3] == u"append")
        return append(request, segments[2]);
    if (request.method == "POST" && segments.size() == 4 && segments[3] == u"finalize")
        return finalize(segments[2]);
    if (request.method == "POST" && path == u"/media/upload")
        return image(request);
    if (request.method == "GET" && path == u"/media/upload")
        return status(request);
    if (request.method == "POST" && path == u"/tweets")
        return createPost(request);
    if (request.method == "GET" && path == u"/users/me")
        return me();
    if (request.method == "GET" && segments.size() == 3 && segments[0] == u"users" && segments[2] == u"tweets")
        return listPosts(request, segments[1]);
    return problem(404, u"Not Found Error"_s, u"No route for %1"_s.arg(key));
}

QJsonObject FakeXApi::processingReply(const QString &id)
{
    QJsonObject data{{u"id"_s, id}, {u"media_key"_s, u"7_"_s + id}};
    if (!m_processing.isEmpty()) {
        // The front state is consumed only while others remain. With [A, B] the first call gets A
        // and every later call gets B.
        const QJsonObject info = m_processing.size() > 1 ? m_processing.takeFirst() : m_processing.first();
        data.insert(u"processing_info"_s, info);
    }
    return QJsonObject{{u"data"_s, data}};
}

FakeResponse FakeXApi::initialize(const FakeRequest &request)
{
    const QJsonObject body = request.json().object();
    // total_bytes is checked with isDouble() because JSON numbers are read as doubles.
    if (request.header("Content-Type") != "application/json" || !body.value(u"media_type"_s).isString()
        || !body.value(u"total_bytes"_s).isDouble() || !body.value(u"media_category"_s).isString())
        return problem(400, u"Invalid Request"_s, u"One or more parameters to your request was invalid."_s);
    Media media;
    // The counter is padded to six digits, so the first id is "18000001"; image and post ids draw
    // on the same counter.
    media.id = u"18%1"_s.arg(++m_counter, 6, 10, QLatin1Char('0'));
    media.category = body.value(u"media_category"_s).toString();
    media.mediaType = body.value(u"media_type"_s).toString();
    media.totalBytes = qint64(body.value(u"total_bytes"_s).toDouble());
    m_media.append(media);
    return FakeResponse::json(QJsonObject{
        {u"data"_s,
         QJsonObject{{u"id"_s, media.id}, {u"media_key"_s, u"7_"_s + media.id}, {u"expires_after_secs"_s, 86400}}}});
}

FakeResponse FakeXApi::append(const FakeRequest &request, const QString &id)
{
    // The media is looked up before the parts are checked, so an unknown or finalized id is
    // reported even when the body is malformed.
    Media *media = find(id);
    const std::optional<QList<MultipartPart>> parts = partsOf(request);
    if (!media || media->finalized)
        return problem(400, u"Invalid Request"_s, u"Unknown media"_s);
    // The expected index is the number of chunks so far. The first append must send segment_index
    // "0" with no file name and a file part named "chunk0", then "1" and "chunk1", and so on.
    const QString expected = QString::number(media->chunks.size());
    if (!parts || parts->size() != 2 || parts->at(0).name != u"segment_index" || parts->at(0).fileName
        || QString::fromUtf8(parts->at(0).data) != expected || parts->at(1).name != u"media"
        || parts->at(1).fileName != u"chunk"_s + expected || parts->at(1).contentType != "application/octet-stream")
        return problem(400, u"Invalid Request"_s, u"Malformed append"_s);
    media->fields.append(parts->at(0));
    media->chunks.append(parts->at(1));
    media->data += parts->at(1).data;
    return FakeResponse::json(QJsonObject{{u"data"_s, QJsonObject{{u"expires_at"_s, 1750000000}}}});
}

FakeResponse FakeXApi::finalize(const QString &id)
{
    Media *media = find(id);
    // An unknown id gets the same message as a size mismatch.
    if (!media || media->data.size() != media->totalBytes)
        return problem(400, u"Invalid Request"_s, u"Segments do not add up to total_bytes"_s);
    media->finalized = true;
    return FakeResponse::json(processingReply(id));
}

FakeResponse FakeXApi::image(const FakeRequest &request)
{
    const std::optional<QList<MultipartPart>> parts = partsOf(request);
    if (!parts || parts->size() != 2 || parts->at(0).name != u"media_category" || parts->at(1).name != u"media"
        || !parts->at(1).fileName)
        return problem(400, u"Invalid Request"_s, u"Malformed upload"_s);
    Media media;
    media.id = u"19%1"_s.arg(++m_counter, 6, 10, QLatin1Char('0'));
    media.category = QString::fromUtf8(parts->at(0).data);
    media.mediaType = QString::fromUtf8(parts->at(1).contentType);
    media.fields.append(parts->at(0));
    media.chunks.append(parts->at(1));
    media.data = parts->at(1).data;
    media.totalBytes = media.data.size();
    media.finalized = true;
    m_media.append(media);
    QJsonObject reply = processingReply(media.id);
    // processingReply() has already consumed a scripted state before it is replaced by null here.
    if (m_nullImageProcessing) {
        QJsonObject data = reply.value(u"data"_s).toObject();
        data.insert(u"processing_info"_s, QJsonValue::Null);
        reply.insert(u"data"_s, data);
    }
    return FakeResponse::json(reply);
}

FakeResponse FakeXApi::status(const FakeRequest &request)
{
    // Counted before validation, so malformed status requests count too.
    ++m_statusRequests;
    const QList<std::pair<QString, QString>> items = request.query.queryItems();
    // Order matters: command=STATUS must come first and media_id second, with nothing else.
    if (items.size() != 2 || items[0] != std::pair(u"command"_s, u"STATUS"_s) || items[1].first != u"media_id")
        return problem(400, u"Invalid Request"_s, u"command=STATUS&media_id= expected"_s);
    if (!find(items[1].second))
        return problem(400, u"Invalid Request"_s, u"Unknown media"_s);
    return FakeResponse::json(processingReply(items[1].second));
}

FakeResponse FakeXApi::createPost(const FakeRequest &request)
{
    const QJsonObject body = request.json().object();
    if (request.header("Content-Type") != "application/json" || !body.value(u"text"_s).isString())
        return problem(400, u"Invalid Request"_s, u"text is required"_s);
    m_posts.append(body);
    // Not padded, so a counter of 3 gives "18703".
    const QString id = u"1870%1"_s.arg(++m_counter);
    // The listing gives texts HTML-escaped, as X does.
    QString listedText = body.value(u"text"_s).toString();
    // "&" is replaced first so the "&" inside "&lt;" and "&gt;" is not escaped again. The creation
    // reply below echoes the text unescaped.
    listedText.replace(u"&"_s, u"&amp;"_s).replace(u"<"_s, u"&lt;"_s).replace(u">"_s, u"&gt;"_s);
    m_listed.prepend(QJsonObject{{u"id"_s, id},
                                 {u"text"_s, listedText},
                                 {u"created_at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
    return FakeResponse::json(QJsonObject{{u"data"_s, QJsonObject{{u"id"_s, id}, {u"text"_s, body.value(u"text"_s)}}}},
                              201);
}

FakeResponse FakeXApi::me()
{
    return FakeResponse::json(QJsonObject{{u"data"_s, QJsonObject{{u"id"_s, userId}, {u"username"_s, u"lea"_s}}}});
}

FakeResponse FakeXApi::listPosts(const FakeRequest &request, const QString &owner)
{
    if (owner != userId)
        return problem(403, u"Forbidden"_s, u"Not this user's posts"_s);
    // A missing or unparsable start_time gives an invalid date, which lets every post through.
    const QDateTime since = QDateTime::fromString(request.query.queryItemValue(u"start_time"_s), Qt::ISODate);
    // A max_results that is not a number becomes 0, which yields an empty list.
    const int max = request.query.hasQueryItem(u"max_results"_s)
                        ? request.query.queryItemValue(u"max_results"_s).toInt()
                        : 10;
    QJsonArray data;
    // m_listed is newest first, so the limit keeps the newest matching posts; a post created
    // exactly at start_time is included.
    for (const QJsonObject &post : std::as_const(m_listed)) {
        const QDateTime created = QDateTime::fromString(post.value(u"created_at"_s).toString(), Qt::ISODateWithMs);
        if ((!since.isValid() || created >= since) && data.size() < max)
            data.append(post);
    }
    return FakeResponse::json(
        QJsonObject{{u"data"_s, data}, {u"meta"_s, QJsonObject{{u"result_count"_s, data.size()}}}});
}

} // namespace vesko
