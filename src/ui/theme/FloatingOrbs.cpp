/*
 * Paints soft brand-coloured glowing discs that drift along closed loops behind a slot widget. An
 * event filter on the slot keeps this widget centred on it, large enough for the discs' whole
 * reach, and below its siblings. A single endlessly looping animation serves as the clock, and
 * each repaint asks offsetAt where each disc is at the clock's time. The clock pauses while the
 * widget is hidden and resumes when it is shown. It starts over when the slot's size changes.
 */
#include "ui/theme/FloatingOrbs.h"

#include "ui/theme/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <cmath>
#include <numeric>

namespace vesko {

namespace {

// One disc's layer is 2.8 radii across; the gradient runs from its centre to its edge.
constexpr qreal kOrbsSideFactor = 2.8;

// The loop's four points around the centre, in order (y downwards: "above" is negative).
QPointF orbsLoopPoint(const FloatingOrbs::Orb &orb, int index)
{
    // The double modulo maps negative indices to the right point, so segment - 1 = -1 gives point
    // 3.
    switch (((index % 4) + 4) % 4) {
    case 0:
        return {orb.dx, 0};
    case 1:
        return {0, -orb.dy};
    case 2:
        return {-orb.dx, 0};
    default:
        return {0, orb.dy};
    }
}

// How far the discs reach from the slot's centre, with room for the curve's bulge between two points.
QSize orbsReach()
{
    qreal x = 0;
    qreal y = 0;
    for (const FloatingOrbs::Orb &orb : FloatingOrbs::orbs()) {
        // The factor 1.25 leaves room for the curve bulging past its points, and half a layer's
        // side is added for the disc itself. For example, dx 40 and radius 50 reach 40 × 1.25 + 70
        // = 120.
        x = std::max(x, std::abs(orb.dx) * 1.25 + orb.radius * kOrbsSideFactor / 2);
        y = std::max(y, std::abs(orb.dy) * 1.25 + orb.radius * kOrbsSideFactor / 2);
    }
    return {int(std::ceil(x)), int(std::ceil(y))};
}

int orbsCyclePeriod()
{
    // For example, periods of 6000 and 9000 give a cycle of 18000.
    int period = 1;
    for (const FloatingOrbs::Orb &orb : FloatingOrbs::orbs())
        period = std::lcm(period, orb.periodMs);
    return period;
}

} // namespace

const QList<FloatingOrbs::Orb> &FloatingOrbs::orbs()
{
    static const QList<Orb> table{{90, 40, 24, 0.36, 7000}, {70, -50, 30, 0.30, 9000}, {50, 30, -36, 0.24, 6000}};
    return table;
}

FloatingOrbs::FloatingOrbs(QWidget *slot, QWidget *parent)
    : QWidget(parent)
    , m_slot(slot)
    , m_clock(new QVariantAnimation(this))
{
    // Clicks pass through to whatever lies behind the discs.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The three loops line up again after the least common multiple of their periods.
    m_clock->setStartValue(0);
    m_clock->setEndValue(orbsCyclePeriod());
    // With the end value equal to the duration, the clock's time is in milliseconds of the shared
    // cycle, and a loop count of -1 repeats it forever.
    m_clock->setDuration(orbsCyclePeriod());
    m_clock->setLoopCount(-1);
    connect(m_clock, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    if (m_slot) {
        // The widget watches the slot for moves and resizes, goes under its siblings, and takes
        // its place at once.
        m_slot->installEventFilter(this);
        lower();
        follow();
    }
}

qreal FloatingOrbs::centreOpacity()
{
    // In the dark scheme the discs' centres are slightly dimmer.
    return Theme::instance().scheme() == ColorScheme::dark ? 0.9 : 1.0;
}

QPointF FloatingOrbs::offsetAt(int index, qint64 elapsedMs)
{
    const Orb &orb = orbs().at(index);
    // A closed Catmull-Rom curve through the four points, the time shared evenly between its four segments.
    const qreal phase = qreal(elapsedMs % orb.periodMs) / orb.periodMs * 4;
    const int segment = std::min(3, int(phase));
    const qreal t = phase - segment;
    const QPointF p0 = orbsLoopPoint(orb, segment - 1);
    const QPointF p1 = orbsLoopPoint(orb, segment);
    const QPointF p2 = orbsLoopPoint(orb, segment + 1);
    const QPointF p3 = orbsLoopPoint(orb, segment + 2);
    const qreal t2 = t * t;
    const qreal t3 = t2 * t;
    // The Catmull-Rom form gives p1 at t = 0 and p2 at t = 1, so consecutive segments join without
    // a jump.
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (3 * p1 - p0 - 3 * p2 + p3) * t3);
}

qint64 FloatingOrbs::elapsed() const
{
    // A stopped clock reads as time 0, so a paint before the start shows the discs at their first
    // points.
    return m_clock->state() == QAbstractAnimation::Stopped ? 0 : m_clock->currentTime();
}

bool FloatingOrbs::isAnimating() const
{
    return m_clock->state() == QAbstractAnimation::Running;
}

void FloatingOrbs::paintFrame(QPainter &painter, QPointF centre, qint64 elapsedMs)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor brand = themeColor(ColorToken::brand);
    const qreal centreAlpha = centreOpacity();
    for (int i = 0; i < orbs().size(); ++i) {
        const Orb &orb = orbs().at(i);
        const QPointF at = centre + offsetAt(i, elapsedMs);
        const qreal half = orb.radius * kOrbsSideFactor / 2;
        QRadialGradient glow(at, half);
        QColor inner = brand;
        // The disc's own opacity is scaled by the scheme's centre opacity, and the gradient fades
        // to fully transparent at the edge.
        inner.setAlphaF(float(centreAlpha * orb.opacity));
        QColor outer = brand;
        outer.setAlphaF(0);
        glow.setColorAt(0, inner);
        glow.setColorAt(1, outer);
        painter.setBrush(glow);
        painter.drawEllipse(at, half, half);
    }
}

