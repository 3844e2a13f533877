#pragma once
// The one place that keeps the signed-in user and runs account actions; lives on the main thread for the whole
// process. It runs the account back end it is given (BackendServices: the server-backed one with its backend client,
// or the local one); other subsystems may reach the backend client through supabase().
//
// Actions return false on failure and leave the error's French text in lastError(), always plain text (views show it
// as such, never as rich text); nothing escapes them. Observed fields notify only on a real change. An action still
// waiting when the store is destroyed ends with false and touches nothing.
#include "backend/UserSession.h"
#include "backend/WallClock.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vesko {

class AccountService;
class RetryingSecretStore;
class Settings;
class SupabaseClient;
struct BackendServices;
struct SignUpOutcome;

class AccountStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool hasRestored READ hasRestored NOTIFY hasRestoredChanged)
public:
    // Until when an e-mail link is awaited (UTC milliseconds since 1970), kept across launches.
    static inline const QString pendingEmailRequestKey = QStringLiteral("vesko.account.pendingEmailRequestUntil");
    // How long a link of a sign-up confirmation or recovery e-mail is accepted: the longest life the backend
    // gives such a link.
    static constexpr std::chrono::hours emailLinkLifetime{24};

    // `backend` (its account service and client) and `settings` must outlive the store. No request is made here.
    AccountStore(BackendServices &backend, Settings &settings, WallClock clock = systemWallClock(),
                 QObject *parent = nullptr);
    ~AccountStore() override;

    const std::optional<UserSession> &session() const { return m_session; }
    bool isBusy() const { return m_running > 0; }
    bool hasRestored() const { return m_hasRestored; }
    const std::optional<QString> &pendingConfirmationEmail() const { return m_pendingConfirmationEmail; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    const std::optional<QString> &infoMessage() const { return m_infoMessage; }
    // The backend client; null in local mode. Fixed for the store's life.
    SupabaseClient *supabase() const { return m_supabase; }
    AccountService &service() const { return m_service; }

    // Start-up: retries the keyring removals a previous run could not make, then takes the back end's restored
    // session; never reports an error.
    QCoro::Task<> restore();
    // True only when signed in at once; a sign-up awaiting confirmation sets pendingConfirmationEmail.
    QCoro::Task<bool> signUp(QString email, QString password, QString displayName);
    QCoro::Task<bool> signIn(QString email, QString password);
    QCoro::Task<bool> sendPasswordReset(QString email);
    QCoro::Task<bool> updateProfile(QString displayName);
    QCoro::Task<bool> changePassword(QString newPassword);
    // A deletion whose items stayed in the keyring succeeds and says so in lastError (removed at the next start).
    QCoro::Task<bool> deleteAccount(QString confirmation);
    // "vesko://auth-callback…" links complete the sign-up or recovery; any other URL is ignored. Such a link is
    // taken only while an e-mail this application asked for (a sign-up awaiting confirmation, a password reset) may
    // still lead back here; any other is refused with a message, so no page can sign the user into an account of
    // its choosing.
    QCoro::Task<> handleURL(QUrl url);
    QCoro::Task<bool> completeAuthCallback(QUrl url);
    // Whether an e-mail link is awaited now.
    bool isAwaitingEmailLink() const;
    void clearPendingConfirmation();
    // Signs out at once in the store and leaves isBusy alone. Its only message: a session that stayed in the
    // keyring (lastError; it is removed at the next start and never read again).
    QCoro::Task<> signOut();

Q_SIGNALS:
    void sessionChanged();
    void isBusyChanged();
    void hasRestoredChanged();
    void pendingConfirmationEmailChanged();
    void lastErrorChanged();
    void infoMessageChanged();
    // After a successful deletion of the account (the session is already gone): the backend removed everything
    // it held for that user.
    void accountDeleted();

private:
    // Every action runs between beginAction() and endAction() or failAction(): the busy flag stays up while any
    // runs, the previous messages are cleared at its start, and a failure leaves its text in lastError.
    // beginAction() returns the sign-out count that adoptSession() compares against.
    quint64 beginAction();
    void endAction();
    void failAction(std::exception_ptr failure);
    // Sets the session an action obtained, unless the user signed out since the action began.
    void adoptSession(const UserSession &session, quint64 signOutsAtStart);
    quint64 keychainFailures() const;
    // Notes, confirmed on disk, that a link is awaited, before the request that sends the mail leaves: a restart
    // while it is on its way still takes the link. Throws StoreError when the file refuses it (nothing is then
    // sent). Returns what it replaced, for putting back when no mail is sent.
    std::optional<qint64> awaitEmailLink();
    void putBackEmailLinkWait(std::optional<qint64> previous);
    void stopAwaitingEmailLink();
    // The service's requests that may send a mail, made once the link's wait is on disk.
    QCoro::Task<SignUpOutcome> signUpAwaitingLink(QString email, QString password, QString displayName);
    QCoro::Task<> sendPasswordResetAwaitingLink(QString email);
    // Puts `text` with the keyring's reason in lastError when a removal failed since `failuresAtStart`.
    void reportKeychainLeftovers(quint64 failuresAtStart, const QString &text);

    // Runs one action: begins it, starts the service call, and on success hands its result and the sign-out count
    // at the start to onSuccess, whose answer the action returns. A failure goes to lastError and gives false;
    // nothing is recorded when the store is gone by the time the call ends.
    template <typename T>
    struct SuccessOf {
        using type = std::function<bool(const T &, quint64)>;
    };
    template <typename T>
    using Success = typename SuccessOf<T>::type;
    template <typename T>
    QCoro::Task<bool> runAction(std::function<QCoro::Task<T>()> call, Success<T> onSuccess);

    void setSession(std::optional<UserSession> session);
    void setBusy(int running);
    void setHasRestored(bool restored);
    void setPendingConfirmationEmail(std::optional<QString> email);
    void setLastError(std::optional<QString> text);
    void setInfoMessage(std::optional<QString> text);

    std::optional<UserSession> m_session;
    int m_running = 0;
    bool m_hasRestored = false;
    std::optional<QString> m_pendingConfirmationEmail;
    std::optional<QString> m_lastError;
    std::optional<QString> m_infoMessage;
    quint64 m_signOuts = 0;
    quint64 m_sessionChanges = 0; // every change of the session, for restore() to know it was overtaken

    AccountService &m_service;
    SupabaseClient *const m_supabase;
    RetryingSecretStore *const m_keychain;
    Settings &m_settings;
    const WallClock m_clock;
};

// Actions without a result hand only the sign-out count to their success step.
template <>
struct AccountStore::SuccessOf<void> {
    using type = std::function<bool(quint64)>;
};

} // namespace vesko
