#pragma once
// The settings' connection sections for "--shot": "settings-networks", "settings-telegram-connect",
// "settings-telegram-pairing", "settings-telegram-paired", each also "-dark".
#include <QStringList>

namespace vesko {

class AppContainer;

QStringList connectionSettingsShotNames();
// Returns the process exit status; prints the file written.
int drawConnectionSettingsShot(AppContainer &container, const QString &name);

} // namespace vesko
