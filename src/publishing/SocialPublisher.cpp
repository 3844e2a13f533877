/*
 * Publishes one post to each of its enabled platform variants and records each outcome on the
 * variant and on the post. publish() marks the post as in flight, lets the optional
 * automatic-visual step run, gathers the media and the variant identifiers, then for each variant
 * it may send it saves the "publishing" state before publishVariant() sends it through the
 * matching client. Each wait may outlive the publisher, so each coroutine copies the weak m_alive
 * handle and fetches the post and variant again by identifier after each co_await. A variant whose
 * outcome is unknown stays failed until markPublishedByUser() or releaseForRetry() settles it.
 * settleInterrupted() and recoverInterruptedPublications() turn variants left "publishing" into
 * such unknown outcomes.
 */
#include "publishing/SocialPublisher.h"

#include "backend/MediaUploader.h"
#include "backend/NetworkError.h"
#include "model/KeychainError.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostStatusRule.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SecretStore.h"
#include "model/SocialAccount.h"
#include "model/social/SocialError.h"
#include "model/store/ModelContext.h"
#include "model/store/ReasonSentence.h"
#include "publishing/PublishingCollaborators.h"
#include "publishing/PublishingLog.h"
#include "publishing/platforms/PublicationText.h"
#include "publishing/platforms/XServerAuth.h"
#include "publishing/platforms/XToken.h"

#include <QCoroFuture>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Goes through project.accounts() in order and returns the first account on the platform, so a
// second account on the same platform is never used. Null when none matches: publishVariant then
// fails the variant with notConnected.
SocialAccount *firstAccount(const Project &project, SocialPlatform platform)
{
    for (SocialAccount *account : project.accounts()) {
        if (account->platform() == platform)
            return account;
    }
    return nullptr;
}

// The post's media as they are sent. A medium whose bytes are empty, damaged or gone makes every platform of the
// call fail with that reason: an empty or partial file is never published.
QList<PublishableMedia> publishableMedia(const Post &post, std::optional<SocialError> &problem)
{
    QList<PublishableMedia> media;
    for (const PostMedia *medium : post.media()) {
        try {
            media.append(PublishableMedia::of(*medium));
        } catch (const SocialError &e) {
            // Only the first failure is kept. The failing medium is left out of the returned list,
            // so the caller must check problem before trusting the list as complete.
            if (!problem)
                problem = e;
        }
    }
    return media;
}

// Between two steps of a publication whose publisher went away: nothing of it has left, so the failure is a plain
// one (the variant may be sent again).
void throwIfGone(const std::weak_ptr<const bool> &alive)
{
    // Placed between two waits so that a second request never starts once the publisher is gone.
    // The NetworkError is caught in publishVariant (also when thrown from uploadInstagramMedia)
    // and recorded as that variant's failure.
    if (alive.expired())
        throw NetworkError::cancelled();
}

// What a publication gives back: the identifier to record, and how to find its public address.
struct Published {
    QString externalID;
    // In publishVariant it is tested as an optional, so having a value at all is what triggers the
    // Graph lookup. The value then tells that lookup whether the item is an Instagram one (true)
    // or a Facebook page post (false).
    std::optional<bool> graphPermalinkInstagram; // set for Facebook and Instagram: ask the Graph API
    std::optional<QString> permalink;            // otherwise the address, built from the identifier
};

} // namespace

SocialPublisher::SocialPublisher(Clients clients)
    : m_clients(std::move(clients))
{
    // When no uploader is given, each call builds a MediaUploader on the backend it is handed, so
    // no uploader outlives one medium.
    if (!m_clients.uploadMedia) {
        m_clients.uploadMedia = [](SupabaseClient &backend, PublishableMedia medium) -> QCoro::Task<QUrl> {
            MediaUploader uploader(backend);
            co_return co_await uploader.upload(std::move(medium));
        };
    }
}

QString SocialPublisher::unknownOutcomeMessage()
{
    return publication::unknownOutcomeText();
}

QString SocialPublisher::awaitingUserMessage()
{
    return u"pas envoyé de nouveau : le résultat de la dernière publication est inconnu. Vérifie sur le réseau, "
           u"puis choisis « Déjà publié » ou « Publier à nouveau » dans la publication."_s;
}

