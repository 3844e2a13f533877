#include "backend/SupabaseAccountService.h"

#include "backend/AccountError.h"
#include "backend/SupabaseClient.h"
#include "backend/TextRules.h"
#include "model/Graphemes.h"

namespace vesko {

SupabaseAccountService::SupabaseAccountService(SupabaseClient &client)
    : m_client(client)
{
}

QCoro::Task<UserSession> SupabaseAccountService::currentUserSession()
{
    const SupabaseSession session = co_await m_client.validSession();
    const SupabaseUser &user = session.user;
    co_return UserSession{user.id, user.email.value_or(QString()), user.displayName,
                          user.createdAt.value_or(m_client.clock()())};
}

QCoro::Task<std::optional<UserSession>> SupabaseAccountService::restoreSession()
{
    try {
        const UserSession session = co_await currentUserSession();
        co_return session;
    } catch (...) {
        // No session, a refused refresh or no network: start signed out.
    }
    co_return std::nullopt;
}

QCoro::Task<SignUpOutcome> SupabaseAccountService::signUp(QString email, QString password, QString displayName)
{
    validateCredentials(email, password);
    const QString trimmed = trimmedSpacesAndTabs(email);
    const SupabaseClient::SignUpResult result = co_await m_client.signUp(trimmed, password, displayName);
    if (result.confirmationRequired())
        co_return SignUpOutcome::confirmationSent(result.email);
    const UserSession session = co_await currentUserSession();
    co_return SignUpOutcome::signedIn(session);
}

QCoro::Task<UserSession> SupabaseAccountService::signIn(QString email, QString password)
{
    const QString trimmed = trimmedSpacesAndTabs(email);
    co_await m_client.signIn(trimmed, password);
    const UserSession session = co_await currentUserSession();
    co_return session;
}

QCoro::Task<> SupabaseAccountService::signOut() { co_await m_client.signOut(); }

QCoro::Task<> SupabaseAccountService::sendPasswordReset(QString email)
{
    const QString trimmed = trimmedSpacesAndTabs(email);
    co_await m_client.recoverPassword(trimmed);
}

QCoro::Task<UserSession> SupabaseAccountService::updateProfile(QString displayName)
{
    co_await m_client.updateUser(displayName, std::nullopt);
    const UserSession session = co_await currentUserSession();
    co_return session;
}

QCoro::Task<> SupabaseAccountService::changePassword(QString newPassword)
{
    if (graphemeCount(newPassword) < 8)
        throw AccountError(AccountError::Kind::weakPassword);
    co_await m_client.updateUser(std::nullopt, newPassword);
}

QCoro::Task<std::optional<UserSession>> SupabaseAccountService::handleAuthCallback(QUrl url)
{
    const std::optional<SupabaseSession> session = co_await m_client.completeAuth(url);
    if (!session)
        co_return std::nullopt;
    const UserSession user = co_await currentUserSession();
    co_return user;
}

QCoro::Task<> SupabaseAccountService::deleteAccount(QString confirmation)
{
    co_await m_client.deleteAccount(confirmation);
}

} // namespace vesko
