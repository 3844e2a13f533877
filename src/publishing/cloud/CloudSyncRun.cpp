// The periodic run of the cloud mirror and the withdrawals: what goes up, what is taken back, and the states that
// come down.
#include "publishing/cloud/CloudPublishingService.h"

#include "backend/AccountStore.h"
#include "backend/MediaUploader.h"
#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "publishing/AutoVisual.h"
#include "publishing/CloudPlatforms.h"
#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudKeptPost.h"
#include "publishing/cloud/CloudOutcomeAnswer.h"
#include "publishing/cloud/CloudPostFormat.h"
#include "publishing/cloud/CloudStatusMerge.h"
#include "publishing/cloud/CloudWithdrawal.h"
#include "publishing/platforms/MetaGraphClient.h"

#include <QCoroSignal>
#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Images leave this computer at most this long on their longest side.
constexpr int kCloudRunImageSide = 1440;

QString cloudRunErrorText(const std::exception &failure)
{
    if (const auto *error = dynamic_cast<const Error *>(&failure))
        return error->message();
    return QString::fromUtf8(failure.what());
}

SupabaseClient::FunctionCall cloudRunPostsCall(QByteArray method, std::optional<QByteArray> body)
{
    SupabaseClient::FunctionCall call;
    call.function = u"cloud-sync"_s;
    call.action = u"posts"_s;
    call.method = std::move(method);
    call.body = std::move(body);
    return call;
}

} // namespace

bool CloudPublishingService::isEligible(const Post &post, const QDateTime &now) const
{
    if (post.status() != PostStatus::scheduled || post.isProposal() || cloudVariants(post).isEmpty())
        return false;
    const std::optional<QDateTime> when = post.scheduledAt();
    return when && *when > now.addSecs(leadSeconds);
}

bool CloudPublishingService::isPushable(const PersistentIdentifier &postID, const Post &post) const
{
    return isEligible(post, now()) && !isPublishedHere(postID);
}

QCoro::Task<> CloudPublishingService::syncAll(ModelContext &context)
{
    std::optional<Backend> backend = activeBackend();
    if (!backend || m_isSyncing || m_withdrawingAll)
        co_return;
    setIsSyncing(true);
    QPointer<CloudPublishingService> self(this);
    SupabaseClient *client = backend->client;
    const QString userID = backend->userID;
    adoptUser(context, userID);

    m_runStepFailure.reset();
    std::optional<QString> failure;
    int counter = 0;
    // An account unlinked since leaves the backend beside the run: nothing here waits for the backend's answer.
    sendOwedRemovalsBeside();
    try {
        // Posts mirrored before their ids were kept: the backend holds them for this user while it may still publish
        // them.
        QStringList unheld;
        for (const Post *post : context.fetch<Post>(&CloudPublishingService::mayStillBePublishedByBackend)) {
            if (!m_held.holder(*post->cloudID()))
                unheld.append(*post->cloudID());
        }
        m_held.hold(unheld, userID);
        // The withdrawals owed leave beside the run, held first: nothing here waits for the backend's answers. A push
        // never overtakes a withdrawal of its copy: it waits for one on its way (pushPost), and one that has not left
        // yet is skipped while the push is on its way (restoringOnBackend), then judged again. A withdrawal answered
        // after this run's pull is confirmed by the next one.
        sendOwedWithdrawalsBeside(context);
        co_await syncProjects(context);
        if (!self)
            co_return;

        QList<PersistentIdentifier> accounts;
        for (const SocialAccount *account : context.fetch<SocialAccount>()) {
            if (!account->cloudSyncedAt() && cloudPlatforms().contains(account->platform()))
                accounts.append(account->persistentModelID());
        }
        for (const PersistentIdentifier &account : std::as_const(accounts)) {
            co_await registerConnection(context, account);
            if (!self)
                co_return;
        }

        QList<PersistentIdentifier> postIDs;
        for (const Post *post : context.fetch<Post>())
            postIDs.append(post->persistentModelID());
        for (const PersistentIdentifier &postID : std::as_const(postIDs)) {
            Post *post = context.model<Post>(postID);
            // Deleted meanwhile, named by another user's backend (which alone may take it back), or being published
            // from this computer.
            if (!post || isHeldByOtherUser(*post, userID) || !isPushable(postID, *post))
                continue;
            if (m_autoVisual)
                m_autoVisual->attachIfNeeded(*post);
            const QString fingerprint = makeCloudFingerprint(*post);
            if (post->cloudFingerprint() == fingerprint) {
                ++counter;
                continue;
            }
            const bool mirrored = co_await mirrorPost(context, postID, *client, userID, fingerprint);
            if (!self)
                co_return;
            if (mirrored)
                ++counter;
        }

        const bool anyMirrored = context.fetchCount<Post>([](const Post &p) { return p.cloudID().has_value(); }) > 0;
        const bool anyHeld = std::any_of(m_held.entries().cbegin(), m_held.entries().cend(),
                                         [&](const QString &holder) { return holder == userID; });
        if (anyMirrored || anyHeld) {
            co_await pullStates(context, *client, userID);
            if (!self)
                co_return;
        }
    } catch (const StoreError &error) {
        // A held post could not be written: its push was not sent, nor anything after it.
        failure = SocialPublisher::notSavedMessage(error.message());
    } catch (const std::exception &error) {
        failure = cloudRunErrorText(error);
    }
    if (!self)
        co_return;
    if (!failure) {
        try {
            context.save();
        } catch (const Error &error) {
            // What went out is linked on disk already (each request saved first); the marks left are saved by the
            // automatic save, and the user learns that the store is not writing.
            failure = error.message();
        }
    }
    if (!failure)
        failure = std::exchange(m_runStepFailure, std::nullopt);
    setLastError(failure);
    // The page tells the last sync that went through: a failed run leaves its time and its count as they were.
    if (!failure) {
        setSyncedPostCount(counter);
        setLastSync(now());
    }
    setIsSyncing(false);
}