QString SocialPublisher::tiktokCloudOnlyMessage(bool cloudEnabled)
{
    if (!cloudEnabled)
        return u"TikTok est publié par le cloud VeskoDesk : active la publication dans le cloud dans Réglages › "
               u"Publication."_s;
    // The switch is on, yet the post reached this computer's publisher: the cloud is not active (no account
    // signed in, no server) or could not take the post. Réglages › Publication shows which.
    return u"TikTok est publié par le cloud VeskoDesk, qui n'a pas pris cette publication en charge : vérifie l'état "
           u"du cloud dans Réglages › Publication, puis planifie-la de nouveau."_s;
}

// Both forms count. A failed variant whose flag is false but whose message equals
// unknownOutcomeMessage() waits for the user. A pending variant with the flag set does not,
// because the state must be failed.
bool SocialPublisher::awaitsUser(const PostVariant &variant)
{
    return variant.publishState() == PublishState::failed
           && (variant.isOutcomeUnknown() || variant.errorMessage() == unknownOutcomeMessage());
}

void SocialPublisher::markPublishedByUser(PostVariant &variant)
{
    if (!awaitsUser(variant))
        return;
    // Only the state and the time are set: no request is made, so the variant gets no external
    // identifier and no permalink.
    variant.setPublishStateRaw(rawValue(PublishState::published));
    variant.setIsOutcomeUnknown(false);
    variant.setErrorMessage(std::nullopt);
    variant.setPublishedAt(QDateTime::currentDateTimeUtc());
    if (Post *post = variant.post())
        recomputePostStatus(*post);
}

void SocialPublisher::releaseForRetry(PostVariant &variant)
{
    if (!awaitsUser(variant))
        return;
    // Unlike markPublishedByUser, the post's status is not recomputed here; the next publish()
    // rewrites it.
    variant.setPublishStateRaw(rawValue(PublishState::pending));
    variant.setIsOutcomeUnknown(false);
    variant.setErrorMessage(std::nullopt);
}

void SocialPublisher::handBackToBackend(PostVariant &variant)
{
    // Unlike releaseForRetry, this does not require awaitsUser(): any variant that is neither
    // published nor being sent is reset to pending.
    if (variant.publishState() != PublishState::published && variant.publishState() != PublishState::publishing) {
        variant.setPublishStateRaw(rawValue(PublishState::pending));
        variant.setIsOutcomeUnknown(false);
        variant.setErrorMessage(std::nullopt);
    }
    Post *post = variant.post();
    if (!post)
        return;
    bool started = false;
    // The post shows publishing as soon as one enabled variant is being sent, and scheduled
    // otherwise, whatever the other variants' states are.
    for (const PostVariant *other : post->variants())
        started = started || (other->isEnabled() && other->publishState() == PublishState::publishing);
    post->setStatus(started ? PostStatus::publishing : PostStatus::scheduled);
    post->setLastError(CloudPublishing::leftToServerText);
}

QString SocialPublisher::awaitingUserHint(const Post &post)
{
    QStringList waiting;
    for (const PostVariant *variant : post.variants()) {
        if (variant->isEnabled() && awaitsUser(*variant))
            waiting.append(displayName(variant->platform()));
    }
    if (waiting.isEmpty())
        return {};
    // Example: waiting = [LinkedIn, X, Facebook] gives "LinkedIn, X et Facebook" followed by the
    // plural verb. A single name gives "X attend".
    const QString names = waiting.size() == 1
                              ? waiting.first()
                              : waiting.mid(0, waiting.size() - 1).join(u", "_s) + u" et "_s + waiting.last();
    return names + (waiting.size() == 1 ? u" attend"_s : u" attendent"_s)
           + u" ta réponse : le résultat de la dernière publication est inconnu. Ouvre la publication et choisis "
             u"« Déjà publié » ou « Publier à nouveau »."_s;
}

bool SocialPublisher::hasVariantToSend(const Post &post)
{
    const QList<PostVariant *> variants = post.variants();
    return std::any_of(variants.cbegin(), variants.cend(), [](const PostVariant *v) {
        // Applies the same skip rules as publish(), except the excluded set, so a plain failed
        // variant counts as one to send.
        return v->isEnabled() && v->publishState() != PublishState::published
               && v->publishState() != PublishState::publishing && !awaitsUser(*v);
    });
}

