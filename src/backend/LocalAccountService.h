#pragma once
// Accounts kept on this computer when no backend is configured. Each user is a JSON record in the keyring item
// "account.user." + the lower-cased e-mail, with a SHA-256 password hash salted by the user's id; the signed-in
// user is one more item ("account.session"). No e-mail confirmation and no password reset in this mode.
//
// Unreadable or undecodable items read as absent. Throws AccountError, and KeychainError from saves.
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
        QString id;           // upper-case UUID, fixed at sign-up
        QString email;        // trimmed and lower-cased at sign-up
        QString displayName;
        QString passwordHash; // passwordHash(password, id)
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
    static QString passwordHash(const QString &password, const QString &id);

private:
    std::optional<UserSession> readSession() const;

    SecretStore &m_keychain;
    QString m_sessionKey;
    WallClock m_clock;
};

} // namespace vesko
