/*
 * Animates settings widgets in and out. Entering puts a graphics effect on the widget that
 * repaints it along a spring from the motion's start pose and zero opacity (progress 0) to its
 * place (progress 1). Leaving grabs a picture of the widget and lays a ghost child over its place
 * on a stage ancestor, which runs the same painting from 1 back to 0, so the real widget can hide
 * at once. Each call first drops the ghosts and effect a previous call left for the same widget,
 * so quick toggles never show two copies; settingsInMotion reports either.
 */
#include "ui/settings/SettingsMotion.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The object name by which settingsMotionDropGhosts and settingsInMotion find ghosts among a
// stage's direct children.
const char *const kSettingsMotionGhostName = "settingsMotionGhost";

// Where a transition starts (progress 0) relative to the widget's place (progress 1).
struct SettingsMotionPose {
    QPointF offset;
    qreal scale = 1;
};

// Offsets follow the widget's size: for a 200×40 widget, slideFromTop starts 40 px above,
// slideFromBottom 40 px below, and scale starts at zero size about the centre.
SettingsMotionPose settingsMotionStart(SettingsMotion motion, QSizeF size)
{
    switch (motion) {
    case SettingsMotion::fade:
        return {};
    case SettingsMotion::riseBy8:
        return {QPointF(0, 8), 1};
    case SettingsMotion::slideFromTop:
        return {QPointF(0, -size.height()), 1};
    case SettingsMotion::slideFromBottom:
        return {QPointF(0, size.height()), 1};
    case SettingsMotion::scale:
        return {QPointF(), 0};
    }
    return {};
}

// Draws `draw` at `progress` of the way from the motion's start to the widget's place, with as much opacity.
void settingsMotionPaint(QPainter *painter, SettingsMotion motion, qreal progress, const QRectF &place,
                         const std::function<void()> &draw)
{
    const SettingsMotionPose start = settingsMotionStart(motion, place.size());
    // The offset shrinks linearly with progress: riseBy8 at progress 0.25 draws 8 × 0.75 = 6 px
    // low.
    const qreal rest = 1 - progress;
    painter->save();
    // Only opacity is clamped; a spring that overshoots past 1 still moves and scales past the
    // place.
    painter->setOpacity(painter->opacity() * std::clamp(progress, 0.0, 1.0));
    painter->translate(start.offset * rest);
    // Scale runs from the start pose's scale to 1, so the scale motion at progress 0.5 draws at
    // half size; at 1 the transform is skipped.
    const qreal scale = start.scale + (1 - start.scale) * progress;
    if (!qFuzzyCompare(scale, 1.0)) {
        // Scaling about the place's centre makes the widget grow from its middle rather than its
        // top-left corner.
        painter->translate(place.center());
        painter->scale(scale, scale);
        painter->translate(-place.center());
    }
    draw();
    painter->restore();
}

// The room a transition may draw in around the widget's place: its start, plus a margin for the spring's overshoot.
QRectF settingsMotionRoom(SettingsMotion motion, const QRectF &place)
{
    const SettingsMotionPose start = settingsMotionStart(motion, place.size());
    // For a 200×40 place the margin is 4 + 0.05 × 200 = 14 px on each side.
    const qreal margin = 4 + 0.05 * std::max(place.width(), place.height());
    // Uniting with the place moved to the start pose covers the whole path of a slide.
    return place.united(place.translated(start.offset)).adjusted(-margin, -margin, margin, margin);
}

// A spring from `from` to `to` owned by `owner`, driving `apply`; deleted when it stops.
QVariantAnimation *settingsMotionSpring(QObject *owner, Spring spring, qreal from, qreal to,
                                        std::function<void(qreal)> apply)
{
    auto *animation = new QVariantAnimation(owner);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(springDurationMs(spring));
    animation->setEasingCurve(springCurve(spring));
    // The owner is the connection's context, so the callback stops once the effect or ghost is
    // deleted.
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [apply = std::move(apply)](const QVariant &value) { apply(value.toReal()); });
    return animation;
}