QString SocialPublisher::noEnabledNetworkMessage()
{
    return u"Aucun réseau n'est activé pour ce post : rien n'a été publié."_s;
}

QString SocialPublisher::notSavedMessage(const QString &storeMessage)
{
    return withReason(u"Rien n'a été publié : l'envoi n'a pas pu être noté avant de partir. "_s, storeMessage);
}

QCoro::Task<> SocialPublisher::publish(ModelContext &context, PersistentIdentifier postID, SupabaseClient *backend,
                                       QSet<SocialPlatform> excluded)
{
    // Taken before the first wait and asked after each one: past a wait, this object may be gone.
    const std::weak_ptr<const bool> alive = m_alive;
    QList<PersistentIdentifier> variantIDs;
    QList<PublishableMedia> media;
    std::optional<SocialError> mediaProblem;
    QString statusBefore;
    std::optional<QString> lastErrorBefore;
    {
        // This pointer is used only inside this block, before any wait. Every later step fetches
        // the post again by identifier.
        Post *post = context.model<Post>(postID);
        if (!post || !post->project())
            co_return;
        const QList<PostVariant *> variants = post->variants();
        if (std::none_of(variants.cbegin(), variants.cend(), [](const PostVariant *v) { return v->isEnabled(); })) {
            // Nothing can go out: saying "published" would hide that nothing did.
            post->setStatus(PostStatus::failed);
            post->setLastError(noEnabledNetworkMessage());
            co_return;
        }
        // Kept so that the cancelled-visual path below can put the post back exactly as it was.
        statusBefore = post->statusRaw();
        lastErrorBefore = post->lastError();
        post->setStatus(PostStatus::publishing);
        post->setLastError(std::nullopt);
        // This in-flight mark is what recoverInterruptedPublications() looks for after a quit or a
        // crash.
        post->setPublishingSince(QDateTime::currentDateTimeUtc());
    }
    // The visual is drawn while the main thread goes on: the post is fetched again afterwards.
    if (m_clients.autoVisual) {
        // The step's bool result is not used; the post is fetched again below either way.
        co_await m_clients.autoVisual(context, postID);
        if (alive.expired()) {
            // The publisher went while the visual was drawn: nothing has left, so the post is as it was before
            // (a due post goes out at the next start, once), unless someone changed its status meanwhile.
            if (Post *post = context.model<Post>(postID)) {
                if (post->status() == PostStatus::publishing) {
                    post->setStatusRaw(statusBefore);
                    post->setLastError(lastErrorBefore);
                }
                // The mark is removed even when someone else changed the status meanwhile, since
                // nothing of this call left.
                post->setPublishingSince(std::nullopt);
            }
            co_return;
        }
    }
    {
        Post *post = context.model<Post>(postID);
        if (!post)
            co_return;
        // The media are read after the visual step, so a visual that the step attached is part of
        // what is sent.
        media = publishableMedia(*post, mediaProblem);
        // Identifiers rather than pointers, because each publishVariant call waits and a variant
        // may be deleted meanwhile.
        for (const PostVariant *variant : post->variants())
            variantIDs.append(variant->persistentModelID());
    }

    QStringList errors;
    std::optional<QString> notSaved;
    for (const PersistentIdentifier &variantID : std::as_const(variantIDs)) {
        PostVariant *variant = context.model<PostVariant>(variantID);
        if (!context.model<Post>(postID))
            co_return; // deleted meanwhile: nothing more to write
        if (!variant || !variant->isEnabled())
            continue;
        const PublishState state = variant->publishState();
        // Published variants (compared on the raw state), variants already being sent, excluded
        // platforms and variants awaiting the user are never sent by this call.
        if (variant->publishStateRaw() == u"published" || state == PublishState::publishing)
            continue;
        if (excluded.contains(variant->platform()))
            continue;
        if (awaitsUser(*variant)) {
            // It may be live: only the user's answer sends it again.
            errors.append(displayName(variant->platform()) + u" : "_s + awaitingUserMessage());
            continue;
        }
        // Once notSaved is set, it stays set. Every later variant skips the save and goes straight
        // to failed with the same message.
        if (!notSaved) {
            // The variant's "publishing" state, and with the first one the post's in-flight mark, reach the disk
            // before its request leaves: after a crash the next start knows exactly which variants may have gone
            // out. A state that cannot be saved sends nothing, or the next start would send it again.
            variant->setPublishStateRaw(rawValue(PublishState::publishing));
            variant->setErrorMessage(std::nullopt);
            try {
                // The save also carries the earlier unsaved changes to the post: its publishing
                // status and its publishingSince mark. If the save throws, the variant is still
                // "publishing" in memory until the branch below overwrites it.
                context.save();
            } catch (const Error &e) {
                qCWarning(lcPublishing) << "not sending: the publishing state could not be saved:" << e.message();
                notSaved = notSavedMessage(e.message());
            }
        }
        if (notSaved) {
            variant->setPublishStateRaw(rawValue(PublishState::failed));
            variant->setErrorMessage(*notSaved);
            errors.append(displayName(variant->platform()) + u" : "_s + *notSaved);
            continue;
        }
        // The media list and the media problem are passed by value. The errors list is shared, so
        // each failure adds its own line.
        co_await publishVariant(context, postID, variantID, backend, media, mediaProblem, errors);
        if (alive.expired()) {
            // The publisher went while the variant was on its way: nothing more leaves, the store keeps the truth.
            if (Post *post = context.model<Post>(postID))
                settleInterrupted(*post);
            co_return;
        }
    }

    Post *post = context.model<Post>(postID);
    if (!post)
        co_return;
    post->setPublishingSince(std::nullopt);
    // When platforms were left out and every save succeeded, the status is not counted here. The
    // post goes back to scheduled and is handed to the status rule. This run's errors are not
    // written to lastError on this path.
    if (!excluded.isEmpty() && !notSaved) {
        post->setStatus(PostStatus::scheduled);
        recomputePostStatus(*post);
        co_return;
    }
    qsizetype enabled = 0;
    qsizetype published = 0;
    for (const PostVariant *variant : post->variants()) {
        if (!variant->isEnabled())
            continue;
        ++enabled;
        published += variant->publishStateRaw() == u"published" ? 1 : 0;
    }
    // Example: with 3 enabled variants and 3 published, the post is published and lastError stays
    // cleared from the start. With 1 published it is partial, and with 0 it is failed, each with
    // the collected lines joined by newlines. A variant awaiting the user counts as enabled but
    // not published.
    if (published == enabled) {
        post->setStatus(PostStatus::published);
        co_return;
    }
    post->setStatus(published > 0 ? PostStatus::partial : PostStatus::failed);
    post->setLastError(errors.join(u'\n'));
}

