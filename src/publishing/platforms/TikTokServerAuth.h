#pragma once
// Connecting a TikTok creator through the backend's "tiktok-oauth" function, the record its claim returns, and
// the token record the TikTok connection keeps for cloud publishing. Failures as in OAuthHandoff; a claim reply
// that is not the record throws DecodingError.
#include "publishing/platforms/OAuthHandoff.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesko {

class TikTokServerAuth {
public:
    static inline const QString function = QStringLiteral("tiktok-oauth");

    struct Handoff {
        struct User {
            QString displayName;
            std::optional<QString> username;
            std::optional<QString> avatarUrl;
        };
        struct Creator {
            std::optional<QStringList> privacyLevelOptions;
            std::optional<qint64> maxVideoPostDurationSec;
        };

        QString accessToken;
        QString refreshToken;
        double expiresIn = 0; // seconds of validity of the access token
        std::optional<double> refreshExpiresIn;
        QString openId; // the TikTok user's identifier
        User user;
        std::optional<Creator> creator;

        static Handoff fromJson(const QByteArray &body);
    };

    // `client` must outlive this value and its calls.
    explicit TikTokServerAuth(SupabaseClient &client)
        : client(client)
    {
    }

    HandoffStart start(const SecureRandom &random = systemSecureRandom()) const;
    QCoro::Task<Handoff> handleCallback(QUrl callback, QString expectedState) const;

    // Compact JSON {"accessToken", "refreshToken", "expiresAt", "refreshExpiresAt"}, the expiries counted from
    // `now` as internet date-times; "refreshExpiresAt" is left out when the hand-off gives no refresh lifetime.
    static QString tokenRecord(const Handoff &handoff, const QDateTime &now = QDateTime::currentDateTimeUtc());

    SupabaseClient &client;
};

} // namespace vesko
