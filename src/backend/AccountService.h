#pragma once
// The account back end behind the account store: the server-backed one when the backend is configured, the
// local one otherwise. Operations are coroutines on the main thread; failures are thrown (AccountError, and from
// the server-backed one SupabaseError, NetworkError, DecodingError, KeychainError unchanged).
#include "backend/UserSession.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesko {

// What a sign-up gave: a signed-in user, or a confirmation e-mail sent to `email` with nobody signed in.
struct SignUpOutcome {
    std::optional<UserSession> session;
    QString email;

    static SignUpOutcome signedIn(UserSession session) { return {std::move(session), {}}; }
    static SignUpOutcome confirmationSent(QString email) { return {std::nullopt, std::move(email)}; }
    bool isSignedIn() const { return session.has_value(); }
};

class AccountService {
public:
    virtual ~AccountService() = default;

    // True for the server-backed back end: views show what only the server can do.
    virtual bool isRemote() const = 0;
    // The user signed in at the last run, or nothing; never throws.
    virtual QCoro::Task<std::optional<UserSession>> restoreSession() = 0;
    virtual QCoro::Task<SignUpOutcome> signUp(QString email, QString password, QString displayName) = 0;
    virtual QCoro::Task<UserSession> signIn(QString email, QString password) = 0;
    // Never throws.
    virtual QCoro::Task<> signOut() = 0;
    virtual QCoro::Task<> sendPasswordReset(QString email) = 0;
    virtual QCoro::Task<UserSession> updateProfile(QString displayName) = 0;
    virtual QCoro::Task<> changePassword(QString newPassword) = 0;
    // The user that an e-mail link signs in, or nothing when the link carries no tokens.
    virtual QCoro::Task<std::optional<UserSession>> handleAuthCallback(QUrl url) = 0;
    // `confirmation` is the e-mail the user typed to confirm.
    virtual QCoro::Task<> deleteAccount(QString confirmation) = 0;
};

// The sign-up rule of both back ends: an e-mail (trimmed of spaces and tabs) of at least 5 characters holding "@"
// and ".", then a password of at least 8 characters. Throws AccountError invalidEmail or weakPassword.
void validateCredentials(const QString &email, const QString &password);

} // namespace vesko
