/*
 * Imitates a blurred shadow by stacking six translucent rounded rectangles, all offset by the
 * shadow's offset. They are drawn from the widest and faintest to the tightest, and each widens
 * its corner radius by its spread.
 */
#include "ui/theme/SoftShadow.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vesko {

void paintSoftShadow(QPainter &painter, const QRectF &shape, qreal cornerRadius, const ShadowLook &shadow)
{
    // A transparent colour or a radius of zero or less draws nothing.
    if (shadow.color.alpha() == 0 || shadow.radius <= 0)
        return;
    constexpr int kLayers = 6;
    painter.save();
    painter.setPen(Qt::NoPen);
    const QRectF base = shape.translated(shadow.offset);
    for (int layer = kLayers; layer >= 1; --layer) {
        // With radius 10, the spreads run from 10 × 6/6 × 0.6 = 6 pixels down to 1 pixel.
        const qreal spread = shadow.radius * layer / kLayers * 0.6;
        // Outer layers are fainter; together the layers add up to about the requested opacity.
        const qreal weight = std::exp(-2.0 * layer / kLayers) / 2.2;
        QColor color = shadow.color;
        color.setAlphaF(float(shadow.color.alphaF() * weight));
        painter.setBrush(color);
        painter.drawRoundedRect(base.adjusted(-spread, -spread, spread, spread), cornerRadius + spread,
                                cornerRadius + spread);
    }
    painter.restore();
}

} // namespace vesko
