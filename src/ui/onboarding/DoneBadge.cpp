/*
 * Paints the done badge from two properties, progress and bounce, whose setters each repaint.
 * enter() springs progress to 1 and runs a keyframe animation of bounce; that animation carries an
 * object name so hideEvent can find and stop it, and hiding also finishes the springs and resets
 * bounce. A theme change repaints with the new success colour.
 */
#include "ui/onboarding/DoneBadge.h"

#include "ui/theme/Spring.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>

namespace vesko {

DoneBadge::DoneBadge(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(diameter, diameter);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void DoneBadge::setProgress(qreal progress)
{
    m_progress = progress;
    update();
}

void DoneBadge::setBounce(qreal bounce)
{
    m_bounce = bounce;
    update();
}

void DoneBadge::enter()
{
    // Hidden, nothing animates: progress jumps to its rest value.
    if (!isVisible()) {
        setProgress(1);
        return;
    }
    animateWithSpring(this, "progress", 1.0, Spring::gentle);
    auto *bounce = new QPropertyAnimation(this, "bounce", this);
    bounce->setObjectName(QStringLiteral("doneBadgeBounce"));
    bounce->setDuration(springDurationMs(Spring::app));
    // bounce rises to 1 at 35 % of the duration, then falls back to 0.
    bounce->setKeyValueAt(0, 0.0);
    bounce->setKeyValueAt(0.35, 1.0);
    bounce->setKeyValueAt(1, 0.0);
    bounce->setEasingCurve(QEasingCurve::InOutSine);
    bounce->start(QAbstractAnimation::DeleteWhenStopped);
}

void DoneBadge::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing moves while hidden: the entrance ends where it was going.
    finishSprings(this);
    if (auto *bounce = findChild<QPropertyAnimation *>(QStringLiteral("doneBadgeBounce")))
        bounce->stop();
    setBounce(0);
}

void DoneBadge::paintEvent(QPaintEvent *)
{
    const qreal t = m_progress;
    // Only opacity is clamped: with t = 0.5 the circle's radius is 60 × 0.7 = 42 and the check 48
    // × 0.6 = 28.8 px wide; at rest with bounce 1 the check is 48 × 1.18 ≈ 56.6 px.
    const qreal opacity = std::clamp(t, 0.0, 1.0);
    if (qFuzzyIsNull(opacity))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(opacity);
    const QPointF centre = QRectF(rect()).center();
    const QColor success = themeColor(ColorToken::success);
    const qreal radius = diameter / 2.0 * std::max(0.0, 0.4 + 0.6 * t);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(success, 0.12));
    p.drawEllipse(centre, radius, radius);
    const qreal checkScale = std::max(0.0, (0.2 + 0.8 * t) * (1 + 0.18 * m_bounce));
    // Asked for at the screen's pixel ratio, then drawn into the scaled square.
    const QPixmap check = Symbols::pixmap(u"checkmark", checkSize, success, devicePixelRatioF());
    const qreal side = checkSize * checkScale;
    p.drawPixmap(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), check, QRectF(check.rect()));
}

} // namespace vesko
