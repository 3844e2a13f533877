#include "backend/SupabaseAccountService.h"

#include "backend/AccountError.h"
#include "backend/SupabaseClient.h"
#include "backend/TextRules.h"
#include "model/Graphemes.h"

#include <QPointer>

namespace vesko {

SupabaseAccountService::SupabaseAccountService(SupabaseClient &client)
    : m_client(client)
{
}

QCoro::Task<UserSession> SupabaseAccountService::currentUserSession()
{
    const SupabaseSession session = co_await m_client.validSession();
    co_return userSessionOf(session.user, m_client.clock()());
}

UserSession SupabaseAccountService::userSessionOf(const SupabaseUser &user, const QDateTime &now)
{
    return UserSession{user.id, user.email.value_or(QString()), user.displayName, user.createdAt.value_or(now)};
}

QCoro::Task<std::optional<UserSession>> SupabaseAccountService::restoreSession()
{
    // The client, not this service, is what the rest of the wait may touch; it says when it is gone.
    const QPointer<SupabaseClient> client(&m_client);
    try {
        const UserSession session = co_await currentUserSession();
        co_return session;
    } catch (...) {
    }
    // No session, or a refresh the backend refused: the client has forgotten it, start signed out. Any other failure
    // (offline, a server error) leaves the session with the client: the user stays signed in, and the next request
    // that needs the session tries the refresh again.
    if (!client || !client->session())
        co_return std::nullopt;
    co_return userSessionOf(client->session()->user, client->clock()());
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

QCoro::Task<> SupabaseAccountService::signOut()
{
    co_await m_client.signOut();
}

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
