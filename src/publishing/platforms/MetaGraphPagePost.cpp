// Facebook Page publishing: the post's form is chosen from its media before any request.
#include "publishing/platforms/MetaGraphClient.h"

#include "model/social/SocialError.h"
#include "publishing/platforms/CreationRequest.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kSource = u"source"_s;
const QString kPostIdKey = u"id"_s;
// Where a publication's answer names it; for a photo with its text, the Page post that carries it, else the photo.
const QStringList kPagePublicationIds{kPostIdKey};
const QStringList kPhotoPostIds{u"post_id"_s, kPostIdKey};

// {"media_fbid":"<id>"}: written by the JSON writer so that any identifier stays one valid JSON text.
QString attachedMedia(const QString &photoId)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u"media_fbid"_s, photoId}}).toJson(QJsonDocument::Compact));
}

} // namespace

QCoro::Task<QString> MetaGraphClient::publishPagePost(QString pageId, QString accessToken, QString message,
                                                      QList<PublishableMedia> media,
                                                      HttpCancellation cancellation) const
{
    const auto video = std::find_if(media.cbegin(), media.cend(),
                                    [](const PublishableMedia &item) { return item.kind == MediaKind::video; });
    if (video != media.cend()) {
        const QString id = co_await publishMultipart(videoAddress(pageId + u"/videos"_s), accessToken,
                                                     formField(u"description"_s, message), *video, kSource,
                                                     kPagePublicationIds, cancellation);
        co_return id;
    }

    QList<PublishableMedia> images;
    for (const PublishableMedia &item : std::as_const(media)) {
        if (item.kind == MediaKind::image && images.size() < maxAlbumItems)
            images.append(item);
    }
    // The list's own copies of the bytes are no longer needed: large images are not kept twice.
    media.clear();

    const QDateTime sentAt = QDateTime::currentDateTimeUtc();
    std::optional<SocialError> unclear;
    if (images.size() == 1) {
        QString id;
        try {
            id = co_await publishMultipart(graphAddress(pageId + u"/photos"_s), accessToken,
                                           formField(u"message"_s, message), images.first(), kSource, kPhotoPostIds,
                                           cancellation);
        } catch (const SocialError &e) {
            if (e.kind() != SocialError::Kind::unknownOutcome)
                throw;
            unclear = e;
        }
        if (unclear && !mayLookAfter(*unclear))
            throw *unclear;
        if (unclear) {
            const std::optional<QString> found = co_await findPagePost(pageId, accessToken, message, sentAt,
                                                                       cancellation);
            if (found)
                co_return *found;
            throw *unclear;
        }
        co_return id;
    }

    FormFields feed = formField(u"message"_s, message);
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QJsonObject reply = co_await uploadMultipart(graphAddress(pageId + u"/photos"_s), accessToken,
                                                           formField(u"published"_s, u"false"_s), images.at(i), kSource,
                                                           cancellation);
        feed.append({u"attached_media[%1]"_s.arg(i), attachedMedia(requireString(reply, kPostIdKey))});
    }
    QString id;
    try {
        id = co_await publishForm(graphAddress(pageId + u"/feed"_s), accessToken, feed, kPagePublicationIds,
                                  cancellation);
    } catch (const SocialError &e) {
        if (e.kind() != SocialError::Kind::unknownOutcome)
            throw;
        unclear = e;
    }
    if (unclear && !mayLookAfter(*unclear))
        throw *unclear;
    if (unclear) {
        // One look at the Page before the outcome is called unknown.
        const std::optional<QString> found = co_await findPagePost(pageId, accessToken, message, sentAt, cancellation);
        if (found)
            co_return *found;
        throw *unclear;
    }
    co_return id;
}

} // namespace vesko
