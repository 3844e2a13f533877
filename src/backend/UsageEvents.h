#pragma once
// Anonymous usage events: one row per event in the backend's "analytics_events" table, sent with the publishable
// key alone. Fire and forget: the caller never waits, never learns the outcome, and nothing is stored or retried.
// Without a backend configuration nothing is sent. A row carries the event name, the installation identifier, the
// application and system versions and the caller's few text properties; never a token or the user's identity.
#include "backend/SupabaseConfig.h"
#include "backend/http/HttpClient.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class Settings;

class UsageEvents : public QObject {
    Q_OBJECT
public:
    static inline const QString installIDKey = QStringLiteral("vesko.analytics.installID");
    static inline const QString installedKey = QStringLiteral("vesko.analytics.installed");

    // `settings` and `network` must outlive this object, which lives on their thread. Without `config` nothing is
    // ever sent. `baseUrl` replaces the configured project's address (tests).
    UsageEvents(Settings &settings, QNetworkAccessManager &network, std::optional<SupabaseConfig> config,
                QUrl baseUrl = {}, QObject *parent = nullptr);

    // The installation identifier: a lower-case UUID made and written on first use, never changed afterwards.
    QString analyticsInstallID();
    // Hands the event over and returns at once; callable from any thread. Never throws.
    void trackAnalyticsEvent(const QString &event, const QMap<QString, QString> &properties = {});
    // "install" the first time (the flag is set before sending, so it is tried once), then "app_launch".
    void trackLaunch();

private:
    void send(const QString &event, const QMap<QString, QString> &properties);

    Settings &m_settings;
    HttpClient m_http;
    const std::optional<SupabaseConfig> m_config;
    QUrl m_baseUrl;
};

} // namespace vesko
