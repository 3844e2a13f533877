#pragma once
// The automatic visual's on/off setting, shared by the automatic visual and the pre-flight messages.
#include <QString>

namespace vesko {

class Settings;

inline const QString autoVisualEnabledKey = QStringLiteral("vesko.autovisual.enabled");

// On unless the key holds the boolean false: a missing key or a value that is no boolean reads as on.
bool isAutoVisualEnabled(const Settings &settings);

// True unless the stored value is exactly a boolean false (a QSettings INI file keeps booleans as "true"/"false").
bool storedBoolOrTrue(const Settings &settings, const QString &key);

} // namespace vesko
