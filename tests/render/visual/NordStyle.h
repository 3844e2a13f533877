#pragma once
// The dark brand kit the renderer tests draw with: blue, sky and coral on a night background, Inter throughout.
#include "render/visual/VisualStyle.h"

#include <QString>

namespace vesko::test {

inline VisualStyle nordStyle(const QString &brandName)
{
    return VisualStyle{.brandName = brandName,
                       .primaryHex = QStringLiteral("2B59FF"),
                       .secondaryHex = QStringLiteral("7BD3EA"),
                       .accentHex = QStringLiteral("FF7A59"),
                       .backgroundHex = QStringLiteral("0E1220"),
                       .headlineFontName = QStringLiteral("Inter"),
                       .bodyFontName = QStringLiteral("Inter")};
}

} // namespace vesko::test
