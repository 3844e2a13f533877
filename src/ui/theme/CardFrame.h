#pragma once
// The card look: content inset by `padding` on a raised surface with a radius of 18, a hairline outline and a soft
// shadow. An interactive card lifts while the pointer is over it (bigger shadow, 1.2 % larger); a card that is not
// interactive never changes. Put the card's content in `contentLayout()`.
#include <QWidget>

QT_BEGIN_NAMESPACE
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

struct CardLook {
    qreal shadowOpacity;
    qreal shadowRadius;
    qreal shadowOffsetY;
    qreal scale;
};

class CardFrame : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal hoverAmount READ hoverAmount WRITE setHoverAmount)
public:
    static constexpr qreal cornerRadius = 18;
    // Room kept on the left and right of the drawn card for its shadow and its hover growth.
    static constexpr int shadowMargin = 10;
    // The room a card keeps around its face on each side (the shadow's, and the hover growth's): what a layout
    // lining cards up by their faces lets them reach past.
    static QMargins shadowRoom();
    static CardLook look(bool hovering);

    explicit CardFrame(int padding, bool interactive, QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }
    bool isInteractive() const { return m_interactive; }
    bool isHovering() const { return m_hovering; }

    qreal hoverAmount() const { return m_hoverAmount; }
    void setHoverAmount(qreal amount);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);

    QVBoxLayout *m_layout;
    bool m_interactive;
    bool m_hovering = false;
    qreal m_hoverAmount = 0;
};

} // namespace vesko
