#include "ui/theme/Motion.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kMotionEnter = u"vesko-motion-enter"_s;
const QString kMotionBounce = u"vesko-motion-bounce"_s;

MotionEffect *motionEffectOf(QWidget *widget)
{
    if (auto *effect = qobject_cast<MotionEffect *>(widget->graphicsEffect()))
        return effect;
    auto *effect = new MotionEffect;
    widget->setGraphicsEffect(effect); // the widget owns it, and with it every animation made below
    widget->installEventFilter(effect);
    return effect;
}

bool motionAnyRunning(const MotionEffect *effect)
{
    const QList<QVariantAnimation *> animations = effect->findChildren<QVariantAnimation *>(QString(),
                                                                                            Qt::FindDirectChildrenOnly);
    return std::any_of(animations.cbegin(), animations.cend(),
                       [](const QVariantAnimation *a) { return a->state() == QAbstractAnimation::Running; });
}

// Once the last motion of the effect is over, the widget is drawn without it again (an effect paints through an
// off-screen picture).
void motionDropWhenDone(QWidget *widget, MotionEffect *effect, QVariantAnimation *animation)
{
    QPointer<QWidget> owner(widget);
    QObject::connect(
        animation, &QAbstractAnimation::finished, effect,
        [owner, effect] {
            if (owner && owner->graphicsEffect() == effect && !motionAnyRunning(effect))
                owner->setGraphicsEffect(nullptr);
        },
        Qt::QueuedConnection);
}

// Replaces the running animation of that name on the effect, as a new one of the same name.
QVariantAnimation *motionFreshAnimation(MotionEffect *effect, const QString &name)
{
    if (auto *running = effect->findChild<QVariantAnimation *>(name, Qt::FindDirectChildrenOnly)) {
        running->setObjectName(QString());
        running->stop();
        running->deleteLater();
    }
    auto *animation = new QVariantAnimation(effect);
    animation->setObjectName(name);
    return animation;
}

} // namespace

MotionEffect::MotionEffect(QObject *parent)
    : QGraphicsEffect(parent)
{
}

void MotionEffect::setOpacity(qreal opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

void MotionEffect::setRise(qreal rise)
{
    if (qFuzzyCompare(rise + 1, m_rise + 1))
        return;
    m_rise = rise;
    updateBoundingRect();
    update();
}

void MotionEffect::setScale(qreal scale)
{
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    updateBoundingRect();
    update();
}

QRectF MotionEffect::boundingRectFor(const QRectF &rect) const
{
    const qreal grow = std::max(0.0, m_scale - 1) * std::max(rect.width(), rect.height()) / 2 + 1;
    return rect.adjusted(-grow, -grow + std::min(0.0, m_rise), grow, grow + std::max(0.0, m_rise));
}

void MotionEffect::draw(QPainter *painter)
{
    if (qFuzzyCompare(m_opacity, 1.0) && qFuzzyIsNull(m_rise) && qFuzzyCompare(m_scale, 1.0)) {
        drawSource(painter);
        return;
    }
    if (qFuzzyIsNull(m_opacity))
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(centre + QPointF(0, m_rise));
    painter->scale(m_scale, m_scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

bool MotionEffect::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        for (QVariantAnimation *animation : findChildren<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly))
            animation->stop();
        setOpacity(1);
        setRise(0);
        setScale(1);
        // Not removed from inside its own event filter: once the event is over.
        auto *widget = static_cast<QWidget *>(watched);
        QTimer::singleShot(0, this, [this, widget] {
            if (widget->graphicsEffect() == this && !motionAnyRunning(this))
                widget->setGraphicsEffect(nullptr);
        });
    }
    return QGraphicsEffect::eventFilter(watched, event);
}

void holdAtStart(QWidget *widget, MotionStart start)
{
    MotionEffect *effect = motionEffectOf(widget);
    effect->setOpacity(start.opacity);
    effect->setRise(start.rise);
    effect->setScale(start.scale);
}

QVariantAnimation *enterWithSpring(QWidget *widget, MotionStart start, Spring spring)
{
    if (!widget->isVisible()) {
        settleMotion(widget);
        return nullptr;
    }
    MotionEffect *effect = motionEffectOf(widget);
    QVariantAnimation *animation = motionFreshAnimation(effect, kMotionEnter);
    const auto apply = [effect, start](const QVariant &value) {
        const qreal t = value.toReal();
        effect->setOpacity(start.opacity + (1 - start.opacity) * t);
        effect->setRise(start.rise * (1 - t));
        effect->setScale(start.scale + (1 - start.scale) * t);
    };
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect, apply);
    apply(0.0);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(springDurationMs(spring));
    animation->setEasingCurve(springCurve(spring));
    motionDropWhenDone(widget, effect, animation);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

QVariantAnimation *bounceOnce(QWidget *widget, int times)
{
    if (!widget->isVisible() || times < 1)
        return nullptr;
    MotionEffect *effect = motionEffectOf(widget);
    QVariantAnimation *animation = motionFreshAnimation(effect, kMotionBounce);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant &value) { effect->setScale(value.toReal()); });
    animation->setStartValue(1.0);
    animation->setKeyValueAt(0.4, 1.16);
    animation->setEndValue(1.0);
    animation->setDuration(420);
    animation->setEasingCurve(QEasingCurve::InOutSine);
    animation->setLoopCount(times);
    motionDropWhenDone(widget, effect, animation);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

void settleMotion(QWidget *widget)
{
    if (qobject_cast<MotionEffect *>(widget->graphicsEffect()))
        widget->setGraphicsEffect(nullptr); // deletes the effect and the animations it holds
}

MotionPulse::MotionPulse(QWidget *target)
    : QObject(target)
    , m_target(target)
{
    target->installEventFilter(this);
}

bool MotionPulse::isPulsing() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void MotionPulse::setActive(bool active)
{
    m_active = active;
    update();
}

bool MotionPulse::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        update();
    return QObject::eventFilter(watched, event);
}

void MotionPulse::update()
{
    if (!m_active || !m_target->isVisible()) {
        if (m_animation)
            m_animation->stop();
        settleMotion(m_target);
        return;
    }
    if (isPulsing())
        return;
    MotionEffect *effect = motionEffectOf(m_target);
    auto *animation = new QVariantAnimation(effect);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant &value) { effect->setOpacity(value.toReal()); });
    animation->setStartValue(1.0);
    animation->setKeyValueAt(0.5, 0.4);
    animation->setEndValue(1.0);
    animation->setDuration(1600);
    animation->setEasingCurve(QEasingCurve::InOutSine);
    animation->setLoopCount(-1);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    m_animation = animation;
}

} // namespace vesko
