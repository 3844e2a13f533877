/*
 * Motion is done through a MotionEffect on the widget, made by motionEffectOf, whose
 * QVariantAnimation children interpolate its opacity, rise, scale and travel; the widget itself is
 * never moved. A widget that leaves is grabbed into a MotionLeavingPicture laid on a stage widget,
 * animated the same way, which deletes itself when hidden. Animations with a name (entrance,
 * bounce) replace the running one of that name, so a second call restarts instead of stacking.
 * When an animation finishes or the widget is hidden, the effect is removed later, and only if
 * none of its animations is still running.
 */
#include "ui/theme/Motion.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// These object names are lookup keys: findChild finds the running animation of a kind by name, and
// leaving pictures are found among a stage's children by kMotionLeavingName.
const QString kMotionEnter = u"vesko-motion-enter"_s;
const QString kMotionBounce = u"vesko-motion-bounce"_s;
const QString kMotionLeavingName = u"vesko-motion-leaving"_s;

// Returns the widget's MotionEffect, or installs a new one; any other graphics effect the widget
// had is replaced, and Qt's setGraphicsEffect deletes it.
MotionEffect *motionEffectOf(QWidget *widget)
{
    if (auto *effect = qobject_cast<MotionEffect *>(widget->graphicsEffect()))
        return effect;
    // A child of the widget, so that its animations are found among the widget's; the widget deletes it when it is
    // replaced or removed, and with it every animation made below.
    auto *effect = new MotionEffect(widget);
    widget->setGraphicsEffect(effect);
    // The effect watches its own widget, so a Hide event reaches MotionEffect::eventFilter and
    // ends the motion at rest.
    widget->installEventFilter(effect);
    return effect;
}

bool motionAnyRunning(const MotionEffect *effect)
{
    // Only the effect's direct animation children in the Running state count; stopped ones still
    // waiting for deletion do not keep the effect.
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
    // Queued: removing the effect deletes it and its child animations, including the one still
    // emitting finished. With the effect as context, the call is dropped if the effect is already
    // gone.
    QObject::connect(
        animation, &QAbstractAnimation::finished, effect,
        [owner, effect] {
            // By then the owner may be deleted or carry another effect, and another motion (an
            // entrance during a bounce) may still be running on this effect.
            if (owner && owner->graphicsEffect() == effect && !motionAnyRunning(effect))
                owner->setGraphicsEffect(nullptr);
        },
        Qt::QueuedConnection);
}

// Replaces the running animation of that name on the effect, as a new one of the same name.
QVariantAnimation *motionFreshAnimation(MotionEffect *effect, const QString &name)
{
    // The old animation gives up its name first, so the new one is the only direct child with it;
    // stopped, it no longer drives the effect.
    if (auto *running = effect->findChild<QVariantAnimation *>(name, Qt::FindDirectChildrenOnly)) {
        running->setObjectName(QString());
        running->stop();
        running->deleteLater();
    }
    auto *animation = new QVariantAnimation(effect);
    animation->setObjectName(name);
    return animation;
}

// Each setter skips a value fuzzy-equal to the current one, so applying a whole pose repaints only
// when something changed.
void motionApply(MotionEffect *effect, MotionStart pose)
{
    effect->setOpacity(pose.opacity);
    effect->setRise(pose.rise);
    effect->setScale(pose.scale);
    effect->setTravel(pose.travel);
}

// Runs the effect's drawing from `from` to `to` with the spring, as its animation named `name`.
QVariantAnimation *motionMove(MotionEffect *effect, const QString &name, MotionStart from, MotionStart to,
                              Spring spring)
{
    QVariantAnimation *animation = motionFreshAnimation(effect, name);
    // Each field is interpolated linearly by the animation's value t: from travel (0, -1) to rest,
    // t = 0.25 gives (0, -0.75). An overshooting curve can carry t past 1; setOpacity clamps
    // opacity, while the other fields go past their target.
    const auto apply = [effect, from, to](const QVariant &value) {
        const qreal t = value.toReal();
        motionApply(effect, {from.opacity + (to.opacity - from.opacity) * t, from.rise + (to.rise - from.rise) * t,
                             from.scale + (to.scale - from.scale) * t, from.travel + (to.travel - from.travel) * t});
    };
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect, apply);
    // Puts the effect at `from` before the animation starts, so the first frame painted shows the
    // start pose and not rest.
    apply(0.0);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(springDurationMs(spring));
    animation->setEasingCurve(springCurve(spring));
    return animation;
}

