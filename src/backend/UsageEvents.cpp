#include "backend/UsageEvents.h"

#include "backend/SupabaseConfig.h"
#include "model/Settings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace vesko {

UsageEvents::UsageEvents(Settings &settings, QNetworkAccessManager &network, QUrl baseUrl, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_network(network)
    , m_baseUrl(std::move(baseUrl))
{
}

QString UsageEvents::analyticsInstallID()
{
    const QVariant stored = m_settings.value(installIDKey);
    if (stored.isValid() && stored.canConvert<QString>() && !stored.toString().isEmpty())
        return stored.toString();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    m_settings.setValue(installIDKey, id);
    return id;
}

void UsageEvents::trackLaunch()
{
    if (!m_settings.boolean(installedKey, false)) {
        m_settings.setValue(installedKey, true);
        trackAnalyticsEvent(u"install"_s);
    }
    trackAnalyticsEvent(u"app_launch"_s);
}

void UsageEvents::trackAnalyticsEvent(const QString &event, const QMap<QString, QString> &properties)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, event, properties] { send(event, properties); }, Qt::QueuedConnection);
        return;
    }
    send(event, properties);
}

void UsageEvents::send(const QString &event, const QMap<QString, QString> &properties)
{
    try {
        const std::optional<SupabaseConfig> config = SupabaseConfig::load();
        if (!config)
            return;
        QJsonObject props;
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            props.insert(it.key(), it.value());
        const QJsonObject row{{u"event"_s, event},
                              {u"source"_s, u"app"_s},
                              {u"install_id"_s, analyticsInstallID()},
                              {u"app_version"_s, QCoreApplication::applicationVersion()},
                              {u"os_version"_s, QSysInfo::prettyProductName()},
                              {u"properties"_s, props}};

        QUrl url = m_baseUrl.isValid() ? m_baseUrl : SupabaseConfig::baseURL(config->projectRef);
        QString base = url.path();
        while (base.endsWith(u'/'))
            base.chop(1);
        url.setPath(base + u"/rest/v1/analytics_events"_s);
        QNetworkRequest request(url);
        request.setTransferTimeout(60 * 1000);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        request.setRawHeader("apikey"_ba, config->publishableKey.toUtf8());
        request.setRawHeader("Content-Type"_ba, "application/json"_ba);
        request.setRawHeader("Prefer"_ba, "return=minimal"_ba);
        QNetworkReply *reply = m_network.post(request, QJsonDocument(row).toJson(QJsonDocument::Compact));
        // The answer and any failure are ignored; the reply only has to be freed.
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    } catch (...) {
        // An event is never worth failing the action that caused it.
    }
}

} // namespace vesko
