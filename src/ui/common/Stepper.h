#pragma once
// A whole-number stepper: the current value in a monospaced label between a "−" and a "+" button, kept within
// [minimum, maximum] by `step`. The button that would leave the range is disabled. Up and Down keys step too.
// `valueChanged` reports every change; `valueEdited` only the user's, which is what a page sends or stores.
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QToolButton;
QT_END_NAMESPACE

namespace vesko {

class Stepper : public QWidget {
    Q_OBJECT
public:
    Stepper(int minimum, int maximum, int step = 1, QWidget *parent = nullptr);

    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    // Clamped into the range; emits `valueChanged` when the value moves, never `valueEdited`.
    void setValue(int value);

    // Steps as the user would (clamped): emits `valueEdited` when the value moves.
    void stepBy(int steps);

    QToolButton *decrementButton() const { return m_minus; }
    QToolButton *incrementButton() const { return m_plus; }

Q_SIGNALS:
    void valueChanged(int value);
    void valueEdited(int value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool applyValue(int value);
    void refresh();

    int m_minimum;
    int m_maximum;
    int m_step;
    int m_value;
    QLabel *m_label = nullptr;
    QToolButton *m_minus = nullptr;
    QToolButton *m_plus = nullptr;
};

} // namespace vesko
