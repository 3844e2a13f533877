/*
 * Returns the given tint, or the theme's ink colour when the tint's weighted channel brightness is
 * within 0.2 of the canvas colour's.
 */
#include "ui/theme/ReadableTint.h"

#include "ui/theme/Theme.h"

#include <cmath>

namespace vesko {

QColor readableTint(const QColor &tint)
{
    const auto luminance = [](const QColor &c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
    // For example, a tint measuring 0.10 on a canvas measuring 0.05 differs by 0.05, which is
    // under 0.2, so ink is returned.
    const bool lost = std::abs(luminance(tint) - luminance(themeColor(ColorToken::canvas))) < 0.2;
    return lost ? themeColor(ColorToken::ink) : tint;
}

} // namespace vesko
