// Putting a copy back on the backend: a push, « Publier à nouveau » on a job whose outcome is unknown, a job sent
// again for « Publier maintenant » on a post the backend keeps. Whatever may leave the backend holding a copy again
// is held on disk before it leaves, and what it answers is applied only while the user decided nothing newer about
// the post; a put-back whose answer was lost stays on disk until a pull tells whether the backend took it.
#include "publishing/cloud/CloudPublishingService.h"

#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/store/ModelContext.h"
#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudOutcomeAnswer.h"
#include "publishing/cloud/CloudStatusMerge.h"
#include "publishing/platforms/PublicationText.h"

namespace vesko {

namespace {

// A put-back whose answer was lost turned out not taken: the post asks the user again, as before it left.
void askAgain(Post &post)
{
    if (post.lastError() != putBackUnknownText)
        return;
    const QString waiting = SocialPublisher::awaitingUserHint(post);
    post.setLastError(waiting.isEmpty() ? std::nullopt : std::optional(waiting));
}

} // namespace

CloudPublishingService::Restoring::Restoring(CloudPublishingService &service, QString cloudID, bool newCopy)
    : m_service(&service)
    , m_cloudID(std::move(cloudID))
    , m_stamp(service.m_copies.beginRestore(m_cloudID, newCopy))
{
}

CloudPublishingService::Restoring::~Restoring()
{
    if (m_service)
        m_service->endRestoring(m_cloudID, m_definite);
}

std::unique_ptr<CloudPublishingService::Restoring> CloudPublishingService::restoringOnBackend(const QString &cloudID,
                                                                                              const QString &userID,
                                                                                              bool newCopy)
{
    // Whatever was asked before, this request may leave the copy there again: that is what its posts say until a pull.
    m_held.hold(cloudID, userID, CloudHeldPosts::Reason::sending);
    return std::make_unique<Restoring>(*this, cloudID, newCopy);
}

QCoro::Task<BackendAnswer> CloudPublishingService::putBack(ModelContext &context, QString cloudID,
                                                           SocialPlatform platform, QString userID,
                                                           CloudCopies::Stamp decidedBy,
                                                           std::function<QCoro::Task<BackendAnswer>()> send)
{
    QPointer<CloudPublishingService> self(this);
    const auto takenBack = [this, &context, &cloudID] {
        return owesWithdrawal(postCarrying(context, cloudID), now(), Owed::takenBack);
    };
    // A withdrawal on its way is answered first: sent after it, the put-back could reach the backend first and be
    // taken back with it.
    co_await withdrawalsOfEnded(cloudID);
    if (!self)
        co_return BackendAnswer{BackendAnswer::Result::superseded, QString()};
    // Taken back since the user asked: nothing leaves.
    noteFate(context, cloudID);
    if (m_copies.decidedSince(cloudID, decidedBy) && takenBack()) {
        sayWhatIsTrue(context, cloudID);
        co_return BackendAnswer{BackendAnswer::Result::superseded, QString()};
    }
    // On disk before it leaves: should the answer be lost, or the application end first, the next pull of this user's
    // backend settles it. Held for this user first: the held ledger names whose backend may have taken it.
    m_held.hold(cloudID, userID);
    m_copies.recordPutBack(cloudID, platform);
    const std::unique_ptr<Restoring> restoring = restoringOnBackend(cloudID, userID);
    BackendAnswer sent = co_await send();
    if (!self)
        co_return sent;
    const bool definite = sent.result != BackendAnswer::Result::unknown;
    if (definite)
        m_copies.forgetPutBack(cloudID, platform);
    restoring->answered(definite);
    // Taken while the user took the post back: the take-back that waited for this answer is judged after it, and the
    // post stays as the user left it.
    noteFate(context, cloudID);
    if (sent.result == BackendAnswer::Result::taken && m_copies.decidedSince(cloudID, restoring->stamp())
        && takenBack()) {
        sent = BackendAnswer{BackendAnswer::Result::superseded, QString()};
        sayWhatIsTrue(context, cloudID);
    }
    co_return sent;
}

void CloudPublishingService::settlePutBacks(ModelContext &context, const QList<RemoteCloudPost> &remote,
                                            CloudCopies::Stamp pulledAt, const QString &userID)
{
    const QHash<QString, QList<SocialPlatform>> putBacks = m_copies.allPutBacks();
    if (putBacks.isEmpty())
        return;
    QHash<QString, const RemoteCloudPost *> byID;
    for (const RemoteCloudPost &entry : remote)
        byID.insert(entry.id, &entry);
    const QDateTime moment = now();
    for (auto it = putBacks.cbegin(); it != putBacks.cend(); ++it) {
        // Something happened to the copy since the pull left: the next one settles it. Held for another user: only
        // that user's backend can tell whether it took it, and this one does not list it.
        const std::optional<QString> holder = m_held.holder(it.key());
        if (!m_copies.pullSpeaksFor(it.key(), pulledAt) || (holder && *holder != userID))
            continue;
        const RemoteCloudPost *listed = byID.value(it.key());
        for (SocialPlatform platform : it.value()) {
            const RemoteCloudVariant *job = nullptr;
            for (const RemoteCloudVariant &variant : listed ? listed->variants : QList<RemoteCloudVariant>()) {
                if (variant.platform == rawValue(platform))
                    job = &variant;
            }
            m_copies.forgetPutBack(it.key(), platform);
            // Still waiting for the user's answer there: the backend did not take it, and the question is open here.
            const bool taken = job
                               && (job->state == u"pending" || job->state == u"processing"
                                   || job->state == u"published");
            for (Post *post : context.fetchMatching<Post>(Post::CloudID, it.key())) {
                for (PostVariant *variant : post->variants()) {
                    if (variant->platform() != platform)
                        continue;
                    if (taken && !owesWithdrawal(post, moment, Owed::takenBack)
                        && variant->publishState() != PublishState::published)
                        SocialPublisher::handBackToBackend(*variant);
                    else if (!taken)
                        askAgain(*post);
                }
            }
        }
    }
}

void CloudPublishingService::forgetPutBacksOf(ModelContext *context, const QString &userID)
{
    const QHash<QString, QList<SocialPlatform>> putBacks = m_copies.allPutBacks();
    for (auto it = putBacks.cbegin(); it != putBacks.cend(); ++it) {
        if (m_held.holder(it.key()) != userID)
            continue;
        for (SocialPlatform platform : it.value())
            m_copies.forgetPutBack(it.key(), platform);
        if (!context)
            continue;
        for (Post *post : context->fetchMatching<Post>(Post::CloudID, it.key()))
            askAgain(*post);
    }
}

} // namespace vesko
