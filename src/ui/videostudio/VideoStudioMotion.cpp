/*
 * Widget fades and property springs on Qt animations, recognised later by object name: the opacity
 * effect carries one fixed name and each spring animation a name with a fixed prefix.
 * fadeInWithSpring installs an effect and removes it once the fade finishes. endFades and
 * finishSprings jump everything under a root to its end, and springOrSet either animates one
 * property or stops its spring and sets the value at once. The names are the only link between
 * these functions; nothing else is stored.
 */
#include "ui/videostudio/VideoStudioMotion.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <algorithm>

namespace vesko {

namespace {

// The effect's object name is the only mark that tells these fades apart from other graphics
// effects on a widget.
const QString videoStudioMotionFadeName = QStringLiteral("vesko-fade");

bool videoStudioMotionIsFade(const QWidget *widget)
{
    const QGraphicsEffect *effect = widget->graphicsEffect();
    return effect && effect->objectName() == videoStudioMotionFadeName;
}

bool videoStudioMotionIsSpring(const QPropertyAnimation *animation)
{
    // Springs are recognised by prefix; springOrSet looks one up by the full name, prefix plus
    // property.
    return animation->objectName().startsWith(QLatin1String("vesko-spring-"));
}

} // namespace

void fadeInWithSpring(QWidget *widget, Spring spring)
{
    // A widget under an ancestor that is already fading does not get a second effect; it fades
    // with that ancestor.
    for (QWidget *ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (videoStudioMotionIsFade(ancestor))
            return;
    }
    const QList<QWidget *> inside = widget->findChildren<QWidget *>();
    // Fades inside the widget are ended first, so no opacity effect remains nested within the new
    // one.
    for (QWidget *child : inside)
        endFades(child);
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setObjectName(videoStudioMotionFadeName);
    // Starts fully transparent; the spring drives opacity up to 1.
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect); // replaces (and deletes) an earlier fade with its animation
    QVariantAnimation *fade = animateWithSpring(effect, "opacity", 1.0, spring);
    QPointer<QGraphicsEffect> guarded(effect);
    // The removal is queued so it runs after the animation's own finished handling. The guard and
    // the identity check keep a deleted or replaced effect from stripping a newer fade.
    QObject::connect(
        fade, &QAbstractAnimation::finished, widget,
        [widget, guarded] {
            // Drawn straight to the window again; a newer fade keeps its own effect.
            if (guarded && widget->graphicsEffect() == guarded)
                widget->setGraphicsEffect(nullptr);
        },
        Qt::QueuedConnection);
}

void endFades(QWidget *root)
{
    // Springs are brought to their end values first, the opacity animations included, before any
    // effect is removed.
    finishSprings(root);
    if (videoStudioMotionIsFade(root))
        root->setGraphicsEffect(nullptr);
    const QList<QWidget *> inside = root->findChildren<QWidget *>();
    for (QWidget *child : inside) {
        if (videoStudioMotionIsFade(child))
            child->setGraphicsEffect(nullptr);
    }
}

void springOrSet(QObject *target, const char *property, const QVariant &to, Spring spring, bool animate)
{
    if (animate) {
        QVariantAnimation *animation = animateWithSpring(target, property, to, spring);
        // The curve stops within a thousandth of the target; land on it exactly.
        QObject::connect(animation, &QAbstractAnimation::finished, target,
                         [target, name = QByteArray(property), to] { target->setProperty(name.constData(), to); });
        return;
    }
    const QString name = QString::fromLatin1("vesko-spring-") + QString::fromLatin1(property);
    // Only a direct child with this property's name is stopped. Clearing its name first means it
    // no longer counts for finishSprings or hasRunningSprings.
    if (auto *running = target->findChild<QPropertyAnimation *>(name, Qt::FindDirectChildrenOnly)) {
        running->setObjectName(QString());
        running->stop();
    }
    // The value is set after the stop, so the stopped animation cannot write over it.
    target->setProperty(property, to);
}

void finishSprings(QObject *root)
{
    const QList<QPropertyAnimation *> animations = root->findChildren<QPropertyAnimation *>();
    for (QPropertyAnimation *animation : animations) {
        // Jumping to totalDuration writes the end value and lets the animation finish; animations
        // that are not running are left alone.
        if (videoStudioMotionIsSpring(animation) && animation->state() == QAbstractAnimation::Running)
            animation->setCurrentTime(animation->totalDuration());
    }
}

bool hasRunningSprings(const QObject *root)
{
    const QList<QPropertyAnimation *> animations = root->findChildren<QPropertyAnimation *>();
    return std::any_of(animations.begin(), animations.end(), [](const QPropertyAnimation *animation) {
        return videoStudioMotionIsSpring(animation) && animation->state() == QAbstractAnimation::Running;
    });
}

} // namespace vesko
