#pragma once
// The settings window's pictures for "--shot": "settings-account" (signed in to a server), "settings-account-
// signed-out", "settings-ai", "settings-ai-tested" (a connection test just passed), "settings-publishing",
// "settings-appearance" and "settings-advanced", each also
// "-dark", at the window's 900 × 640. They use an account back end and a keyring of their own, so the user's are
// never touched.
#include <QStringList>

namespace vesko {

class AppContainer;

QStringList settingsShotNames();
// Returns the process exit status; prints the file written.
int drawSettingsShot(AppContainer &container, const QString &name);

} // namespace vesko
