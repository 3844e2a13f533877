// Taking posts back from the backend: the withdrawals a run owes, those sent at once when the user takes a post
// back, switching the cloud off or signing out, and a post handed back to this computer by « Publier maintenant ».
//
// One rule for all of them (withdrawRecorded): before a withdrawal leaves, the post's cloud id is held and the post
// is unmarked, both on disk. Unmarked and held, a post is this computer's to publish once a state pull no longer
// lists it, and nobody's here until then; while the outcome is unknown the withdrawal is asked again, cloud on or
// off. A kill, a lost answer or a store that refuses anywhere in between leaves a state that the next run settles.
#include "publishing/cloud/CloudPublishingService.h"

#include "backend/FewAtOnce.h"
#include "backend/SupabaseClient.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "publishing/CloudPlatforms.h"
#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudKeptPost.h"
#include "publishing/cloud/CloudPostFormat.h"
#include "publishing/cloud/CloudStatusMerge.h"

#include <QCoroSignal>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

struct PostMarks {
    PersistentIdentifier post;
    std::optional<QDateTime> syncedAt;
    std::optional<QString> fingerprint;
};

// This computer publishes it once the backend no longer holds it.
bool isHandedBack(const Post &post)
{
    return (post.status() == PostStatus::scheduled || post.status() == PostStatus::publishing)
           && !cloudVariants(post).isEmpty();
}

// Unmarks the posts that carry `cloudID`, on disk. When the store cannot write and one of them is handed back to
// this computer, the marks are put back and the StoreError is thrown: the withdrawal must not leave. A post taken
// back (a draft, one without a network the backend publishes) is never published here, so its withdrawal leaves
// whatever the store does.
QList<PostMarks> unmarkSaved(ModelContext &context, const QString &cloudID)
{
    QList<PostMarks> marks;
    bool handedBack = false;
    for (Post *post : context.fetchMatching<Post>(Post::CloudID, cloudID,
                                                  [](const Post &p) { return p.cloudSyncedAt().has_value(); })) {
        marks.append({post->persistentModelID(), post->cloudSyncedAt(), post->cloudFingerprint()});
        handedBack = handedBack || isHandedBack(*post);
        post->setCloudSyncedAt(std::nullopt);
        post->setCloudFingerprint(std::nullopt);
    }
    if (marks.isEmpty())
        return marks;
    try {
        context.save();
    } catch (const StoreError &) {
        if (!handedBack)
            return marks;
        for (const PostMarks &mark : std::as_const(marks)) {
            if (Post *post = context.model<Post>(mark.post)) {
                post->setCloudSyncedAt(mark.syncedAt);
                post->setCloudFingerprint(mark.fingerprint);
            }
        }
        throw;
    }
    return marks;
}

// What the posts carrying `cloudID` say of what the backend is to do with it: taken back or not, when, and on which
// networks. What the application writes by itself (states, sentences, marks) leaves it as it is.
quint64 copyFate(ModelContext &context, const QString &cloudID)
{
    quint64 fate = CloudCopies::goneFate;
    for (const Post *post : context.fetchMatching<Post>(Post::CloudID, cloudID)) {
        const QList<PostVariant *> variants = cloudVariants(*post);
        QList<int> platforms;
        for (const PostVariant *variant : variants)
            platforms.append(int(variant->platform()));
        const std::optional<QDateTime> when = post->scheduledAt();
        fate = qHashMulti(fate + 1, post->status() == PostStatus::draft, variants.isEmpty(), post->isProposal(),
                          when ? when->toMSecsSinceEpoch() : -1, platforms)
               | 1u;
    }
    return fate;
}

} // namespace

void CloudPublishingService::setContext(ModelContext *context)
{
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    m_context = context;
    m_touchedCloudIDs.clear();
    m_cloudIDsToHold.clear();
    if (!context)
        return;
    connect(context, &ModelContext::didChange, this, &CloudPublishingService::noteChanges);
    // What the ledger still holds was not confirmed taken back before this start: its posts say so now.
    for (auto it = m_held.entries().cbegin(); it != m_held.entries().cend(); ++it)
        m_lateTakeBacks.insert(it.key());
    sayWhatIsTrueOfTakeBacks();
}