QCoro::Task<bool> CloudPublishingService::mirrorPost(ModelContext &context, PersistentIdentifier postID,
                                                     SupabaseClient &client, QString userID, QString fingerprint)
{
    QPointer<CloudPublishingService> self(this);
    m_pushing = postID;
    m_pushLeft = false;
    std::optional<QString> sent;
    try {
        sent = co_await pushPost(context, postID, client, userID);
    } catch (...) {
        if (self) {
            m_pushing.reset();
            m_pushLeft = false;
            Q_EMIT pushEnded();
        }
        throw;
    }
    if (!self)
        co_return false;
    m_pushing.reset();
    m_pushLeft = false;
    Q_EMIT pushEnded();
    if (!sent)
        co_return false;
    Post *pushed = context.model<Post>(postID);
    if (pushed && isPushable(postID, *pushed)) {
        pushed->setCloudFingerprint(fingerprint);
        pushed->setCloudSyncedAt(now());
        co_return true;
    }
    // Published here meanwhile: its publication waited for this push and takes the post back itself.
    if (isPublishedHere(postID))
        co_return false;
    // Deleted, back to draft, or now too close to its date while the push was on its way: the backend must not
    // keep it. The id stays held until a state pull no longer lists it.
    co_await withdrawRecorded(context, client, userID, *sent, withdrawalIntent(context.model<Post>(postID)));
    co_return false;
}

