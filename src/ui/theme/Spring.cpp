#include "ui/theme/Spring.h"

#include <QPropertyAnimation>

#include <cmath>
#include <numbers>

namespace vesko {

namespace {

constexpr double kSettleFraction = 0.001;

double settleSeconds(SpringParameters p)
{
    const double omega = 2 * std::numbers::pi / p.response;
    return std::log(1 / kSettleFraction) / (p.dampingFraction * omega);
}

template <Spring S>
qreal springEasing(qreal progress)
{
    const SpringParameters p = springParameters(S);
    return springPosition(p, progress * settleSeconds(p));
}

} // namespace

SpringParameters springParameters(Spring spring)
{
    return spring == Spring::app ? SpringParameters{0.35, 0.85} : SpringParameters{0.55, 0.78};
}

double springPosition(SpringParameters p, double t)
{
    if (t <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / p.response;
    const double zeta = std::min(p.dampingFraction, 0.999);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double envelope = std::exp(-zeta * omega * t);
    return 1 - envelope * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

int springDurationMs(Spring spring)
{
    return int(std::lround(settleSeconds(springParameters(spring)) * 1000));
}

QEasingCurve springCurve(Spring spring)
{
    QEasingCurve curve;
    curve.setCustomType(spring == Spring::app ? &springEasing<Spring::app> : &springEasing<Spring::gentle>);
    return curve;
}

QVariantAnimation *animateWithSpring(QObject *target, const QByteArray &property, const QVariant &to, Spring spring)
{
    const QByteArray name = "vesko-spring-" + property;
    if (auto *running = target->findChild<QPropertyAnimation *>(QString::fromLatin1(name),
                                                                Qt::FindDirectChildrenOnly)) {
        // Running with DeleteWhenStopped: stopping it schedules its deletion; rename it so it is not found again.
        running->setObjectName(QString());
        running->stop();
    }
    auto *animation = new QPropertyAnimation(target, property, target);
    animation->setObjectName(QString::fromLatin1(name));
    animation->setEndValue(to);
    animation->setDuration(springDurationMs(spring));
    animation->setEasingCurve(springCurve(spring));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace vesko
