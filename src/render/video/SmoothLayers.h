#pragma once
// The smooth part of a video backdrop: linear washes, round glows and the vignette, each a gradient laid over what
// is already there. They are laid either with the painter, one pass over the frame per layer, or row by row: each
// row of the frame takes every layer in turn while it is in the processor's cache, each layer's colour looked up in
// the very ramp of colours the painter would use and laid over with the painter's rounding. The pixels stay within
// a level or two of the painter's (where a pixel's position on the ramp rounds the other way).
#include <QColor>
#include <QGradientStops>
#include <QList>
#include <QPointF>

#include <optional>

class QPainter;

namespace vesko {

struct SmoothLayer {
    QGradientStops stops;
    // Linear: the gradient runs from `start` (position 0) to `end` (position 1), its end colours continuing
    // beyond both. Radial (a positive `radius`): from `start`, the centre, out to the radius.
    QPointF start;
    QPointF end;
    double radius = 0;
    // Radial: beyond the radius the last colour continues; otherwise nothing is laid there (the row fill expects such
    // a gradient to end clear at the radius: it does not soften the circle's edge as the painter does).
    bool extendEnd = false;
    double opacity = 1;

    static SmoothLayer linear(const QGradientStops &stops, QPointF start, QPointF end);
    static SmoothLayer radial(const QGradientStops &stops, QPointF center, double radius, bool extendEnd,
                              double opacity = 1);
};

// Each layer in turn, drawn by the painter as fillLinearGradient and fillRadialGradient draw it.
void drawSmoothLayers(QPainter &painter, const QList<SmoothLayer> &layers);

// The layers in turn, composed row by row straight into the image the painter draws on, over `base` when given
// (the whole image starts as that colour) or else over the pixels already there. Only where the painter draws
// unchanged into a whole premultiplied image: no transform, clip, reduced opacity or other composition mode, the
// image not shared. Otherwise nothing is drawn and the answer is false.
bool fillSmoothLayers(QPainter &painter, const std::optional<QColor> &base, const QList<SmoothLayer> &layers);

} // namespace vesko