QCoro::Task<> SocialPublisher::publishVariant(ModelContext &context, PersistentIdentifier postID,
                                              PersistentIdentifier variantID, SupabaseClient *backend,
                                              QList<PublishableMedia> media, std::optional<SocialError> mediaProblem,
                                              QStringList &errors)
{
    // The caller fetched both with no wait in between, so they exist here. Later uses fetch them
    // again.
    PostVariant *variant = context.model<PostVariant>(variantID);
    const Post *post = context.model<Post>(postID);
    const SocialPlatform platform = variant->platform();

    const std::weak_ptr<const bool> alive = m_alive;
    std::exception_ptr failure;
    std::optional<Published> outcome;
    // Declared outside the try because the Graph permalink lookup after it needs the token. It
    // stays empty for X, which gets its access token from xAuth.
    QString token;
    try {
        const Project *project = post->project();
        const SocialAccount *account = project ? firstAccount(*project, platform) : nullptr;
        if (!account)
            throw SocialError::notConnected(platform);
        const QString tokenKey = account->keychainTokenKey();
        const QString externalID = account->externalID();
        const QString displayName = account->displayName();
        if (platform == SocialPlatform::x) {
            const XTokenLookup lookup = XToken::load(*m_clients.keychain, tokenKey);
            // A keyring that cannot be read is reported with its own error, so the message does
            // not wrongly say the account is disconnected. Any other outcome that is not "found"
            // means not connected.
            if (lookup.outcome == XTokenLookup::Outcome::keyringUnavailable && lookup.keyringError)
                throw *lookup.keyringError;
            if (lookup.outcome != XTokenLookup::Outcome::found)
                throw SocialError::notConnected(platform);
        } else {
            // A missing entry and an empty token are treated the same way.
            token = m_clients.keychain->read(tokenKey).value_or(QString());
            if (token.isEmpty())
                throw SocialError::notConnected(platform);
        }
        // The variant's own text replaces the post body only when it is not empty.
        const QString text = variant->text().isEmpty() ? post->body() : variant->text();

        // A bad medium fails only these four platforms. TikTok, Threads and YouTube fail below for
        // their own reasons.
        const bool sendsMedia = platform == SocialPlatform::facebook || platform == SocialPlatform::instagram
                                || platform == SocialPlatform::linkedin || platform == SocialPlatform::x;
        if (sendsMedia && mediaProblem)
            throw *mediaProblem;
        Published result;
        switch (platform) {
        case SocialPlatform::facebook:
            result.externalID = co_await m_clients.graph->publishPagePost(externalID, token, text, media);
            result.graphPermalinkInstagram = false;
            break;
        case SocialPlatform::instagram: {
            // Instagram takes media by address, so each medium is first stored on the backend.
            // throwIfGone then keeps the publication request from starting if the publisher went
            // during the uploads.
            const QList<MetaGraphClient::InstagramMedia> items = co_await uploadInstagramMedia(media, backend);
            throwIfGone(alive);
            result.externalID = co_await m_clients.graph->publishInstagram(externalID, token, text, items);
            result.graphPermalinkInstagram = true;
            break;
        }
        case SocialPlatform::linkedin: {
            if (!m_clients.linkedIn)
                throw SocialError::unsupportedPlatform(platform);
            result.externalID = co_await m_clients.linkedIn(externalID, token, text, media);
            // LinkedIn and X addresses are built from the returned identifier with no extra
            // request, unlike Facebook and Instagram.
            result.permalink = publication::linkedInPermalink(result.externalID);
            break;
        }
        case SocialPlatform::x: {
            if (!backend || !m_clients.xAuth)
                throw SocialError::notConfigured();
            if (!m_clients.x)
                throw SocialError::unsupportedPlatform(platform);
            // Asks the X token keeper for a usable access token under the account's key before
            // posting.
            const XToken valid = co_await m_clients.xAuth->validAccessToken(tokenKey);
            throwIfGone(alive);
            result.externalID = co_await m_clients.x(valid.accessToken, text, media);
            result.permalink = publication::xPermalink(publication::xHandle(displayName), result.externalID);
            break;
        }
        case SocialPlatform::tiktok:
            // Without a cloudEnabled callback the value is false, so the message asks the user to
            // turn cloud publishing on.
            throw SocialError::upload(tiktokCloudOnlyMessage(m_clients.cloudEnabled && m_clients.cloudEnabled()));
        case SocialPlatform::threads:
        case SocialPlatform::youtube:
            throw SocialError::unsupportedPlatform(platform);
        }
        outcome = result;
    } catch (...) {
        failure = std::current_exception();
    }

    // The identifier is written before the permalink wait, so the variant already holds it if that
    // wait does not come back. When the publisher is gone, the lookup is skipped and the outcome
    // is recorded without an address.
    if (!failure && outcome && outcome->graphPermalinkInstagram && !alive.expired()) {
        if (PostVariant *current = context.model<PostVariant>(variantID))
            current->setExternalID(outcome->externalID);
        outcome->permalink = co_await m_clients.graph->permalink(outcome->externalID, token,
                                                                 *outcome->graphPermalinkInstagram);
    }

    // Written only while the post and the variant still exist: a deletion during the wait drops the outcome.
    variant = context.model<PostVariant>(variantID);
    if (!variant || !context.model<Post>(postID))
        co_return;
    if (failure) {
        const QString message = publication::errorText(failure);
        variant->setPublishStateRaw(rawValue(PublishState::failed));
        variant->setErrorMessage(message);
        // This flag is what awaitsUser() reads. Only failures that publication::isUnknownOutcome
        // recognises hold the variant back from publish().
        variant->setIsOutcomeUnknown(publication::isUnknownOutcome(failure));
        errors.append(displayName(platform) + u" : "_s + message);
        co_return;
    }
    // errorMessage needs no clearing here: publish() cleared it when it set the variant to
    // "publishing".
    variant->setExternalID(outcome->externalID);
    variant->setPermalink(outcome->permalink);
    variant->setPublishStateRaw(rawValue(PublishState::published));
    variant->setPublishedAt(QDateTime::currentDateTimeUtc());
}

