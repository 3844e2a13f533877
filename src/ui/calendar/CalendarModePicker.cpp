#include "ui/calendar/CalendarModePicker.h"

#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vesko {

namespace {

QFont labelFont()
{
    return Theme::systemFont(12, QFont::DemiBold);
}

qreal segmentWidth(CalendarMode mode)
{
    return QFontMetricsF(labelFont()).horizontalAdvance(calendarModeLabel(mode)) + 24;
}

} // namespace

CalendarModePicker::CalendarModePicker(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Mode du calendrier"));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize CalendarModePicker::sizeHint() const
{
    qreal width = 6;
    for (CalendarMode mode : allCalendarModes())
        width += segmentWidth(mode) + 2;
    return QSize(int(std::ceil(width - 2)), int(std::ceil(QFontMetricsF(labelFont()).height() + 12 + 6)));
}

QRectF CalendarModePicker::segmentRect(CalendarMode mode) const
{
    qreal x = 3;
    for (CalendarMode m : allCalendarModes()) {
        const qreal w = segmentWidth(m);
        if (m == mode)
            return QRectF(x, 3, w, height() - 6);
        x += w + 2;
    }
    return {};
}

void CalendarModePicker::setMode(CalendarMode mode)
{
    const bool first = m_plateX < 0;
    m_mode = mode;
    if (first || !isVisible())
        setPlateX(segmentRect(mode).x());
    else
        animateWithSpring(this, "plateX", segmentRect(mode).x(), Spring::app);
    update();
}

void CalendarModePicker::setPlateX(qreal x)
{
    m_plateX = x;
    update();
}

void CalendarModePicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setPlateX(segmentRect(m_mode).x());
}

void CalendarModePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(capsule, withOpacity(themeColor(ColorToken::line), 0.5));

    const QRectF current = segmentRect(m_mode);
    const QRectF plate(m_plateX, current.y(), current.width(), current.height());
    QPainterPath shadow;
    shadow.addRoundedRect(plate.translated(0, 1), 8, 8);
    painter.fillPath(shadow, QColor(0, 0, 0, 15));
    QPainterPath plateShape;
    plateShape.addRoundedRect(plate, 8, 8);
    painter.fillPath(plateShape, themeColor(ColorToken::surfaceRaised));

    painter.setFont(labelFont());
    for (CalendarMode mode : allCalendarModes()) {
        painter.setPen(themeColor(mode == m_mode ? ColorToken::ink : ColorToken::inkMuted));
        painter.drawText(segmentRect(mode), Qt::AlignCenter, calendarModeLabel(mode));
    }
}

void CalendarModePicker::mouseReleaseEvent(QMouseEvent *event)
{
    for (CalendarMode mode : allCalendarModes()) {
        if (segmentRect(mode).contains(event->position())) {
            Q_EMIT modePicked(mode);
            return;
        }
    }
}

} // namespace vesko
