#include "support/TemporarySettings.h"

namespace vesko {

TemporarySettings::TemporarySettings()
    : m_settings(std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat))
{
}

TemporarySettings::~TemporarySettings() = default;

QString TemporarySettings::fileName() const
{
    return m_settings->fileName();
}

} // namespace vesko