// Finishes `animation` at once when `widget` is no longer on screen, so nothing runs for a hidden window.
void settingsMotionStopWhenHidden(QVariantAnimation *animation, QWidget *widget)
{
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation, [animation, widget = QPointer(widget)] {
        // Jumping to the end stops the animation and emits finished, so the usual cleanup still
        // runs; the QPointer also covers the widget being deleted.
        if (!widget || !widget->isVisible())
            animation->setCurrentTime(animation->totalDuration());
    });
}

class SettingsMotionEffect : public QGraphicsEffect {
public:
    SettingsMotionEffect(SettingsMotion motion, QObject *parent)
        : QGraphicsEffect(parent)
        , m_motion(motion)
    {
    }
    qreal progress() const { return m_progress; }
    void setProgress(qreal progress)
    {
        m_progress = progress;
        update();
    }
    // Enlarging the rect lets the effect draw outside the widget's own bounds during a slide or
    // overshoot.
    QRectF boundingRectFor(const QRectF &rect) const override { return settingsMotionRoom(m_motion, rect); }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        // NoPad keeps the picture at the widget's own size, so `offset` and `place` line up.
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const QRectF place = sourceBoundingRect(Qt::LogicalCoordinates);
        settingsMotionPaint(painter, m_motion, m_progress, place, [&] { painter->drawPixmap(offset, picture); });
    }

private:
    SettingsMotion m_motion;
    qreal m_progress = 0;
};

// The picture of a widget that leaves, laid over its former place on the stage; deletes itself at the end.
class SettingsMotionGhost : public QWidget {
public:
    SettingsMotionGhost(const QWidget *source, SettingsMotion motion, const QPixmap &picture, const QRect &place,
                        QWidget *stage)
        : QWidget(stage)
        , m_source(source)
        , m_motion(motion)
        , m_picture(picture)
    {
        setObjectName(QString::fromLatin1(kSettingsMotionGhostName));
        // The ghost lets clicks through to what lies beneath and never takes focus, so the page
        // stays usable while it fades.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        const QRect room = settingsMotionRoom(motion, QRectF(place)).toAlignedRect();
        // The ghost's geometry is the room; the place is kept relative to it. Example: riseBy8,
        // 200×40 at (10,100): room (-4,86,228,76), so m_place is (14,14,200,40).
        m_place = QRectF(place.topLeft() - room.topLeft(), QSizeF(place.size()));
        setGeometry(room);
    }
    const QWidget *source() const { return m_source; }
    qreal progress() const { return m_progress; }
    void setProgress(qreal progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        settingsMotionPaint(&painter, m_motion, m_progress, m_place,
                            [&] { painter.drawPixmap(m_place, m_picture, QRectF(m_picture.rect())); });
    }

private:
    const QWidget *m_source; // compared only, never used: the source may be gone
    SettingsMotion m_motion;
    QPixmap m_picture;
    QRectF m_place;
    // Starts at 1 so a paint before the spring's first value shows the picture at its place.
    qreal m_progress = 1;
};

void settingsMotionDropGhosts(const QWidget *widget)
{
    // Every ancestor is searched because settingsLeave may put the ghost on any stage, not only
    // the parent.
    const QWidget *stage = widget->parentWidget();
    while (stage) {
        for (QWidget *child : stage->findChildren<QWidget *>(QString::fromLatin1(kSettingsMotionGhostName),
                                                             Qt::FindDirectChildrenOnly)) {
            // The cast skips other widgets that happen to bear the same name.
            auto *ghost = dynamic_cast<SettingsMotionGhost *>(child);
            if (ghost && ghost->source() == widget) {
                ghost->hide();
                ghost->deleteLater();
            }
        }
        stage = stage->parentWidget();
    }
}

void settingsMotionDropEffect(QWidget *widget)
{
    // Only this file's effect is removed; another graphics effect on the widget stays. Replacing
    // it through setGraphicsEffect deletes it, and with it its spring.
    if (dynamic_cast<SettingsMotionEffect *>(widget->graphicsEffect()))
        widget->setGraphicsEffect(nullptr);
}

} // namespace