QCoro::Task<std::optional<QString>> CloudPublishingService::pushPost(ModelContext &context, PersistentIdentifier postID,
                                                                     SupabaseClient &client, QString userID)
{
    QPointer<CloudPublishingService> self(this);
    const MediaUploader uploader(client);
    Post *post = context.model<Post>(postID);
    if (!post)
        co_return std::nullopt;
    QList<PersistentIdentifier> mediaIDs;
    for (const PostMedia *medium : post->media())
        mediaIDs.append(medium->persistentModelID());

    QJsonArray mediaEntries;
    for (const PersistentIdentifier &mediumID : std::as_const(mediaIDs)) {
        PostMedia *medium = context.model<PostMedia>(mediumID);
        if (!medium)
            continue;
        if (!medium->remoteURL()) {
            PublishableMedia upload{medium->data(), medium->mimeType(), medium->kind()};
            if (medium->kindRaw() != u"video") {
                if (std::optional<QByteArray> jpeg = MetaGraphClient::instagramJPEG(upload.data, kCloudRunImageSide))
                    upload = PublishableMedia{*jpeg, u"image/jpeg"_s, MediaKind::image};
            }
            const QUrl address = co_await uploader.upload(std::move(upload));
            if (!self)
                co_return std::nullopt;
            medium = context.model<PostMedia>(mediumID);
            // Deleted meanwhile (with its post, or alone): nothing of it is written or sent.
            if (!medium)
                continue;
            medium->setRemoteURL(address.toString(QUrl::FullyEncoded));
        }
        mediaEntries.append(cloudMediaEntry(*medium));
    }

    post = context.model<Post>(postID);
    // A withdrawal of this copy on its way is answered first: sent after it, the push could reach the backend first
    // and be taken back with it.
    if (post && post->cloudID()) {
        co_await withdrawalsOfEnded(*post->cloudID());
        if (!self)
            co_return std::nullopt;
        post = context.model<Post>(postID);
    }
    // Deleted, changed into something not to mirror, or published here while its media went up: nothing is sent.
    if (!post || !isPushable(postID, *post))
        co_return std::nullopt;
    const bool newCopy = !post->cloudID();
    if (newCopy)
        post->setCloudID(newLowercaseUuid());
    const QString cloudID = *post->cloudID();
    const QByteArray body = cloudPostBody(cloudPostPayload(*post, cloudVariants(*post), mediaEntries, now()));
    // Both on disk before the request leaves: once it has, the backend may hold the post whatever the answer says.
    // The post's id in the store lets a restart merge what the backend does with it (and leave it to the backend);
    // the entry lets a later run take that copy back. Either not written, nothing sent: save() and hold() throw.
    context.save();
    const bool heldBefore = m_held.holder(cloudID).has_value();
    const std::unique_ptr<Restoring> restoring = restoringOnBackend(cloudID, userID, newCopy);
    m_pushLeft = true;
    try {
        co_await client.functionRequest(cloudRunPostsCall("POST", body));
    } catch (const std::exception &failure) {
        // A lost or cut answer: the backend may hold the copy whatever a withdrawal of it answers, until a pull.
        const bool maybeStored = mayHaveBeenCarriedOut(failure);
        if (self)
            restoring->answered(!maybeStored);
        // Nothing left (nobody signed in any more), or the backend refused the post: it holds no new copy.
        const auto *refusal = dynamic_cast<const SupabaseError *>(&failure);
        const bool notStored = refusal
                               && (refusal->kind() == SupabaseError::Kind::notSignedIn
                                   || (refusal->kind() == SupabaseError::Kind::api && refusal->status() >= 400
                                       && refusal->status() < 500));
        if (self && notStored && !heldBefore)
            m_held.forget(cloudID);
        throw;
    }
    restoring->answered(true);
    co_return cloudID;
}

QCoro::Task<> CloudPublishingService::waitForPush(PersistentIdentifier postID)
{
    QPointer<CloudPublishingService> self(this);
    // Still sending its media, the push sends nothing once the post is being published here (isPushable): only its
    // request, once it left, may leave a copy on the backend.
    while (self && m_pushing == postID && m_pushLeft)
        co_await qCoro(this, &CloudPublishingService::pushEnded);
}

QCoro::Task<QList<RemoteCloudPost>> CloudPublishingService::fetchStates(SupabaseClient &client)
{
    const QByteArray body = co_await client.functionRequest(cloudRunPostsCall("GET", std::nullopt));
    co_return decodeCloudStates(body);
}

void CloudPublishingService::takeStates(CloudCopies::Stamp pulledAt, const QList<RemoteCloudPost> &remote,
                                        const QString &userID)
{
    QSet<QString> listed;
    QSet<QString> settled;
    for (const RemoteCloudPost &entry : remote) {
        listed.insert(entry.id);
        if (isCloudPostSettled(entry))
            settled.insert(entry.id);
    }
    QList<QString> held;
    QSet<QString> heldElsewhere;
    for (auto it = m_held.entries().cbegin(); it != m_held.entries().cend(); ++it) {
        if (it.value() == userID)
            held.append(it.key());
        else
            heldElsewhere.insert(it.key());
    }
    m_copies.takePull(pulledAt, listed, settled, held, heldElsewhere);
}