QCoro::Task<QList<MetaGraphClient::InstagramMedia>> SocialPublisher::uploadInstagramMedia(QList<PublishableMedia> media,
                                                                                          SupabaseClient *backend)
{
    // Checked before any upload, so a post without media fails at once.
    if (media.isEmpty())
        throw SocialError::instagramNeedsMedia();
    if (!backend)
        throw SocialError::notConfigured();
    const std::weak_ptr<const bool> alive = m_alive;
    QList<MetaGraphClient::InstagramMedia> items;
    // Media past MetaGraphClient::maxAlbumItems are dropped from the Instagram album without an
    // error.
    for (qsizetype i = 0; i < media.size() && i < MetaGraphClient::maxAlbumItems; ++i) {
        throwIfGone(alive);
        const PublishableMedia &medium = media.at(i);
        // Videos are uploaded as they are; only images are re-encoded.
        if (medium.kind == MediaKind::video) {
            const QUrl address = co_await m_clients.uploadMedia(*backend, medium);
            items.append(MetaGraphClient::InstagramMedia::video(address));
            continue;
        }
        // Decoding and re-encoding a large photo takes long: off the interface thread.
        QFuture<std::optional<QByteArray>> encoding = QtConcurrent::run(
            [bytes = medium.data] { return MetaGraphClient::instagramJPEG(bytes, instagramLongestSide); });
        const std::optional<QByteArray> jpeg = co_await encoding;
        throwIfGone(alive);
        // An image that cannot be encoded is skipped. If every item is skipped, the empty check
        // below fails the variant with instagramNeedsMedia.
        if (!jpeg)
            continue;
        PublishableMedia reencoded{*jpeg, u"image/jpeg"_s, MediaKind::image};
        const QUrl address = co_await m_clients.uploadMedia(*backend, std::move(reencoded));
        items.append(MetaGraphClient::InstagramMedia::image(address));
    }
    if (items.isEmpty())
        throw SocialError::instagramNeedsMedia();
    co_return items;
}