// The picture of a widget that leaves, laid over its former place on the stage; its effect moves it, and it
// deletes itself at the end of the motion or when it is hidden.
class MotionLeavingPicture : public QWidget {
public:
    // The picture lies over live widgets; transparent for the mouse and without focus, it takes
    // neither clicks nor focus from them.
    MotionLeavingPicture(const QWidget *source, const QPixmap &picture, const QRect &place, QWidget *stage)
        : QWidget(stage)
        , m_source(source)
        , m_picture(picture)
    {
        setObjectName(kMotionLeavingName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(place);
    }
    const QWidget *source() const { return m_source; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The pixmap's own pixel rectangle is stretched onto the widget's rectangle.
        painter.drawPixmap(QRectF(rect()), m_picture, QRectF(m_picture.rect()));
    }
    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        // Hiding is the one way out: the animation's finished signal, motionDropLeavingPictures
        // and motionSettleInside all hide the picture, and so does hiding its stage.
        deleteLater();
    }

private:
    const QWidget *m_source; // compared only, never used: the source may be gone
    QPixmap m_picture;
};

// The pictures of `widget` still leaving, on any of its ancestors.
QList<MotionLeavingPicture *> motionLeavingPicturesOf(const QWidget *widget)
{
    QList<MotionLeavingPicture *> found;
    // Every ancestor is searched, since leaveWithSpring may lay the picture on any ancestor given
    // as the stage.
    for (const QWidget *stage = widget->parentWidget(); stage; stage = stage->parentWidget()) {
        for (QWidget *child : stage->findChildren<QWidget *>(kMotionLeavingName, Qt::FindDirectChildrenOnly)) {
            // The name alone does not prove the type; the dynamic_cast does. Invisible pictures
            // are already hidden and only wait for deletion.
            auto *picture = dynamic_cast<MotionLeavingPicture *>(child);
            if (picture && picture->source() == widget && picture->isVisible())
                found.append(picture);
        }
    }
    return found;
}

void motionDropLeavingPictures(const QWidget *widget)
{
    for (MotionLeavingPicture *picture : motionLeavingPicturesOf(widget))
        picture->hide(); // deletes itself
}

// Ends the motion of every widget inside `root` (not of `root` itself): drawings at rest, leaving pictures gone.
void motionSettleInside(QWidget *root)
{
    // findChildren is recursive, so every descendant is reached; root itself is left to the
    // caller.
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (child->objectName() == kMotionLeavingName && dynamic_cast<MotionLeavingPicture *>(child))
            child->hide(); // deletes itself
        else
            settleMotion(child);
    }
}

// Whether the widget is drawn through the running motion of an ancestor or, with `held`, through one held away from
// rest before its entrance. An ancestor whose motion is over keeps its effect until the queued drop: that one no
// longer carries the widget.
bool motionCarried(const QWidget *widget, bool held = false)
{
    for (const QWidget *ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        const auto *effect = qobject_cast<const MotionEffect *>(ancestor->graphicsEffect());
        if (!effect)
            continue;
        // Exact comparisons work because motionApply({}) sets exactly 1, 0, 1 and a null point.
        const bool atRest = effect->opacity() == 1 && effect->rise() == 0 && effect->scale() == 1
                            && effect->travel().isNull();
        if (motionAnyRunning(effect) || (held && !atRest))
            return true;
    }
    return false;
}

} // namespace

