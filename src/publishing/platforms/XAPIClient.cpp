// X posts: the reading of refusals, and post creation with its validation before any request.
#include "publishing/platforms/XAPIClient.h"

#include "backend/http/HttpClient.h"
#include "backend/http/HttpUrl.h"
#include "model/social/SocialError.h"
#include "publishing/platforms/CreationRequest.h"
#include "publishing/platforms/ReplyText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

using namespace Qt::StringLiterals;

namespace vesko {

// An empty sleeper or clock falls back to the timer sleeper or the steady clock, so a test can
// inject either one alone.
XAPIClient::XAPIClient(HttpClient &http, XEndpoints endpoints, Sleeper sleeper, MonotonicClock clock)
    : m_http(http)
    , m_endpoints(std::move(endpoints))
    , m_sleeper(sleeper ? std::move(sleeper) : timerSleeper())
    , m_clock(clock ? std::move(clock) : steadyClock())
{
}

QUrl XAPIClient::address(const QString &path) const
{
    return joinedUrl(m_endpoints.api, path);
}

void XAPIClient::checkResponse(int status, const QByteArray &body, bool upload)
{
    // Only 200 to 299 pass; every other status, 3xx included, throws below.
    if (status >= 200 && status <= 299)
        return;
    QString text;
    // A 429 ignores the body entirely, and the same sentence serves posts and uploads.
    if (status == 429) {
        text = u"Limite d'appels X atteinte, réessaie plus tard."_s;
    } else {
        std::optional<QString> detail;
        const QJsonDocument document = QJsonDocument::fromJson(body);
        // A body that is not a JSON object leaves the detail empty, so refusalText() has only the
        // raw body and the status to work from.
        if (document.isObject()) {
            const QJsonObject object = document.object();
            const QJsonArray errors = object.value(u"errors"_s).toArray();
            const QJsonValue firstError = errors.isEmpty() ? QJsonValue()
                                                           : errors.first().toObject().value(u"message"_s);
            // The first string wins in this order: for
            // {"title":"Forbidden","errors":[{"message":"m"}]} the detail is "m", because the
            // first error's message is tried before the title.
            for (const QJsonValue &candidate : {object.value(u"detail"_s), firstError, object.value(u"title"_s),
                                                object.value(u"error_description"_s)}) {
                if (candidate.isString()) {
                    detail = candidate.toString();
                    break;
                }
            }
        }
        text = refusalText(detail, body, status);
    }
    // The caller picks the kind: uploads and the processing wait pass true, and the post creation
    // passes false.
    if (upload)
        throw SocialError::upload(text);
    throw SocialError::graph(text);
}

namespace {

// Everything that can be refused without asking X, in the order the user should hear about it.
void validate(const QString &text, qsizetype videos, qsizetype images)
{
    // The checks run in order, so an overlong text that also has two videos is reported for its
    // length.
    const int length = weightedLength(text);
    if (length > XAPIClient::maxWeightedLength)
        throw SocialError::graph(
            u"Le texte fait %1 caractères pour X (maximum %2)."_s.arg(length).arg(XAPIClient::maxWeightedLength));
    // Two videos, or one video with any image, is refused; for example, one video with two images
    // throws here.
    if (videos > 0 && (videos > 1 || images > 0))
        throw SocialError::upload(u"X accepte une seule vidéo, sans image."_s);
    // Without a video, five images are refused and four pass.
    if (videos == 0 && images > XAPIClient::maxImages)
        throw SocialError::upload(u"X accepte au plus %1 images."_s.arg(XAPIClient::maxImages));
    // The text must carry something besides white space when no medium goes with it.
    if (videos == 0 && images == 0 && text.trimmed().isEmpty())
        throw SocialError::graph(u"Le post X est vide."_s);
}

QByteArray postBody(const QString &text, const QStringList &mediaIds)
{
    QJsonObject body;
    body.insert(u"text"_s, text);
    // A text-only post leaves the "media" member out entirely rather than sending an empty list.
    if (!mediaIds.isEmpty()) {
        QJsonObject media;
        media.insert(u"media_ids"_s, QJsonArray::fromStringList(mediaIds));
        body.insert(u"media"_s, media);
    }
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Where X's answer names the post it created.
const QList<QStringList> kPostIdPaths{{u"data"_s, u"id"_s}};

} // namespace

QCoro::Task<QString> XAPIClient::post(QString accessToken, QString text, QList<PublishableMedia> media,
                                      HttpCancellation cancellation) const
{
    QList<PublishableMedia> videos;
    QList<PublishableMedia> images;
    // Media are split by kind, so a video's position in the list does not matter; every kind other
    // than video counts as an image.
    for (const PublishableMedia &item : std::as_const(media))
        (item.kind == MediaKind::video ? videos : images).append(item);
    // The original list is cleared once it is split, and the sublists are cleared after uploading,
    // so this coroutine stops holding media data during the creation request.
    media.clear();
    // What the counter and the pre-flight check measured: a trailing line break must not push a text over.
    text = text.trimmed();
    validate(text, videos.size(), images.size());

    QStringList mediaIds;
    // The video is uploaded first, so its identifier leads media_ids; validate() has already
    // refused more than one.
    if (!videos.isEmpty()) {
        const QString id = co_await uploadVideo(videos.first(), accessToken, u"tweet_video"_s, cancellation);
        mediaIds.append(id);
    }
    // Images are uploaded one after another in list order, and a refused one stops the post before
    // any creation request is sent.
    for (const PublishableMedia &image : std::as_const(images)) {
        const QString id = co_await uploadImage(image, accessToken, cancellation);
        mediaIds.append(id);
    }
    videos.clear();
    images.clear();

    HttpRequest request;
    request.method = "POST"_ba;
    request.url = address(u"tweets"_s);
    request.timeout = m_endpoints.createPostTimeout;
    request.withHeader("Authorization"_ba, "Bearer "_ba + accessToken.toUtf8());
    request.withHeader("Content-Type"_ba, "application/json"_ba);
    request.body = postBody(text, mediaIds);
    // The sent moment is taken just before the request, and the look at recent posts compares
    // creation times against it.
    const QDateTime sentAt = QDateTime::currentDateTimeUtc();
    QString id;
    std::optional<SocialError> unclear;
    // Only an unknownOutcome SocialError is kept here; every other SocialError is rethrown, and
    // other exception types pass through untouched.
    try {
        const HttpResponse response = co_await sendCreation(m_http, std::move(request), cancellation);
        checkResponse(response.status, response.body, false);
        id = createdId(response, kPostIdPaths);
    } catch (const SocialError &e) {
        if (e.kind() != SocialError::Kind::unknownOutcome)
            throw;
        unclear = e;
    }
    // mayLookAfter() decides whether this unclear failure allows the look; when it does not, the
    // failure is thrown unchanged.
    if (unclear && !mayLookAfter(*unclear))
        throw *unclear;
    if (unclear) {
        // One look at the user's recent posts before the outcome is called unknown.
        const std::optional<QString> found = co_await lookedAfter(
            findRecentPost(accessToken, text, sentAt, cancellation), *unclear);
        // When the look finds no matching post, the original unknownOutcome error is thrown rather
        // than a new one.
        if (found)
            co_return *found;
        throw *unclear;
    }
    co_return id;
}

} // namespace vesko
