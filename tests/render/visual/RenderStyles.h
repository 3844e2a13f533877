#pragma once
// The brand kits the renderer tests draw with.
#include "render/visual/VisualStyle.h"

#include <QString>

namespace vesko::test {

// Blue, sky and coral on a night background, Inter throughout.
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

// Coral, honey and ink on a warm near-black background, the fonts left to the renderer.
inline VisualStyle warmStyle(const QString &brandName)
{
    return VisualStyle{.brandName = brandName,
                       .primaryHex = QStringLiteral("FF7A59"),
                       .secondaryHex = QStringLiteral("FFD166"),
                       .accentHex = QStringLiteral("0F0F14"),
                       .backgroundHex = QStringLiteral("141210")};
}

} // namespace vesko::test
