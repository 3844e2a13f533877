#include "publishing/AutoVisualSetting.h"

#include "model/Settings.h"

#include <QVariant>

using namespace Qt::StringLiterals;

namespace vesko {

bool storedBoolOrTrue(const Settings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return true;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Values read back from the INI file are texts; only the words a boolean is written as count.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == u"false")
            return false;
    }
    return true;
}

bool isAutoVisualEnabled(const Settings &settings)
{
    return storedBoolOrTrue(settings, autoVisualEnabledKey);
}

} // namespace vesko
