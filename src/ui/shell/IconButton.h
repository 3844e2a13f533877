#pragma once
// The small square icon buttons of the sidebar footer: the settings gear (turns a quarter turn per click, tilts
// 30° while hovered, brand-coloured while its page is shown) and the feedback star bubble (gold while hovered).
#include <QAbstractButton>

namespace vesko {

class IconButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qreal angle READ angle WRITE setAngle)
public:
    enum class Look { gear, feedback };
    IconButton(Look look, QWidget *parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    int spins() const { return m_spins; }
    bool isHovering() const { return m_hovering; }
    // The angle the symbol turns to: spins × 90, plus 30 while hovered (gear only).
    qreal targetAngle() const;

    qreal angle() const { return m_angle; }
    void setAngle(qreal angle);

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);

    Look m_look;
    bool m_active = false;
    bool m_hovering = false;
    int m_spins = 0;
    qreal m_angle = 0;
};

} // namespace vesko
