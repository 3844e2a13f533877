#pragma once
// The server-backed account back end: every operation goes through the shared backend client, which owns the
// session (kept in the keyring item "supabase.session").
#include "backend/AccountService.h"
#include "backend/SupabaseSession.h"
#include "backend/WallClock.h"

namespace vesko {

class SupabaseClient;

class SupabaseAccountService : public AccountService {
public:
    // `client` must outlive the service.
    explicit SupabaseAccountService(SupabaseClient &client);

    bool isRemote() const override { return true; }
    SupabaseClient &client() const { return m_client; }

    QCoro::Task<std::optional<UserSession>> restoreSession() override;
    QCoro::Task<SignUpOutcome> signUp(QString email, QString password, QString displayName) override;
    QCoro::Task<UserSession> signIn(QString email, QString password) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<> sendPasswordReset(QString email) override;
    QCoro::Task<UserSession> updateProfile(QString displayName) override;
    QCoro::Task<> changePassword(QString newPassword) override;
    QCoro::Task<std::optional<UserSession>> handleAuthCallback(QUrl url) override;
    QCoro::Task<> deleteAccount(QString confirmation) override;

    // The user of the client's valid session (refreshed when near expiry). Throws the client's errors.
    QCoro::Task<UserSession> currentUserSession();

private:
    // `now` stands for an unknown creation date.
    static UserSession userSessionOf(const SupabaseUser &user, const QDateTime &now);

    SupabaseClient &m_client;
};

} // namespace vesko
