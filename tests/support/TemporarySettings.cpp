#include "support/TemporarySettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

QByteArray TemporarySettings::fileText() const
{
    QFile file(fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TemporarySettings::asideName() const
{
    return m_dir.filePath(QStringLiteral("settings.aside"));
}

void TemporarySettings::blockWrites()
{
    if (QFileInfo(fileName()).isFile())
        QFile::rename(fileName(), asideName());
    QDir().mkdir(fileName());
}

void TemporarySettings::allowWrites()
{
    QDir().rmdir(fileName());
    if (QFileInfo::exists(asideName()))
        QFile::rename(asideName(), fileName());
}

} // namespace vesko
