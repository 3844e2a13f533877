#pragma once
// One number of a painted widget that moves with the theme's springs (a scale, an opacity, a hover amount): the
// owner reads `value()` when it paints and is called back on every change. Belongs to the widget, so it stops with
// it; a widget that is not visible takes the new value at once.
#include "ui/theme/Spring.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vesko {

class SpringValue : public QObject {
    Q_OBJECT
    Q_PROPERTY(qreal value READ value WRITE setValue)
public:
    SpringValue(qreal initial, QWidget *owner);

    qreal value() const { return m_value; }
    qreal target() const { return m_target; }
    void setValue(qreal value);
    // Called with each new value, after the owner's repaint is asked for.
    void onChange(std::function<void(qreal)> callback) { m_onChange = std::move(callback); }
    // Moves to `to` with the spring while the owner is on screen, else at once; the last target asked wins.
    void moveTo(qreal to, Spring spring = Spring::app);
    // Takes `to` at once, ending a running motion.
    void jumpTo(qreal to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_owner;
    qreal m_value;
    qreal m_target;
    std::function<void(qreal)> m_onChange;
};

} // namespace vesko
