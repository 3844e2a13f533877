#pragma once
// Pictures besides text and shapes: a logo drawn into its rounded frame, the monogram tile that stands in for a
// missing logo, the film-grain tile laid over every visual, and the spring curve of the video's device scenes.
// Safe from any thread; returned images belong to the caller.
#include "render/visual/RenderColor.h"

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace vesko {

// Draws `image` fitted into `rect` (aspect kept, centred), clipped to a rounded rectangle with corners of 22 % of
// the drawn rectangle's shorter side. Nothing for an image smaller than one pixel.
void drawLogo(QPainter &painter, const QImage &image, const QRectF &rect);

// A 512 × 512 tile with rounded corners (118), a diagonal gradient from `from` (top left) to `from` mixed 35 %
// towards `to` (bottom right), and the first character of the trimmed name upper-cased ("V" for an empty name),
// its ink centred, in the readable text colour of the gradient's middle. Null when the bitmap cannot be made.
QImage makeMonogramLogo(const QString &name, const RenderColor &from, const RenderColor &to);

// A square noise tile of max(size, 8) pixels from a fixed-seed SplitMix64 generator, identical in every call: each
// pixel is white (`light`) or black at an opacity from 0 to `alpha`. Premultiplied RGBA bytes.
QImage makeGrainTile(int size, bool light, double alpha);

// Paints `tile` repeated over `rect` from the origin at its own pixel size.
void drawTiled(QPainter &painter, const QImage &tile, const QRectF &rect);

// A damped spring from 0 to 1 that overshoots and settles, blended into exactly 1 over its last 15 %.
double springEase(double x);

} // namespace vesko
