#pragma once
// Motion drawn over a widget without touching it: a widget that comes in, leaves, bounces or pulses keeps its place
// in its layout, its visibility, focus and enabled state; only its drawing is faded, shifted or scaled for a while.
// The caller shows, hides or deletes the widget at once, so what is shown, enabled and focused never waits for the
// motion. Every animation belongs to the widget (through its effect) or to the picture that leaves, so it ends with
// them; none starts on a hidden widget, and hiding ends what runs at rest. Main thread only.
#include "ui/theme/Spring.h"

#include <QGraphicsEffect>
#include <QPointer>

#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QVariantAnimation;
class QWidget;
QT_END_NAMESPACE

namespace vesko {

// Draws its widget at an opacity, moved (`rise` pixels lower, plus `travel` times its own size) and scaled about its
// centre.
class MotionEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit MotionEffect(QObject *parent = nullptr);
    qreal opacity() const { return m_opacity; }
    qreal rise() const { return m_rise; }
    qreal scale() const { return m_scale; }
    QPointF travel() const { return m_travel; }
    void setOpacity(qreal opacity);
    void setRise(qreal rise);
    void setScale(qreal scale);
    void setTravel(QPointF travel);
    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;
    // Installed on its widget: when the widget is hidden its motion ends at rest (nothing runs on a hidden widget).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qreal m_opacity = 1;
    qreal m_rise = 0;
    qreal m_scale = 1;
    QPointF m_travel;
};

// Where a widget's drawing starts from when it comes in, or goes to when it leaves; at rest it is at full opacity,
// in place, at full size.
struct MotionStart {
    qreal opacity = 1;
    qreal rise = 0; // pixels below its place
    qreal scale = 1;
    QPointF travel; // further offset in multiples of its own size: (0, -1) is one height above its place

    // Transparent, one size away beyond `edge` (slides in from that edge, leaves towards it).
    static MotionStart fromEdge(Qt::Edge edge);
};

// Shows `widget` at `start` now (hidden widgets too, so a later entrance does not flash it at rest).
void holdAtStart(QWidget *widget, MotionStart start);
// Brings the widget's drawing from `start` to rest with the spring. A widget that is not visible is put at rest at
// once and null is returned. A second call while one runs starts again from `start`; a picture of the widget still
// leaving is gone.
QVariantAnimation *enterWithSpring(QWidget *widget, MotionStart start, Spring spring);
// Brings the widget in as one: a widget inside one that is still drawn through its motion comes with it (null is
// returned), and the motion of the widgets inside `widget` ends first (effects do not nest).
QVariantAnimation *enterAsOne(QWidget *widget, MotionStart start, Spring spring);
// Called just before `widget` is hidden or deleted: a picture of it, laid over its place on `stage` (its parent by
// default), goes from rest to `end` with the spring, then deletes itself. Nothing when the widget or the stage is
// not on screen; hiding the stage deletes the picture.
void leaveWithSpring(QWidget *widget, MotionStart end, Spring spring, QWidget *stage = nullptr);
// The same for a picture drawn by the caller (what the widget showed before a change), laid over `place` on `stage`;
// `source`, when given, is the widget it stands for (its next entrance drops it).
void leaveAsPicture(const QPixmap &picture, const QRect &place, QWidget *stage, MotionStart end, Spring spring,
                    const QWidget *source = nullptr);
// Makes a change to what `widget` shows (`change` runs once, at once); on screen, a picture of before fades out in
// place while the widget fades in with the spring: a changing title, status line or pill.
void crossFade(QWidget *widget, const std::function<void()> &change, Spring spring);
// The same for a label's new text; nothing moves when the text is the same, or when the label had none.
void setTextWithCrossFade(QLabel *label, const QString &text, Spring spring);
// Shows or hides `widget` at once and, when that changes its state, brings it in from `start` or lets its picture
// leave towards it.
void setVisibleWithMotion(QWidget *widget, bool visible, MotionStart start, Spring spring);
// The widget's drawing grows a little and comes back, `times` times in a row; nothing when it is not visible.
QVariantAnimation *bounceOnce(QWidget *widget, int times);
// The widget's motion, if any, ends: its drawing is at rest.
void settleMotion(QWidget *widget);
// Ends at once every motion of `root` and its descendants: springs at their final value, drawings at rest, leaving
// pictures gone.
void settleMotionWithin(QWidget *root);

// Whether the widget is still drawn through its motion, or a picture of it is still leaving.
bool isInMotion(const QWidget *widget);
// Whether a spring or a motion of `root` or its descendants is running.
bool isMovingWithin(const QObject *root);
// The pictures still leaving that are drawn under `root`.
QList<QWidget *> leavingPictures(const QWidget *root);

// Makes a widget's drawing pulse (fade out a little and back, endlessly) while it is active and visible; the pulse
// stops when the widget is hidden and comes back when it is shown again. Belongs to the widget.
class MotionPulse : public QObject {
    Q_OBJECT
public:
    explicit MotionPulse(QWidget *target);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isPulsing() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    QWidget *m_target;
    bool m_active = false;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace vesko
