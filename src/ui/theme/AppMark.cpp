/*
 * Paints the application's window icon 1.22 times larger than the mark size. It is fitted inside a
 * square that imageRect places around the nominal frame. The widget's fixed size hint covers that
 * whole square, so the overhang stays inside the widget.
 */
#include "ui/theme/AppMark.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>

#include <cmath>

namespace vesko {

namespace {
constexpr qreal kImageScale = 1.22;
} // namespace

AppMark::AppMark(qreal size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QRectF AppMark::imageRect(qreal size)
{
    // Example: size 100 gives side 122 and overhang 11, so the rect is (-11, -11, 122, 122).
    const qreal side = size * kImageScale;
    const qreal overhang = (side - size) / 2;
    return {-overhang, -overhang, side, side};
}

QSize AppMark::sizeHint() const
{
    // Rounded up so the reserved room never falls short, e.g. 33 × 1.22 = 40.26 becomes 41.
    const int side = int(std::ceil(m_size * kImageScale));
    return {side, side};
}

void AppMark::paintEvent(QPaintEvent *)
{
    const QIcon icon = QGuiApplication::windowIcon();
    // With no window icon set, the widget stays blank.
    if (icon.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The shift moves the square to the widget's origin, since the widget itself spans the whole
    // enlarged square.
    const qreal overhang = m_size * (kImageScale - 1) / 2;
    QRectF target = imageRect(m_size).translated(overhang, overhang);
    // Requested in device pixels so the icon stays sharp on high-density screens.
    const QSize pixels = (target.size() * devicePixelRatioF()).toSize();
    const QPixmap pixmap = icon.pixmap(pixels);
    // Fitted by aspect ratio inside the square.
    QSizeF fitted = QSizeF(pixmap.size()).scaled(target.size(), Qt::KeepAspectRatio);
    target = QRectF(target.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

} // namespace vesko
