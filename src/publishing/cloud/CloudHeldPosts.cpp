#include "publishing/cloud/CloudHeldPosts.h"

#include "model/Settings.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vesko {

CloudHeldPosts::CloudHeldPosts(Settings &settings)
    : m_settings(settings)
{
    // An unreadable value holds nothing: it was never written by this class.
    const QJsonObject stored = QJsonDocument::fromJson(m_settings.text(settingsKey).toUtf8()).object();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        if (it.value().isString() && !it.key().isEmpty())
            m_entries.insert(it.key(), it.value().toString());
    }
}

std::optional<QString> CloudHeldPosts::holder(const QString &cloudID) const
{
    const auto it = m_entries.constFind(cloudID);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return it.value();
}

void CloudHeldPosts::hold(const QString &cloudID, const QString &userID)
{
    const auto it = m_entries.constFind(cloudID);
    if (it != m_entries.constEnd() && it.value() == userID)
        return;
    QHash<QString, QString> held = m_entries;
    held.insert(cloudID, userID);
    m_settings.setValueSynced(settingsKey, encoded(held));
    m_entries = std::move(held);
}

void CloudHeldPosts::forget(const QString &cloudID)
{
    if (m_entries.remove(cloudID) > 0)
        m_settings.setValue(settingsKey, encoded(m_entries));
}

void CloudHeldPosts::forgetUser(const QString &userID)
{
    if (m_entries.removeIf([&](const auto &entry) { return entry.value() == userID; }) > 0)
        m_settings.setValue(settingsKey, encoded(m_entries));
}

QString CloudHeldPosts::encoded(const QHash<QString, QString> &entries)
{
    QJsonObject object;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace vesko
