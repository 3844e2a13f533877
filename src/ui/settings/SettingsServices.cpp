/*
 * Each helper calls the injected function when one is set and falls back to the Qt platform call
 * otherwise, so tests can replace the desktop's side effects.
 */
#include "ui/settings/SettingsServices.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace vesko {

bool SettingsServices::open(const QUrl &url) const
{
    // An invalid address is refused before either path, so an injected opener never receives one.
    if (!url.isValid())
        return false;
    return openUrl ? openUrl(url) : QDesktopServices::openUrl(url);
}

bool SettingsServices::start(const QString &program, const QStringList &arguments) const
{
    return startProcess ? startProcess(program, arguments) : QProcess::startDetached(program, arguments);
}

QString SettingsServices::executable(const QString &program) const
{
    return findExecutable ? findExecutable(program) : QStandardPaths::findExecutable(program);
}

} // namespace vesko
