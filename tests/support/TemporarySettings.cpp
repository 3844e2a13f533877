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
    if (!QFileInfo::exists(asideName()))
        return;
    QFile::rename(asideName(), fileName());
    // A sync that found no file to read while the folder was there dropped what QSettings had read (Qt clears its
    // cache before reading): a later modification time makes it read the file again, as after any outside change.
    // A full disk leaves the file readable and never comes this way.
    QFile file(fileName());
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QFileInfo(fileName()).lastModified().addSecs(1), QFileDevice::FileModificationTime);
}

} // namespace vesko
