#pragma once
// "--shot NAME": draws one view, filled with a realistic store in memory, into shots/NAME.png for a person to
// look at. The user's data is never touched.
#include <QString>

namespace vesko {

class AppContainer;

// The names `drawShot` knows.
QStringList shotNames();
// Returns the process exit status; prints the file written.
int drawShot(AppContainer &container, const QString &name);

} // namespace vesko
