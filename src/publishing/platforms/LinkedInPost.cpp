// LinkedIn post creation: validation before any request, media uploads one after another, the post body, and the
// post's URN from the reply.
#include "publishing/platforms/LinkedInAPIClient.h"

#include "model/Graphemes.h"
#include "model/social/SocialError.h"
#include "publishing/platforms/CreationRequest.h"

#include <QJsonArray>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Wraps one uploaded asset as {"media": {"id": urn}}. A single video and a single image both use
// this shape.
QJsonObject mediaContent(const QString &urn)
{
    QJsonObject media;
    media.insert(u"id"_s, urn);
    QJsonObject content;
    content.insert(u"media"_s, media);
    return content;
}

// Builds {"multiImage": {"images": [{"id": urn}, ...]}} in the order of `urns`, so the images keep
// their upload order in the post.
QJsonObject multiImageContent(const QStringList &urns)
{
    QJsonArray images;
    for (const QString &urn : urns) {
        QJsonObject image;
        image.insert(u"id"_s, urn);
        images.append(image);
    }
    QJsonObject multiImage;
    multiImage.insert(u"images"_s, images);
    QJsonObject content;
    content.insert(u"multiImage"_s, multiImage);
    return content;
}

// Builds a published, public post for the main feed with no target entities or third-party
// channels. The text goes through escapeCommentary(), and the "content" key is left out entirely
// for a text-only post.
QJsonObject postBody(const QString &author, const QString &text, const std::optional<QJsonObject> &content)
{
    QJsonObject distribution;
    distribution.insert(u"feedDistribution"_s, u"MAIN_FEED"_s);
    distribution.insert(u"targetEntities"_s, QJsonArray());
    distribution.insert(u"thirdPartyDistributionChannels"_s, QJsonArray());
    QJsonObject body;
    body.insert(u"author"_s, author);
    body.insert(u"commentary"_s, LinkedInAPIClient::escapeCommentary(text));
    body.insert(u"visibility"_s, u"PUBLIC"_s);
    body.insert(u"distribution"_s, distribution);
    body.insert(u"lifecycleState"_s, u"PUBLISHED"_s);
    body.insert(u"isReshareDisabledByAuthor"_s, false);
    if (content)
        body.insert(u"content"_s, *content);
    return body;
}

// Everything that can be refused without asking LinkedIn, in the order the user should hear about it.
void validate(const QString &author, const QString &text, qsizetype videos, qsizetype images)
{
    // Only person and organization URNs are accepted. Anything else is refused before any upload
    // starts.
    if (!author.startsWith(u"urn:li:person:"_s) && !author.startsWith(u"urn:li:organization:"_s))
        throw SocialError::graph(u"Auteur LinkedIn invalide : "_s + author);
    // Length is counted in graphemes, so a letter followed by a combining accent counts as one
    // character.
    if (graphemeCount(text) > LinkedInAPIClient::maxTextLength)
        throw SocialError::graph(u"Le texte dépasse %1 caractères."_s.arg(LinkedInAPIClient::maxTextLength));
    // A video must come alone. For example, 1 video with 1 image is refused, 2 videos are refused,
    // and 0 videos let any image count through to the next check.
    if (videos > 0 && (videos > 1 || images > 0))
        throw SocialError::upload(u"LinkedIn accepte une seule vidéo, sans image."_s);
    // Too many images is reported as an upload error, not a graph error.
    if (images > LinkedInAPIClient::maxImages)
        throw SocialError::upload(u"LinkedIn accepte au plus %1 images."_s.arg(LinkedInAPIClient::maxImages));
}

// Where LinkedIn's answer names the post it created: its "x-restli-id" header, else the body's "id".
const QByteArray kPostURNHeader = "x-restli-id"_ba;
// One path: the top-level "id" of the reply body. createdId() uses it when the header is absent.
const QList<QStringList> kPostURNPaths{{u"id"_s}};

} // namespace

