#pragma once
// Accounts kept on this computer when no backend is configured. Each user is a JSON record in the keyring item
// "account.user." + the lower-cased e-mail, with an Argon2id verifier of the password (PasswordVerifier; a record of
// an older version keeps its SHA-256 form until its next successful sign-in); the signed-in user is one more item
// ("account.session"). No e-mail confirmation and no password reset in this mode.
//
// Unreadable or undecodable items read as absent, except at sign-up: there a read failure is thrown and any record
// already under the address, readable or not, is an account that exists. Throws AccountError, and KeychainError
// from saves.
#include "backend/AccountService.h"
#include "backend/WallClock.h"

#include <QByteArray>

namespace vesko {

class SecretStore;

// SHA-256 of `bytes` as 64 lower-case hexadecimal characters.
QString sha256Hex(const QByteArray &bytes);

class LocalAccountService : public AccountService {
public:
    static inline const QString defaultSessionKey = QStringLiteral("account.session");
    static inline const QString userKeyPrefix = QStringLiteral("account.user.");

    struct StoredUser {
        QString id;    // upper-case UUID, fixed at sign-up
        QString email; // trimmed and lower-cased at sign-up
        QString displayName;
        QString passwordHash; // PasswordVerifier::make(password), or PasswordVerifier::legacy(password, id)
        QDateTime createdAt;

        UserSession session() const { return {id, email, displayName, createdAt}; }
        QByteArray toJson() const;
        static std::optional<StoredUser> fromJson(const QByteArray &json);
    };

    // `keychain` must outlive the service.
    explicit LocalAccountService(SecretStore &keychain, QString sessionKey = defaultSessionKey,
                                 WallClock clock = systemWallClock());

    bool isRemote() const override { return false; }

    QCoro::Task<std::optional<UserSession>> restoreSession() override;
    QCoro::Task<SignUpOutcome> signUp(QString email, QString password, QString displayName) override;
    QCoro::Task<UserSession> signIn(QString email, QString password) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<> sendPasswordReset(QString email) override;
    QCoro::Task<UserSession> updateProfile(QString displayName) override;
    QCoro::Task<> changePassword(QString newPassword) override;
    QCoro::Task<std::optional<UserSession>> handleAuthCallback(QUrl url) override;
    QCoro::Task<> deleteAccount(QString confirmation) override;

    // The user registered under `email` (lower-cased here), or nothing.
    std::optional<StoredUser> loadUser(const QString &email) const;
    void saveUser(const StoredUser &user);
    void saveSession(const UserSession &session);

private:
    std::optional<UserSession> readSession() const;

    SecretStore &m_keychain;
    QString m_sessionKey;
    WallClock m_clock;
};

} // namespace vesko
