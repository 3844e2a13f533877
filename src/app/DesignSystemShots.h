#pragma once
// The design-system pictures for "--shot": "design-system" (a rich kit), "design-system-new" (a fresh kit),
// "design-system-hub-empty", "design-system-import" (the website import sheet), "design-system-error" (a failed AI
// generation), each also "-dark".
#include <QStringList>

namespace vesko {

class AppContainer;

QStringList designSystemShotNames();
// Returns the process exit status; prints the file written.
int drawDesignSystemShot(AppContainer &container, const QString &name);

} // namespace vesko
