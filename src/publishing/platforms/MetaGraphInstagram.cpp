// Instagram's content publishing: containers are created from public addresses, waited for, then published.
#include "publishing/platforms/MetaGraphClient.h"

#include "backend/http/HttpUrl.h"
#include "model/social/SocialError.h"
#include "publishing/platforms/CreationRequest.h"

#include <QStringList>

#include <optional>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kId = u"id"_s;
// The only reply key that publishForm is given for finding the published media's identifier.
const QStringList kInstagramPublicationIds{kId};

// The fields of a container for one medium: a single post's own or a carousel child's.
FormFields mediaFields(const MetaGraphClient::InstagramMedia &item, bool carouselItem)
{
    // The address goes out fully percent-encoded, so it is sent as an unambiguous URL string in
    // the form.
    const QString address = item.url.toString(QUrl::FullyEncoded);
    FormFields fields;
    // Only carousel children carry this flag; a single post's container does not.
    if (carouselItem)
        fields.append({u"is_carousel_item"_s, u"true"_s});
    if (item.kind == MetaGraphClient::InstagramMedia::Kind::image) {
        fields.append({u"image_url"_s, address});
    } else {
        // A video is "VIDEO" as a carousel child and "REELS" as a single post; an image needs no
        // media type.
        fields.append({u"media_type"_s, carouselItem ? u"VIDEO"_s : u"REELS"_s});
        fields.append({u"video_url"_s, address});
    }
    return fields;
}

// Child identifiers are joined with commas, so ["11","12"] becomes "11,12". The caption goes on
// the carousel, never on its children.
FormFields carouselFields(const QStringList &children, const QString &caption)
{
    FormFields fields = formField(u"media_type"_s, u"CAROUSEL"_s);
    fields.append({u"children"_s, children.join(u',')});
    fields.append({u"caption"_s, caption});
    return fields;
}

QueryItems oneQueryItem(const QString &name, const QString &value)
{
    QueryItems items;
    items.insert(name, value);
    return items;
}

} // namespace

// The container's identifier is returned only after waitForContainer has returned, so a container
// is never published while its processing is still under way.
QCoro::Task<QString> MetaGraphClient::createContainer(QUrl address, QString accessToken, FormFields fields,
                                                      HttpCancellation cancellation) const
{
    const QJsonObject reply = co_await postForm(std::move(address), accessToken, std::move(fields), cancellation);
    const QString containerId = requireString(reply, kId);
    co_await waitForContainer(containerId, accessToken, cancellation);
    co_return containerId;
}

QCoro::Task<QString> MetaGraphClient::publishInstagram(QString instagramUserId, QString accessToken, QString caption,
                                                       QList<InstagramMedia> media, HttpCancellation cancellation) const
{
    // An empty list is refused before any request is sent.
    if (media.isEmpty())
        throw SocialError::instagramNeedsMedia();
    const QUrl containers = graphAddress(instagramUserId + u"/media"_s);

    QString creationId;
    if (media.size() == 1) {
        // With one medium, the caption sits on the same container as the medium.
        FormFields fields = formField(u"caption"_s, caption);
        fields.append(mediaFields(media.first(), false));
        creationId = co_await createContainer(containers, accessToken, std::move(fields), cancellation);
    } else {
        QStringList children;
        // Media beyond maxAlbumItems are dropped. The children are created one after another, and
        // each is waited for before the next is created.
        const QList<InstagramMedia> items = media.first(qMin<qsizetype>(media.size(), maxAlbumItems));
        for (const InstagramMedia &item : items) {
            const QString child = co_await createContainer(containers, accessToken, mediaFields(item, true),
                                                           cancellation);
            children.append(child);
        }
        // The carousel container is waited for too, before it is published.
        creationId = co_await createContainer(containers, accessToken, carouselFields(children, caption), cancellation);
    }

    QString id;
    std::optional<SocialError> unclear;
    try {
        id = co_await publishForm(graphAddress(instagramUserId + u"/media_publish"_s), accessToken,
                                  formField(u"creation_id"_s, creationId), kInstagramPublicationIds, cancellation);
    } catch (const SocialError &e) {
        // Only an unknown outcome is kept, for a later look; every other failure propagates at
        // once.
        if (e.kind() != SocialError::Kind::unknownOutcome)
            throw;
        unclear = e;
    }
    // When mayLookAfter refuses a look, the unknown outcome is thrown without any further request.
    if (unclear && !mayLookAfter(*unclear))
        throw *unclear;
    if (unclear) {
        // The container says whether it was published: one look before the outcome is called unknown.
        const std::optional<QString> found = co_await findInstagramPublication(instagramUserId, creationId, accessToken,
                                                                               cancellation);
        if (found)
            co_return *found;
        throw *unclear;
    }
    co_return id;
}

QCoro::Task<> MetaGraphClient::waitForContainer(QString containerId, QString accessToken,
                                                HttpCancellation cancellation) const
{
    // Only the container's status_code is asked for, at the same address on every round.
    const QUrl address = joinedUrl(m_endpoints.graph, containerId, oneQueryItem(u"fields"_s, u"status_code"_s));
    for (int requests = 1;; ++requests) {
        const QJsonObject reply = co_await getObject(address, accessToken, cancellation);
        const QJsonValue status = reply.value(u"status_code"_s);
        // A reply without a text status counts as ready.
        if (!status.isString())
            co_return;
        const QString code = status.toString();
        if (code == u"FINISHED"_s || code == u"PUBLISHED"_s)
            co_return;
        if (code == u"ERROR"_s || code == u"EXPIRED"_s)
            throw SocialError::graph(u"Instagram n'a pas pu traiter le média."_s);
        // The count is checked after the pause: with maxStatusRequests = 3, three requests and
        // three pauses come before the timeout.
        co_await m_sleeper(statusInterval, cancellation);
        if (requests == maxStatusRequests)
            throw SocialError::timeout(u"Instagram met trop de temps à traiter la vidéo."_s);
    }
}

} // namespace vesko