void CloudPublishingService::noteChanges(const ChangeSet &changes)
{
    if (!m_context)
        return;
    // `mayBeUnheld`: a post that came in mirrored (a Telegram proposal the backend planned), or went while mirrored
    // before its id was held, is held at once, so that the backend's copy is taken back once it is gone.
    // The copies whose fate is read again, once each however many of their rows changed; one named unconfirmed is
    // named as its post is called now.
    QSet<QString> fates;
    const auto touch = [this, &fates](const Post *post, bool mayBeUnheld) {
        const std::optional<QString> cloudID = post ? post->cloudID() : std::nullopt;
        if (!cloudID)
            return;
        fates.insert(*cloudID);
        if (m_held.holder(*cloudID))
            m_touchedCloudIDs.insert(*cloudID);
        else if (mayBeUnheld && mayStillBePublishedByBackend(*post))
            m_cloudIDsToHold.insert(*cloudID);
    };
    for (const QList<PersistentIdentifier> *ids : {&changes.inserted, &changes.updated}) {
        const bool cameIn = ids == &changes.inserted;
        for (const PersistentIdentifier &id : *ids) {
            if (id.entityName() == u"Post")
                touch(m_context->model<Post>(id), cameIn);
            else if (id.entityName() == u"PostVariant") {
                if (const PostVariant *variant = m_context->model<PostVariant>(id))
                    touch(variant->post(), false);
            }
        }
    }
    // A deleted post is judged by the id it carried when it went. A variant deleted alone leaves its post among the
    // updated ones, and one deleted with its post goes with it. Should a deleted post not be at hand, what it carried
    // is unknown: every held id is judged.
    for (const PersistentIdentifier &id : changes.deleted) {
        if (id.entityName() != u"Post")
            continue;
        if (const Post *post = changes.deletedAs<Post>(id))
            touch(post, true);
        else
            m_judgeAllTakeBacks = m_judgeAllTakeBacks || !m_held.entries().isEmpty();
    }
    for (const QString &cloudID : std::as_const(fates)) {
        noteFate(*m_context, cloudID);
        renameUnconfirmedWithdrawal(*m_context, cloudID);
    }
    if (!m_touchedCloudIDs.isEmpty() || m_judgeAllTakeBacks || !m_cloudIDsToHold.isEmpty())
        scheduleTakeBacks();
}

void CloudPublishingService::scheduleTakeBacks()
{
    if (m_takeBacksScheduled)
        return;
    m_takeBacksScheduled = true;
    // After the changes of this turn: a post edited in several steps is judged once they are all made.
    QTimer::singleShot(0, this, [this] {
        m_takeBacksScheduled = false;
        const std::optional<Backend> backend = signedInBackend();
        if (m_context) {
            for (const QString &cloudID : std::as_const(m_touchedCloudIDs))
                judgeTakeBack(*m_context, cloudID, backend.has_value());
        }
        if (!m_context || !backend) {
            // Judged all at once by the first pass after someone signs in.
            m_touchedCloudIDs.clear();
            return;
        }
        QStringList incoming;
        for (const QString &cloudID : std::exchange(m_cloudIDsToHold, {})) {
            if (!m_held.holder(cloudID))
                incoming.append(cloudID);
        }
        try {
            m_held.hold(incoming, backend->userID);
            for (const QString &cloudID : std::as_const(incoming))
                m_touchedCloudIDs.insert(cloudID);
        } catch (const StoreError &) {
            // Held at the next change, or by the next run of the mirror while their posts are here.
            for (const QString &cloudID : std::as_const(incoming))
                m_cloudIDsToHold.insert(cloudID);
        }
        // A run on its way takes the new ids in before it ends.
        if (m_withdrawingTakenBack)
            return;
        if (!m_judgeAllTakeBacks
            && owedWithdrawals(*m_context, backend->userID, Owed::takenBack, &m_touchedCloudIDs).isEmpty()) {
            m_touchedCloudIDs.clear();
            return;
        }
        QCoro::connect(sendTakeBacks(*m_context), this, [] {});
    });
}

bool CloudPublishingService::mayStillBePublishedByBackend(const Post &post)
{
    return post.cloudSyncedAt() && post.cloudID()
           && (post.status() == PostStatus::scheduled || post.status() == PostStatus::publishing);
}

