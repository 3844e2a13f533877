/*
 * Keeps the current and target value of one animated number, which Spring's helpers drive through
 * the "value" property. Watching the owner's Hide event lets a hidden widget end its motion at the
 * target.
 */
#include "ui/assistant/SpringValue.h"

#include <QEvent>

namespace vesko {

SpringValue::SpringValue(qreal initial, QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
    , m_value(initial)
    , m_target(initial)
{
    if (owner)
        owner->installEventFilter(this);
}

bool SpringValue::eventFilter(QObject *watched, QEvent *event)
{
    // Hidden: the motion ends where it was going.
    if (watched == m_owner && event->type() == QEvent::Hide)
        finishSprings(this);
    return QObject::eventFilter(watched, event);
}

void SpringValue::setValue(qreal value)
{
    m_value = value;
    if (m_owner)
        m_owner->update();
    if (m_onChange)
        m_onChange(value);
}

void SpringValue::moveTo(qreal to, Spring spring)
{
    // The +1 lets qFuzzyCompare work near zero. A repeat request is ignored when the value is
    // already there or a spring is running towards it.
    if (qFuzzyCompare(to + 1, m_target + 1) && (m_value == to || hasRunningSprings(this)))
        return;
    m_target = to;
    springOrSet(this, "value", to, spring, m_owner && m_owner->isVisible());
}

void SpringValue::jumpTo(qreal to)
{
    m_target = to;
    // false makes springOrSet set the value directly, even on a visible owner.
    springOrSet(this, "value", to, Spring::app, false);
}

} // namespace vesko
