/*
 * Emulates the Graph endpoints on its own FakeServer. One catch-all route sends every versioned
 * request to handle(), which pops any queued scripted answer and parses and records POST bodies.
 * It then dispatches to post() for uploads, feed posts and Instagram containers, or to get() and
 * listing() for reads. Containers made by containerCreation() are polled through get(), which
 * advances their status list, and publication() accepts only containers whose next status is
 * FINISHED. Each publication stores a permalink and the field that reads it, and listing() returns
 * publications newest first.
 */
#include "support/FakeGraphApi.h"

#include "support/MultipartParts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QByteArray kCrlf = "\r\n"_ba;

// Wraps errorObject() in the {"error": …} envelope, with status 400 unless the caller passes
// another.
FakeResponse graphError(const QString &message, int code, int status = 400)
{
    return FakeResponse::json(QJsonObject{{u"error"_s, FakeGraphApi::errorObject(message, code)}}, status);
}

// The refusal for any token not in the known list, with code 190 so that errorObject() types it
// OAuthException.
FakeResponse invalidToken()
{
    return graphError(u"Invalid OAuth access token - Cannot parse access token"_s, 190);
}

} // namespace

QString FakeGraphApi::Submission::field(const QString &name) const
{
    // Returns the first field with this name, or an empty string if none was sent, so a missing
    // field and an empty one look alike.
    for (const auto &[key, value] : fields) {
        if (key == name)
            return value;
    }
    return {};
}

QStringList FakeGraphApi::Submission::fieldNames() const
{
    // Names come out in the order sent, with repeats kept.
    QStringList names;
    for (const auto &[key, value] : fields)
        names.append(key);
    return names;
}

FakeGraphApi::FakeGraphApi()
{
    // The Page token is known from the start; addToken() adds others.
    m_tokens.append(pageToken);
    m_server
        .routeWhere([](const FakeRequest &request) {
            // Both the main host prefix and the video host prefix reach handle().
            return request.path.startsWith(u"/v23.0/"_s) || request.path.startsWith(u"/video/v23.0/"_s);
        })
        .handle([this](const FakeRequest &request) { return handle(request); });
}

QJsonObject FakeGraphApi::errorObject(const QString &message, int code, const std::optional<QString> &userMessage)
{
    // Code 190 is typed OAuthException and any other code GraphMethodException; the trace id is
    // fixed.
    QJsonObject error{{u"message"_s, message},
                      {u"type"_s, code == 190 ? u"OAuthException"_s : u"GraphMethodException"_s},
                      {u"code"_s, code},
                      {u"fbtrace_id"_s, u"AbCdEf123"_s}};
    // The user-facing title and message appear only when a user message is given.
    if (userMessage) {
        error.insert(u"error_user_title"_s, u"Erreur"_s);
        error.insert(u"error_user_msg"_s, *userMessage);
    }
    return error;
}

void FakeGraphApi::queueAnswer(const QByteArray &method, const QString &path, const FakeResponse &answer)
{
    // Answers queue per "METHOD path" key, e.g. "POST /1234/photos", with the path taken without
    // the version prefix.
    m_queued[QString::fromLatin1(method) + u' ' + path].append(answer);
}

void FakeGraphApi::queueOwnAnswer(const QByteArray &method, const QString &path)
{
    // A nullopt entry makes handle() fall back to its own answer for that request. Example:
    // queueOwnAnswer and then queueAnswer with an error on "/1234/photos" let the first photo
    // succeed and fail the second.
    m_queued[QString::fromLatin1(method) + u' ' + path].append(std::nullopt);
}

QList<FakeGraphApi::Submission> FakeGraphApi::submissionsTo(const QString &pathSuffix) const
{
    QList<Submission> found;
    for (const Submission &submission : m_submissions) {
        // Matched by suffix against the full request path, version prefix included.
        if (submission.path.endsWith(pathSuffix))
            found.append(submission);
    }
    return found;
}

QList<FakeRequest> FakeGraphApi::getRequests() const
{
    QList<FakeRequest> found;
    for (const FakeRequest &request : m_server.requests()) {
        // Keeps every GET the server logged, on any path.
        if (request.method == "GET")
            found.append(request);
    }
    return found;
}

QString FakeGraphApi::newId(const char *prefix)
{
    // One counter serves every prefix and is bumped before use, so a fresh fake gives "photo_1"
    // and then "container_2".
    return QString::fromLatin1(prefix) + QString::number(++m_counter);
}