const Post *CloudPublishingService::postCarrying(ModelContext &context, const QString &cloudID)
{
    const QList<Post *> posts = context.fetchMatching<Post>(Post::CloudID, cloudID);
    return posts.isEmpty() ? nullptr : posts.constFirst();
}

bool CloudPublishingService::isTakingBack() const
{
    return m_withdrawingTakenBack || m_takeBacksScheduled || m_removing
           || (m_context && !takenBackOnTheirWay(*m_context).isEmpty());
}

void CloudPublishingService::noteFate(ModelContext &context, const QString &cloudID)
{
    m_copies.observeFate(cloudID, copyFate(context, cloudID));
}

QStringList CloudPublishingService::takenBackOnTheirWay(ModelContext &context) const
{
    const QDateTime moment = now();
    QStringList cloudIDs;
    for (const QString &cloudID : m_copies.onTheirWay()) {
        if (owesWithdrawal(postCarrying(context, cloudID), moment, Owed::takenBack))
            cloudIDs.append(cloudID);
    }
    cloudIDs.sort();
    return cloudIDs;
}

bool CloudPublishingService::owesWithdrawal(const Post *post, const QDateTime &now, Owed which) const
{
    // Gone from the store, back to draft, or without a platform the cloud publishes: the backend must not
    // publish it.
    if (!post || post->status() == PostStatus::draft || cloudVariants(*post).isEmpty())
        return true;
    if (which == Owed::takenBack)
        return false;
    if (post->cloudSyncedAt()) {
        // Everything taken back: all but a post due within the lead time, already the backend's to publish.
        const std::optional<QDateTime> when = post->scheduledAt();
        const bool due = post->status() == PostStatus::scheduled && (!when || *when <= now.addSecs(leadSeconds));
        return which == Owed::all && !due;
    }
    // Not marked mirrored (handed back, an earlier withdrawal unanswered, a push never answered): a run of the mirror
    // pushes it again if it is one to mirror, and takes it back otherwise.
    return which != Owed::byMirror || !isEligible(*post, now);
}

CloudWithdrawalIntent CloudPublishingService::withdrawalIntent(const Post *post)
{
    // Deleted, back to draft, or left without a platform the cloud publishes: the user took it back. Otherwise it
    // stopped being one to mirror (due, or a proposal), and the backend finishes what it began.
    if (!post || post->status() == PostStatus::draft || cloudVariants(*post).isEmpty())
        return CloudWithdrawalIntent::takeBack;
    return CloudWithdrawalIntent::handOver;
}

QList<CloudPublishingService::OwedWithdrawal> CloudPublishingService::owedWithdrawals(ModelContext &context,
                                                                                      const QString &userID, Owed which,
                                                                                      const QSet<QString> *among) const
{
    QList<OwedWithdrawal> owed;
    QStringList candidates;
    if (among) {
        for (const QString &cloudID : *among) {
            if (m_held.holder(cloudID) == userID)
                candidates.append(cloudID);
        }
    } else {
        // Everything taken back: a post mirrored before its id was held is the user's backend's all the same.
        if (which == Owed::all) {
            for (const Post *post :
                 context.fetch<Post>([](const Post &p) { return p.cloudSyncedAt() && p.cloudID().has_value(); })) {
                if (!m_held.holder(*post->cloudID()))
                    candidates.append(*post->cloudID());
            }
        }
        for (auto it = m_held.entries().cbegin(); it != m_held.entries().cend(); ++it) {
            if (it.value() == userID)
                candidates.append(it.key());
        }
    }
    if (candidates.isEmpty())
        return owed;
    candidates.sort();
    candidates.removeDuplicates();
    const QDateTime moment = now();
    for (const QString &cloudID : std::as_const(candidates)) {
        if (m_copies.isBeingSettled(cloudID))
            continue;
        const Post *post = postCarrying(context, cloudID);
        // One the backend settled and nobody pushed since has nothing left to take back: it keeps what went out.
        if (m_copies.isSettled(cloudID) && !(post && post->cloudSyncedAt()))
            continue;
        if (owesWithdrawal(post, moment, which))
            owed.append({cloudID, withdrawalIntent(post)});
    }
    return owed;
}

