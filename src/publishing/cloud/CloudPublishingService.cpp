#include "publishing/cloud/CloudPublishingService.h"

#include "backend/AccountStore.h"
#include "backend/LocalAccountService.h"
#include "backend/SupabaseClient.h"
#include "model/KeychainError.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/Project.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "publishing/AutoVisualSetting.h"
#include "publishing/cloud/CloudPostFormat.h"
#include "publishing/platforms/XServerAuth.h"
#include "publishing/platforms/XToken.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QString cloudServiceErrorText(const std::exception &failure)
{
    if (const auto *error = dynamic_cast<const Error *>(&failure))
        return error->message();
    return QString::fromUtf8(failure.what());
}

} // namespace

CloudPublishingService::CloudPublishingService(Settings &settings, SecretStore &secrets, const AutoVisual *autoVisual,
                                               QObject *parent)
    : CloudPublishing(parent)
    , m_settings(settings)
    , m_secrets(secrets)
    , m_autoVisual(autoVisual)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
    , m_held(settings)
    , m_removals(settings)
    , m_copies(settings)
{
}

CloudPublishingService::~CloudPublishingService() = default;

void CloudPublishingService::setAccount(AccountStore *account)
{
    if (m_account)
        disconnect(m_account, nullptr, this, nullptr);
    m_account = account;
    m_lastUserID = account && account->session() ? account->session()->id : QString();
    if (account) {
        connect(account, &AccountStore::sessionChanged, this, [this] {
            if (m_account && m_account->session())
                m_lastUserID = m_account->session()->id;
            // Whether the application can still ask for the take-backs it owes.
            sayWhatIsTrueOfTakeBacks();
        });
        connect(account, &AccountStore::accountDeleted, this, &CloudPublishingService::forgetDeletedAccount);
    }
    Q_EMIT accountChanged();
}

QDateTime CloudPublishingService::now() const
{
    return m_clock();
}

bool CloudPublishingService::isCloudEnabled() const
{
    return storedBoolOrTrue(m_settings, enabledKey);
}

std::optional<CloudPublishingService::Backend> CloudPublishingService::signedInBackend() const
{
    if (!m_account || !m_account->supabase() || !m_account->session())
        return std::nullopt;
    return Backend{m_account->supabase(), m_account->session()->id};
}

std::optional<CloudPublishingService::Backend> CloudPublishingService::activeBackend() const
{
    if (!isCloudEnabled())
        return std::nullopt;
    return signedInBackend();
}

bool CloudPublishingService::isActive() const
{
    return activeBackend().has_value();
}

bool CloudPublishingService::isLeftToBackend(const Post &post) const
{
    if (post.cloudSyncedAt())
        return true;
    const std::optional<QString> cloudID = post.cloudID();
    return cloudID && m_held.holder(*cloudID).has_value();
}

void CloudPublishingService::holdUnansweredImports(const QStringList &cloudIDs, const QString &userID)
{
    m_held.hold(cloudIDs, userID, CloudHeldPosts::Reason::sending);
    // As a push whose answer was lost: a pull that left before may not have seen the copy yet, and does not speak for
    // it; a withdrawal answered later does not prove it gone before a pull does.
    for (const QString &cloudID : cloudIDs) {
        m_copies.beginRestore(cloudID);
        m_copies.endRestore(cloudID, false);
    }
}

bool CloudPublishingService::isHeldByOtherUser(const Post &post, const QString &userID) const
{
    const std::optional<QString> cloudID = post.cloudID();
    if (!cloudID)
        return false;
    const std::optional<QString> holder = m_held.holder(*cloudID);
    return holder && *holder != userID;
}

void CloudPublishingService::adoptUser(ModelContext &context, const QString &userID)
{
    const QString recorded = m_settings.text(mirrorUserKey);
    if (recorded == userID)
        return;
    // Addresses, registrations and the project hash were made for another user's backend (or for nobody known):
    // that backend's files and records are not this user's.
    if (!recorded.isEmpty() || !userID.isEmpty())
        clearMirrorState(context);
    // Another user's backend: nothing answered to the other one is applied from now on.
    m_copies.decideAll();
    m_settings.setValue(mirrorUserKey, userID);
}

