#pragma once
// A colour that must show on the canvas, such as a platform's mark: itself, or the ink colour when it would be lost
// on the canvas of the scheme in force (X's near-black on a dark canvas). Every view that draws a platform's colour
// on the canvas or a surface goes through it.
#include <QColor>

namespace vesko {

QColor readableTint(const QColor &tint);

} // namespace vesko
