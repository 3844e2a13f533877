/*
 * Builds the stepper from a right-aligned label and two buttons that take no focus. Every value
 * change goes through applyValue, which clamps, refreshes and emits valueChanged. stepBy, used by
 * the buttons and keys, adds valueEdited on top; setValue does not. refresh also runs on theme and
 * enabled changes, because the label's colour and both buttons' states depend on isEnabled and on
 * the value.
 */
#include "ui/common/Stepper.h"

#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QToolButton *stepperButton(const QString &text, const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setAccessibleName(accessibleName);
    button->setAutoRaise(false);
    button->setFixedSize(24, 22);
    button->setFont(Theme::systemFont(14, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    // The buttons never take focus, so focus and the arrow keys stay with the stepper itself.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

Stepper::Stepper(int minimum, int maximum, int step, QWidget *parent)
    : QWidget(parent)
    , m_minimum(std::min(minimum, maximum))
    , m_maximum(std::max(minimum, maximum))
    , m_step(std::max(1, step))
    , m_value(m_minimum)
{
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_label = new QLabel(this);
    m_label->setFont(Theme::monospacedFont(13, QFont::DemiBold));
    m_label->setMinimumWidth(24);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label->setTextFormat(Qt::PlainText);
    m_minus = stepperButton(u"−"_s, u"Diminuer"_s, this);
    m_plus = stepperButton(u"+"_s, u"Augmenter"_s, this);
    layout->addWidget(m_label);
    layout->addWidget(m_minus);
    layout->addWidget(m_plus);
    connect(m_minus, &QToolButton::clicked, this, [this] { stepBy(-1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(&Theme::instance(), &Theme::changed, this, &Stepper::refresh);
    refresh();
}

void Stepper::setValue(int value)
{
    applyValue(value);
}

void Stepper::stepBy(int steps)
{
    if (!isEnabled())
        return;
    // Computed in 64 bits so a large step count cannot overflow int before the clamp. With range
    // 0–10, step 3 and value 9, one step gives 12, which clamps to 10, and both signals fire. From
    // 10, another step gives 10 again and nothing fires.
    const qint64 wanted = qint64(m_value) + qint64(steps) * m_step;
    if (applyValue(int(std::clamp<qint64>(wanted, m_minimum, m_maximum))))
        Q_EMIT valueEdited(m_value);
}

bool Stepper::applyValue(int value)
{
    value = std::clamp(value, m_minimum, m_maximum);
    // When clamping leaves the value where it was, no signal is emitted.
    if (value == m_value) {
        refresh();
        return false;
    }
    m_value = value;
    refresh();
    Q_EMIT valueChanged(m_value);
    return true;
}

void Stepper::refresh()
{
    m_label->setText(QString::number(m_value));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, themeColor(isEnabled() ? ColorToken::ink : ColorToken::inkMuted));
    m_label->setPalette(palette);
    // The button that would step past an end is disabled, and both are disabled while the stepper
    // is.
    m_minus->setEnabled(isEnabled() && m_value > m_minimum);
    m_plus->setEnabled(isEnabled() && m_value < m_maximum);
}

void Stepper::keyPressEvent(QKeyEvent *event)
{
    // The Plus and Minus keys step just as Up and Down do; any other key goes to the base handler.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Plus) {
        stepBy(1);
        return;
    }
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Minus) {
        stepBy(-1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void Stepper::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Enabling or disabling changes the label's colour and both buttons' states, which refresh
    // recomputes.
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

} // namespace vesko
