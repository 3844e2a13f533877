#pragma once
// Mirrors the user's publishing work to the backend so that it publishes scheduled posts while this computer is
// off, and brings the outcomes back: connections with their tokens, project profiles, upcoming scheduled posts with
// their media, withdrawals, and the backend's publishing states.
//
// One instance for the process, built by the container; the account store is held weakly. No operation throws to
// its caller: failures go to lastError() or are dropped, as each operation says. Model objects are never held
// across a wait: identifiers are kept and fetched again. Main thread only.
#include "backend/AccountStore.h"
#include "model/store/ChangeSet.h"
#include "publishing/PublishingCollaborators.h"
#include "publishing/cloud/CloudConnectionRemovals.h"
#include "publishing/cloud/CloudCopies.h"
#include "publishing/cloud/CloudHeldPosts.h"
#include "publishing/cloud/CloudWithdrawal.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>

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

// A post the backend may still publish, told apart by its copy on the backend (two posts may share a title, never a
// copy), and named as the user knows it.
struct CloudPostName {
    QString cloudID;
    QString title;
    bool operator==(const CloudPostName &) const = default;
};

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

    // How long a take-back on its way goes unsaid, a backend that answers answering within it. Only for one asked in
    // this run: after a restart, whatever the ledger still holds is told at once (setContext).
    static constexpr std::chrono::milliseconds takeBackSilence{2000};

    // `settings` and `secrets` must outlive the service; `autoVisual` may be null (no automatic visual).
    CloudPublishingService(Settings &settings, SecretStore &secrets, const AutoVisual *autoVisual = nullptr,
                           QObject *parent = nullptr);
    ~CloudPublishingService() override;

    // Start-up wiring. The account store is held weakly; `context` (the main store) is where an account deletion
    // or a change of user clears the mirror marks, and must outlive the service.
    void setAccount(AccountStore *account);
    AccountStore *account() const { return m_account; }
    // A post taken back in `context` has its withdrawal sent at once.
    void setContext(ModelContext *context);
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The automatic visual attached before a post's fingerprint; null: none. Must outlive the service.
    void setAutoVisual(const AutoVisual *autoVisual) { m_autoVisual = autoVisual; }

    bool isCloudEnabled() const;
    bool isActive() const override;
    bool isLeftToBackend(const Post &post) const override;
    QString leftToBackendText(const Post &post) const override;

    // When the last run that went through ended, and how many eligible posts it left up to date on the backend; a run
    // that failed changes neither. Kept for the process only: nothing has synced at start.
    const std::optional<QDateTime> &lastSync() const { return m_lastSync; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    int syncedPostCount() const { return m_syncedPostCount; }
    bool isSyncing() const { return m_isSyncing; }
    // True while withdrawals of posts taken back are on their way or about to leave, or while the push of a post
    // taken back meanwhile is, its withdrawal following its answer, or while the removals of unlinked accounts'
    // connections are.
    bool isTakingBack() const;
    const CloudHeldPosts &heldPosts() const { return m_held; }
    const CloudCopies &copies() const { return m_copies; }
    const CloudConnectionRemovals &connectionRemovals() const { return m_removals; }
    // The accounts unlinked here whose removal a backend has not confirmed, each named with its network ("LinkedIn
    // « Léa »"): that backend may still publish with them.
    QStringList unconfirmedRemovals() const;

    QCoro::Task<> syncAll(ModelContext &context) override;
    QCoro::Task<> pullKeptStates(ModelContext &context) override;
    QCoro::Task<> syncConnection(PersistentIdentifier account) override;
    QCoro::Task<> removeConnection(SocialPlatform platform, QString externalID, QString displayName) override;
    QCoro::Task<int> withdrawMirrored(ModelContext &context) override;
    QStringList unconfirmedWithdrawals() const override { return m_unconfirmedWithdrawals; }
    QCoro::Task<> withdrawTakenBack(ModelContext &context) override;
    QStringList unconfirmedTakeBacks(ModelContext &context) const override;
    // The posts of unconfirmedTakeBacks(), each with its copy.
    QList<CloudPostName> unconfirmedTakeBackPosts(ModelContext &context) const;
    // The posts whose withdrawal a backend has not confirmed and that nobody signed in here can ask it about again
    // before their user signs in: it may still publish them. Those the last sign-out could not confirm, and, known
    // after a restart too, every copy held for a user who is not the one signed in that no post here carries marked
    // mirrored and whose withdrawal the user asked for. Their posts say withdrawalUnconfirmedSignedOutText.
    QList<CloudPostName> unconfirmedUntilSignIn(ModelContext &context) const;
    // An import asked `userID`'s backend to take back the copies it made of posts planned from Telegram, and no answer
    // came: it may hold them or not, as after a push whose answer was lost. Held on disk for that user, as sent,
    // before their posts are saved, so that none is published here before a state pull no longer lists it. Throws
    // StoreError, with none held, when the settings file could not take them.
    void holdUnansweredImports(const QStringList &cloudIDs, const QString &userID);
    // Their posts could not be saved after all: nothing here carries those ids.
    void forgetUnansweredImports(const QStringList &cloudIDs) { m_held.forget(cloudIDs); }
    QCoro::Task<> waitForPush(PersistentIdentifier post) override;
    QCoro::Task<bool> reclaimForLocalPublishing(ModelContext &context, PersistentIdentifier post) override;
    QCoro::Task<BackendAnswer> settleOnBackend(ModelContext &context, PersistentIdentifier post,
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
    // unconfirmedWithdrawals() changed: a switch-off named them, or the backend confirmed some of them since.
    void unconfirmedWithdrawalsChanged();
    // A push ended, sent or not.
    void pushEnded();
    // A withdrawal's request ended, answered or not.
    void withdrawalEnded();
    // The run of the owed removals ended.
    void removalsEnded();
    // The run of the withdrawals owed ended (sendTakeBacks).
    void takeBacksEnded();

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
    // Pulls the states as pullStates() does; a failure is left to the next pass.
    QCoro::Task<> learnStates(ModelContext &context, SupabaseClient &client, QString userID);
    // The backend answered a take-back of `cloudID` saying it keeps what it began: when a post carrying it still asks
    // the user about one of its networks, the states that tell what the backend did are pulled beside.
    void learnStatesBeside(ModelContext &context, const QString &cloudID);
    // Pulls the states of `userID`'s backend. For the copies the pull speaks for (nothing happened to them since the
    // GET left): merges them into the posts (a post whose copy another user's backend may hold is never reset);
    // forgets the held ids of `userID` it no longer lists, unless a post here is still marked mirrored under one, and
    // those it lists finished once every post carrying them is marked and finished here, or taken back; settles the
    // put-backs whose answer was lost, but those of copies held for another user. A copy listed waiting that nobody
    // holds any more is held again for `userID`. Throws what the GET throws.
    QCoro::Task<> pullStates(ModelContext &context, SupabaseClient &client, QString userID);
    // Which owed withdrawals a run sends: those of the posts the user took back only; those a run of the mirror
    // owes (a post it will push again is not taken back); every copy of a post not marked mirrored here (the cloud
    // switched off: the backend keeps only what it was left); or everything but what is due (all taken back).
    enum class Owed { takenBack, byMirror, notMirrored, all };
    struct OwedWithdrawal {
        QString cloudID;
        CloudWithdrawalIntent intent;
    };
    // Those of every id held for `userID`, or, given `among`, of those ids only (the posts a change touched).
    QList<OwedWithdrawal> owedWithdrawals(ModelContext &context, const QString &userID, Owed which,
                                          const QSet<QString> *among = nullptr) const;
    // Sends the owed withdrawals of `userID`; returns the number whose outcome is unknown. Throws StoreError,
    // sending nothing more, when the record a withdrawal needs could not be written.
    QCoro::Task<int> sendOwedWithdrawals(ModelContext &context, SupabaseClient &client, QString userID, Owed which);
    QCoro::Task<int> sendWithdrawals(ModelContext &context, SupabaseClient &client, QString userID,
                                     QList<OwedWithdrawal> owed);
    // The one run of withdrawals beside the passes and the runs of the mirror, none of which waits for the backend's
    // answers: the take-backs of the ids a change touched, or of every held id once one asked for all, and the
    // withdrawals a run of the mirror, or a pull with the cloud off, owes once one asked for them
    // (sendOwedWithdrawalsBeside). A run already on its way takes the new ones in; one it sent already and that was not
    // answered (given up at its bound) waits for the next run, unless a request restored the copy since.
    QCoro::Task<> sendTakeBacks(ModelContext &context);
    // Asks the run of withdrawals for those a run of the mirror owes (the cloud on) or those of the posts the backend
    // did not keep (the cloud off), and starts it unless it is on its way.
    void sendOwedWithdrawalsBeside(ModelContext &context);
    // Resolves once no withdrawal of `cloudID` is on its way: a push never races its own withdrawal.
    QCoro::Task<> withdrawalsOfEnded(QString cloudID);
    // Takes the copy `cloudID` back from the backend. Before the request leaves, the id is held and the posts that
    // carry it are unmarked, both on disk: from then on such a post is this computer's to publish once a state pull no
    // longer lists it, and nobody's until then; the withdrawal is asked again until its outcome is known. A post the
    // backend keeps (it began it) is marked again. Throws StoreError, with nothing sent, when either record could not
    // be written.
    QCoro::Task<CloudWithdrawal> withdrawRecorded(ModelContext &context, SupabaseClient &client, QString userID,
                                                  QString cloudID, CloudWithdrawalIntent intent);
    // The one run of the connection removals owed to the signed-in user's backend, one after the other, none sent twice
    // unconfirmed; forgets those it confirms. Called while it is on its way, resolves once it ended, having taken in
    // what became owed meanwhile. Never throws.
    QCoro::Task<> sendOwedRemovals();
    // Starts that run, or leaves it to the one on its way, and returns at once: nothing waits for the backend's answer.
    void sendOwedRemovalsBeside();
    // The removals owed to `userID`'s backend, or to any, but for the accounts linked here again.
    QList<CloudConnectionRemoval> owedRemovals(const std::optional<QString> &userID) const;
    bool isLinkedHere(const CloudConnectionRemoval &removal) const;
    // "platform|external id": one connection on a backend.
    static QString connectionKey(SocialPlatform platform, const QString &externalID);
    bool owesWithdrawal(const Post *post, const QDateTime &now, Owed which) const;
    static CloudWithdrawalIntent withdrawalIntent(const Post *post);
    // The ids held for `userID`, not settled on the backend, that no post here carries marked mirrored: a withdrawal
    // was asked or is owed, and only a state pull tells it was carried out.
    QSet<QString> awaitingWithdrawalConfirmation(ModelContext &context, const QString &userID) const;
    // Marked mirrored and still to be published: the backend may publish it, so its id is held.
    static bool mayStillBePublishedByBackend(const Post &post);
    // Whatever may leave the backend holding `cloudID` again (a push, a job sent again after « Publier maintenant »,
    // « Publier à nouveau ») goes through here, once no withdrawal of that copy is on its way (withdrawalsOfEnded):
    // the id is held for `userID` on disk, what said the backend finished the copy or answered a withdrawal of it is
    // forgotten, and the copy is on its way back until the guard goes. No withdrawal of it leaves meanwhile; what a
    // take-back skipped is judged again after the answer. The guard is told whether the answer was definite; a guard
    // that goes untold counts the answer as lost. Throws StoreError, with nothing changed, when the id could not be
    // held: the request must not leave.
    class Restoring {
    public:
        Restoring(CloudPublishingService &service, QString cloudID, bool newCopy);
        ~Restoring();
        Restoring(const Restoring &) = delete;
        Restoring &operator=(const Restoring &) = delete;
        CloudCopies::Stamp stamp() const { return m_stamp; }
        void answered(bool definite) { m_definite = definite; }

    private:
        QPointer<CloudPublishingService> m_service;
        QString m_cloudID;
        CloudCopies::Stamp m_stamp = 0;
        bool m_definite = false;
    };
    [[nodiscard]] std::unique_ptr<Restoring> restoringOnBackend(const QString &cloudID, const QString &userID,
                                                                bool newCopy = false);
    void endRestoring(const QString &cloudID, bool definite);
    // The take-back of the copy is judged again after the changes of this turn, by the run of withdrawals on its way
    // if there is one.
    void judgeTakeBackAgain(const QString &cloudID);
    // What the posts carrying `cloudID` say of its fate now, counted as a decision when it changed: called before a
    // request about the copy leaves and before its answer is applied, so that a change not yet notified is not missed.
    void noteFate(ModelContext &context, const QString &cloudID);
    // Sends a put-back of the job `platform` of the copy, recorded on disk until its answer is known; `send` makes the
    // request. Nothing is sent, and the answer is `superseded`, when the user took the post back since `decidedBy`; a
    // taken answer is `superseded` too when the post was taken back while the request was on its way (the take-back
    // that waited for it follows). Throws StoreError, with nothing sent, when the record could not be written.
    QCoro::Task<BackendAnswer> putBack(ModelContext &context, QString cloudID, SocialPlatform platform, QString userID,
                                       CloudCopies::Stamp decidedBy, std::function<QCoro::Task<BackendAnswer>()> send);
    // A pull of `userID`'s backend that left at `pulledAt` found how the put-backs whose answer was lost ended: a job
    // listed waiting or sent again was taken (its post handed back to the backend, unless the user decided otherwise
    // since), one still waiting for the user's answer, or not listed, was not. The put-backs of copies held for another
    // user are left to a pull of that user's backend.
    void settlePutBacks(ModelContext &context, const QList<RemoteCloudPost> &remote, CloudCopies::Stamp pulledAt,
                        const QString &userID);
    // The put-backs of the copies held for `userID`, whose backend is gone with its account: none was taken, and the
    // posts in `context` (if any) that said it may have been ask the user again.
    void forgetPutBacksOf(ModelContext *context, const QString &userID);
    // What a pull of `userID`'s backend that left at `pulledAt` listed, told to the copies' bookkeeping: nothing of the
    // copies held for another user.
    void takeStates(CloudCopies::Stamp pulledAt, const QList<RemoteCloudPost> &remote, const QString &userID);
    // Sends the take-backs at the next turn of the loop, after the current changes, for the ids touched so far.
    void scheduleTakeBacks();
    // What a change did to the posts: the held ids it touched, those of deleted posts included, are judged at the
    // next turn.
    void noteChanges(const ChangeSet &changes);
    // The ids of posts taken back whose push or withdrawal is on its way.
    QStringList takenBackOnTheirWay(ModelContext &context) const;
    // The first post here that carries `cloudID`, or null.
    static const Post *postCarrying(ModelContext &context, const QString &cloudID);
    bool isEligible(const Post &post, const QDateTime &now) const;
    // Eligible, and not being published from this computer.
    bool isPushable(const PersistentIdentifier &postID, const Post &post) const;
    bool isHeldByOtherUser(const Post &post, const QString &userID) const;
    // Clears what belonged to another user's backend when the signed-in user is not the one recorded.
    void adoptUser(ModelContext &context, const QString &userID);
    // The backend deleted the account: every copy, connection and file it held is gone.
    void forgetDeletedAccount();
    void clearMirrorState(ModelContext &context);

    // What the backend just told about what it holds (a state pull, a withdrawal confirmed before a publication here,
    // the account gone): a post whose cloud sentence stopped being true says what is true now, or nothing once the
    // backend no longer holds it; the withdrawals named unconfirmed shrink to those still unconfirmed. Reads every
    // post: for what may speak of many copies at once (a pull), not for each answer about one.
    void takeConfirmations(ModelContext &context);
    // The same of the one copy `cloudID` an answer was about (a withdrawal's): its posts, and its place among the
    // withdrawals named unconfirmed, as its post is called now. Reads only the posts that carry it.
    void takeConfirmations(ModelContext &context, const QString &cloudID);
    // A post that says one of the cloud sentences says the one true of it now, or nothing once the backend no longer
    // holds it: every such post, or those carrying `cloudID`.
    static bool saysCloudSentence(const Post &post);
    // Says a cloud sentence, or was taken back while its copy is held: what it says may have to change.
    bool maySayCloudSentence(const Post &post) const;
    // The same, of a take-back only: says that one, or was taken back while its copy is held.
    bool maySayTakeBackSentence(const Post &post) const;
    static bool saysTakeBackSentence(const Post &post);
    void sayWhatIsTrue(Post &post);
    // `ofTakeBackOnly`: only the posts that may say what is true of a take-back.
    void sayWhatIsTrue(ModelContext &context, const QString &cloudID, bool ofTakeBackOnly = false);
    // The user took the post back (a draft, or without a network the backend publishes).
    static bool isTakenBack(const Post &post);
    static bool hasPostTakenBack(ModelContext &context, const QString &cloudID);
    // The one place that chooses what a post says of its copy. `asTakenBack`: what the user's take-back of it says,
    // nothing once the backend confirmed it (or settled the copy, or the ledger no longer holds it), nor while its
    // request has been on its way less than takeBackSilence. Otherwise what a post left to the backend says: left to
    // it when marked mirrored, and when held, why (CloudHeldPosts::Reason); nothing when neither.
    std::optional<QString> copySentence(const Post &post, bool asTakenBack) const;
    // A take-back of `cloudID` is judged, or its request leaves: told by its posts once takeBackSilence passed unless
    // it was confirmed meanwhile.
    void tellTakeBackWhenLate(const QString &cloudID);
    // A change touched the posts carrying `cloudID`: whether it is taken back, when that is told (at once when nobody
    // `canAsk` the backend), and what its posts say of it now.
    void judgeTakeBack(ModelContext &context, const QString &cloudID, bool canAsk);
    // Its withdrawal confirmed, its copy settled, or forgotten: the posts carrying it have nothing to tell of a
    // take-back.
    bool isTakeBackOver(const QString &cloudID) const;
    void tellLateTakeBacks();
    // Every post taken back says what is true of its copy's withdrawal (at start-up, and when the user signs in or
    // out).
    void sayWhatIsTrueOfTakeBacks();
    // The backend may still publish its copy `cloudID`: it is held, or a post here carries it marked mirrored, and
    // the last state pull did not list it settled.
    bool mayStillPublish(ModelContext &context, const QString &cloudID) const;
    // `cloudIDs` sorted; their titles are what unconfirmedWithdrawals() names.
    void setUnconfirmedWithdrawals(ModelContext &context, const QStringList &cloudIDs);
    // What the backend told of `cloudID`, if it is named: named no more once it may no longer publish it, or named as
    // its post is called now. The other names are left as they are.
    void takeUnconfirmedWithdrawal(ModelContext &context, const QString &cloudID);
    // A post carrying `cloudID` changed or went: if the copy is named, it is named as its post is called now.
    void renameUnconfirmedWithdrawal(ModelContext &context, const QString &cloudID);
    // A step of a run that goes on after failing (the projects, a connection): said at once, and the run ends failed.
    void reportStepFailure(const QString &text);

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
    CloudConnectionRemovals m_removals;
    // Set while the run of the owed removals is on its way; the connections whose registration is.
    bool m_removing = false;
    QSet<QString> m_registering;
    QString m_lastUserID;

    std::optional<QDateTime> m_lastSync;
    std::optional<QString> m_lastError;
    int m_syncedPostCount = 0;
    bool m_isSyncing = false;
    // Set while withdrawMirrored runs: no run starts meanwhile.
    bool m_withdrawingAll = false;
    // Set while the run of withdrawals is on its way (sendTakeBacks); another is asked for while it runs.
    bool m_withdrawingTakenBack = false;
    // The withdrawals a run of the mirror or a pull owes are asked for, not yet judged by the run of withdrawals.
    bool m_owedWithdrawalsAsked = false;
    // The ids the run of withdrawals on its way sent: it does not send them again.
    QSet<QString> m_sentByWithdrawalRun;
    bool m_takeBacksScheduled = false;
    // The held ids a change touched since the last take-backs were judged; all of them when asked, or after a deletion
    // whose post was not at hand.
    QSet<QString> m_touchedCloudIDs;
    bool m_judgeAllTakeBacks = false;
    // The ids of posts that came in marked mirrored, or went so before their ids were held: held before the next
    // take-backs are judged.
    QSet<QString> m_cloudIDsToHold;
    // The copies named unconfirmed, sorted, and the title each is named by, at the same place.
    QStringList m_unconfirmedWithdrawals;
    QStringList m_unconfirmedWithdrawalIDs;
    // The failure of a step of the run on its way that did not stop it.
    std::optional<QString> m_runStepFailure;
    // The post whose push is on its way, if any, and whether its request left (its media are sent before).
    std::optional<PersistentIdentifier> m_pushing;
    bool m_pushLeft = false;
    // Each copy's requests, answers and the user's decisions, in order.
    CloudCopies m_copies;
    // The take-backs unconfirmed past takeBackSilence (or whose request failed), which their posts tell; those waiting
    // for it, with when it passes (on m_monotonic), and the timer that tells them.
    QSet<QString> m_lateTakeBacks;
    QHash<QString, qint64> m_takeBacksToTell;
    QElapsedTimer m_monotonic;
    QTimer *m_tellTimer = nullptr;
};

} // namespace vesko
