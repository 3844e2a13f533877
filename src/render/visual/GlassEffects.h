#pragma once
// Effects of the glass and app store templates: the frosted-glass image (a blurred, colour-boosted, downscaled
// copy of what is drawn so far, which the caller stretches under a translucent panel), the sampling of an area
// into a few average colours, text filled with a vertical gradient, and a partly filled rating star. Coordinates
// are canvas pixels, origin top left. Failures draw or return nothing. Safe from any thread.
#include "render/visual/RenderColor.h"
#include "render/visual/RenderText.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace vesko {

// `image` scaled by `scale` (each side rounded, at least 1), blurred with sigma max(blur × scale, 0.5) with its
// edges clamped, then, unless saturation is 1 and brightness 0, colour-controlled. Null for an empty image.
QImage makeFrostedGlass(const QImage &image, double blur, double saturation, double brightness, double scale);

// The average colours of a grid × grid division of `rect` (canvas coordinates) of `image` (which covers
// `canvasSize`), top row first, each cell averaged with alpha weights at a 24 × 24 reduction; fully transparent
// cells are left out. Empty for an empty or off-image area, a canvas without size or a grid above 24.
QList<RenderColor> sampleGlassColors(const QImage &image, int grid, const QRectF &rect, QSizeF canvasSize);

// The line at (x, baseline) filled with a vertical gradient of `colors` from `top` to `bottom` (extended beyond
// both), every colour's alpha multiplied by `opacity`. Nothing at an opacity of 0.001 or less.
void drawGradientText(QPainter &painter, const RenderTextLine &line, const QList<RenderColor> &colors, double x,
                      double baseline, double top, double bottom, double opacity);

// A five-pointed star in `rect` filled with `base`, its left `fraction` (0…1) filled again with `fill`.
void drawStar(QPainter &painter, const QRectF &rect, double fraction, const RenderColor &fill, const RenderColor &base);

} // namespace vesko
