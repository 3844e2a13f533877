#include "backend/AccountStore.h"

#include "backend/KeychainSessionStore.h"
#include "backend/LocalAccountService.h"
#include "backend/SupabaseAccountService.h"
#include "backend/SupabaseClient.h"
#include "backend/SupabaseConfig.h"
#include "model/Error.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("AccountStore", text); }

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

AccountStore::AccountStore(SecretStore &keychain, QNetworkAccessManager &network, QUrl backendUrl, WallClock clock,
                           QObject *parent)
    : QObject(parent)
{
    if (!clock)
        clock = systemWallClock();
    if (const std::optional<SupabaseConfig> config = SupabaseConfig::load()) {
        m_sessionStore = std::make_unique<KeychainSessionStore>(keychain, KeychainSessionStore::defaultKey);
        m_supabase = std::make_unique<SupabaseClient>(*config, *m_sessionStore, network, std::move(backendUrl), clock);
        m_service = std::make_unique<SupabaseAccountService>(*m_supabase);
    } else {
        m_service = std::make_unique<LocalAccountService>(keychain, LocalAccountService::defaultSessionKey, clock);
    }
}

AccountStore::~AccountStore() = default;

quint64 AccountStore::beginAction()
{
    setBusy(m_running + 1);
    setLastError(std::nullopt);
    setInfoMessage(std::nullopt);
    return m_signOuts;
}

void AccountStore::endAction() { setBusy(m_running - 1); }

void AccountStore::failAction(std::exception_ptr failure)
{
    setLastError(describe(failure));
    setBusy(m_running - 1);
}

void AccountStore::adoptSession(const UserSession &session, quint64 signOutsAtStart)
{
    if (m_signOuts == signOutsAtStart)
        setSession(session);
}

QCoro::Task<> AccountStore::restore()
{
    const QPointer<AccountStore> self(this);
    const quint64 changesAtStart = m_sessionChanges;
    const std::optional<UserSession> restored = co_await m_service->restoreSession();
    if (!self)
        co_return;
    // A sign-in or sign-out made while the restore ran is newer than what the restore found.
    if (m_sessionChanges == changesAtStart)
        setSession(restored);
    setHasRestored(true);
}

QCoro::Task<bool> AccountStore::signUp(QString email, QString password, QString displayName)
{
    const QPointer<AccountStore> self(this);
    const quint64 signOuts = beginAction();
    try {
        const SignUpOutcome outcome = co_await m_service->signUp(email, password, displayName);
        if (!self)
            co_return false;
        if (!outcome.isSignedIn()) {
            setPendingConfirmationEmail(outcome.email);
            endAction();
            co_return false;
        }
        adoptSession(*outcome.session, signOuts);
        setPendingConfirmationEmail(std::nullopt);
        endAction();
        co_return true;
    } catch (...) {
        if (self)
            failAction(std::current_exception());
    }
    co_return false;
}

QCoro::Task<bool> AccountStore::signIn(QString email, QString password)
{
    const QPointer<AccountStore> self(this);
    const quint64 signOuts = beginAction();
    try {
        const UserSession session = co_await m_service->signIn(email, password);
        if (!self)
            co_return false;
        adoptSession(session, signOuts);
        setPendingConfirmationEmail(std::nullopt);
        endAction();
        co_return true;
    } catch (...) {
        if (self)
            failAction(std::current_exception());
    }
    co_return false;
}

QCoro::Task<bool> AccountStore::sendPasswordReset(QString email)
{
    const QPointer<AccountStore> self(this);
    beginAction();
    try {
        co_await m_service->sendPasswordReset(email);
        if (!self)
            co_return false;
        setInfoMessage(tr("Un e-mail de réinitialisation a été envoyé à %1.").arg(email));
        endAction();
        co_return true;
    } catch (...) {
        if (self)
            failAction(std::current_exception());
    }
    co_return false;
}

QCoro::Task<bool> AccountStore::updateProfile(QString displayName)
{
    const QPointer<AccountStore> self(this);
    const quint64 signOuts = beginAction();
    try {
        const UserSession session = co_await m_service->updateProfile(displayName);
        if (!self)
            co_return false;
        adoptSession(session, signOuts);
        setInfoMessage(tr("Profil mis à jour."));
        endAction();
        co_return true;
    } catch (...) {
        if (self)
            failAction(std::current_exception());
    }
    co_return false;
}

QCoro::Task<bool> AccountStore::changePassword(QString newPassword)
{
    const QPointer<AccountStore> self(this);
    beginAction();
    try {
        co_await m_service->changePassword(newPassword);
        if (!self)
            co_return false;
        setInfoMessage(tr("Mot de passe modifié."));
        endAction();
        co_return true;
    } catch (...) {
        if (self)
            failAction(std::current_exception());
    }
    co_return false;
}

QCoro::Task<bool> AccountStore::deleteAccount(QString confirmation)
{
    const QPointer<AccountStore> self(this);
    beginAction();
    try {
        co_await m_service->deleteAccount(confirmation);
        if (!self)
            co_return false;
        setSession(std::nullopt);
        setInfoMessage(tr("Ton compte a été supprimé."));
        endAction();
        co_return true;
    } catch (...) {
        if (self)
            failAction(std::current_exception());
    }
    co_return false;
}

QCoro::Task<> AccountStore::handleURL(QUrl url)
{
    if (url.scheme() != u"vesko" || url.host(QUrl::FullyEncoded) != u"auth-callback")
        co_return;
    co_await completeAuthCallback(std::move(url));
}

QCoro::Task<bool> AccountStore::completeAuthCallback(QUrl url)
{
    const QPointer<AccountStore> self(this);
    const quint64 signOuts = beginAction();
    try {
        const std::optional<UserSession> session = co_await m_service->handleAuthCallback(url);
        if (!self)
            co_return false;
        if (session) {
            adoptSession(*session, signOuts);
            setPendingConfirmationEmail(std::nullopt);
            setInfoMessage(tr("Adresse e-mail confirmée. Bienvenue !"));
        }
        endAction();
        co_return true;
    } catch (...) {
        if (self)
            failAction(std::current_exception());
    }
    co_return false;
}

void AccountStore::clearPendingConfirmation() { setPendingConfirmationEmail(std::nullopt); }

QCoro::Task<> AccountStore::signOut()
{
    // Counted before waiting, so an action that ends during the sign-out cannot sign the user back in.
    const QPointer<AccountStore> self(this);
    ++m_signOuts;
    setSession(std::nullopt);
    co_await m_service->signOut();
    if (self)
        setSession(std::nullopt);
}

void AccountStore::setSession(std::optional<UserSession> session)
{
    if (m_session == session)
        return;
    m_session = std::move(session);
    ++m_sessionChanges;
    Q_EMIT sessionChanged();
}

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