QCoro::Task<> CloudPublishingService::pullStates(ModelContext &context, SupabaseClient &client, QString userID)
{
    QPointer<CloudPublishingService> self(this);
    const CloudCopies::Stamp pulledAt = m_copies.beginPull();
    const QList<RemoteCloudPost> remote = co_await fetchStates(client);
    if (!self)
        co_return;
    // What happened to a copy after the GET left (the user's decision, a put-back, a withdrawal) is newer than what
    // the backend listed: such a copy is left as it is, and the next pull speaks for it.
    const auto speaksFor = [this, pulledAt](const QString &cloudID) {
        return m_copies.pullSpeaksFor(cloudID, pulledAt);
    };
    QList<RemoteCloudPost> heard;
    for (const RemoteCloudPost &entry : remote) {
        if (speaksFor(entry.id))
            heard.append(entry);
    }
    QList<Post *> posts;
    for (Post *post : context.fetch<Post>([](const Post &p) { return p.cloudID().has_value(); })) {
        if (speaksFor(*post->cloudID()))
            posts.append(post);
    }
    mergeCloudStates(posts, heard, now(),
                     [this, &userID](const Post &post) { return !isHeldByOtherUser(post, userID); });
    // The withdrawals answered before the GET left are asked again if the backend still lists their posts.
    takeStates(pulledAt, remote, userID);
    // Still listed waiting after its withdrawal was taken as proof that it was gone (a put-back or push that landed
    // late): the backend holds it again, and so does the ledger, or this computer would publish it too.
    QSet<QString> listed;
    QStringList listedAgain;
    for (const RemoteCloudPost &entry : remote) {
        listed.insert(entry.id);
        if (!m_held.holder(entry.id) && !isCloudPostSettled(entry) && m_copies.pullIsLatestFor(entry.id, pulledAt)
            && !context.fetchMatching<Post>(Post::CloudID, entry.id).isEmpty())
            listedAgain.append(entry.id);
    }
    // Switched off, or being switched off, the user asked for every copy to go: it still is.
    const bool withdrawalAsked = m_withdrawingAll || !isCloudEnabled();
    try {
        m_held.hold(listedAgain, userID,
                    withdrawalAsked ? std::optional(CloudHeldPosts::Reason::withdrawal) : std::nullopt);
    } catch (const StoreError &) {
        // Held by the next pull that lists it.
    }
    // What the backend no longer lists, it will not publish; what it settled, it publishes no more by itself.
    const QDateTime moment = now();
    QStringList forgotten;
    for (auto it = m_held.entries().cbegin(); it != m_held.entries().cend(); ++it) {
        const QString &cloudID = it.key();
        if (it.value() != userID || !speaksFor(cloudID))
            continue;
        const bool settled = m_copies.isSettled(cloudID);
        if (listed.contains(cloudID) && !settled)
            continue;
        // Not listed: forgotten unless a post here is still marked with it. Settled: forgotten once every post here
        // that carries it is marked and finished here too, or taken back (a draft, deleted, without a network the
        // backend publishes): the backend answers for the rest, and the user took back what it did not send. One
        // unmarked and still to be settled here (handed back, its withdrawal's answer not yet written, its outcome
        // waiting for the user) needs the id.
        const QList<Post *> carrying = context.fetchMatching<Post>(Post::CloudID, cloudID);
        const bool needed = std::any_of(carrying.cbegin(), carrying.cend(), [&](const Post *p) {
            if (!settled)
                return p->cloudSyncedAt().has_value();
            if (p->cloudSyncedAt())
                return mayStillBePublishedByBackend(*p);
            return !owesWithdrawal(p, moment, Owed::takenBack);
        });
        if (!needed)
            forgotten.append(cloudID);
    }
    // In one write: thousands finished at once cost one write of the ledger, not one each.
    m_held.forget(forgotten);
    settlePutBacks(context, remote, pulledAt, userID);
    takeConfirmations(context);
}

} // namespace vesko
