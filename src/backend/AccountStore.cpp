/*
 * Keeps the account state the views observe (session, running-action count, messages) and sends
 * every account action through runAction. runAction brackets the service call with beginAction and
 * endAction or failAction, then hands the result to a success step specific to that action. Two
 * counters keep late results from winning: m_signOuts, read when an action starts, stops
 * adoptSession from signing back in a user who has since signed out, and m_sessionChanges lets
 * restore() give way to a newer sign-in or sign-out. The e-mail link wait is a deadline kept in
 * Settings; it is written before a mail may be sent, put back when none is sent, and checked
 * before any auth callback reaches the service. QPointer checks after each co_await stop the code
 * from touching a store that was destroyed while it waited.
 */
#include "backend/AccountStore.h"

#include "backend/AccountService.h"
#include "backend/BackendServices.h"
#include "backend/RetryingSecretStore.h"
#include "backend/SupabaseClient.h"
#include "model/Settings.h"
#include "model/store/Error.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("AccountStore", text);
}

// Rethrows the captured exception to choose the text. An Error gives its own message, any other
// std::exception gives its what() read as UTF-8, and anything else gives the translated generic
// fallback.
QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return tr("Une erreur inattendue est survenue.");
}

} // namespace

// An empty clock is replaced so that m_clock can always be called. The client and keyring are kept
// as raw pointers taken from the unique_ptrs, and the account service is dereferenced at once.
AccountStore::AccountStore(BackendServices &backend, Settings &settings, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_service(*backend.accounts)
    , m_supabase(backend.supabase.get())
    , m_keychain(backend.keychain.get())
    , m_settings(settings)
    , m_clock(clock ? std::move(clock) : systemWallClock())
{
}

AccountStore::~AccountStore() = default;

// m_running counts overlapping actions. A second action raises it from 1 to 2 without emitting
// anything, and isBusy falls back only when both have ended. Clearing both messages means each
// action's outcome replaces the one before it.
quint64 AccountStore::beginAction()
{
    setBusy(m_running + 1);
    setLastError(std::nullopt);
    setInfoMessage(std::nullopt);
    return m_signOuts;
}

void AccountStore::endAction()
{
    setBusy(m_running - 1);
}

// The error is set before the count drops, so anything reacting to isBusy turning false already
// sees lastError.
void AccountStore::failAction(std::exception_ptr failure)
{
    setLastError(describe(failure));
    setBusy(m_running - 1);
}

// Example: an action starts while m_signOuts is 3, and a sign-out raises it to 4 before the result
// arrives. Because 4 differs from 3, the obtained session is dropped and the user stays signed
// out.
void AccountStore::adoptSession(const UserSession &session, quint64 signOutsAtStart)
{
    if (m_signOuts == signOutsAtStart)
        setSession(session);
}

// A missing key reads as 0, which means no wait. Otherwise the current time must be strictly
// before the stored deadline, so a link arriving at the deadline's exact millisecond is already
// refused.
bool AccountStore::isAwaitingEmailLink() const
{
    const qint64 until = m_settings.integer(pendingEmailRequestKey, 0);
    return until > 0 && m_clock().toMSecsSinceEpoch() < until;
}

// contains() separates a missing key from a stored value, so the earlier state can be put back
// exactly. Example: at 1,000,000 ms the new deadline is 1,000,000 + 86,400,000 = 87,400,000.
std::optional<qint64> AccountStore::awaitEmailLink()
{
    std::optional<qint64> previous;
    if (m_settings.contains(pendingEmailRequestKey))
        previous = m_settings.integer(pendingEmailRequestKey, 0);
    const qint64 until = m_clock().toMSecsSinceEpoch()
                         + std::chrono::duration_cast<std::chrono::milliseconds>(emailLinkLifetime).count();
    m_settings.setValueSynced(pendingEmailRequestKey, until);
    return previous;
}

// Restores the earlier deadline, or removes the key when there was none, so a request that sent no
// mail neither extends nor erases a wait set before it. sync() then puts that state on disk.
void AccountStore::putBackEmailLinkWait(std::optional<qint64> previous)
{
    if (previous)
        m_settings.setValue(pendingEmailRequestKey, *previous);
    else
        m_settings.remove(pendingEmailRequestKey);
    m_settings.sync();
}

// The deadline stays only when the outcome is a confirmation mail. A signed-in outcome or a
// failure puts back the earlier state, and the exception is rethrown for runAction to record.
QCoro::Task<SignUpOutcome> AccountStore::signUpAwaitingLink(QString email, QString password, QString displayName)
{
    const QPointer<AccountStore> self(this);
    const std::optional<qint64> previous = awaitEmailLink();
    try {
        SignUpOutcome outcome = co_await m_service.signUp(email, password, displayName);
        // Signed in at once: no confirmation mail comes.
        if (self && outcome.isSignedIn())
            putBackEmailLinkWait(previous);
        co_return outcome;
    } catch (...) {
        if (self)
            putBackEmailLinkWait(previous);
        throw;
    }
}

// On success the deadline stays, since a reset mail is now on its way. Only a failure puts back
// the earlier state before rethrowing.
QCoro::Task<> AccountStore::sendPasswordResetAwaitingLink(QString email)
{
    const QPointer<AccountStore> self(this);
    const std::optional<qint64> previous = awaitEmailLink();
    try {
        co_await m_service.sendPasswordReset(email);
    } catch (...) {
        if (self)
            putBackEmailLinkWait(previous);
        throw;
    }
}

// Used both when a link is consumed and when an unawaited or expired link arrives, so a stale
// deadline is cleared too.
void AccountStore::stopAwaitingEmailLink()
{
    m_settings.remove(pendingEmailRequestKey);
    m_settings.sync();
}

// Without a keyring store this stays 0, so reportKeychainLeftovers never sees a change and never
// dereferences m_keychain.
quint64 AccountStore::keychainFailures() const
{
    return m_keychain ? m_keychain->failedRemovals() : 0;
}

// The keyring's own reason follows the given text after one space.
void AccountStore::reportKeychainLeftovers(quint64 failuresAtStart, const QString &text)
{
    if (keychainFailures() != failuresAtStart)
        setLastError(text + u' ' + m_keychain->lastFailure());
}

// The pending removals are retried before the session is read, and the retry runs even when the
// store is later destroyed during the wait.
QCoro::Task<> AccountStore::restore()
{
    if (m_keychain)
        m_keychain->retryPendingRemovals();
    const QPointer<AccountStore> self(this);
    // Example: the restore starts while the counter is 5, and a sign-in during the wait makes it
    // 6. The restored value is then discarded, but hasRestored still turns true.
    const quint64 changesAtStart = m_sessionChanges;
    const std::optional<UserSession> restored = co_await m_service.restoreSession();
    if (!self)
        co_return;
    // A sign-in or sign-out made while the restore ran is newer than what the restore found.
    if (m_sessionChanges == changesAtStart)
        setSession(restored);
    setHasRestored(true);
}

// A throw from call() or from onSuccess lands in the catch, so every beginAction is matched by
// exactly one endAction or failAction. if constexpr chooses the success signature that matches
// SuccessOf<void> or the general form.
template <typename T>
QCoro::Task<bool> AccountStore::runAction(std::function<QCoro::Task<T>()> call, Success<T> onSuccess)
{
    const QPointer<AccountStore> self(this);
    const quint64 signOuts = beginAction();
    try {
        bool succeeded = false;
        if constexpr (std::is_void_v<T>) {
            co_await call();
            if (!self)
                co_return false;
            succeeded = onSuccess(signOuts);
        } else {
            const T result = co_await call();
            if (!self)
                co_return false;
            succeeded = onSuccess(result, signOuts);
        }
        endAction();
        co_return succeeded;
    } catch (...) {
        if (self)
            failAction(std::current_exception());
    }
    co_return false;
}

// A confirmation outcome returns false with lastError left empty and pendingConfirmationEmail set.
// A signed-in outcome clears that address.
QCoro::Task<bool> AccountStore::signUp(QString email, QString password, QString displayName)
{
    return runAction<SignUpOutcome>(
        [this, email, password, displayName] { return signUpAwaitingLink(email, password, displayName); },
        [this](const SignUpOutcome &outcome, quint64 signOuts) {
            if (!outcome.isSignedIn()) {
                setPendingConfirmationEmail(outcome.email);
                return false;
            }
            adoptSession(*outcome.session, signOuts);
            setPendingConfirmationEmail(std::nullopt);
            return true;
        });
}

// A successful sign-in clears any address still waiting for confirmation.
QCoro::Task<bool> AccountStore::signIn(QString email, QString password)
{
    return runAction<UserSession>([this, email, password] { return m_service.signIn(email, password); },
                                  [this](const UserSession &session, quint64 signOuts) {
                                      adoptSession(session, signOuts);
                                      setPendingConfirmationEmail(std::nullopt);
                                      return true;
                                  });
}

// The message shows the address as typed. The link deadline set for the mail stays until a link
// arrives or the deadline passes.
QCoro::Task<bool> AccountStore::sendPasswordReset(QString email)
{
    return runAction<void>([this, email] { return sendPasswordResetAwaitingLink(email); },
                           [this, email](quint64) {
                               setInfoMessage(tr("Un e-mail de réinitialisation a été envoyé à %1.").arg(email));
                               return true;
                           });
}

// The updated session also goes through adoptSession, so a profile result that arrives after a
// sign-out does not sign the user back in.
QCoro::Task<bool> AccountStore::updateProfile(QString displayName)
{
    return runAction<UserSession>([this, displayName] { return m_service.updateProfile(displayName); },
                                  [this](const UserSession &session, quint64 signOuts) {
                                      adoptSession(session, signOuts);
                                      setInfoMessage(tr("Profil mis à jour."));
                                      return true;
                                  });
}

QCoro::Task<bool> AccountStore::changePassword(QString newPassword)
{
    return runAction<void>([this, newPassword] { return m_service.changePassword(newPassword); },
                           [this](quint64) {
                               setInfoMessage(tr("Mot de passe modifié."));
                               return true;
                           });
}

// The keyring failure count is read before the service starts removing items. On success the
// session is cleared directly, and infoMessage and lastError can both end up set.
QCoro::Task<bool> AccountStore::deleteAccount(QString confirmation)
{
    const quint64 failures = keychainFailures();
    return runAction<void>([this, confirmation] { return m_service.deleteAccount(confirmation); },
                           [this, failures](quint64) {
                               setSession(std::nullopt);
                               Q_EMIT accountDeleted();
                               setInfoMessage(tr("Ton compte a été supprimé."));
                               reportKeychainLeftovers(failures,
                                                       tr("Ton compte a été supprimé, mais ses données sont restées "
                                                          "dans le trousseau de clés ; elles seront effacées au "
                                                          "prochain démarrage."));
                               return true;
                           });
}

// The host is compared in its encoded form. Any other scheme or host returns without changing any
// state.
QCoro::Task<> AccountStore::handleURL(QUrl url)
{
    if (url.scheme() != u"vesko" || url.host(QUrl::FullyEncoded) != u"auth-callback")
        co_return;
    co_await completeAuthCallback(std::move(url));
}

// An unawaited or expired link touches neither the service nor the busy count. An awaited link
// that yields no session still returns true and keeps the deadline, so a later link within the
// deadline is still taken.
QCoro::Task<bool> AccountStore::completeAuthCallback(QUrl url)
{
    if (!isAwaitingEmailLink()) {
        // Not an action: the link is dropped before anything is read from it.
        stopAwaitingEmailLink();
        setInfoMessage(std::nullopt);
        setLastError(tr("Ce lien ne répond à aucune demande faite depuis VeskoDesk, ou il a expiré. Demande un "
                        "nouvel e-mail depuis l'application."));
        co_return false;
    }
    // Made apart from the wait: g++ 12 mishandles a co_await in an expression that builds capturing lambdas.
    QCoro::Task<bool> action = runAction<std::optional<UserSession>>(
        [this, url] { return m_service.handleAuthCallback(url); },
        [this](const std::optional<UserSession> &session, quint64 signOuts) {
            if (session) {
                stopAwaitingEmailLink();
                adoptSession(*session, signOuts);
                setPendingConfirmationEmail(std::nullopt);
                setInfoMessage(tr("Adresse e-mail confirmée. Bienvenue !"));
            }
            return true;
        });
    const bool completed = co_await std::move(action);
    co_return completed;
}

void AccountStore::clearPendingConfirmation()
{
    setPendingConfirmationEmail(std::nullopt);
}

// The session is cleared both before and after the service call. The first clear signs out at
// once; the second undoes any session set while the service was signing out.
QCoro::Task<> AccountStore::signOut()
{
    // Counted before waiting, so an action that ends during the sign-out cannot sign the user back in.
    const QPointer<AccountStore> self(this);
    const quint64 failures = keychainFailures();
    ++m_signOuts;
    setSession(std::nullopt);
    co_await m_service.signOut();
    if (!self)
        co_return;
    setSession(std::nullopt);
    reportKeychainLeftovers(failures, tr("Tu es déconnecté, mais ta session est restée dans le trousseau de clés ; "
                                         "elle sera effacée au prochain démarrage."));
}

// Setting an equal session neither emits nor bumps m_sessionChanges. A sign-out while already
// signed out therefore does not stop a restore that is running.
void AccountStore::setSession(std::optional<UserSession> session)
{
    if (m_session == session)
        return;
    m_session = std::move(session);
    ++m_sessionChanges;
    Q_EMIT sessionChanged();
}

// The count is clamped at zero, and the signal fires only when isBusy flips: going from 1 to 0
// emits, going from 1 to 2 does not.
void AccountStore::setBusy(int running)
{
    const bool wasBusy = isBusy();
    m_running = std::max(0, running);
    if (wasBusy != isBusy())
        Q_EMIT isBusyChanged();
}

void AccountStore::setHasRestored(bool restored)
{
    if (m_hasRestored == restored)
        return;
    m_hasRestored = restored;
    Q_EMIT hasRestoredChanged();
}

void AccountStore::setPendingConfirmationEmail(std::optional<QString> email)
{
    if (m_pendingConfirmationEmail == email)
        return;
    m_pendingConfirmationEmail = std::move(email);
    Q_EMIT pendingConfirmationEmailChanged();
}

// std::optional compares an empty string as different from nothing, so setting an empty text after
// no text still notifies.
void AccountStore::setLastError(std::optional<QString> text)
{
    if (m_lastError == text)
        return;
    m_lastError = std::move(text);
    Q_EMIT lastErrorChanged();
}

void AccountStore::setInfoMessage(std::optional<QString> text)
{
    if (m_infoMessage == text)
        return;
    m_infoMessage = std::move(text);
    Q_EMIT infoMessageChanged();
}

} // namespace vesko
