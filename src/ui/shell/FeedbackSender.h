#pragma once
// Sends one feedback message to the backend's "functions/v1/feedback": as the signed-in user when there is one
// (30 s, bearer token), anonymously otherwise (60 s, publishable key only). The outcome is a French line or
// nothing (success); the task never throws.
#include "backend/SupabaseConfig.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>

#include <optional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class SupabaseClient;

struct FeedbackSender {
    enum class Kind { feedback, bug };

    static inline const QString notConfiguredText = QStringLiteral("Le serveur VeskoDesk n'est pas configuré.");
    static inline const QString rateLimitedText = QStringLiteral(
        "Beaucoup de messages en peu de temps : réessaie plus tard.");
    static inline const QString failedText = QStringLiteral("L'envoi a échoué. Réessaie dans un instant.");

    static QString kindRaw(Kind kind);
    // "Linux " and the distribution's pretty name (from os-release), or the kernel's when it has none.
    static QString osVersion();
    static QString appVersion();
    // The request body: message trimmed, e-mail trimmed of blanks only and left out when empty, rating only when
    // chosen.
    static QJsonObject body(Kind kind, const QString &message, std::optional<int> rating, const QString &email);
    // True when the trimmed message is not empty or a rating is chosen.
    static bool hasContent(const QString &message, std::optional<int> rating);

    // `client` is the account's backend client when someone is signed in (then the signed-in path is taken),
    // null otherwise. `baseUrl` replaces the configured backend's address (tests).
    static QCoro::Task<std::optional<QString>> send(QNetworkAccessManager *network, SupabaseConfig config,
                                                    QPointer<SupabaseClient> client, QJsonObject body,
                                                    QUrl baseUrl = {});
};

} // namespace vesko
