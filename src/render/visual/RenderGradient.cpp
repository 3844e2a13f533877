/*
 * Builds gradient stops and fills linear and radial gradients with Qt, saving and restoring the
 * painter around each fill. Fills cover the clip by painting a very large shape; an end that is
 * not extended is cut by where that shape stops, not by a clip.
 */
#include "render/visual/RenderGradient.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace vesko {

namespace {

// Half-size of the shapes standing for the whole clip.
constexpr double farAway = 1e5;

} // namespace

std::optional<QGradientStops> makeGradient(const QList<RenderColor> &colors, const QList<double> &locations)
{
    if (colors.isEmpty() || colors.size() != locations.size())
        return std::nullopt;
    QGradientStops stops;
    for (qsizetype i = 0; i < colors.size(); ++i) {
        // A NaN or infinite location rejects the whole list; finite ones are clamped, so 1.4
        // becomes 1.
        if (!std::isfinite(locations[i]))
            return std::nullopt;
        stops.append({std::clamp(locations[i], 0.0, 1.0), colors[i].toQColor()});
    }
    return stops;
}

void fillLinearGradient(QPainter &painter, const QGradientStops &stops, QPointF start, QPointF end, bool extendStart,
                        bool extendEnd)
{
    const QPointF d = end - start;
    const double length = std::hypot(d.x(), d.y());
    if (!(length > 0) || stops.isEmpty())
        return;
    painter.save();
    // Work along the gradient's axis: x runs from the start (0) to the end (length).
    painter.translate(start);
    // Rotating by the axis angle lays the gradient along x, so a non-extended end is the
    // rectangle's left or right edge; start (10, 10) and end (10, 30) give 90° and length 20.
    painter.rotate(std::atan2(d.y(), d.x()) * 180.0 / M_PI);
    QLinearGradient gradient(0, 0, length, 0);
    gradient.setStops(stops);
    const double left = extendStart ? -farAway : 0;
    const double right = extendEnd ? farAway : length;
    painter.fillRect(QRectF(left, -farAway, right - left, 2 * farAway), gradient);
    painter.restore();
}

void fillRadialGradient(QPainter &painter, const QGradientStops &stops, QPointF center, double radius, bool extendEnd)
{
    if (!(radius > 0) || stops.isEmpty())
        return;
    QRadialGradient gradient(center, radius);
    gradient.setStops(stops);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    // Beyond the radius the gradient pads with the last stop, so the square extends it and the
    // ellipse stops it.
    if (extendEnd)
        painter.drawRect(QRectF(center.x() - farAway, center.y() - farAway, 2 * farAway, 2 * farAway));
    else
        painter.drawEllipse(center, radius, radius);
    painter.restore();
}

QGradientStops glowStops(const RenderColor &color, double alpha)
{
    const double a = std::clamp(alpha, 0.0, 1.0);
    return {{0, color.withAlpha(a).toQColor()},
            {0.22, color.withAlpha(0.72 * a).toQColor()},
            {0.48, color.withAlpha(0.38 * a).toQColor()},
            {0.74, color.withAlpha(0.13 * a).toQColor()},
            {1, color.withAlpha(0).toQColor()}};
}

} // namespace vesko
