#pragma once
// Connecting a LinkedIn member (and the organizations it may post for) through the backend's "linkedin-oauth"
// function, and the record its claim returns. Failures as in OAuthHandoff; a claim reply that is not the record
// throws DecodingError.
#include "publishing/platforms/OAuthHandoff.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesko {

class JsonFields;

// An organization the member may post for.
struct LinkedInOrganization {
    QString id;
    QString name;
    std::optional<QString> logoUrl;

    static LinkedInOrganization fromJson(const JsonFields &fields);
};

struct LinkedInHandoff {
    struct Member {
        QString id;
        QString name;
        std::optional<QString> pictureUrl;
    };

    QString accessToken;
    qint64 expiresIn = 0; // seconds
    std::optional<QString> refreshToken;
    Member member;
    QList<LinkedInOrganization> organizations;

    static LinkedInHandoff fromJson(const QByteArray &body);
};

struct LinkedInServerAuth {
    static inline const QString function = QStringLiteral("linkedin-oauth");

    static HandoffStart start(const SupabaseClient &client, const SecureRandom &random = systemSecureRandom());
    // `client` must outlive the call.
    static QCoro::Task<LinkedInHandoff> handleCallback(QUrl callback, QString expectedState, SupabaseClient &client);
};

} // namespace vesko