FakeResponse FakeGraphApi::handle(const FakeRequest &request)
{
    // Stripping 12 characters removes "/video/v23.0" and stripping 6 removes "/v23.0", which
    // leaves the same path shape for both hosts.
    const bool video = request.path.startsWith(u"/video/"_s);
    const QString path = request.path.mid(video ? 12 : 6); // "/1234/photos"
    const auto queued = m_queued.find(QString::fromLatin1(request.method) + u' ' + path);
    std::optional<FakeResponse> scripted;
    // The next matching request consumes a queued entry whatever else happens; an empty queue or a
    // nullopt entry leaves the fake's own answer.
    if (queued != m_queued.end() && !queued->isEmpty())
        scripted = queued->takeFirst();
    const QStringList segments = path.mid(1).split(u'/');
    if (request.method == "POST") {
        FakeResponse refusal;
        // Parsing runs, and a parsed POST is recorded, even when a scripted answer replaces the
        // reply, so tests can inspect what was sent.
        std::optional<Submission> submission = parse(request, refusal);
        if (submission)
            m_submissions.append(*submission);
        // A scripted answer wins over a parsing refusal, an unknown token included.
        if (scripted)
            return *scripted;
        if (!submission)
            return refusal;
        // post() reads the submission just appended, which exists because a failed parse has
        // already returned above.
        return post(request, segments, video);
    }
    if (scripted)
        return *scripted;
    // Reads go only to the main host: one segment is an object read and two are an edge listing.
    if (request.method == "GET" && segments.size() == 1 && !video)
        return get(request, segments.first());
    if (request.method == "GET" && segments.size() == 2 && !video)
        return listing(request, segments.at(0), segments.at(1));
    // Anything else, DELETE included, gets the unsupported-method error with code 100.
    return graphError(u"Unsupported request - method type: %1"_s.arg(QString::fromLatin1(request.method.toLower())),
                      100);
}

std::optional<FakeGraphApi::Submission> FakeGraphApi::parse(const FakeRequest &request, FakeResponse &refusal) const
{
    Submission submission;
    submission.method = request.method;
    submission.path = request.path;
    const QByteArray type = request.header("Content-Type");
    if (type == "application/x-www-form-urlencoded") {
        // A literal '+' anywhere in the raw body is refused, since the decoding below does not
        // turn it into a space; a percent-encoded plus passes.
        if (request.body.contains('+')) {
            refusal = graphError(u"(#100) A '+' in a form body reads as a space"_s, 100);
            return std::nullopt;
        }
        for (const QByteArray &pair : request.body.split('&')) {
            const qsizetype equals = pair.indexOf('=');
            // Every pair must contain '='; the value after it may be empty.
            if (equals < 0) {
                refusal = graphError(u"(#100) Malformed form body"_s, 100);
                return std::nullopt;
            }
            submission.fields.append(
                {QUrl::fromPercentEncoding(pair.left(equals)), QUrl::fromPercentEncoding(pair.mid(equals + 1))});
        }
    } else if (type.startsWith("multipart/form-data; boundary=")) {
        // Thirty characters is the length of "multipart/form-data; boundary=", so what follows is
        // the boundary.
        const std::optional<QList<Part>> parts = multipartParts(request.body, type.mid(30));
        if (!parts) {
            refusal = graphError(u"(#100) Invalid multipart body"_s, 100);
            return std::nullopt;
        }
        for (const Part &part : *parts) {
            // Parts without a file name become text fields; the first file part is kept whole, and
            // a second one is refused.
            if (!part.fileName) {
                submission.fields.append({part.name, QString::fromUtf8(part.data)});
            } else if (submission.file) {
                refusal = graphError(u"(#100) One file per request"_s, 100);
                return std::nullopt;
            } else {
                submission.file = part;
            }
        }
    } else {
        refusal = graphError(u"(#100) Unsupported content type"_s, 100);
        return std::nullopt;
    }
    // The token is checked last, from the parsed fields, so a malformed body is refused for its
    // form before its token is looked at.
    if (!knownToken(submission.field(u"access_token"_s))) {
        refusal = invalidToken();
        return std::nullopt;
    }
    return submission;
}

