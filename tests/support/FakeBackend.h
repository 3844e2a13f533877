#pragma once
// A stand-in for the maker's hosted backend on a FakeServer: authentication ("auth/v1/"), the REST tables
// "profiles" and "analytics_events", the "media-upload" and "delete-account" functions and signed storage
// uploads. It answers like the real services, error bodies included ("error_code"/"msg" from authentication,
// "code"/"message" from REST, "error" from functions, "statusCode"/"error"/"message" from storage).
//
// Tokens are opaque; access tokens expire after sessionLifetime() on the backend's clock (the same clock the
// client under test is given), refresh tokens are used once. A test can still queue or hold answers on any route
// through server(): queued answers come before the fake's own.
#include "support/FakeServer.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>

#include <functional>
#include <optional>

namespace vesko {

class FakeBackend {
public:
    static inline const QByteArray publishableKey = QByteArrayLiteral("sb_publishable_fake-key");

    struct User {
        QString id;
        QString email;
        QString password;
        QString displayName;
        bool confirmed = true;
        QDateTime createdAt;
    };

    // `clock` gives the backend's "now" (token expiry, creation dates); the system clock by default.
    explicit FakeBackend(std::function<QDateTime()> clock = {});

    FakeServer &server() { return m_server; }
    QUrl baseUrl() const { return m_server.baseUrl(); }

    // Whether a sign-up waits for the e-mail confirmation (no session in the answer). Off by default.
    void setConfirmationRequired(bool required) { m_confirmationRequired = required; }
    // Seconds an access token lives; its "expires_in". 3600 by default.
    void setSessionLifetime(int seconds) { m_lifetime = seconds; }
    int sessionLifetime() const { return m_lifetime; }
    // Answer refused token grants in the OAuth form ("error"/"error_description") instead of "error_code"/"msg".
    void setOAuthErrorBodies(bool on) { m_oauthErrors = on; }

    // Registers a user directly (with its profile row); returns its id.
    QString addUser(const QString &email, const QString &password, const QString &displayName = {},
                    bool confirmed = true);
    std::optional<User> user(const QString &id) const;
    std::optional<User> userByEmail(const QString &email) const;
    // A fresh session for the user in the backend form, as the token endpoint returns it.
    QJsonObject issueSession(const QString &userId);
    // Makes every refresh token issued so far unusable (as after a sign-out elsewhere).
    void revokeRefreshTokens();
    bool isRefreshTokenValid(const QString &token) const { return m_refreshTokens.contains(token); }

    QJsonObject profile(const QString &userId) const { return m_profiles.value(userId); }
    const QList<QJsonObject> &analyticsEvents() const { return m_events; }
    // Bytes stored under a storage path ("<user id>/<n>.<ext>"), and their content type.
    std::optional<QByteArray> storedObject(const QString &path) const;
    QString storedContentType(const QString &path) const { return m_objectTypes.value(path); }

    // For further functions mounted on this backend: the user a bearer token belongs to, or the answer refusing
    // it; whether the request carries the publishable key.
    std::optional<QString> authorizedUser(const FakeRequest &request, FakeResponse &refusal) const;
    bool hasApiKey(const FakeRequest &request) const;

    // The logged requests for this method and path ("/auth/v1/token").
    QList<FakeRequest> requestsTo(const QByteArray &method, const QString &path) const;

private:
    FakeResponse signUp(const FakeRequest &request);
    FakeResponse token(const FakeRequest &request);
    FakeResponse getUser(const FakeRequest &request);
    FakeResponse putUser(const FakeRequest &request);
    FakeResponse logout(const FakeRequest &request);
    FakeResponse recover(const FakeRequest &request);
    FakeResponse patchProfiles(const FakeRequest &request);
    FakeResponse insertEvent(const FakeRequest &request);
    FakeResponse mediaUpload(const FakeRequest &request);
    FakeResponse deleteAccount(const FakeRequest &request);
    FakeResponse storageUpload(const FakeRequest &request);

    QJsonObject userJson(const User &user) const;
    QString newToken(const char *kind);

    FakeServer m_server;
    std::function<QDateTime()> m_clock;
    bool m_confirmationRequired = false;
    int m_lifetime = 3600;
    bool m_oauthErrors = false;
    int m_counter = 0;
    QHash<QString, User> m_users;
    QHash<QString, std::pair<QString, QDateTime>> m_accessTokens; // token -> user id, expiry
    QHash<QString, QString> m_refreshTokens;                      // token -> user id
    QHash<QString, QJsonObject> m_profiles;
    QList<QJsonObject> m_events;
    QHash<QString, QByteArray> m_objects;
    QHash<QString, QString> m_objectTypes;
    QHash<QString, QString> m_uploadTokens; // signed-upload token -> path
};

} // namespace vesko
