#pragma once
// The on/off switch of the settings pages: a checkable button drawn as a capsule track with a round knob that slides
// with the app spring. `toggled(bool)` (from QAbstractButton) reports every change, by the user or by `setChecked`;
// `switchedByUser(bool)` only the user's clicks and key presses, which is what a page binds a stored setting to.
#include <QAbstractButton>

namespace vesko {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qreal knobPosition READ knobPosition WRITE setKnobPosition)
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    // Sets the state without animation and without `switchedByUser`: for a page loading its value.
    void setCheckedSilently(bool checked);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // 0 for off, 1 for on; in between while the knob slides.
    qreal knobPosition() const { return m_knobPosition; }
    void setKnobPosition(qreal position);

Q_SIGNALS:
    void switchedByUser(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;
    bool hitButton(const QPoint &pos) const override;

private:
    qreal m_knobPosition = 0;
};

} // namespace vesko
