#pragma once
// Gradients as the renderers draw them. makeGradient turns colours and locations into stops (nothing when they
// cannot form a gradient; callers then skip that drawing). The fill functions cover the painter's clip the way a
// gradient fill does, with each end either extended (the end colour continues) or not (nothing is painted beyond
// it, done by clipping). Safe from any thread.
#include "render/visual/RenderColor.h"

#include <QGradientStops>
#include <QList>
#include <QPointF>

#include <optional>

class QPainter;

namespace vesko {

// Stops of `colors` at `locations` (as many as colours, each 0…1). Nothing for an empty list, a count mismatch or
// a location that is not a number.
std::optional<QGradientStops> makeGradient(const QList<RenderColor> &colors, const QList<double> &locations);

// A linear gradient from `start` to `end` over the whole clip. Nothing when the two points are the same.
void fillLinearGradient(QPainter &painter, const QGradientStops &stops, QPointF start, QPointF end, bool extendStart,
                        bool extendEnd);

// A radial gradient from radius 0 to `radius` around `center`; beyond the radius the last colour continues when
// `extendEnd`, else nothing is painted. Nothing for a radius that is not positive.
void fillRadialGradient(QPainter &painter, const QGradientStops &stops, QPointF center, double radius, bool extendEnd);

// The glow stops every soft glow uses: `color` at alpha a, 0.72 a, 0.38 a, 0.13 a and 0 at 0, 0.22, 0.48, 0.74, 1.
QGradientStops glowStops(const RenderColor &color, double alpha);

} // namespace vesko
