/*
 * Draws a small indeterminate spinner: a faint full ring with a brighter 100-degree arc on top,
 * painted from a pixmap that frame() builds anew for each paint. A timer moves the arc 30 degrees
 * every 60 ms, only between showEvent and hideEvent, so a hidden spinner does no work. Without
 * setColor the theme's muted ink is read at each paint, so it follows theme changes.
 */
#include "ui/studio/StudioSpinner.h"

#include "ui/theme/Theme.h"

#include <QPainter>
#include <QTimer>

namespace vesko {

StudioSpinner::StudioSpinner(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    // Clicks pass through to whatever lies under the spinner, such as the button it sits on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(60);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // fmod keeps the angle in [0, 360): 330 + 30 gives 0. Twelve ticks make a turn, so one
        // turn takes 720 ms.
        m_angle = std::fmod(m_angle + 30, 360.0);
        update();
    });
}

void StudioSpinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QPixmap StudioSpinner::frame(int size, qreal angle, const QColor &color, qreal devicePixelRatio)
{
    // The backing store is in device pixels: size 16 at ratio 2 gives 32 × 32 pixels, drawn as 16
    // logical ones.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is an eighth of the size but never under 1.5 (16 gives 2, 8 gives 1.5); the box
    // is inset by that width so the stroke stays inside the pixmap.
    const qreal width = std::max(1.5, size / 8.0);
    const QRectF box = QRectF(0, 0, size, size).adjusted(width, width, -width, -width);
    painter.setPen(QPen(withOpacity(color, 0.2), width));
    painter.drawEllipse(box);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree and counter-clockwise, so negating the angle
    // makes the arc move clockwise as it grows.
    painter.drawArc(box, int(-angle * 16), 100 * 16);
    return pixmap;
}

void StudioSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0,
                       frame(m_size, m_angle, m_color.value_or(themeColor(ColorToken::inkMuted)), devicePixelRatioF()));
}

void StudioSpinner::showEvent(QShowEvent *)
{
    m_timer->start();
}

void StudioSpinner::hideEvent(QHideEvent *)
{
    m_timer->stop();
}

} // namespace vesko