QCoro::Task<CloudWithdrawal> CloudPublishingService::withdrawRecorded(ModelContext &context, SupabaseClient &client,
                                                                      QString userID, QString cloudID,
                                                                      CloudWithdrawalIntent intent)
{
    QPointer<CloudPublishingService> self(this);
    // A hand-over judged before the user took the post back (while it waited for its turn) leaves as a take-back.
    if (intent == CloudWithdrawalIntent::handOver)
        intent = withdrawalIntent(postCarrying(context, cloudID));
    // The user's own (a take-back, or everything at a switch-off or a sign-out) is what its posts say from now on; a
    // hand-over the mirror owes leaves them saying why the copy was held.
    const bool asked = intent == CloudWithdrawalIntent::takeBack || m_withdrawingAll;
    m_held.hold(cloudID, userID, asked ? std::optional(CloudHeldPosts::Reason::withdrawal) : std::nullopt);
    noteFate(context, cloudID);
    const QList<PostMarks> marks = unmarkSaved(context, cloudID);
    const CloudCopies::Stamp sentAt = m_copies.beginWithdrawal(cloudID);
    tellTakeBackWhenLate(cloudID);
    const CloudWithdrawal answer = co_await withdrawCloudPost(client, cloudID, intent);
    if (!self)
        co_return answer;
    // Unanswered: a post taken back says at once that the backend may still publish it.
    if (answer == CloudWithdrawal::failed) {
        m_takeBacksToTell.remove(cloudID);
        m_lateTakeBacks.insert(cloudID);
    }
    noteFate(context, cloudID);
    // Answered: not asked again before a state pull says whether a push on its way brought the post back.
    m_copies.endWithdrawal(cloudID, answer != CloudWithdrawal::failed, sentAt);
    Q_EMIT withdrawalEnded();
    // The user decided something about the post while it was on its way (put it back to draft after a hand-over, say):
    // the take-back that waited for this answer is judged now.
    if (m_copies.decidedSince(cloudID, sentAt))
        judgeTakeBackAgain(cloudID);
    // The backend began it and publishes the rest: a post still to come stays its own, unless the user decided
    // something about it since the withdrawal left; it is judged again as it is now.
    if (answer == CloudWithdrawal::kept && !m_copies.decidedSince(cloudID, sentAt)) {
        bool marked = false;
        for (Post *post : context.fetchMatching<Post>(Post::CloudID, cloudID)) {
            if (!isHandedBack(*post))
                continue;
            const auto mark = std::find_if(marks.cbegin(), marks.cend(),
                                           [post](const PostMarks &m) { return m.post == post->persistentModelID(); });
            post->setCloudSyncedAt(mark != marks.cend() ? mark->syncedAt : now());
            post->setCloudFingerprint(mark != marks.cend() ? mark->fingerprint : std::nullopt);
            marked = true;
        }
        if (marked) {
            try {
                context.save();
            } catch (const Error &) {
                // Unmarked on disk, the post is asked for again at the next run and answered the same.
            }
        }
    }
    // Kept: part of it went out, which may answer a question a post here still asks.
    if (answer == CloudWithdrawal::kept)
        learnStatesBeside(context, cloudID);
    // Gone for certain when nothing that may have brought the copy back is unanswered: the backend holds it no more,
    // whatever a pull would say, and it leaves the ledger and every sentence now.
    if (answer == CloudWithdrawal::withdrawn && m_copies.isCreationCertain(cloudID))
        m_held.forget(cloudID);
    // What its posts said before the withdrawal left (left to the backend) is no longer what is known. The answer is
    // about this copy alone: a burst of them after an outage costs what each changed, not a reading of the store.
    takeConfirmations(context, cloudID);
    co_return answer;
}

QCoro::Task<int> CloudPublishingService::sendOwedWithdrawals(ModelContext &context, SupabaseClient &client,
                                                             QString userID, Owed which)
{
    co_return co_await sendWithdrawals(context, client, userID, owedWithdrawals(context, userID, which));
}

