/*
 * Sends anonymous usage events to the backend without waiting for them. trackLaunch and
 * trackAnalyticsEvent move the call onto the object's own thread, and send then builds one JSON
 * row and POSTs it to rest/v1/analytics_events with the publishable key. The request is handed to
 * sendAndForget and never awaited. Settings holds the shared state: the installation identifier
 * and the flag recording that "install" was already sent.
 */
#include "backend/UsageEvents.h"

#include "backend/BuildVersion.h"
#include "backend/http/HttpUrl.h"
#include "model/Settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Sends and forgets: the answer and any failure are ignored, and nothing escapes the task.
QCoro::Task<> sendAndForget(HttpClient &http, HttpRequest request)
{
    try {
        // Nobody awaits this task, so any exception from the request is swallowed here.
        co_await http.send(std::move(request));
    } catch (...) {
    }
}

} // namespace

// A valid baseUrl given by the caller wins; otherwise the configured address is used. Without a
// config, the given URL is kept but never used, since send returns first.
UsageEvents::UsageEvents(Settings &settings, QNetworkAccessManager &network, std::optional<SupabaseConfig> config,
                         QUrl baseUrl, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_http(network)
    , m_config(std::move(config))
    , m_baseUrl(baseUrl.isValid() || !m_config ? std::move(baseUrl) : m_config->address())
{
}

QString UsageEvents::analyticsInstallID()
{
    const QVariant stored = m_settings.value(installIDKey);
    // A stored value that is missing, not text or empty is replaced by a new identifier.
    if (stored.isValid() && stored.canConvert<QString>() && !stored.toString().isEmpty())
        return stored.toString();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    m_settings.setValue(installIDKey, id);
    return id;
}

void UsageEvents::trackLaunch()
{
    // The flag is written before sending, so a lost "install" event is never retried.
    if (!m_settings.boolean(installedKey, false)) {
        m_settings.setValue(installedKey, true);
        trackAnalyticsEvent(u"install"_s);
    }
    trackAnalyticsEvent(u"app_launch"_s);
}

void UsageEvents::trackAnalyticsEvent(const QString &event, const QMap<QString, QString> &properties)
{
    // From another thread, the event and its properties are copied into a queued call, because the
    // settings and the HTTP client belong to this object's thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, event, properties] { send(event, properties); }, Qt::QueuedConnection);
        return;
    }
    send(event, properties);
}

void UsageEvents::send(const QString &event, const QMap<QString, QString> &properties)
{
    try {
        // Without a config nothing happens, and no installation identifier is created either.
        if (!m_config)
            return;
        QJsonObject props;
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            props.insert(it.key(), it.value());
        const QJsonObject row{{u"event"_s, event},
                              {u"source"_s, u"app"_s},
                              {u"install_id"_s, analyticsInstallID()},
                              {u"app_version"_s, QString::fromLatin1(buildVersion)},
                              {u"os_version"_s, QSysInfo::prettyProductName()},
                              {u"properties"_s, props}};

        HttpRequest request;
        request.method = "POST"_ba;
        request.url = joinedUrl(m_baseUrl, u"rest/v1/analytics_events"_s);
        request.withHeader("apikey"_ba, m_config->publishableKey.toUtf8())
            .withHeader("Content-Type"_ba, "application/json"_ba)
            .withHeader("Prefer"_ba, "return=minimal"_ba);
        request.body = QJsonDocument(row).toJson(QJsonDocument::Compact);
        // The returned task is not kept or awaited; the event's outcome is never seen.
        sendAndForget(m_http, std::move(request));
    } catch (...) {
        // An event is never worth failing the action that caused it.
    }
}

} // namespace vesko