FakeResponse FakeGraphApi::post(const FakeRequest &request, const QStringList &segments, bool video)
{
    Q_UNUSED(request)
    const Submission &submission = m_submissions.last();
    // Only "/owner/edge" paths are handled, e.g. "/1234/photos" splits into 1234 and photos.
    if (segments.size() != 2)
        return graphError(u"Unknown path components"_s, 2500);
    const QString owner = segments[0];
    const QString edge = segments[1];
    // Videos must go to the video host and everything else to the main host; a mismatch either way
    // is refused.
    if (video != (edge == u"videos"))
        return graphError(u"(#6000) Videos go to the video host"_s, 6000);
    if (edge == u"photos" || edge == u"videos") {
        // The upload must be a non-empty file part named "source".
        if (!submission.file || submission.file->name != u"source" || submission.file->data.isEmpty())
            return graphError(u"(#324) Requires upload file"_s, 324);
        const QString id = newId(edge == u"photos" ? "photo_" : "video_");
        // An unpublished photo gets an id but no publication or permalink.
        if (submission.field(u"published"_s) == u"false")
            return FakeResponse::json(QJsonObject{{u"id"_s, id}});
        // Photos are recorded under "owner_id" and videos under the bare id, while the permalink
        // is keyed by the combined id in both cases.
        const QString postId = owner + u'_' + id;
        m_publications.append({owner, edge == u"videos" ? id : postId,
                               submission.field(edge == u"videos" ? u"description"_s : u"message"_s),
                               QDateTime::currentDateTimeUtc()});
        m_permalinkFields.insert(postId, u"permalink_url"_s);
        m_permalinks.insert(postId, u"https://www.facebook.com/"_s + owner + u"/posts/"_s + id);
        // Videos answer with only the id; photos add post_id.
        if (edge == u"videos")
            return FakeResponse::json(QJsonObject{{u"id"_s, id}});
        return FakeResponse::json(QJsonObject{{u"id"_s, id}, {u"post_id"_s, postId}});
    }
    if (edge == u"feed") {
        // Feed posts carry the owner in their id, e.g. "1234_post_3", and read their permalink
        // through "permalink_url".
        const QString postId = owner + u'_' + newId("post_");
        m_publications.append({owner, postId, submission.field(u"message"_s), QDateTime::currentDateTimeUtc()});
        m_permalinkFields.insert(postId, u"permalink_url"_s);
        m_permalinks.insert(postId, u"https://www.facebook.com/"_s + postId);
        return FakeResponse::json(QJsonObject{{u"id"_s, postId}});
    }
    if (edge == u"media")
        return containerCreation(owner, submission);
    if (edge == u"media_publish")
        return publication(owner, submission);
    return graphError(u"(#100) Unknown edge %1"_s.arg(edge), 100);
}

FakeResponse FakeGraphApi::containerCreation(const QString &owner, const Submission &submission)
{
    const QString type = submission.field(u"media_type"_s);
    const bool child = submission.field(u"is_carousel_item"_s) == u"true";
    // An address must parse strictly, use http or https and have a host.
    const auto isAddress = [](const QString &text) {
        const QUrl url(text, QUrl::StrictMode);
        return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty();
    };
    // A carousel lists 2 to 10 children separated by commas; each must be a container this fake
    // created whose next status is FINISHED.
    if (type == u"CAROUSEL") {
        const QStringList children = submission.field(u"children"_s).split(u',');
        if (children.size() < 2 || children.size() > 10)
            return graphError(u"(#100) The carousel must have 2 to 10 children"_s, 100);
        for (const QString &id : children) {
            const auto found = std::find_if(m_containers.cbegin(), m_containers.cend(),
                                            [&](const Container &c) { return c.id == id; });
            if (found == m_containers.cend() || found->statuses.first() != u"FINISHED")
                return graphError(u"(#100) Invalid child %1"_s.arg(id), 100);
        }
    } else if (type.isEmpty()) {
        // No media_type means an image, which needs an image_url.
        if (!isAddress(submission.field(u"image_url"_s)))
            return graphError(u"(#9004) Only photo or video can be accepted as media type."_s, 9004);
    } else if (type == (child ? u"VIDEO"_s : u"REELS"_s)) {
        // A video is "VIDEO" inside a carousel and "REELS" otherwise, and needs a video_url; any
        // other type is refused.
        if (!isAddress(submission.field(u"video_url"_s)))
            return graphError(u"(#9004) Only photo or video can be accepted as media type."_s, 9004);
    } else {
        return graphError(u"(#100) Unsupported media_type %1"_s.arg(type), 100);
    }
    // Each container takes a copy of the statuses set when it is created, so later
    // setContainerStatuses() calls leave it unchanged.
    Container container{newId("container_"), owner, submission.fields, m_statuses, false};
    m_containers.append(container);
    return FakeResponse::json(QJsonObject{{u"id"_s, container.id}});
}

