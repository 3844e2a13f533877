/*
 * Keeps a target progress and a shown progress; setProgress clamps the target and springs
 * shownProgress towards it through the declared property, and paint draws only the shown value, so
 * the arc moves smoothly.
 */
#include "ui/theme/ProgressRing.h"

#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vesko {

ProgressRing::ProgressRing(qreal lineWidth, QWidget *parent)
    : QWidget(parent)
    , m_lineWidth(lineWidth)
{
    // Colours are read at paint time, so a theme change only needs a repaint.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ProgressRing::setProgress(qreal progress)
{
    // NaN and infinities become 0 and other values are clamped: 1.4 becomes 1.
    progress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    if (progress == m_progress)
        return;
    m_progress = progress;
    // "shownProgress" must match the Q_PROPERTY name for the spring to reach setShownProgress.
    springOrSet(this, "shownProgress", progress, Spring::gentle, isVisible());
}

void ProgressRing::setShownProgress(qreal shown)
{
    m_shown = shown;
    update();
}

int ProgressRing::arcSpan(qreal progress)
{
    // Qt angles are sixteenths of a degree: 0.25 gives -(0.25 × 5760) = -1440, a quarter turn
    // clockwise.
    return -int(std::lround(std::clamp(progress, 0.0, 1.0) * 360 * 16));
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the circle's edge, so removing one line width keeps it inside: 44
    // wide with a line of 4 gives a side of 40 from 2 to 42, stroked from 0 to 44.
    const qreal side = std::min(width(), height()) - m_lineWidth;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);

    QPen track(themeColor(ColorToken::line), m_lineWidth, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(track);
    painter.drawEllipse(circle);

    // The spring may overshoot a little past the target; the arc never shows more than the whole circle.
    const int span = arcSpan(m_shown);
    // With nothing to show, only the track is drawn.
    if (span == 0)
        return;
    QPen arc(themeColor(ColorToken::brand), m_lineWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    // A start of 90 × 16 is twelve o'clock.
    painter.drawArc(circle, 90 * 16, span);
}

} // namespace vesko
