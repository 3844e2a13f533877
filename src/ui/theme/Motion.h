#pragma once
// Motion drawn over a widget without touching it: a widget that comes in, bounces or pulses keeps its place in its
// layout, its visibility, focus and enabled state; only its drawing is faded, shifted or scaled for a while. Every
// animation belongs to the widget (through its effect), so it ends with the widget, and none starts on a hidden
// widget.
#include "ui/theme/Spring.h"

#include <QGraphicsEffect>
#include <QPointer>

QT_BEGIN_NAMESPACE
class QVariantAnimation;
class QWidget;
QT_END_NAMESPACE

namespace vesko {

// Draws its widget at an opacity, `rise` pixels lower and scaled about its centre.
class MotionEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit MotionEffect(QObject *parent = nullptr);
    qreal opacity() const { return m_opacity; }
    qreal rise() const { return m_rise; }
    qreal scale() const { return m_scale; }
    void setOpacity(qreal opacity);
    void setRise(qreal rise);
    void setScale(qreal scale);
    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;
    // Installed on its widget: when the widget is hidden its motion ends at rest (nothing runs on a hidden widget).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qreal m_opacity = 1;
    qreal m_rise = 0;
    qreal m_scale = 1;
};

// Where a widget's drawing starts from when it comes in; it ends at full opacity, in place, at full size.
struct MotionStart {
    qreal opacity = 1;
    qreal rise = 0; // pixels below its place
    qreal scale = 1;
};

// Shows `widget` at `start` now (hidden widgets too, so a later entrance does not flash it at rest).
void holdAtStart(QWidget *widget, MotionStart start);
// Brings the widget's drawing from `start` to rest with the spring. A widget that is not visible is put at rest at
// once and null is returned. A second call while one runs starts again from `start`.
QVariantAnimation *enterWithSpring(QWidget *widget, MotionStart start, Spring spring);
// The widget's drawing grows a little and comes back, `times` times in a row; nothing when it is not visible.
QVariantAnimation *bounceOnce(QWidget *widget, int times);
// The widget's motion, if any, ends: its drawing is at rest.
void settleMotion(QWidget *widget);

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
