/*
 * Turns the backend's view of a taken-back post into the sentence shown to the user, tells when
 * the backend has nothing left to do with a post, and asks it to send the post's cloud networks
 * again. cloudKeptLine and isCloudPostSettled read only a RemoteCloudPost. retryKeptCloudPost
 * reads the local Post through the ModelContext and awaits one backend request per network, in
 * turn, through the given callback. It then writes the variants' states, the post's status and its
 * last error, looking the post up again after the requests.
 */
#include "publishing/cloud/CloudKeptPost.h"

#include "model/Post.h"
#include "model/PostStatusRule.h"
#include "model/PostVariant.h"
#include "model/store/ModelContext.h"
#include "publishing/CloudPlatforms.h"
#include "publishing/PublishingCollaborators.h"
#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudOutcomeAnswer.h"
#include "publishing/cloud/CloudStatusMerge.h"
#include "publishing/platforms/PublicationText.h"

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// "Facebook", "Facebook et X", "Facebook, X et TikTok".
QString cloudKeptNames(const QStringList &names)
{
    // An empty list gives an empty string and a single name comes back alone; from two names on,
    // every name but the last is joined by commas.
    if (names.size() < 2)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(u", "_s) + u" et "_s + names.last();
}

// A raw platform that SocialPlatforms does not know is shown as the backend sent it rather than
// dropped.
QString cloudKeptName(const QString &platform)
{
    const std::optional<SocialPlatform> known = SocialPlatforms::fromRaw(platform);
    return known ? displayName(*known) : platform;
}

} // namespace

std::optional<QString> cloudKeptLine(const RemoteCloudPost &remote)
{
    QStringList published;
    QStringList sending;
    QStringList unknown;
    // Only published variants, processing ones and failures carrying the unknown-outcome text
    // count as kept; pending variants and failures with any other error were taken back and stay
    // out of the line.
    for (const RemoteCloudVariant &variant : remote.variants) {
        if (variant.state == u"published")
            published.append(cloudKeptName(variant.platform));
        else if (variant.state == u"processing")
            sending.append(cloudKeptName(variant.platform));
        else if (variant.state == u"failed" && variant.error == publication::unknownOutcomeText())
            unknown.append(cloudKeptName(variant.platform));
    }
    // The parts keep this order, published first, e.g. « publié sur Facebook, en cours d'envoi sur
    // X ».
    QStringList parts;
    if (!published.isEmpty())
        parts.append(u"publié sur "_s + cloudKeptNames(published));
    if (!sending.isEmpty())
        parts.append(u"en cours d'envoi sur "_s + cloudKeptNames(sending));
    if (!unknown.isEmpty())
        parts.append(u"résultat inconnu sur "_s + cloudKeptNames(unknown) + u" (vérifie sur le réseau)"_s);
    // When nothing is kept the caller gets no line at all rather than an empty sentence.
    if (parts.isEmpty())
        return std::nullopt;
    return u"Retiré du serveur VeskoDesk, sauf ce qui était déjà parti : "_s + parts.join(u", "_s) + u"."_s;
}

bool isCloudPostSettled(const RemoteCloudPost &remote)
{
    // Any other post status means the backend is still working on the post, whatever its variants
    // say.
    if (remote.status != u"published" && remote.status != u"partial" && remote.status != u"failed")
        return false;
    // A job sent again (« Publier à nouveau », a retry) waits or is being sent under a status that still tells the
    // first attempt: the backend has not finished with the post.
    return std::none_of(remote.variants.cbegin(), remote.variants.cend(), [](const RemoteCloudVariant &variant) {
        return variant.state == u"pending" || variant.state == u"processing";
    });
}

