#pragma once
// Connecting a Facebook user's Pages (each with its Instagram professional account) through the backend's
// "meta-oauth" function, and the record its claim returns. Failures as in OAuthHandoff; a claim reply that is not
// the record throws DecodingError.
#include "publishing/platforms/OAuthHandoff.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesko {

class JsonFields;

// One Facebook Page the user manages.
struct MetaPage {
    struct Instagram {
        QString id;
        std::optional<QString> username;
        std::optional<QString> profilePictureURL;
    };

    QString id;
    QString name;
    QString accessToken; // the Page access token
    std::optional<QString> pictureURL;
    std::optional<Instagram> instagram;

    static MetaPage fromJson(const JsonFields &fields);
};

struct MetaHandoff {
    struct User {
        QString id;
        QString name;
    };

    User user; // the Facebook user who authorised
    QList<MetaPage> pages;

    // Throws DecodingError when the body is not this record.
    static MetaHandoff fromJson(const QByteArray &body);
};

struct MetaServerAuth {
    static inline const QString function = QStringLiteral("meta-oauth");

    static HandoffStart start(const SupabaseClient &client, const SecureRandom &random = systemSecureRandom());
    // `client` must outlive the call.
    static QCoro::Task<MetaHandoff> handleCallback(QUrl callback, QString expectedState, SupabaseClient &client);
};

} // namespace vesko