QCoro::Task<int> CloudPublishingService::sendWithdrawals(ModelContext &context, SupabaseClient &client, QString userID,
                                                         QList<OwedWithdrawal> owed)
{
    // A few at once: each waits on the network, so that many posts take about as long as the slowest few, not all of
    // them end to end. Each keeps its own record (held, unmarked) before it leaves.
    constexpr int atOnce = 4;
    QPointer<CloudPublishingService> self(this);
    int unknown = 0;
    const std::function<QCoro::Task<>(int)> send = [this, self, &context, &client, &userID, &owed,
                                                    &unknown](int index) -> QCoro::Task<> {
        const OwedWithdrawal &withdrawal = owed.at(index);
        // Sent meanwhile by another run (a take-back sent at once, a run of the mirror), or a push of it began
        // meanwhile: judged again once that is answered.
        if (!self || m_copies.isBeingSettled(withdrawal.cloudID))
            co_return;
        const CloudWithdrawal answer = co_await withdrawRecorded(context, client, userID, withdrawal.cloudID,
                                                                 withdrawal.intent);
        if (answer == CloudWithdrawal::failed)
            ++unknown;
    };
    co_await runFewAtOnce(int(owed.size()), atOnce, send);
    co_return unknown;
}

QCoro::Task<> CloudPublishingService::withdrawTakenBack(ModelContext &context)
{
    m_judgeAllTakeBacks = true;
    co_await sendTakeBacks(context);
}

void CloudPublishingService::sendOwedWithdrawalsBeside(ModelContext &context)
{
    m_owedWithdrawalsAsked = true;
    QCoro::connect(sendTakeBacks(context), this, [] {});
}

QCoro::Task<> CloudPublishingService::sendTakeBacks(ModelContext &context)
{
    // An account unlinked meanwhile leaves the backend beside these withdrawals.
    sendOwedRemovalsBeside();
    const std::optional<Backend> backend = signedInBackend();
    if (!backend || m_withdrawingAll || m_withdrawingTakenBack)
        co_return;
    QPointer<CloudPublishingService> self(this);
    m_withdrawingTakenBack = true;
    m_sentByWithdrawalRun.clear();
    while (m_judgeAllTakeBacks || !m_touchedCloudIDs.isEmpty() || m_owedWithdrawalsAsked) {
        const bool all = std::exchange(m_judgeAllTakeBacks, false);
        const QSet<QString> touched = std::exchange(m_touchedCloudIDs, {});
        QList<OwedWithdrawal> owed;
        if (std::exchange(m_owedWithdrawalsAsked, false)) {
            // Every take-back is among them. The cloud on, the mirror pushes again what it mirrors and takes back the
            // rest; off, the backend is to hold nothing but the posts it kept.
            owed = owedWithdrawals(context, backend->userID, isActive() ? Owed::byMirror : Owed::notMirrored);
        } else {
            owed = owedWithdrawals(context, backend->userID, Owed::takenBack, all ? nullptr : &touched);
        }
        owed.removeIf(
            [this](const OwedWithdrawal &withdrawal) { return m_sentByWithdrawalRun.contains(withdrawal.cloudID); });
        for (const OwedWithdrawal &withdrawal : std::as_const(owed))
            m_sentByWithdrawalRun.insert(withdrawal.cloudID);
        try {
            co_await sendWithdrawals(context, *backend->client, backend->userID, owed);
        } catch (const StoreError &) {
            // The ledger could not hold the id: nothing was sent; a later run sends it once the file takes it.
        }
        if (!self)
            co_return;
    }
    m_withdrawingTakenBack = false;
    m_sentByWithdrawalRun.clear();
    Q_EMIT takeBacksEnded();
}

void CloudPublishingService::endRestoring(const QString &cloudID, bool definite)
{
    m_copies.endRestore(cloudID, definite);
    // A take-back of the post waited for this answer: judged now, unless its withdrawal already follows.
    judgeTakeBackAgain(cloudID);
}

void CloudPublishingService::judgeTakeBackAgain(const QString &cloudID)
{
    // What a run of withdrawals sent already was about the copy as it was then: that run sends it again if it is owed.
    m_sentByWithdrawalRun.remove(cloudID);
    m_touchedCloudIDs.insert(cloudID);
    scheduleTakeBacks();
}

QCoro::Task<> CloudPublishingService::withdrawalsOfEnded(QString cloudID)
{
    QPointer<CloudPublishingService> self(this);
    while (self && m_copies.isWithdrawing(cloudID))
        co_await qCoro(this, &CloudPublishingService::withdrawalEnded);
}