// TopEdge gives opacity 0, rise 0, scale 1 and travel (0, -1): transparent, one height above its
// place. An unknown edge gives opacity 0 at the place.
MotionStart MotionStart::fromEdge(Qt::Edge edge)
{
    switch (edge) {
    case Qt::TopEdge:
        return {0, 0, 1, QPointF(0, -1)};
    case Qt::BottomEdge:
        return {0, 0, 1, QPointF(0, 1)};
    case Qt::LeftEdge:
        return {0, 0, 1, QPointF(-1, 0)};
    case Qt::RightEdge:
        return {0, 0, 1, QPointF(1, 0)};
    }
    return {0};
}

MotionEffect::MotionEffect(QObject *parent)
    : QGraphicsEffect(parent)
{
}

void MotionEffect::setOpacity(qreal opacity)
{
    // A spring overshooting past 1 leaves the drawing fully opaque rather than outside the valid
    // range.
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

void MotionEffect::setRise(qreal rise)
{
    // qFuzzyCompare is relative and treats 0 as equal to nothing but 0; shifting both sides by 1
    // makes 0 and 1e-9 compare as 1 and 1.000000001, which are equal.
    if (qFuzzyCompare(rise + 1, m_rise + 1))
        return;
    m_rise = rise;
    // Rise, scale and travel move the drawing outside the widget, so the area to repaint grows
    // with them.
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

void MotionEffect::setTravel(QPointF travel)
{
    if (qFuzzyCompare(travel.x() + 1, m_travel.x() + 1) && qFuzzyCompare(travel.y() + 1, m_travel.y() + 1))
        return;
    m_travel = travel;
    updateBoundingRect();
    update();
}

QRectF MotionEffect::boundingRectFor(const QRectF &rect) const
{
    // Example: a 100 × 40 rect, scale 1.2, travel (0, -1), rise 0: grow = 0.2 × 100 / 2 + 1 = 11
    // and offset (0, -40), giving adjustments (-11, -51, 11, 11). Growth uses the longer side for
    // both axes.
    const qreal grow = std::max(0.0, m_scale - 1) * std::max(rect.width(), rect.height()) / 2 + 1;
    const QPointF offset(m_travel.x() * rect.width(), m_rise + m_travel.y() * rect.height());
    return rect.adjusted(-grow + std::min(0.0, offset.x()), -grow + std::min(0.0, offset.y()),
                         grow + std::max(0.0, offset.x()), grow + std::max(0.0, offset.y()));
}

void MotionEffect::draw(QPainter *painter)
{
    const bool moved = !qFuzzyIsNull(m_rise) || !qFuzzyIsNull(m_travel.x()) || !qFuzzyIsNull(m_travel.y());
    // At rest the source is drawn directly, without the off-screen pixmap.
    if (qFuzzyCompare(m_opacity, 1.0) && !moved && qFuzzyCompare(m_scale, 1.0)) {
        drawSource(painter);
        return;
    }
    // Fully transparent or scaled to nothing, there is nothing to draw.
    if (qFuzzyIsNull(m_opacity) || qFuzzyIsNull(m_scale))
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const QRectF place = sourceBoundingRect(Qt::LogicalCoordinates);
    const QPointF centre = place.center();
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving to the shifted centre, scaling, then moving back scales the drawing about the
    // widget's centre: with centre (50, 20) and scale 0.5, the corner (0, 0) lands at (25, 10)
    // plus the shift.
    painter->translate(centre + QPointF(m_travel.x() * place.width(), m_rise + m_travel.y() * place.height()));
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
        // Every animation is stopped first, so none drives the effect after it is put at rest.
        motionApply(this, {});
        // Not removed from inside its own event filter: once the event is over.
        auto *widget = static_cast<QWidget *>(watched);
        // Effects made by motionEffectOf are children of the widget, so if the widget is deleted
        // first the effect goes too and the timer, with the effect as its context, does not fire.
        QTimer::singleShot(0, this, [this, widget] {
            // An entrance started again before the timer fires keeps the effect.
            if (widget->graphicsEffect() == this && !motionAnyRunning(this))
                widget->setGraphicsEffect(nullptr);
        });
    }
    return QGraphicsEffect::eventFilter(watched, event);
}

void holdAtStart(QWidget *widget, MotionStart start)
{
    // The effect is made even on a hidden widget, so it is already at `start` when it appears.
    motionApply(motionEffectOf(widget), start);
}

QVariantAnimation *enterWithSpring(QWidget *widget, MotionStart start, Spring spring)
{
    // A picture of the same widget still leaving would show it twice.
    motionDropLeavingPictures(widget);
    // Nothing animates on a hidden widget: any motion it had ends at rest and no effect remains.
    if (!widget->isVisible()) {
        settleMotion(widget);
        return nullptr;
    }
    MotionEffect *effect = motionEffectOf(widget);
    QVariantAnimation *animation = motionMove(effect, kMotionEnter, start, {}, spring);
    motionDropWhenDone(widget, effect, animation);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

QVariantAnimation *enterAsOne(QWidget *widget, MotionStart start, Spring spring)
{
    // The ancestor's effect already draws this widget; an effect of its own would not show through
    // it.
    if (motionCarried(widget))
        return nullptr;
    // The inner motions end first, since inner effects would not show through this one.
    motionSettleInside(widget);
    return enterWithSpring(widget, start, spring);
}

void crossFade(QWidget *widget, const std::function<void()> &change, Spring spring)
{
    // Drawn through an ancestor's motion, the widget comes with it as it is now (effects do not nest).
    const bool fades = widget->isVisible() && !motionCarried(widget, true);
    // The picture of before is no source of the widget: the entrance of after would drop it.
    if (fades)
        leaveAsPicture(widget->grab(), widget->geometry(), widget->parentWidget(), MotionStart{0}, spring);
    // The change always runs, once, whether or not anything fades.
    change();
    // The picture of before goes from opaque to transparent while the widget comes from
    // transparent, both with the same spring, so they cross over the same place.
    if (fades)
        enterWithSpring(widget, MotionStart{0}, spring);
}

void setTextWithCrossFade(QLabel *label, const QString &text, Spring spring)
{
    if (label->text() == text)
        return;
    // With no text before, there is no picture to fade out, so the text is set with no motion; in
    // the else branch `text` is captured by reference because crossFade runs the change before it
    // returns.
    if (label->text().isEmpty())
        label->setText(text);
    else
        crossFade(
            label, [label, &text] { label->setText(text); }, spring);
}

void leaveWithSpring(QWidget *widget, MotionStart end, Spring spring, QWidget *stage)
{
    // The widget's own motion and any older picture of it end before it is grabbed; the motion now
    // goes to the new picture only.
    motionDropLeavingPictures(widget);
    settleMotion(widget);
    if (!stage)
        stage = widget->parentWidget();
    if (!widget->isVisible() || !stage || widget->size().isEmpty())
        return;
    // mapTo needs the stage to be an ancestor of the widget; it places the picture in the stage's
    // coordinates, however far up the stage is.
    leaveAsPicture(widget->grab(), QRect(widget->mapTo(stage, QPoint(0, 0)), widget->size()), stage, end, spring,
                   widget);
}

void leaveAsPicture(const QPixmap &picture, const QRect &place, QWidget *stage, MotionStart end, Spring spring,
                    const QWidget *source)
{
    // Without a visible stage the picture could never be shown nor hidden to delete itself.
    if (!stage || !stage->isVisible() || picture.isNull() || place.isEmpty())
        return;
    auto *leaving = new MotionLeavingPicture(source, picture, place, stage);
    leaving->show();
    // Raised above its siblings, the picture covers the place the widget leaves.
    leaving->raise();
    // Each picture has an effect of its own, so this name cannot collide with an entrance of the
    // widget.
    QVariantAnimation *animation = motionMove(motionEffectOf(leaving), kMotionEnter, {}, end, spring);
    QObject::connect(animation, &QAbstractAnimation::finished, leaving, &QWidget::hide); // deletes itself
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void setVisibleWithMotion(QWidget *widget, bool visible, MotionStart start, Spring spring)
{
    // A widget never shown counts as hidden: hiding it still marks it so, and its parent will not show it.
    const bool changes = widget->isHidden() == visible;
    // When hiding, the picture is taken before hide(): leaveWithSpring does nothing for a widget
    // that is no longer visible.
    if (visible) {
        widget->show();
        if (changes)
            enterWithSpring(widget, start, spring);
    } else {
        if (changes)
            leaveWithSpring(widget, start, spring);
        widget->hide();
    }
}

// Scale goes 1 to 1.16 at 40% of 420 ms and back to 1, repeated `times` times: 3 gives 1260 ms. It
// has its own name, so it runs alongside an entrance, touching only scale.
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
    // Only a MotionEffect is removed; a widget with any other graphics effect keeps it.
    if (qobject_cast<MotionEffect *>(widget->graphicsEffect()))
        widget->setGraphicsEffect(nullptr); // deletes the effect and the animations it holds
}

void settleMotionWithin(QWidget *root)
{
    finishSprings(root);
    settleMotion(root);
    motionSettleInside(root);
}

bool isInMotion(const QWidget *widget)
{
    // An effect still in place counts, even when its last animation has finished and the queued
    // removal has not yet run.
    return qobject_cast<MotionEffect *>(widget->graphicsEffect()) || !motionLeavingPicturesOf(widget).isEmpty();
}

bool isMovingWithin(const QObject *root)
{
    if (hasRunningSprings(root))
        return true;
    const QList<QVariantAnimation *> animations = root->findChildren<QVariantAnimation *>();
    return std::any_of(animations.cbegin(), animations.cend(), [](const QVariantAnimation *animation) {
        // Only animations owned by a MotionEffect count; they are found under root because each
        // effect is a child of its widget, and each leaving picture a child of its stage.
        return qobject_cast<const MotionEffect *>(animation->parent())
               && animation->state() == QAbstractAnimation::Running;
    });
}

QList<QWidget *> leavingPictures(const QWidget *root)
{
    // Matched by name at any depth; hidden pictures are excluded because they only wait for
    // deletion.
    QList<QWidget *> found = root->findChildren<QWidget *>(kMotionLeavingName);
    found.removeIf([](const QWidget *picture) { return !picture->isVisible(); });
    return found;
}

MotionPulse::MotionPulse(QWidget *target)
    : QObject(target)
    , m_target(target)
{
    // A child of the target, the pulse is deleted with it, so m_target stays valid as long as the
    // pulse exists.
    target->installEventFilter(this);
}

bool MotionPulse::isPulsing() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void MotionPulse::setActive(bool active)
{
    m_active = active;
    // Calling update when the state is unchanged does nothing, since a running pulse returns
    // early.
    update();
}

bool MotionPulse::eventFilter(QObject *watched, QEvent *event)
{
    // Only the target's own showing and hiding matter; the effect's filter also puts the drawing
    // at rest on Hide.
    if (watched == m_target && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        update();
    return QObject::eventFilter(watched, event);
}

void MotionPulse::update()
{
    if (!m_active || !m_target->isVisible()) {
        if (m_animation)
            m_animation->stop();
        // Removing the effect deletes the pulse animation with it; the QPointer then reads null,
        // so the next update builds a new one.
        settleMotion(m_target);
        return;
    }
    if (isPulsing())
        return;
    MotionEffect *effect = motionEffectOf(m_target);
    auto *animation = new QVariantAnimation(effect);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant &value) { effect->setOpacity(value.toReal()); });
    // Opacity goes 1 to 0.4 at the midpoint of 1600 ms and back, looping forever (-1). It is
    // unnamed and has no drop on finish: the effect stays until the pulse is inactive or the
    // target is hidden.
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
