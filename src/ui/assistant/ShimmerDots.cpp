/*
 * Paints three pulsing dots. A looping animation only asks for repaints; each paint reads the time
 * since the widget was shown and gets every dot's opacity from opacityAt(), so the pulse depends
 * on elapsed time, not on the animation's value.
 */
#include "ui/assistant/ShimmerDots.h"

#include "ui/theme/Theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

namespace vesko {

namespace {

constexpr qreal kLow = 0.25;
constexpr qint64 kChangeMs = 500;
constexpr qint64 kDelayPerDotMs = 150;

} // namespace

ShimmerDots::ShimmerDots(QWidget *parent)
    : QWidget(parent)
    , m_ticker(new QVariantAnimation(this))
{
    setFixedSize(sizeHint());
    // Only a clock for repaints: the opacities are worked out from the time since the dots appeared.
    m_ticker->setStartValue(0.0);
    m_ticker->setEndValue(1.0);
    m_ticker->setDuration(1000);
    m_ticker->setLoopCount(-1);
    connect(m_ticker, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

qreal ShimmerDots::opacityAt(int index, qint64 ms)
{
    // Each change waits for the dot's delay, then eases over half a second: low → high → low → …
    const qint64 change = kDelayPerDotMs * index + kChangeMs;
    // Dot 1 has change 650. At ms 1000: step 1, falling, into 350 − 150 = 200, eased 0.4 → 0.32,
    // opacity 1 − 0.75 × 0.32 = 0.76.
    const qint64 step = ms / change;
    // Each cycle begins with the dot's own delay, during which it holds its starting opacity. Dot
    // 0 has no delay.
    const qint64 into = ms % change - kDelayPerDotMs * index;
    const bool rising = step % 2 == 0;
    const qreal from = rising ? kLow : 1.0;
    const qreal to = rising ? 1.0 : kLow;
    if (into <= 0)
        return from;
    const qreal progress = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(qreal(into) / kChangeMs);
    return from + (to - from) * progress;
}

bool ShimmerDots::isShimmering() const
{
    return m_ticker->state() == QAbstractAnimation::Running;
}

void ShimmerDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Before the first show the clock is not running, so each dot paints at the low opacity.
    const qint64 ms = m_clock.isValid() ? m_clock.elapsed() : 0;
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(withOpacity(themeColor(ColorToken::brand), opacityAt(i, ms)));
        // Dots at x 0, 7 and 14, each 4 wide, fill the 18 pixels of sizeHint().
        painter.drawEllipse(QRectF(i * 7.0, 0, 4, 4));
    }
}

void ShimmerDots::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_clock.start();
    m_ticker->start();
}

void ShimmerDots::hideEvent(QHideEvent *event)
{
    m_ticker->stop();
    QWidget::hideEvent(event);
}

} // namespace vesko
