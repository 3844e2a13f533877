#pragma once
// Small drawing helpers the frame drawers share.
#include "render/video/RenderPlan.h"

#include <QPainter>

#include <algorithm>

namespace vesko::videodraw {

// `color` with alpha `alpha` clamped to 0…1, as a QColor.
inline QColor at(const RenderColor &color, double alpha)
{
    return color.withAlpha(std::clamp(alpha, 0.0, 1.0)).toQColor();
}

// `color` with its own alpha times `factor`.
inline QColor timesOwnAlpha(const RenderColor &color, double factor)
{
    return at(color, color.a * factor);
}

// Fills the line's outlines with the baseline origin at `origin`.
inline void fillLine(QPainter &painter, const VideoTextLine &line, QPointF origin, const QColor &color)
{
    if (line.path.isEmpty())
        return;
    painter.save();
    painter.translate(origin);
    painter.fillPath(line.path, color);
    painter.restore();
}

// Multiplies the painter's opacity, the way a platform's alpha does inside a saved state.
inline void multiplyOpacity(QPainter &painter, double factor)
{
    painter.setOpacity(painter.opacity() * std::clamp(factor, 0.0, 1.0));
}

// Draws a pre-blurred shadow for a shape drawn into `shapeRect`, moved by `offset` (platform convention: a positive
// y moves it up), at `opacity`.
inline void drawShadowImage(QPainter &painter, const VideoShadowImage &shadow, double shapeSide,
                            const QRectF &shapeRect, QPointF offset, double opacity)
{
    if (shadow.image.isNull() || shapeSide <= 0 || opacity <= 0.001)
        return;
    const double scale = shapeRect.width() / shapeSide;
    const QRectF target(shapeRect.x() + shadow.rect.x() * scale + offset.x(),
                        shapeRect.y() + shadow.rect.y() * scale - offset.y(), shadow.rect.width() * scale,
                        shadow.rect.height() * scale);
    painter.save();
    multiplyOpacity(painter, opacity);
    painter.drawImage(target, shadow.image);
    painter.restore();
}

} // namespace vesko::videodraw