void CloudPublishingService::clearMirrorState(ModelContext &context)
{
    for (PostMedia *medium : context.fetch<PostMedia>([](const PostMedia &m) { return m.remoteURL().has_value(); }))
        medium->setRemoteURL(std::nullopt);
    for (SocialAccount *account :
         context.fetch<SocialAccount>([](const SocialAccount &a) { return a.cloudSyncedAt().has_value(); }))
        account->setCloudSyncedAt(std::nullopt);
    m_settings.remove(projectsHashKey);
}

void CloudPublishingService::forgetDeletedAccount()
{
    // A local account never had a backend.
    if (!m_account || !m_account->supabase())
        return;
    const QString userID = m_lastUserID;
    if (m_context) {
        for (Post *post : m_context->fetch<Post>([](const Post &p) { return p.cloudSyncedAt().has_value(); })) {
            const std::optional<QString> holder = post->cloudID() ? m_held.holder(*post->cloudID()) : std::nullopt;
            if (holder && *holder != userID)
                continue;
            post->setCloudSyncedAt(std::nullopt);
            post->setCloudFingerprint(std::nullopt);
        }
        clearMirrorState(*m_context);
    }
    // Before the ledger forgets whose they were.
    forgetPutBacksOf(m_context, userID);
    m_held.forgetUser(userID);
    m_removals.forgetUser(userID);
    m_settings.remove(mirrorUserKey);
    // Gone with the account: nothing of it is left to publish.
    if (m_context)
        takeConfirmations(*m_context);
}

QCoro::Task<> CloudPublishingService::syncConnection(PersistentIdentifier accountID)
{
    if (m_context)
        co_await registerConnection(*m_context, accountID);
}

QCoro::Task<> CloudPublishingService::registerConnection(ModelContext &store, PersistentIdentifier accountID)
{
    const std::optional<Backend> backend = activeBackend();
    if (!backend)
        co_return;
    QPointer<CloudPublishingService> self(this);
    ModelContext *context = &store;
    const SocialAccount *account = context->model<SocialAccount>(accountID);
    if (!account)
        co_return;

    QString token;
    if (account->platform() == SocialPlatform::x) {
        const XTokenLookup lookup = XToken::load(m_secrets, account->keychainTokenKey());
        if (!lookup.token)
            co_return;
        token = XServerAuth::tokenRecord(*lookup.token, account->displayName().remove(u'@'));
    } else {
        try {
            token = m_secrets.read(account->keychainTokenKey()).value_or(QString());
        } catch (const KeychainError &) {
            co_return;
        }
    }
    if (token.isEmpty())
        co_return;

    SupabaseClient::FunctionCall call;
    call.function = u"cloud-sync"_s;
    call.action = u"connections"_s;
    call.body = connectionRecordBody(*account, token);
    token.fill(u'\0');
    // A removal of this connection waits for the answer: sent before it, it could reach the backend first.
    const QString connection = connectionKey(account->platform(), account->externalID());
    m_registering.insert(connection);
    std::optional<QString> failed;
    try {
        co_await backend->client->functionRequest(std::move(call));
    } catch (const std::exception &failure) {
        failed = cloudServiceErrorText(failure);
    }
    if (!self)
        co_return;
    m_registering.remove(connection);
    // The account may have been unlinked while the request was in flight: its removal leaves now.
    if (!owedRemovals(backend->userID).isEmpty())
        sendOwedRemovalsBeside();
    if (failed) {
        reportStepFailure(*failed);
        co_return;
    }
    if (SocialAccount *registered = context->model<SocialAccount>(accountID))
        registered->setCloudSyncedAt(now());
}

