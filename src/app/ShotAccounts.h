#pragma once
// The account back end of the pictures drawn by "--shot": a server-backed service that answers at once — a sign-up
// awaits its confirmation, every sign-in succeeds as Camille Roussel — so no picture reaches a server.
#include "backend/AccountService.h"

#include <QDateTime>
#include <QString>

namespace vesko {

class ShotAccounts : public AccountService {
public:
    ShotAccounts(QString userId, QDateTime createdAt)
        : m_userId(std::move(userId))
        , m_createdAt(std::move(createdAt))
    {
    }

    bool isRemote() const override { return true; }
    QCoro::Task<std::optional<UserSession>> restoreSession() override { co_return std::nullopt; }
    QCoro::Task<SignUpOutcome> signUp(QString email, QString, QString) override
    {
        co_return SignUpOutcome::confirmationSent(email);
    }
    QCoro::Task<UserSession> signIn(QString email, QString) override
    {
        UserSession session;
        session.id = m_userId;
        session.email = email;
        session.displayName = QStringLiteral("Camille Roussel");
        session.createdAt = m_createdAt;
        co_return session;
    }
    QCoro::Task<> signOut() override { co_return; }
    QCoro::Task<> sendPasswordReset(QString) override { co_return; }
    QCoro::Task<UserSession> updateProfile(QString) override { co_return UserSession(); }
    QCoro::Task<> changePassword(QString) override { co_return; }
    QCoro::Task<std::optional<UserSession>> handleAuthCallback(QUrl) override { co_return std::nullopt; }
    QCoro::Task<> deleteAccount(QString) override { co_return; }

private:
    QString m_userId;
    QDateTime m_createdAt;
};

} // namespace vesko
