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

// Unmarks posts whose copies the backend no longer holds, on disk before anything else leaves: a post still marked
// after a restart would be left to a backend that has nothing to publish. When the store cannot write, the posts
// stay marked here as on disk, and its StoreError is thrown.
void unmarkSaved(ModelContext &context, const QList<Post *> &posts)
{
    if (posts.isEmpty())
        return;
    QList<std::pair<std::optional<QDateTime>, std::optional<QString>>> before;
    for (Post *post : posts) {
        before.append({post->cloudSyncedAt(), post->cloudFingerprint()});
        post->setCloudSyncedAt(std::nullopt);
        post->setCloudFingerprint(std::nullopt);
    }
    try {
        context.save();
    } catch (const StoreError &) {
        for (qsizetype i = 0; i < posts.size(); ++i) {
            posts.at(i)->setCloudSyncedAt(before.at(i).first);
            posts.at(i)->setCloudFingerprint(before.at(i).second);
        }
        throw;
    }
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

bool CloudPublishingService::owesWithdrawal(const Post *post, const QDateTime &now) const
{
    // Gone from the store, back to draft, or without a platform the cloud publishes: the backend must not
    // publish it. A post that is not marked mirrored (its earlier withdrawal failed, or its push never got an
    // answer) and will not be pushed again in this run is taken back too.
    if (!post || post->status() == PostStatus::draft || cloudVariants(*post).isEmpty())
        return true;
    return !post->cloudSyncedAt() && !isEligible(*post, now);
}

CloudWithdrawalIntent CloudPublishingService::withdrawalIntent(const Post *post)
{
    // Deleted, back to draft, or left without a platform the cloud publishes: the user took it back. Otherwise it
    // stopped being one to mirror (due, or a proposal), and the backend finishes what it began.
    if (!post || post->status() == PostStatus::draft || cloudVariants(*post).isEmpty())
        return CloudWithdrawalIntent::takeBack;
    return CloudWithdrawalIntent::handOver;
}

QCoro::Task<int> CloudPublishingService::sendOwedWithdrawals(ModelContext &context, SupabaseClient &client,
                                                             QString userID)
{
    QPointer<CloudPublishingService> self(this);
    QStringList owed;
    QHash<QString, CloudWithdrawalIntent> intents;
    {
        QHash<QString, const Post *> byCloudID;
        for (const Post *post : context.fetch<Post>([](const Post &p) { return p.cloudID().has_value(); })) {
            if (!byCloudID.contains(*post->cloudID()))
                byCloudID.insert(*post->cloudID(), post);
        }
        const QDateTime moment = now();
        for (auto it = m_held.entries().cbegin(); it != m_held.entries().cend(); ++it) {
            intents.insert(it.key(), withdrawalIntent(byCloudID.value(it.key())));
            const Post *post = byCloudID.value(it.key());
            // One the backend settled and nobody pushed since has nothing left to take back: it keeps what went out.
            const bool settled = m_settledRemote.contains(it.key()) && !(post && post->cloudSyncedAt());
            if (it.value() == userID && !settled && owesWithdrawal(post, moment))
                owed.append(it.key());
        }
        owed.sort();
    }
    int failures = 0;
    for (const QString &cloudID : std::as_const(owed)) {
        // The id stays held until a state pull no longer lists it: a push still on its way could bring the post
        // back after this answer.
        const CloudWithdrawal answer = co_await withdrawCloudPost(client, cloudID, intents.value(cloudID));
        if (!self)
            co_return failures;
        if (answer == CloudWithdrawal::failed)
            ++failures;
        // Unmarked whatever the answer: the entry kept above sends the withdrawal again at the next run.
        QList<Post *> unmarked;
        for (Post *post : context.fetch<Post>([&](const Post &p) { return p.cloudID() == cloudID; })) {
            if (post->cloudSyncedAt() && owesWithdrawal(post, now()))
                unmarked.append(post);
        }
        unmarkSaved(context, unmarked);
    }
    co_return failures;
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

    std::optional<QString> failure;
    try {
        // Posts mirrored before their ids were kept: the backend holds them for this user.
        for (const Post *post : context.fetch<Post>([](const Post &p) { return p.cloudSyncedAt() && p.cloudID(); })) {
            if (!m_held.holder(*post->cloudID()))
                m_held.hold(*post->cloudID(), userID);
        }
        co_await syncProjects(context);
        if (!self)
            co_return;
        co_await sendOwedWithdrawals(context, *client, userID);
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
        int counter = 0;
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
        setSyncedPostCount(counter);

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
    setLastError(failure);
    setIsSyncing(false);
    setLastSync(now());
}

QCoro::Task<bool> CloudPublishingService::mirrorPost(ModelContext &context, PersistentIdentifier postID,
                                                     SupabaseClient &client, QString userID, QString fingerprint)
{
    QPointer<CloudPublishingService> self(this);
    m_pushing = postID;
    std::optional<QString> sent;
    try {
        sent = co_await pushPost(context, postID, client, userID);
    } catch (...) {
        if (self) {
            m_pushing.reset();
            Q_EMIT pushEnded();
        }
        throw;
    }
    if (!self)
        co_return false;
    m_pushing.reset();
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
    co_await withdrawCloudPost(client, *sent, withdrawalIntent(context.model<Post>(postID)));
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
    // Deleted, changed into something not to mirror, or published here while its media went up: nothing is sent.
    if (!post || !isPushable(postID, *post))
        co_return std::nullopt;
    if (!post->cloudID())
        post->setCloudID(newLowercaseUuid());
    const QString cloudID = *post->cloudID();
    const QByteArray body = cloudPostBody(cloudPostPayload(*post, cloudVariants(*post), mediaEntries, now()));
    // Both on disk before the request leaves: once it has, the backend may hold the post whatever the answer says.
    // The post's id in the store lets a restart merge what the backend does with it (and leave it to the backend);
    // the entry lets a later run take that copy back. Either not written, nothing sent: save() and hold() throw.
    context.save();
    const bool heldBefore = m_held.holder(cloudID).has_value();
    m_held.hold(cloudID, userID);
    m_settledRemote.remove(cloudID);
    try {
        co_await client.functionRequest(cloudRunPostsCall("POST", body));
    } catch (const SupabaseError &error) {
        // Nothing left (nobody signed in any more), or the backend refused the post: it holds no new copy.
        const bool notStored = error.kind() == SupabaseError::Kind::notSignedIn
                               || (error.kind() == SupabaseError::Kind::api && error.status() >= 400
                                   && error.status() < 500);
        if (self && notStored && !heldBefore)
            m_held.forget(cloudID);
        throw;
    }
    co_return cloudID;
}

QCoro::Task<> CloudPublishingService::waitForPush(PersistentIdentifier postID)
{
    QPointer<CloudPublishingService> self(this);
    while (self && m_pushing == postID)
        co_await qCoro(this, &CloudPublishingService::pushEnded);
}

QCoro::Task<QList<RemoteCloudPost>> CloudPublishingService::fetchStates(SupabaseClient &client)
{
    const QByteArray body = co_await client.functionRequest(cloudRunPostsCall("GET", std::nullopt));
    co_return decodeCloudStates(body);
}

QCoro::Task<> CloudPublishingService::pullStates(ModelContext &context, SupabaseClient &client, QString userID)
{
    QPointer<CloudPublishingService> self(this);
    const QList<RemoteCloudPost> remote = co_await fetchStates(client);
    if (!self)
        co_return;
    mergeCloudStates(context.fetch<Post>(), remote, now(),
                     [this, &userID](const Post &post) { return !isHeldByOtherUser(post, userID); });
    // What the backend no longer lists, it will not publish; what it settled, it publishes no more by itself.
    QSet<QString> listed;
    m_settledRemote.clear();
    for (const RemoteCloudPost &entry : remote) {
        listed.insert(entry.id);
        if (isCloudPostSettled(entry))
            m_settledRemote.insert(entry.id);
    }
    QStringList gone;
    for (auto it = m_held.entries().cbegin(); it != m_held.entries().cend(); ++it) {
        if (it.value() == userID && (!listed.contains(it.key()) || m_settledRemote.contains(it.key())))
            gone.append(it.key());
    }
    for (const QString &cloudID : std::as_const(gone)) {
        // A settled post is forgotten only once it is gone here too: one still here may be answered for or sent
        // again, and its id must stay the backend's.
        const bool settled = m_settledRemote.contains(cloudID);
        if (context.fetchCount<Post>(
                [&](const Post &p) { return p.cloudID() == cloudID && (settled || p.cloudSyncedAt()); })
            == 0)
            m_held.forget(cloudID);
    }
}

QCoro::Task<int> CloudPublishingService::withdrawMirrored(ModelContext &context)
{
    QPointer<CloudPublishingService> self(this);
    // A run on its way could push after these withdrawals: it ends first, and none starts until they are done.
    while (self && m_isSyncing)
        co_await qCoro(this, &CloudPublishingService::isSyncingChanged);
    if (!self)
        co_return 0;
    const std::optional<Backend> backend = signedInBackend();
    if (!backend || m_withdrawingAll)
        co_return 0;
    m_withdrawingAll = true;
    SupabaseClient *client = backend->client;
    const QString userID = backend->userID;
    adoptUser(context, userID);
    const auto mirroredHere = [](const Post &p) { return p.cloudSyncedAt() && p.cloudID(); };
    int failures = 0;
    try {
        failures = co_await sendOwedWithdrawals(context, *client, userID);
    } catch (const StoreError &) {
        // The store does not write: nothing more is taken back until it does, and what stays on the backend is
        // told as not taken back.
        if (!self)
            co_return 0;
        m_withdrawingAll = false;
        co_return std::max(1, int(context.fetchCount<Post>(mirroredHere)));
    }
    if (!self)
        co_return 0;

    // Every post the backend may hold, whatever its state here: one published from this computer while a copy
    // stayed on the backend must be taken back as much as one still to come.
    QList<PersistentIdentifier> mirrored;
    const QDateTime moment = now();
    for (const Post *post : context.fetch<Post>(mirroredHere)) {
        const std::optional<QDateTime> when = post->scheduledAt();
        // One still scheduled and due within the lead time is already the server's to publish.
        const bool due = post->status() == PostStatus::scheduled && (!when || *when <= moment.addSecs(leadSeconds));
        if (!due && !isHeldByOtherUser(*post, userID))
            mirrored.append(post->persistentModelID());
    }
    for (qsizetype index = 0; index < mirrored.size(); ++index) {
        const PersistentIdentifier postID = mirrored.at(index);
        const Post *post = context.model<Post>(postID);
        if (!post || !post->cloudID())
            continue;
        const QString cloudID = *post->cloudID();
        try {
            m_held.hold(cloudID, userID);
        } catch (const StoreError &) {
            // Should the withdrawal's answer be lost, nothing would know to send it again: it is not sent.
            ++failures;
            continue;
        }
        const CloudWithdrawal answer = co_await withdrawCloudPost(*client, cloudID);
        if (!self)
            co_return 0;
        if (answer == CloudWithdrawal::failed)
            ++failures;
        if (answer != CloudWithdrawal::withdrawn)
            continue;
        try {
            if (Post *unmarked = context.model<Post>(postID))
                unmarkSaved(context, {unmarked});
        } catch (const StoreError &) {
            // Marked still, here as on disk: its withdrawal goes again once the store writes, and is answered as
            // done. Nothing more is taken back meanwhile, and no states are pulled: one marked but no longer
            // listed would be put back to draft.
            m_withdrawingAll = false;
            co_return failures + int(mirrored.size() - index);
        }
    }
    try {
        co_await pullStates(context, *client, userID);
    } catch (const std::exception &) {
        // The ids stay held: the backend may still list those posts.
    }
    if (!self)
        co_return 0;
    m_withdrawingAll = false;
    try {
        context.save();
    } catch (const Error &) {
        // The automatic save tries again.
    }
    co_return failures;
}

QCoro::Task<bool> CloudPublishingService::reclaimForLocalPublishing(ModelContext &context, PersistentIdentifier postID)
{
    QPointer<CloudPublishingService> self(this);
    const auto refuse = [&context, postID] {
        if (Post *post = context.model<Post>(postID))
            post->setLastError(leftToServerText);
        return false;
    };
    const std::optional<Backend> backend = activeBackend();
    const Post *post = context.model<Post>(postID);
    if (!post)
        co_return false;
    if (!backend || isHeldByOtherUser(*post, backend->userID))
        co_return refuse();
    SupabaseClient *client = backend->client;
    if (const std::optional<QString> cloudID = post->cloudID()) {
        const QString id = *cloudID;
        try {
            m_held.hold(id, backend->userID);
        } catch (const StoreError &error) {
            // Nothing is sent, here or to the backend: the post is left as it was, and tried again at the next pass.
            if (Post *unsent = context.model<Post>(postID))
                unsent->setLastError(SocialPublisher::notSavedMessage(error.message()));
            co_return false;
        }
        // Published now: what waited on the backend is taken back, and sent again below if the backend keeps it.
        const CloudWithdrawal answer = co_await withdrawCloudPost(*client, id, CloudWithdrawalIntent::takeBack);
        if (!self)
            co_return false;
        if (answer == CloudWithdrawal::kept) {
            // Part of it may be online: the backend keeps the post, and sends again what the networks refused.
            m_settledRemote.remove(id);
            co_await retryKeptCloudPost(context, postID, *client, id);
            co_return false;
        }
        if (answer != CloudWithdrawal::withdrawn)
            co_return refuse();
        // The backend no longer holds it: should the state pull fail, the next run pushes it again.
        if (Post *withdrawnPost = context.model<Post>(postID))
            withdrawnPost->setCloudFingerprint(std::nullopt);
        QList<RemoteCloudPost> remote;
        try {
            remote = co_await fetchStates(*client);
        } catch (const std::exception &) {
            if (!self)
                co_return false;
            co_return refuse();
        }
        if (!self)
            co_return false;
        Post *current = context.model<Post>(postID);
        if (!current)
            co_return false;
        // What the backend published before the withdrawal comes back; the post is not reset here.
        mergeCloudStates({current}, remote, now(), [](const Post &) { return false; });
        // Listed again: a push that was on its way landed after the withdrawal.
        if (std::any_of(remote.cbegin(), remote.cend(), [&id](const RemoteCloudPost &r) { return r.id == id; }))
            co_return refuse();
        // Unmarked on disk before the entry goes: a restart in between finds the entry, asks the backend again,
        // and is told it holds nothing.
        try {
            unmarkSaved(context, {current});
        } catch (const StoreError &error) {
            current->setLastError(SocialPublisher::notSavedMessage(error.message()));
            co_return false;
        }
        m_held.forget(id);
        co_return true;
    }
    Post *current = context.model<Post>(postID);
    if (!current)
        co_return false;
    current->setCloudSyncedAt(std::nullopt);
    current->setCloudFingerprint(std::nullopt);
    co_return true;
}

} // namespace vesko