QCoro::Task<> CloudPublishingService::syncProjects(ModelContext &context)
{
    const std::optional<Backend> backend = activeBackend();
    if (!backend)
        co_return;
    QPointer<CloudPublishingService> self(this);
    const QList<Project *> projects = context.fetch<Project>(
        {}, [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
    QSet<QString> taken;
    bool changed = false;
    for (Project *project : projects) {
        QString id = project->cloudID();
        if (id.isEmpty() || taken.contains(id)) {
            id = newLowercaseUuid();
            project->setCloudID(id);
            changed = true;
        }
        taken.insert(id);
    }
    // On disk before they leave: ids the store lost would give the backend each project again under new ones.
    // Not saved, nothing sent: save() throws.
    if (changed)
        context.save();
    const QByteArray body = projectSyncBody(projects, currentMarketRegion());
    const QString hash = sha256Hex(body);
    if (m_settings.contains(projectsHashKey) && m_settings.text(projectsHashKey) == hash)
        co_return;

    SupabaseClient::FunctionCall call;
    call.function = u"project-sync"_s;
    call.body = body;
    try {
        co_await backend->client->functionRequest(std::move(call));
    } catch (const std::exception &failure) {
        if (self)
            reportStepFailure(cloudServiceErrorText(failure));
        co_return;
    }
    if (self)
        m_settings.setValue(projectsHashKey, hash);
}

QCoro::Task<> CloudPublishingService::pullKeptStates(ModelContext &context)
{
    const std::optional<Backend> backend = signedInBackend();
    if (!backend || isActive() || m_isSyncing || m_withdrawingAll)
        co_return;
    const QString userID = backend->userID;
    QPointer<CloudPublishingService> self(this);
    // An account unlinked meanwhile leaves the backend beside this pull: nothing here waits for the backend's answer.
    sendOwedRemovalsBeside();
    // Only while some post here still waits for the backend's outcome, or for its confirmation that it no longer
    // holds a post handed back or taken back: a settled one needs no more pulls.
    const auto waitsForOutcome = [this, &userID](const Post &post) {
        return post.cloudSyncedAt() && post.cloudID() && !isHeldByOtherUser(post, userID)
               && (post.status() == PostStatus::scheduled || post.status() == PostStatus::publishing);
    };
    const bool owesWithdrawals = !owedWithdrawals(context, userID, Owed::notMirrored).isEmpty();
    if (!owesWithdrawals && context.fetchCount<Post>(waitsForOutcome) == 0
        && awaitingWithdrawalConfirmation(context, userID).isEmpty())
        co_return;
    // Switched off, the backend is to hold nothing but the posts it kept: what else it may hold is taken back beside
    // this pull, and what a pull no longer lists is this computer's (a withdrawal answered after this one's, by the
    // next).
    sendOwedWithdrawalsBeside(context);
    // Marked as a run, so that switching the cloud on or off meanwhile waits for it.
    setIsSyncing(true);
    bool pulled = true;
    try {
        co_await pullStates(context, *backend->client, userID);
    } catch (const std::exception &) {
        // Asked and pulled again at the next pass.
        pulled = false;
    }
    if (!self)
        co_return;
    if (pulled) {
        try {
            context.save();
        } catch (const Error &) {
            // The automatic save tries again.
        }
    }
    setIsSyncing(false);
}

void CloudPublishingService::reportStepFailure(const QString &text)
{
    setLastError(text);
    if (m_isSyncing)
        m_runStepFailure = text;
}

void CloudPublishingService::setLastSync(const std::optional<QDateTime> &value)
{
    if (m_lastSync == value)
        return;
    m_lastSync = value;
    Q_EMIT lastSyncChanged();
}

void CloudPublishingService::setLastError(const std::optional<QString> &value)
{
    if (m_lastError == value)
        return;
    m_lastError = value;
    Q_EMIT lastErrorChanged();
}

void CloudPublishingService::setSyncedPostCount(int value)
{
    if (m_syncedPostCount == value)
        return;
    m_syncedPostCount = value;
    Q_EMIT syncedPostCountChanged();
}

void CloudPublishingService::setIsSyncing(bool value)
{
    if (m_isSyncing == value)
        return;
    m_isSyncing = value;
    Q_EMIT isSyncingChanged();
}

} // namespace vesko