int SocialPublisher::recoverInterruptedPublications(ModelContext &context)
{
    // Any post still carrying publishingSince counts as interrupted. The changes are not saved
    // here.
    const QList<Post *> interrupted = context.fetch<Post>(
        [](const Post &p) { return p.publishingSince().has_value(); });
    for (Post *post : interrupted)
        settleInterrupted(*post);
    return int(interrupted.size());
}

void SocialPublisher::settleInterrupted(Post &post)
{
    for (PostVariant *variant : post.variants()) {
        // Whether the request left is not known, so the variant waits for the user instead of
        // being sent again.
        if (variant->publishState() == PublishState::publishing) {
            variant->setPublishStateRaw(rawValue(PublishState::failed));
            variant->setErrorMessage(unknownOutcomeMessage());
            variant->setIsOutcomeUnknown(true);
        }
    }
    post.setPublishingSince(std::nullopt);
    recomputePostStatus(post);
    // Example: with variant A published and variant B never started (still pending), when the rule
    // still gives publishing, published is 1 and no line is collected. The post becomes partial,
    // with unknownOutcomeMessage() as its lastError.
    if (post.status() != PostStatus::publishing)
        return;
    // Some enabled variants never started. The post is not sent again by itself: what went out and what did not
    // is for the user to check, and "Publier maintenant" then sends only what is not published.
    qsizetype published = 0;
    QStringList lines;
    for (const PostVariant *variant : post.variants()) {
        if (!variant->isEnabled())
            continue;
        published += variant->publishState() == PublishState::published ? 1 : 0;
        if (variant->publishState() == PublishState::failed)
            lines.append(displayName(variant->platform()) + u" : "_s + variant->errorMessage().value_or(QString()));
    }
    post.setStatus(published > 0 ? PostStatus::partial : PostStatus::failed);
    post.setLastError(lines.isEmpty() ? unknownOutcomeMessage() : lines.join(u'\n'));
}

} // namespace vesko