FakeResponse FakeGraphApi::publication(const QString &owner, const Submission &submission)
{
    const QString creationId = submission.field(u"creation_id"_s);
    for (Container &container : m_containers) {
        // A container is found only by its id together with its own owner; another account's
        // creation_id falls through to the 9007 refusal.
        if (container.id != creationId || container.owner != owner)
            continue;
        // The front of statuses is what the next status request reports, so with statuses
        // {IN_PROGRESS, FINISHED} publishing fails until one status request has consumed
        // IN_PROGRESS. Containers already published and carousel children are refused too.
        if (container.published || container.statuses.first() != u"FINISHED"
            || container.fields.contains({u"is_carousel_item"_s, u"true"_s}))
            return graphError(u"The media is not ready for publishing, please wait for a moment"_s, 9007);
        container.published = true;
        const QString mediaId = newId("ig_media_");
        // The caption is the container's first caption field, or empty if none was sent.
        const auto caption = std::find_if(container.fields.cbegin(), container.fields.cend(),
                                          [](const auto &field) { return field.first == u"caption"; });
        m_publications.append({owner, mediaId, caption != container.fields.cend() ? caption->second : QString(),
                               QDateTime::currentDateTimeUtc()});
        // Instagram media read their permalink through "permalink", unlike Page posts.
        m_permalinkFields.insert(mediaId, u"permalink"_s);
        m_permalinks.insert(mediaId, u"https://www.instagram.com/p/"_s + mediaId + u'/');
        return FakeResponse::json(QJsonObject{{u"id"_s, mediaId}});
    }
    return graphError(u"Media ID is not available"_s, 9007);
}

FakeResponse FakeGraphApi::listing(const FakeRequest &request, const QString &owner, const QString &edge)
{
    const QByteArray authorization = request.header("Authorization");
    // Listings accept the token only from a Bearer header; "Bearer " is 7 characters long.
    if (!authorization.startsWith("Bearer ") || !knownToken(QString::fromUtf8(authorization.mid(7))))
        return invalidToken();
    if (edge != u"posts" && edge != u"media")
        return graphError(u"(#100) Unknown edge %1"_s.arg(edge), 100);
    // Without a limit, at most 25 items are returned.
    const int limit = request.query.hasQueryItem(u"limit"_s) ? request.query.queryItemValue(u"limit"_s).toInt() : 25;
    // The fields list is fully decoded and split on commas; fields not asked for are left out.
    const QStringList fields = request.query.queryItemValue(u"fields"_s, QUrl::FullyDecoded).split(u',');
    QJsonArray data;
    // Walks the publications from the newest, keeping the owner's until the limit is reached.
    for (auto it = m_publications.crbegin(); it != m_publications.crend() && data.size() < limit; ++it) {
        if (it->owner != owner)
            continue;
        QJsonObject item{{u"id"_s, it->id}};
        // Text comes back as "message" on a Page's posts and as "caption" on Instagram media.
        if (fields.contains(u"message"_s) && edge == u"posts")
            item.insert(u"message"_s, it->message);
        if (fields.contains(u"caption"_s) && edge == u"media")
            item.insert(u"caption"_s, it->message);
        // Both time fields use the same UTC form.
        if (fields.contains(u"created_time"_s))
            item.insert(u"created_time"_s, it->created.toString(u"yyyy-MM-ddTHH:mm:ss+0000"_s));
        if (fields.contains(u"timestamp"_s))
            item.insert(u"timestamp"_s, it->created.toString(u"yyyy-MM-ddTHH:mm:ss+0000"_s));
        data.append(item);
    }
    return FakeResponse::json(QJsonObject{{u"data"_s, data}});
}

FakeResponse FakeGraphApi::get(const FakeRequest &request, const QString &objectId)
{
    // A Bearer header overrides a token given in the query.
    QString token = request.query.queryItemValue(u"access_token"_s);
    const QByteArray authorization = request.header("Authorization");
    if (authorization.startsWith("Bearer "))
        token = QString::fromUtf8(authorization.mid(7));
    if (!knownToken(token))
        return invalidToken();
    const QString fields = request.query.queryItemValue(u"fields"_s);
    // Container ids are checked first, and a container answers only the status_code field.
    for (Container &container : m_containers) {
        if (container.id != objectId)
            continue;
        if (fields != u"status_code")
            return graphError(u"(#100) Tried accessing nonexisting field (%1)"_s.arg(fields), 100);
        // Counted before the status is worked out, so statusRequests() includes every status read
        // of a container, published ones too.
        ++m_statusRequests[objectId];
        // Pops the front status only while more than one remains, so the last one repeats.
        QString status = container.statuses.size() > 1 ? container.statuses.takeFirst() : container.statuses.first();
        // Once published, a container reports PUBLISHED whatever its list holds.
        if (container.published)
            status = u"PUBLISHED"_s;
        return FakeResponse::json(QJsonObject{{u"status_code"_s, status}, {u"id"_s, objectId}});
    }
    if (!m_permalinks.contains(objectId))
        return graphError(u"Unsupported get request. Object with ID '%1' does not exist"_s.arg(objectId), 100);
    // Each published object answers only the field its permalink was stored under.
    if (fields != m_permalinkFields.value(objectId))
        return graphError(u"(#100) Tried accessing nonexisting field (%1)"_s.arg(fields), 100);
    return FakeResponse::json(QJsonObject{{fields, m_permalinks.value(objectId)}, {u"id"_s, objectId}});
}

} // namespace vesko