QCoro::Task<> retryKeptCloudPost(ModelContext &context, PersistentIdentifier postID, CloudJobRetry retry)
{
    QList<SocialPlatform> platforms;
    if (const Post *post = context.model<Post>(postID)) {
        for (const PostVariant *variant : post->variants()) {
            const PublishState state = variant->publishState();
            // Candidates come from the local states, read before any request; disabled variants
            // and platforms outside cloudPlatforms are never asked.
            if (variant->isEnabled() && cloudPlatforms().contains(variant->platform())
                && state != PublishState::published && state != PublishState::publishing
                && !SocialPublisher::awaitsUser(*variant))
                platforms.append(variant->platform());
        }
    }
    // The states here may be older than the backend's: it takes only what a network refused for certain or the
    // withdrawal took back, and names the jobs whose outcome it does not know, which then wait for the user here.
    QList<SocialPlatform> retried;
    QList<SocialPlatform> unknown;
    QList<SocialPlatform> lost;
    std::optional<QString> refusal;
    // Requests go one at a time, in variant order; an early return leaves every later network
    // unasked and the post untouched.
    for (SocialPlatform platform : std::as_const(platforms)) {
        const std::optional<CloudRetry> answer = co_await retry(platform);
        // The user decided otherwise meanwhile: that decision stands.
        if (!answer)
            co_return;
        // Only the first refusal's reason is kept, so with two refused networks the user reads the
        // first one's.
        if (answer->result == CloudRetry::Result::taken)
            retried.append(platform);
        else if (answer->result == CloudRetry::Result::outcomeUnknown)
            unknown.append(platform);
        else if (answer->result == CloudRetry::Result::answerLost)
            lost.append(platform);
        else
            refusal = refusal.value_or(answer->reason);
    }
    // Looked up again because the awaits above may outlive the earlier pointer; if the post was
    // deleted meanwhile, nothing is written.
    Post *post = context.model<Post>(postID);
    if (!post)
        co_return;
    QStringList names;
    for (PostVariant *variant : post->variants()) {
        // Unknown outcomes are marked failed with the unknown-outcome text and flag, so they wait
        // for the user's answer instead of being retried.
        if (unknown.contains(variant->platform())) {
            variant->setPublishStateRaw(rawValue(PublishState::failed));
            variant->setErrorMessage(publication::unknownOutcomeText());
            variant->setIsOutcomeUnknown(true);
            continue;
        }
        // Taken networks are reset to pending with no error, which also clears any earlier
        // unknown-outcome flag.
        if (!retried.contains(variant->platform()))
            continue;
        names.append(displayName(variant->platform()));
        variant->setPublishStateRaw(rawValue(PublishState::pending));
        variant->setErrorMessage(std::nullopt);
        variant->setIsOutcomeUnknown(false);
    }
    QStringList lines;
    // At least one taken network makes the post publishing; with none taken but some unknown, the
    // status is derived again from the variants; the refusal reason shows only when nothing was
    // taken, unknown or lost and some network was asked.
    if (!names.isEmpty()) {
        // The backend sends them at its next pass: their outcome comes back with the states it lists.
        post->setStatus(PostStatus::publishing);
        lines.append(u"Le serveur VeskoDesk publie de nouveau ce post sur "_s + cloudKeptNames(names) + u"."_s);
    } else if (!unknown.isEmpty()) {
        recomputePostStatus(*post);
    } else if (refusal && !platforms.isEmpty() && lost.isEmpty()) {
        lines.append(*refusal);
    }
    // A lost answer is told on top of any other line, since the backend may have sent those
    // networks.
    if (!lost.isEmpty()) {
        QStringList lostNames;
        for (SocialPlatform platform : std::as_const(lost))
            lostNames.append(displayName(platform));
        lines.append(u"Le serveur VeskoDesk n'a pas répondu : il publie peut-être de nouveau ce post sur "_s
                     + cloudKeptNames(lostNames) + u". La prochaine synchronisation le dira."_s);
    }
    if (const QString waiting = SocialPublisher::awaitingUserHint(*post); !waiting.isEmpty())
        lines.append(waiting);
    // When nothing else was said, the fallback text still replaces the previous last error.
    if (lines.isEmpty())
        lines.append(CloudPublishing::leftToServerText);
    // Lines are joined by newlines; e.g. one network taken plus a waiting hint gives two lines.
    post->setLastError(lines.join(u'\n'));
}

} // namespace vesko
