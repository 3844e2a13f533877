/*
 * Converts each appearance mode to its stored text and back. fromRaw matches against raw() for
 * each mode, so both directions share one spelling.
 */
#include "ui/theme/AppearanceMode.h"

using namespace Qt::StringLiterals;

namespace vesko {

QString AppearanceModes::raw(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::system:
        return u"system"_s;
    case AppearanceMode::light:
        return u"light"_s;
    case AppearanceMode::dark:
        return u"dark"_s;
    }
    // Reached only for values outside the three enumerators.
    return u"system"_s;
}

std::optional<AppearanceMode> AppearanceModes::fromRaw(QStringView raw)
{
    for (AppearanceMode mode : all()) {
        if (raw == AppearanceModes::raw(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace vesko