// Walks the text one grapheme cluster at a time. A cluster one UTF-16 unit long that appears in
// the reserved set gets a backslash in front. Longer clusters, such as surrogate pairs or letters
// with combining marks, are copied unchanged. The reserve leaves room for roughly one backslash
// per eight units.
QString LinkedInAPIClient::escapeCommentary(const QString &text)
{
    const QString &reserved = reservedCommentaryCharacters();
    QString result;
    result.reserve(text.size() + text.size() / 8);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary() returns -1 after the last cluster. For "a#b" it yields 1, 2, 3, giving the
    // slices "a", "#", "b".
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        const QStringView character = QStringView(text).sliced(start, end - start);
        if (character == u"#") {
            // A hashtag stays one: "#" before a letter or a number is left as it is.
            const char32_t next = end < text.size() ? QStringView(text).sliced(end).toUcs4().value(0) : 0;
            if (end < text.size() && (QChar::isLetter(next) || QChar::isNumber(next))) {
                result += character;
                start = end;
                continue;
            }
        }
        // The `start = end` below must run on both paths, or the next slice would start in the
        // wrong place.
        if (character.size() == 1 && reserved.contains(character.front()))
            result += u'\\';
        result += character;
        start = end;
    }
    return result;
}

// Splits `media` by kind, then clears the original list so the coroutine frame does not also keep
// it through the uploads.
QCoro::Task<QString> LinkedInAPIClient::post(QString authorURN, QString accessToken, QString text,
                                             QList<PublishableMedia> media, HttpCancellation cancellation) const
{
    QList<PublishableMedia> videos;
    QList<PublishableMedia> images;
    for (const PublishableMedia &item : std::as_const(media))
        (item.kind == MediaKind::video ? videos : images).append(item);
    media.clear();
    // What the counter and the pre-flight check measured: a trailing line break must not push a text over.
    text = text.trimmed();
    // Validation runs before any upload, so a refused post costs no request.
    validate(authorURN, text, videos.size(), images.size());

    std::optional<QJsonObject> content;
    // The video branch comes first. validate() has already made sure a video never arrives with
    // images.
    if (!videos.isEmpty()) {
        const QString urn = co_await uploadVideo(videos.first(), authorURN, accessToken, cancellation);
        content = mediaContent(urn);
    } else if (images.size() == 1) {
        const QString urn = co_await uploadImage(images.first(), authorURN, accessToken, cancellation);
        content = mediaContent(urn);
    } else if (images.size() > 1) {
        QStringList urns;
        // Images are uploaded one at a time, in order. A failure throws out of post() and no post
        // is created with the images already uploaded.
        for (const PublishableMedia &image : std::as_const(images)) {
            const QString urn = co_await uploadImage(image, authorURN, accessToken, cancellation);
            urns.append(urn);
        }
        content = multiImageContent(urns);
    }
    // Releases the media data before the post request is awaited.
    videos.clear();
    images.clear();

    const QJsonObject body = postBody(authorURN, text, content);
    // Taken just before sending, so findRecentPost() can compare creation times against it.
    const QDateTime sentAt = QDateTime::currentDateTimeUtc();
    QString urn;
    std::optional<SocialError> unclear;
    try {
        const HttpResponse response = co_await sendJSON(makeURL(QStringList(u"posts"_s)), "POST"_ba, accessToken, body,
                                                        cancellation, true);
        // Only an unknownOutcome is kept for the look-up below. Every other failure, including a
        // refusal, is rethrown unchanged.
        urn = createdId(response, kPostURNPaths, kPostURNHeader);
    } catch (const SocialError &e) {
        if (e.kind() != SocialError::Kind::unknownOutcome)
            throw;
        unclear = e;
    }
    // When mayLookAfter() declines for this error, the unclear outcome is thrown without a
    // look-up.
    if (unclear && !mayLookAfter(*unclear))
        throw *unclear;
    if (unclear) {
        // One look at the author's recent posts before the outcome is called unknown.
        const std::optional<QString> found = co_await lookedAfter(
            findRecentPost(authorURN, accessToken, body.value(u"commentary"_s).toString(), sentAt, cancellation),
            *unclear);
        if (found)
            co_return *found;
        throw *unclear;
    }
    // The URN read from the "x-restli-id" header or the body's "id".
    co_return urn;
}

} // namespace vesko
