#pragma once
// Mirrors the user's publishing work to the backend so that it publishes scheduled posts while this computer is
// off, and brings the outcomes back: connections with their tokens, project profiles, upcoming scheduled posts with
// their media, withdrawals, and the backend's publishing states.
//
// One instance for the process, built by the container; the account store is held weakly. No operation throws to
// its caller: failures go to lastError() or are dropped, as each operation says. Model objects are never held
// across a wait: identifiers are kept and fetched again. Main thread only.
#include "backend/AccountStore.h"
#include "publishing/PublishingCollaborators.h"
#include "publishing/cloud/CloudHeldPosts.h"
#include "publishing/cloud/CloudWithdrawal.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

namespace vesko {

class AccountStore;
class AutoVisual;
class Post;
class SecretStore;
class Settings;
class SupabaseClient;
struct RemoteCloudPost;

class CloudPublishingService : public CloudPublishing {
    Q_OBJECT
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(int syncedPostCount READ syncedPostCount NOTIFY syncedPostCountChanged)

public:
    static inline const QString enabledKey = QStringLiteral("vesko.cloud.enabled");
    static inline const QString projectsHashKey = QStringLiteral("vesko.cloud.projectsHash");
    // The user whose backend received the media addresses, the registered connections and the project hash.
    static inline const QString mirrorUserKey = QStringLiteral("vesko.cloud.mirrorUser");
    // A scheduled post is mirrored only when it is due later than this.
    static constexpr qint64 leadSeconds = 45;

    using Clock = std::function<QDateTime()>;

    // `settings` and `secrets` must outlive the service; `autoVisual` may be null (no automatic visual).
    CloudPublishingService(Settings &settings, SecretStore &secrets, const AutoVisual *autoVisual = nullptr,
                           QObject *parent = nullptr);
    ~CloudPublishingService() override;

    // Start-up wiring. The account store is held weakly; `context` (the main store) is where an account deletion
    // or a change of user clears the mirror marks, and must outlive the service.
    void setAccount(AccountStore *account);
    AccountStore *account() const { return m_account; }
    void setContext(ModelContext *context) { m_context = context; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The automatic visual attached before a post's fingerprint; null: none. Must outlive the service.
    void setAutoVisual(const AutoVisual *autoVisual) { m_autoVisual = autoVisual; }

    bool isCloudEnabled() const;
    bool isActive() const override;
    bool isLeftToBackend(const Post &post) const override;

    const std::optional<QDateTime> &lastSync() const { return m_lastSync; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    int syncedPostCount() const { return m_syncedPostCount; }
    bool isSyncing() const { return m_isSyncing; }
    const CloudHeldPosts &heldPosts() const { return m_held; }

    QCoro::Task<> syncAll(ModelContext &context) override;
    QCoro::Task<> pullKeptStates(ModelContext &context) override;
    QCoro::Task<> syncConnection(PersistentIdentifier account) override;
    QCoro::Task<> removeConnection(SocialPlatform platform, QString externalID) override;
    QCoro::Task<int> withdrawMirrored(ModelContext &context) override;
    QCoro::Task<> waitForPush(PersistentIdentifier post) override;
    QCoro::Task<bool> reclaimForLocalPublishing(ModelContext &context, PersistentIdentifier post) override;
    QCoro::Task<std::optional<QString>> settleOnBackend(ModelContext &context, PersistentIdentifier post,
                                                        SocialPlatform platform, UnknownOutcomeAnswer answer) override;
    // Sends the project profiles when their body changed since the last one the backend accepted. Throws
    // StoreError, with nothing sent, when the ids it gave new projects could not be saved; other failures go to
    // lastError().
    QCoro::Task<> syncProjects(ModelContext &context);

Q_SIGNALS:
    void accountChanged();
    void lastSyncChanged();
    void lastErrorChanged();
    void syncedPostCountChanged();
    void isSyncingChanged();
    // A push ended, sent or not.
    void pushEnded();

private:
    struct Backend {
        SupabaseClient *client = nullptr;
        QString userID;
    };
    // The backend client and the signed-in user while the cloud is active.
    std::optional<Backend> activeBackend() const;
    // The backend client and the signed-in user, whatever the switch says.
    std::optional<Backend> signedInBackend() const;
    QDateTime now() const;

    QCoro::Task<> registerConnection(ModelContext &context, PersistentIdentifier accountID);
    // Uploads the media still without address, saves the post with its cloud id, records it as held, then sends
    // it; returns the cloud id sent, or nothing without sending anything when the post stopped being one to push
    // during the uploads. Throws; StoreError, with nothing sent, when the store could not save the post or the
    // settings file could not record it as held.
    QCoro::Task<std::optional<QString>> pushPost(ModelContext &context, PersistentIdentifier postID,
                                                 SupabaseClient &client, QString userID);
    // Pushes one eligible, changed post and marks it mirrored, or takes it back at once when it stopped being
    // eligible while its push was on its way; true when it is now mirrored. Throws what the push throws.
    QCoro::Task<bool> mirrorPost(ModelContext &context, PersistentIdentifier postID, SupabaseClient &client,
                                 QString userID, QString fingerprint);
    // The GET of the states, decoded. Throws.
    static QCoro::Task<QList<RemoteCloudPost>> fetchStates(SupabaseClient &client);
    // Pulls the states, merges them and forgets the held ids of `userID` that the backend no longer lists and no
    // post is marked mirrored under. Throws what the GET throws.
    QCoro::Task<> pullStates(ModelContext &context, SupabaseClient &client, QString userID);
    // Sends the owed withdrawals of `userID`; returns the number that failed. Throws StoreError, sending nothing
    // more, when the unmarking of a withdrawn post could not be saved.
    QCoro::Task<int> sendOwedWithdrawals(ModelContext &context, SupabaseClient &client, QString userID);
    bool owesWithdrawal(const Post *post, const QDateTime &now) const;
    static CloudWithdrawalIntent withdrawalIntent(const Post *post);
    bool isEligible(const Post &post, const QDateTime &now) const;
    // Eligible, and not being published from this computer.
    bool isPushable(const PersistentIdentifier &postID, const Post &post) const;
    bool isHeldByOtherUser(const Post &post, const QString &userID) const;
    // Clears what belonged to another user's backend when the signed-in user is not the one recorded.
    void adoptUser(ModelContext &context, const QString &userID);
    // The backend deleted the account: every copy, connection and file it held is gone.
    void forgetDeletedAccount();
    void clearMirrorState(ModelContext &context);

    void setLastSync(const std::optional<QDateTime> &value);
    void setLastError(const std::optional<QString> &value);
    void setSyncedPostCount(int value);
    void setIsSyncing(bool value);

    Settings &m_settings;
    SecretStore &m_secrets;
    const AutoVisual *m_autoVisual;
    QPointer<AccountStore> m_account;
    ModelContext *m_context = nullptr;
    Clock m_clock;
    CloudHeldPosts m_held;
    QString m_lastUserID;

    std::optional<QDateTime> m_lastSync;
    std::optional<QString> m_lastError;
    int m_syncedPostCount = 0;
    bool m_isSyncing = false;
    // Set while withdrawMirrored runs: no run starts meanwhile.
    bool m_withdrawingAll = false;
    // The post whose push is on its way, if any.
    std::optional<PersistentIdentifier> m_pushing;
    // The cloud ids the last state pull listed as settled (nothing waiting or being sent) and not pushed since: a
    // withdrawal of one would only be answered that the backend keeps it.
    QSet<QString> m_settledRemote;
};

} // namespace vesko
