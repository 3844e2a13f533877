/*
 * Turns the two spring parameter sets into Qt easing curves and durations, and runs property
 * animations on any QObject. Each motion, spring or ease, is a child of its target named after its
 * property. Because of that name, a new motion or an immediate set finds and stops the old one,
 * and finishSprings and hasRunningSprings find the motions by the name's prefix. A motion's
 * duration is the time the damped envelope takes to fall to 0.1 %. The easing curve maps animation
 * progress onto that span of seconds. A finished motion lands exactly on its end value, and on a
 * widget it ends at once when the widget is hidden.
 */
#include "ui/theme/Spring.h"

#include "ui/theme/Ease.h"

#include <QEvent>
#include <QPropertyAnimation>
#include <QWidget>

#include <cmath>
#include <numbers>

namespace vesko {

namespace {

constexpr double kSettleFraction = 0.001;

// Solves exp(−ζωt) = 0.001 for t. For example, app: ω = 2π/0.35 ≈ 17.95, so t = ln 1000 / (0.85 ×
// 17.95) ≈ 0.453 s; gentle: ω ≈ 11.42, so t ≈ 6.908 / 8.91 ≈ 0.775 s.
double settleSeconds(SpringParameters p)
{
    const double omega = 2 * std::numbers::pi / p.response;
    return std::log(1 / kSettleFraction) / (p.dampingFraction * omega);
}

// A template because a custom QEasingCurve takes a plain function pointer with no state; each
// Spring value gets its own instance.
template <Spring S>
qreal springEasing(qreal progress)
{
    const SpringParameters p = springParameters(S);
    // Progress 1 maps to the settle time, where the position is within 0.1 % of 1 but not exactly
    // 1.
    return springPosition(p, progress * settleSeconds(p));
}

QString springName(const QByteArray &property)
{
    return QString::fromLatin1("vesko-spring-" + property);
}

// Stops the running spring of that property, if any.
void springStop(QObject *target, const QByteArray &property)
{
    // Only direct children are searched, so a spring on a child object's property of the same name
    // is left alone.
    if (auto *running = target->findChild<QPropertyAnimation *>(springName(property), Qt::FindDirectChildrenOnly)) {
        // Running with DeleteWhenStopped: stopping it schedules its deletion; rename it so it is not found again.
        running->setObjectName(QString());
        running->stop();
    }
}

// The springs running on `root` and its descendants.
QList<QPropertyAnimation *> springsWithin(const QObject *root)
{
    // Finished motions can linger until their deferred deletion, so only those still running are
    // kept, along with a name that marks them as this file's motions.
    QList<QPropertyAnimation *> running = root->findChildren<QPropertyAnimation *>();
    running.removeIf([](const QPropertyAnimation *animation) {
        return !animation->objectName().startsWith(QLatin1String("vesko-spring-"))
               || animation->state() != QAbstractAnimation::Running;
    });
    return running;
}

} // namespace

SpringParameters springParameters(Spring spring)
{
    return spring == Spring::app ? SpringParameters{0.35, 0.85} : SpringParameters{0.55, 0.78};
}

double springPosition(SpringParameters p, double t)
{
    // Before release the spring is at rest at 0, which also makes the curve start exactly at 0.
    if (t <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / p.response;
    // Capping ζ keeps √(1 − ζ²) above zero, so `damped` never divides by zero; a ζ of 1 or more is
    // treated as just under critical.
    const double zeta = std::min(p.dampingFraction, 0.999);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double envelope = std::exp(-zeta * omega * t);
    // The step response of an underdamped spring: 1 minus a decaying oscillation, which overshoots
    // 1 slightly when ζ is below 1.
    return 1 - envelope * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

int springDurationMs(Spring spring)
{
    // App gives 453 ms and gentle gives 775 ms, by the settle times worked out above.
    return int(std::lround(settleSeconds(springParameters(spring)) * 1000));
}

QEasingCurve springCurve(Spring spring)
{
    QEasingCurve curve;
    curve.setCustomType(spring == Spring::app ? &springEasing<Spring::app> : &springEasing<Spring::gentle>);
    return curve;
}

namespace {

// Belongs to a motion on a widget: when the widget is hidden (itself or with an ancestor) the motion ends on its
// final value at once, so nothing runs while hidden.
class MotionEndsWhenHidden : public QObject {
public:
    // Owned by the animation, so this filter goes away when the animation is deleted.
    MotionEndsWhenHidden(QWidget *widget, QAbstractAnimation *animation)
        : QObject(animation)
        , m_animation(animation)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && m_animation->state() == QAbstractAnimation::Running)
            m_animation->setCurrentTime(m_animation->totalDuration());
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractAnimation *m_animation;
};

QVariantAnimation *startMotion(QObject *target, const QByteArray &property, const QVariant &to, int durationMs,
                               const QEasingCurve &curve)
{
    // Any earlier motion of the same property is stopped first, so two animations never fight over
    // one value.
    springStop(target, property);
    auto *animation = new QPropertyAnimation(target, property, target);
    // This name is what springStop and springsWithin look for, so ease motions carry it too.
    animation->setObjectName(springName(property));
    animation->setEndValue(to);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    // The curve may stop a little short of the target; land on it exactly.
    QObject::connect(animation, &QAbstractAnimation::finished, target,
                     [target, property, to] { target->setProperty(property.constData(), to); });
    if (auto *widget = qobject_cast<QWidget *>(target))
        new MotionEndsWhenHidden(widget, animation);
    // Deleted when stopped, whether it finishes, is replaced or ends on hide; the returned pointer
    // is good only until then.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace

QVariantAnimation *animateWithSpring(QObject *target, const QByteArray &property, const QVariant &to, Spring spring)
{
    return startMotion(target, property, to, springDurationMs(spring), springCurve(spring));
}

void springOrSet(QObject *target, const QByteArray &property, const QVariant &to, Spring spring, bool animate)
{
    if (animate) {
        animateWithSpring(target, property, to, spring);
        return;
    }
    // Stopped before setting, or the running motion would overwrite the new value on its next
    // frame.
    springStop(target, property);
    target->setProperty(property.constData(), to);
}

QVariantAnimation *animateWithEase(QObject *target, const QByteArray &property, const QVariant &to, int durationMs)
{
    // Runs through startMotion too, so an ease replaces a spring on the same property and a spring
    // replaces an ease.
    return startMotion(target, property, to, durationMs, QEasingCurve(QEasingCurve::InOutQuad));
}

void easeOrSet(QObject *target, const QByteArray &property, const QVariant &to, int durationMs, bool animate)
{
    if (animate) {
        animateWithEase(target, property, to, durationMs);
        return;
    }
    springStop(target, property);
    target->setProperty(property.constData(), to);
}

void finishSprings(QObject *root)
{
    for (QPropertyAnimation *animation : springsWithin(root))
        animation->setCurrentTime(animation->totalDuration());
}

bool hasRunningSprings(const QObject *root)
{
    // This also counts ease motions, since they carry the same name prefix.
    return !springsWithin(root).isEmpty();
}

} // namespace vesko
