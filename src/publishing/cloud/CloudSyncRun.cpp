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
#include "publishing/AutoVisual.h"
#include "publishing/CloudPlatforms.h"
#include "publishing/cloud/CloudPostFormat.h"
#include "publishing/cloud/CloudStatusMerge.h"
#include "publishing/platforms/MetaGraphClient.h"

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

bool CloudPublishingService::owesWithdrawal(const Post *post, const QDateTime &now) const
{
    // Gone from the store, back to draft, or without a platform the cloud publishes: the backend must not
    // publish it. A post that is not marked mirrored (its earlier withdrawal failed, or its push never got an
    // answer) and will not be pushed again in this run is taken back too.
    if (!post || post->status() == PostStatus::draft || cloudVariants(*post).isEmpty())
        return true;
    return !post->cloudSyncedAt() && !isEligible(*post, now);
}

QCoro::Task<bool> CloudPublishingService::sendWithdrawal(SupabaseClient &client, QString cloudID)
{
    try {
        co_await client.functionRequest(cloudRunPostsCall("DELETE", cloudWithdrawBody(cloudID)));
        co_return true;
    } catch (const SupabaseError &error) {
        // Already gone from the backend: nothing is left to withdraw.
        co_return error.kind() == SupabaseError::Kind::api &&error.status() == 404;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<int> CloudPublishingService::sendOwedWithdrawals(ModelContext &context, SupabaseClient &client,
                                                             QString userID)
{
    QPointer<CloudPublishingService> self(this);
    QStringList owed;
    {
        QHash<QString, const Post *> byCloudID;
        for (const Post *post : context.fetch<Post>([](const Post &p) { return p.cloudID().has_value(); })) {
            if (!byCloudID.contains(*post->cloudID()))
                byCloudID.insert(*post->cloudID(), post);
        }
        const QDateTime moment = now();
        for (auto it = m_held.entries().cbegin(); it != m_held.entries().cend(); ++it) {
            if (it.value() == userID && owesWithdrawal(byCloudID.value(it.key()), moment))
                owed.append(it.key());
        }
        owed.sort();
    }
    int failures = 0;
    for (const QString &cloudID : std::as_const(owed)) {
        const bool withdrawn = co_await sendWithdrawal(client, cloudID);
        if (!self)
            co_return failures;
        if (withdrawn)
            m_held.forget(cloudID);
        else
            ++failures;
        // Unmarked whatever the answer: the entry kept above sends the withdrawal again at the next run.
        for (Post *post : context.fetch<Post>([&](const Post &p) { return p.cloudID() == cloudID; })) {
            if (post->cloudSyncedAt() && owesWithdrawal(post, now())) {
                post->setCloudSyncedAt(std::nullopt);
                post->setCloudFingerprint(std::nullopt);
            }
        }
    }
    co_return failures;
}

QCoro::Task<> CloudPublishingService::syncAll(ModelContext &context)
{
    std::optional<Backend> backend = activeBackend();
    if (!backend || m_isSyncing)
        co_return;
    setIsSyncing(true);
    QPointer<CloudPublishingService> self(this);
    SupabaseClient *client = backend->client;
    const QString userID = backend->userID;
    adoptUser(context, userID);
    // Posts mirrored before their ids were kept: the backend holds them for this user.
    for (const Post *post : context.fetch<Post>([](const Post &p) { return p.cloudSyncedAt() && p.cloudID(); })) {
        if (!m_held.holder(*post->cloudID()))
            m_held.hold(*post->cloudID(), userID);
    }

    std::optional<QString> failure;
    try {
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
            // Deleted meanwhile, or named by another user's backend, which alone may take it back.
            if (!post || isHeldByOtherUser(*post, userID) || !isEligible(*post, now()))
                continue;
            if (m_autoVisual)
                m_autoVisual->attachIfNeeded(*post);
            const QString fingerprint = makeCloudFingerprint(*post);
            if (post->cloudFingerprint() == fingerprint) {
                ++counter;
                continue;
            }
            co_await pushPost(context, postID, *client, userID);
            if (!self)
                co_return;
            if (Post *pushed = context.model<Post>(postID)) {
                pushed->setCloudFingerprint(fingerprint);
                pushed->setCloudSyncedAt(now());
            }
            ++counter;
        }
        setSyncedPostCount(counter);

        QList<RemoteCloudPost> remote;
        const bool anyMirrored = context.fetchCount<Post>([](const Post &p) { return p.cloudID().has_value(); }) > 0;
        if (anyMirrored) {
            remote = co_await fetchStates(*client);
            if (!self)
                co_return;
            QSet<QString> listed;
            for (const RemoteCloudPost &entry : std::as_const(remote))
                listed.insert(entry.id);
            mergeCloudStates(context.fetch<Post>(), remote, now(),
                             [this, &userID](const Post &post) { return !isHeldByOtherUser(post, userID); });
            // What the backend no longer lists, it will not publish.
            QStringList gone;
            for (auto it = m_held.entries().cbegin(); it != m_held.entries().cend(); ++it) {
                if (it.value() == userID && !listed.contains(it.key()))
                    gone.append(it.key());
            }
            for (const QString &cloudID : std::as_const(gone)) {
                const QList<Post *> named = context.fetch<Post>(
                    [&](const Post &p) { return p.cloudID() == cloudID && p.cloudSyncedAt(); });
                if (named.isEmpty())
                    m_held.forget(cloudID);
            }
        }
    } catch (const std::exception &error) {
        failure = cloudRunErrorText(error);
    }
    if (!self)
        co_return;
    if (!failure) {
        try {
            context.save();
        } catch (const Error &) {
            // The automatic save tries again.
        }
    }
    setLastError(failure);
    setIsSyncing(false);
    setLastSync(now());
}

QCoro::Task<> CloudPublishingService::pushPost(ModelContext &context, PersistentIdentifier postID,
                                               SupabaseClient &client, QString userID)
{
    QPointer<CloudPublishingService> self(this);
    const MediaUploader uploader(client);
    Post *post = context.model<Post>(postID);
    if (!post)
        co_return;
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
                co_return;
            medium = context.model<PostMedia>(mediumID);
            // Deleted meanwhile (with its post, or alone): nothing of it is written or sent.
            if (!medium)
                continue;
            medium->setRemoteURL(address.toString(QUrl::FullyEncoded));
        }
        mediaEntries.append(cloudMediaEntry(*medium));
    }

    post = context.model<Post>(postID);
    if (!post)
        co_return;
    if (!post->cloudID())
        post->setCloudID(newLowercaseUuid());
    const QString cloudID = *post->cloudID();
    const QByteArray body = cloudPostBody(cloudPostPayload(*post, cloudVariants(*post), mediaEntries, now()));
    // Kept before the request leaves: once it has, the backend may hold the post whatever the answer says.
    const bool heldBefore = m_held.holder(cloudID).has_value();
    m_held.hold(cloudID, userID);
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
}