void settingsEnter(QWidget *widget, SettingsMotion motion, Spring spring)
{
    if (!widget)
        return;
    settingsMotionDropGhosts(widget);
    settingsMotionDropEffect(widget);
    // A hidden widget gets no effect, but the leftovers above are still cleared.
    if (!widget->isVisible())
        return;
    auto *effect = new SettingsMotionEffect(motion, widget);
    widget->setGraphicsEffect(effect);
    // The spring is a child of the effect, so replacing the effect also ends the spring.
    QVariantAnimation *animation = settingsMotionSpring(effect, spring, 0.0, 1.0,
                                                        [effect](qreal value) { effect->setProgress(value); });
    settingsMotionStopWhenHidden(animation, widget);
    // The effect is removed once still (later: the animation is still in its signal), so the widget draws straight
    // to the window again; a newer effect put on meanwhile stays.
    QObject::connect(animation, &QAbstractAnimation::finished, widget,
                     [widget = QPointer(widget), effect = QPointer(effect)] {
                         QMetaObject::invokeMethod(
                             widget,
                             [widget, effect] {
                                 if (widget && effect && widget->graphicsEffect() == effect)
                                     widget->setGraphicsEffect(nullptr);
                             },
                             Qt::QueuedConnection);
                     });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void settingsLeave(QWidget *widget, SettingsMotion motion, Spring spring, QWidget *stage)
{
    if (!widget)
        return;
    settingsMotionDropGhosts(widget);
    settingsMotionDropEffect(widget);
    // Without a stage the ghost goes on the widget's parent.
    if (!stage)
        stage = widget->parentWidget();
    // Nothing visible to picture, or nowhere to show it: no ghost is made.
    if (!widget->isVisible() || !stage || !stage->isVisible() || widget->size().isEmpty())
        return;
    // Mapped into the stage's coordinates so the ghost lands over the widget even when the stage
    // is a further ancestor.
    const QRect place(widget->mapTo(stage, QPoint(0, 0)), widget->size());
    // The picture must be taken while the widget is still shown, which is why settingsSetVisible
    // calls this before hiding.
    auto *ghost = new SettingsMotionGhost(widget, motion, widget->grab(), place, stage);
    ghost->show();
    ghost->raise();
    // The ghost runs from its place (1) back to the motion's start (0).
    QVariantAnimation *animation = settingsMotionSpring(ghost, spring, 1.0, 0.0,
                                                        [ghost](qreal value) { ghost->setProgress(value); });
    // The ghost is watched, not the source, since the source is about to be hidden.
    settingsMotionStopWhenHidden(animation, ghost);
    QObject::connect(animation, &QAbstractAnimation::finished, ghost, [ghost] {
        ghost->hide();
        ghost->deleteLater();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void settingsSetVisible(QWidget *widget, bool visible, SettingsMotion motion, Spring spring)
{
    if (!widget)
        return;
    // A widget never shown counts as hidden: hiding it still marks it so, and its parent will not show it.
    const bool changes = widget->isHidden() == visible;
    // Show comes first, since settingsEnter does nothing for a widget that is not visible.
    if (visible) {
        widget->show();
        if (changes)
            settingsEnter(widget, motion, spring);
    } else {
        // Leave runs before hide, because it grabs the widget and needs it still visible.
        if (changes)
            settingsLeave(widget, motion, spring);
        widget->hide();
    }
}

bool settingsInMotion(const QWidget *widget)
{
    // Its effect means it is entering; a visible ghost of it on any ancestor means it is leaving.
    if (dynamic_cast<SettingsMotionEffect *>(widget->graphicsEffect()))
        return true;
    for (const QWidget *stage = widget->parentWidget(); stage; stage = stage->parentWidget()) {
        for (QWidget *child : stage->findChildren<QWidget *>(QString::fromLatin1(kSettingsMotionGhostName),
                                                             Qt::FindDirectChildrenOnly)) {
            auto *ghost = dynamic_cast<const SettingsMotionGhost *>(child);
            if (ghost && ghost->source() == widget && ghost->isVisible())
                return true;
        }
    }
    return false;
}

} // namespace vesko
