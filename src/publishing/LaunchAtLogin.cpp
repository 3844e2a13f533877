/*
 * Reads and writes the autostart desktop entry. The constructor fills in the default folder and
 * the quoted path of the running executable. isEnabled scans the entry for a Hidden line.
 * setEnabled either deletes the file or writes it whole through a QSaveFile, so a failed write
 * leaves any earlier entry as it was. Every failure in setEnabled throws LaunchAtLoginError with
 * the path in its message.
 */
#include "publishing/LaunchAtLogin.h"

#include "model/store/ReasonSentence.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kWriteFailed = u"Impossible d'écrire le lancement au démarrage (%1) : "_s;

// Quotes an Exec argument as the desktop entry format asks.
QString execArgument(const QString &path)
{
    // Backslashes are escaped first, so the backslashes added before quotes, backticks and dollars
    // are not doubled again. For example, a$b becomes "a\$b".
    QString quoted = path;
    quoted.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s).replace(u"`"_s, u"\\`"_s).replace(u"$"_s, u"\\$"_s);
    return u"\""_s + quoted + u"\""_s;
}

} // namespace

LaunchAtLogin::LaunchAtLogin(QString autostartFolder, QString command)
    : m_folder(std::move(autostartFolder))
    , m_command(std::move(command))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart"_s;
    if (m_command.isEmpty())
        m_command = execArgument(QCoreApplication::applicationFilePath());
}

QString LaunchAtLogin::entryPath() const
{
    return m_folder + u"/veskodesk.desktop"_s;
}

bool LaunchAtLogin::isEnabled() const
{
    QFile file(entryPath());
    // A missing or unreadable file reads as off, while a file that opens reads as on unless a line
    // turns it off.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Any line beginning with Hidden is looked at. Only an exact value of true after the first
        // '=' turns the entry off, so Hidden=false leaves it on.
        if (line.startsWith(u"Hidden"_s)) {
            const QString value = line.section(u'=', 1).trimmed();
            if (value == u"true")
                return false;
        }
    }
    return true;
}

void LaunchAtLogin::setEnabled(bool enabled)
{
    const QString path = entryPath();
    if (!enabled) {
        // Switching off an entry that does not exist is not an error.
        if (QFile::exists(path) && !QFile::remove(path))
            throw LaunchAtLoginError(u"Impossible de retirer le lancement au démarrage (%1)."_s.arg(path));
        return;
    }
    if (!QDir().mkpath(m_folder))
        throw LaunchAtLoginError(u"Impossible de créer le dossier de démarrage (%1)."_s.arg(m_folder));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        throw LaunchAtLoginError(withReason(kWriteFailed.arg(path), file.errorString()));
    const QString entry = u"[Desktop Entry]\n"
                          u"Type=Application\n"
                          u"Name=VeskoDesk\n"
                          u"Exec=%1\n"
                          u"Icon=veskodesk\n"
                          u"X-GNOME-Autostart-enabled=true\n"_s.arg(m_command);
    file.write(entry.toUtf8());
    // A failed commit leaves the earlier file in place and reports the save file's own error text
    // as the reason.
    if (!file.commit())
        throw LaunchAtLoginError(withReason(kWriteFailed.arg(path), file.errorString()));
}

} // namespace vesko
