#pragma once
// A soft drop shadow under a rounded rectangle, shared by cards and buttons: layered translucent outlines that
// approximate a Gaussian of the given radius. Decorative only; cheap enough to paint on every hover frame.
#include <QColor>
#include <QPointF>
#include <QRectF>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

namespace vesko {

struct ShadowLook {
    QColor color;     // its alpha is the shadow's opacity
    qreal radius = 0; // blur radius
    QPointF offset;
};

void paintSoftShadow(QPainter &painter, const QRectF &shape, qreal cornerRadius, const ShadowLook &shadow);

} // namespace vesko