QCoro::Task<int> CloudPublishingService::withdrawMirrored(ModelContext &context)
{
    QPointer<CloudPublishingService> self(this);
    // Signing out or switching off is the user's decision about every copy: an answer to a request that left before
    // it no longer hands a post to the backend.
    m_copies.decideAll();
    // An account unlinked meanwhile leaves the backend beside these withdrawals.
    sendOwedRemovalsBeside();
    // A run on its way could push after these withdrawals, and the run of withdrawals could be answered after their
    // pull: both end first, and neither starts until these are done.
    while (self && (m_isSyncing || m_withdrawingTakenBack)) {
        if (m_isSyncing)
            co_await qCoro(this, &CloudPublishingService::isSyncingChanged);
        else
            co_await qCoro(this, &CloudPublishingService::takeBacksEnded);
    }
    if (!self)
        co_return 0;
    const std::optional<Backend> backend = signedInBackend();
    if (!backend || m_withdrawingAll)
        co_return 0;
    m_withdrawingAll = true;
    SupabaseClient *client = backend->client;
    const QString userID = backend->userID;
    adoptUser(context, userID);
    // Whatever is sent below, the user asked for every copy to go: what the backend may still publish says so, and the
    // quit names it.
    QStringList held;
    for (auto it = m_held.entries().cbegin(); it != m_held.entries().cend(); ++it) {
        if (it.value() == userID)
            held.append(it.key());
    }
    m_held.hold(held, userID, CloudHeldPosts::Reason::withdrawal);
    bool stored = true;
    try {
        co_await sendOwedWithdrawals(context, *client, userID, Owed::all);
    } catch (const StoreError &) {
        // The store does not write: nothing more is taken back until it does.
        stored = false;
    }
    if (!self)
        co_return 0;
    if (stored) {
        try {
            co_await pullStates(context, *client, userID);
        } catch (const std::exception &) {
            // The ids stay held: the backend may still list those posts.
        }
        if (!self)
            co_return 0;
    }
    m_withdrawingAll = false;
    try {
        context.save();
    } catch (const Error &) {
        // The automatic save tries again.
    }
    // What the backend may still publish: unanswered, not sent, listed again by the pull, or answered without a
    // pull to confirm it.
    QSet<QString> unconfirmed = awaitingWithdrawalConfirmation(context, userID);
    for (const OwedWithdrawal &owed : owedWithdrawals(context, userID, Owed::all))
        unconfirmed.insert(owed.cloudID);
    // A put-back still on its way may leave the backend holding its copy whatever was withdrawn.
    for (const QString &cloudID : m_copies.onTheirWay()) {
        if (m_copies.isRestoring(cloudID) && m_held.holder(cloudID) == userID)
            unconfirmed.insert(cloudID);
    }
    QStringList ids = unconfirmed.values();
    ids.sort();
    setUnconfirmedWithdrawals(context, ids);
    co_return int(ids.size());
}

