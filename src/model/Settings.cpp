#include "model/Settings.h"

#include "model/ModelLog.h"
#include "model/store/StoreError.h"

using namespace Qt::StringLiterals;

namespace vesko {

Settings::Settings()
    : m_owned(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, u"VeskoDesk"_s, u"VeskoDesk"_s))
    , m_settings(m_owned.get())
{
}

Settings::Settings(QSettings &backing)
    : m_settings(&backing)
{
}

bool Settings::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QVariant Settings::value(const QString &key, const QVariant &defaultValue) const
{
    return m_settings->value(key, defaultValue);
}

QString Settings::text(const QString &key, const QString &defaultValue) const
{
    const QVariant v = m_settings->value(key);
    return v.isValid() ? v.toString() : defaultValue;
}

bool Settings::boolean(const QString &key, bool defaultValue) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return defaultValue;
    // INI files give texts back; anything that is no recognisable boolean keeps the default.
    const QString t = v.toString().trimmed().toLower();
    if (t == u"true" || t == u"1")
        return true;
    if (t == u"false" || t == u"0")
        return false;
    return defaultValue;
}

qint64 Settings::integer(const QString &key, qint64 defaultValue) const
{
    bool ok = false;
    const qint64 n = m_settings->value(key).toLongLong(&ok);
    return ok ? n : defaultValue;
}

void Settings::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
}
void Settings::remove(const QString &key)
{
    m_settings->remove(key);
}
void Settings::sync()
{
    m_settings->sync();
}

void Settings::setValueSynced(const QString &key, const QVariant &value)
{
    writeSynced(key, value);
}

void Settings::removeSynced(const QString &key)
{
    writeSynced(key, std::nullopt);
}

std::optional<QString> Settings::keepChoice(const QString &key, const std::optional<QVariant> &value)
{
    try {
        writeSynced(key, value);
    } catch (const StoreError &error) {
        return error.message();
    }
    return std::nullopt;
}

void Settings::writeSynced(const QString &key, const std::optional<QVariant> &value)
{
    const bool had = m_settings->contains(key);
    const QVariant before = m_settings->value(key);
    if (value)
        m_settings->setValue(key, *value);
    else
        m_settings->remove(key);
    // QSettings keeps the first error it ever met, so its own status cannot tell how this write went. Another
    // QSettings on the same file shares this one's pending changes (one cache per file in a process): its sync
    // writes them, through a new copy that replaces the file only once complete, and its status is this write's.
    QSettings writer(m_settings->fileName(), m_settings->format());
    writer.sync();
    if (writer.status() == QSettings::NoError)
        return;
    const StoreError refusal = StoreError::settingsNotSaved(m_settings->fileName());
    qCWarning(lcModel) << "settings not written:" << key << writer.status() << refusal.detail();
    if (had)
        m_settings->setValue(key, before);
    else
        m_settings->remove(key);
    throw refusal;
}

} // namespace vesko