QCoro::Task<QList<RemoteCloudPost>> CloudPublishingService::fetchStates(SupabaseClient &client)
{
    const QByteArray body = co_await client.functionRequest(cloudRunPostsCall("GET", std::nullopt));
    co_return decodeCloudStates(body);
}

QCoro::Task<int> CloudPublishingService::withdrawMirrored(ModelContext &context)
{
    const std::optional<Backend> backend = signedInBackend();
    if (!backend)
        co_return 0;
    QPointer<CloudPublishingService> self(this);
    SupabaseClient *client = backend->client;
    const QString userID = backend->userID;
    adoptUser(context, userID);
    int failures = co_await sendOwedWithdrawals(context, *client, userID);
    if (!self)
        co_return failures;

    QList<PersistentIdentifier> mirrored;
    const QDateTime moment = now();
    for (const Post *post : context.fetch<Post>([](const Post &p) { return p.cloudSyncedAt() && p.cloudID(); })) {
        const std::optional<QDateTime> when = post->scheduledAt();
        // One due within the lead time is already the server's to publish.
        if (post->status() == PostStatus::scheduled && when && *when > moment.addSecs(leadSeconds)
            && !isHeldByOtherUser(*post, userID))
            mirrored.append(post->persistentModelID());
    }
    for (const PersistentIdentifier &postID : std::as_const(mirrored)) {
        const Post *post = context.model<Post>(postID);
        if (!post || !post->cloudID())
            continue;
        const QString cloudID = *post->cloudID();
        m_held.hold(cloudID, userID);
        const bool withdrawn = co_await sendWithdrawal(*client, cloudID);
        if (!self)
            co_return failures;
        if (!withdrawn) {
            ++failures;
            continue;
        }
        m_held.forget(cloudID);
        if (Post *unmarked = context.model<Post>(postID)) {
            unmarked->setCloudSyncedAt(std::nullopt);
            unmarked->setCloudFingerprint(std::nullopt);
        }
    }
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
        m_held.hold(id, backend->userID);
        const bool withdrawn = co_await sendWithdrawal(*client, id);
        if (!self)
            co_return false;
        if (!withdrawn)
            co_return refuse();
        m_held.forget(id);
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
    }
    Post *current = context.model<Post>(postID);
    if (!current)
        co_return false;
    current->setCloudSyncedAt(std::nullopt);
    current->setCloudFingerprint(std::nullopt);
    co_return true;
}

} // namespace vesko