QCoro::Task<bool> CloudPublishingService::reclaimForLocalPublishing(ModelContext &context, PersistentIdentifier postID)
{
    QPointer<CloudPublishingService> self(this);
    const auto refuse = [&context, postID](const QString &why) {
        if (Post *post = context.model<Post>(postID))
            post->setLastError(why);
        return false;
    };
    const std::optional<Backend> backend = activeBackend();
    const Post *post = context.model<Post>(postID);
    if (!post)
        co_return false;
    if (!backend || isHeldByOtherUser(*post, backend->userID))
        co_return refuse(leftToBackendText(*post));
    SupabaseClient *client = backend->client;
    const std::optional<QString> cloudID = post->cloudID();
    if (!cloudID) {
        Post *current = context.model<Post>(postID);
        current->setCloudSyncedAt(std::nullopt);
        current->setCloudFingerprint(std::nullopt);
        co_return true;
    }
    const QString id = *cloudID;
    const QString userID = backend->userID;
    noteFate(context, id);
    const CloudCopies::Stamp askedAt = m_copies.now();
    CloudWithdrawal answer = CloudWithdrawal::failed;
    try {
        // Published now: what waited on the backend is taken back, and sent again below if the backend keeps it.
        answer = co_await withdrawRecorded(context, *client, userID, id, CloudWithdrawalIntent::takeBack);
    } catch (const StoreError &error) {
        // Nothing is sent, here or to the backend: the post is left as it was, and tried again at the next pass.
        if (self)
            refuse(SocialPublisher::notSavedMessage(error.message()));
        co_return false;
    }
    if (!self)
        co_return false;
    if (answer == CloudWithdrawal::kept) {
        // Part of it may be online: the backend keeps the post, and sends again what the networks refused, unless the
        // user took the post back meanwhile.
        const CloudJobRetry retry = [this, self, &context, client, id, userID,
                                     askedAt](SocialPlatform platform) -> QCoro::Task<std::optional<CloudRetry>> {
            if (!self)
                co_return std::nullopt;
            auto retried = std::make_shared<CloudRetry>();
            const auto send = [client, id, platform, retried]() -> QCoro::Task<BackendAnswer> {
                *retried = co_await retryRefusedCloudJob(*client, id, platform);
                if (retried->result == CloudRetry::Result::answerLost)
                    co_return BackendAnswer{BackendAnswer::Result::unknown, retried->reason};
                if (retried->result == CloudRetry::Result::taken)
                    co_return BackendAnswer{};
                co_return BackendAnswer{BackendAnswer::Result::notTaken, retried->reason};
            };
            const BackendAnswer sent = co_await putBack(context, id, platform, userID, askedAt, send);
            if (sent.result == BackendAnswer::Result::superseded)
                co_return std::nullopt;
            co_return *retried;
        };
        try {
            co_await retryKeptCloudPost(context, postID, retry);
        } catch (const StoreError &error) {
            if (self)
                refuse(SocialPublisher::notSavedMessage(error.message()));
        }
        co_return false;
    }
    if (answer != CloudWithdrawal::withdrawn)
        co_return refuse(withdrawalUnconfirmedText);
    // The user took the post back after the click (back to draft, deleted, off every network the backend publishes):
    // that decision stands over the click, and nothing is published from here.
    const auto takenBackSinceTheClick = [this, &context, postID, id, askedAt] {
        return m_copies.decidedSince(id, askedAt)
               && owesWithdrawal(context.model<Post>(postID), now(), Owed::takenBack);
    };
    if (takenBackSinceTheClick())
        co_return false;
    QList<RemoteCloudPost> remote;
    const CloudCopies::Stamp pulledAt = m_copies.beginPull();
    try {
        remote = co_await fetchStates(*client);
    } catch (const std::exception &) {
        if (!self)
            co_return false;
        // The withdrawal's answer proved it gone already (it left the ledger): the states only confirm it.
        if (!m_held.holder(id))
            co_return !takenBackSinceTheClick();
        co_return refuse(withdrawalUnconfirmedText);
    }
    if (!self)
        co_return false;
    Post *current = context.model<Post>(postID);
    if (!current)
        co_return false;
    // Something happened to the copy while the states were on their way: they may no longer be true of it, and only
    // the withdrawal's own answer may have proved it gone.
    if (!m_copies.pullSpeaksFor(id, pulledAt)) {
        if (!m_held.holder(id))
            co_return !takenBackSinceTheClick();
        co_return refuse(withdrawalUnconfirmedText);
    }
    // What the backend published before the withdrawal comes back; the post is not reset here.
    mergeCloudStates({current}, remote, now(), [](const Post &) { return false; });
    // These states settle the answer: asked again only if they still list the post.
    takeStates(pulledAt, remote, userID);
    // Listed again: a push that was on its way landed after the withdrawal.
    if (std::any_of(remote.cbegin(), remote.cend(), [&id](const RemoteCloudPost &r) { return r.id == id; })) {
        try {
            m_held.hold(id, userID, CloudHeldPosts::Reason::withdrawal);
        } catch (const StoreError &) {
            // Held again by the next pull that lists it; until then the post stays out of this computer's hands.
        }
        co_return refuse(withdrawalUnconfirmedText);
    }
    m_held.forget(id);
    // These states spoke for every copy of this backend (takeStates), not only this one: read once for this pull.
    takeConfirmations(context);
    co_return !takenBackSinceTheClick();
}

} // namespace vesko