bool FloatingOrbs::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_slot) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::ParentChange:
            follow();
            break;
        default:
            break;
        }
    }
    // Events are only observed here and are always passed on.
    return QWidget::eventFilter(watched, event);
}

void FloatingOrbs::follow()
{
    if (!m_slot || !parentWidget())
        return;
    // The slot's rectangle is mapped into this widget's parent, because the slot may have a
    // different parent.
    const QRect slot(m_slot->mapTo(parentWidget(), QPoint(0, 0)), m_slot->size());
    const QSize reach = orbsReach();
    // The frame is at least the slot's size and at least twice the discs' reach, so no disc is
    // clipped.
    const QSize side(std::max(slot.width(), 2 * reach.width()), std::max(slot.height(), 2 * reach.height()));
    QRect frame(QPoint(0, 0), side);
    frame.moveCenter(slot.center());
    setGeometry(frame);
    // Only a change of size restarts the clock; a move keeps the discs where they are on their
    // paths.
    if (slot.size() != m_slotSize) {
        m_slotSize = slot.size();
        restart();
    }
}

void FloatingOrbs::restart()
{
    // While hidden there is no restart; showEvent starts the clock when the widget appears.
    if (!isVisible())
        return;
    m_clock->stop();
    m_clock->start();
}

void FloatingOrbs::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFrame(painter, QRectF(rect()).center(), elapsed());
}

void FloatingOrbs::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    follow();
    // A paused clock resumes where it stopped; a stopped one starts from 0.
    if (m_clock->state() == QAbstractAnimation::Paused)
        m_clock->resume();
    else if (m_clock->state() == QAbstractAnimation::Stopped)
        m_clock->start();
}

void FloatingOrbs::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The clock pauses while the widget is hidden, so no repaints are driven.
    if (m_clock->state() == QAbstractAnimation::Running)
        m_clock->pause();
}

} // namespace vesko
