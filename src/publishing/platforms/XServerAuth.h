#pragma once
// Connecting an X user through the backend's "x-oauth" function, and keeping its access token valid: the stored
// token is handed out while at least two minutes remain, otherwise it is first renewed through the function's
// "refresh" endpoint and saved. The X application's secret stays on the backend.
//
// Keep one instance for the whole application (the composition root makes it): overlapping calls for one account
// then share a single refresh, so the single-use refresh token is spent once. `client` and `store` must outlive
// the instance; a call in flight survives the instance itself.
//
// validAccessToken() throws SocialError::notConnected(x) when the account has no usable token, the store's
// KeychainError when the keyring cannot be read, and what the backend client throws (SupabaseError, NetworkError),
// DecodingError for a refresh reply without its members, or the store's error when the new token cannot be saved;
// on every failure the stored token is left as it was.
#include "backend/SharedTask.h"
#include "publishing/platforms/OAuthHandoff.h"
#include "publishing/platforms/XToken.h"

#include <chrono>
#include <map>
#include <memory>

namespace vesko {

class SecretStore;

class XServerAuth {
public:
    static inline const QString function = QStringLiteral("x-oauth");
    // A token with less validity left than this is renewed before use.
    static constexpr std::chrono::seconds refreshMargin{120};

    struct Handoff {
        struct User {
            QString id;
            QString username;
            QString name;
            std::optional<QString> profileImageUrl;
        };

        QString accessToken;
        std::optional<QString> refreshToken;
        double expiresIn = 0; // seconds of validity of the access token
        User user;

        static Handoff fromJson(const QByteArray &body);
    };

    // The reply of a refresh.
    struct Refreshed {
        QString accessToken;
        std::optional<QString> refreshToken;
        double expiresIn = 0;

        static Refreshed fromJson(const QByteArray &body);
    };

    XServerAuth(SupabaseClient &client, SecretStore &store);

    SupabaseClient &client() const { return m_client; }

    HandoffStart start(const SecureRandom &random = systemSecureRandom()) const;
    QCoro::Task<Handoff> handleCallback(QUrl callback, QString expectedState) const;

    // The account's token, renewed first when fewer than two minutes remain.
    QCoro::Task<XToken> validAccessToken(QString account);

    // Compact JSON {"accessToken", "refreshToken" (null when none), "expiresAt" as an internet date-time,
    // "username"} handed to the backend for cloud publishing.
    static QString tokenRecord(const XToken &token, const QString &username);

private:
    using Refreshes = std::map<QString, SharedTask<XToken>>;

    static QCoro::Task<XToken> refresh(SupabaseClient &client, SecretStore &store, QString account, XToken stored);
    static QCoro::Task<XToken> awaitShared(std::shared_ptr<Refreshes> refreshes, QString account,
                                           SharedTask<XToken> shared);

    SupabaseClient &m_client;
    SecretStore &m_store;
    // Refreshes in flight by account; shared with the calls waiting on them.
    std::shared_ptr<Refreshes> m_refreshes;
};

} // namespace vesko
