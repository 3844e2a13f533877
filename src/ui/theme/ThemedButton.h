#pragma once
// The three button looks of the application: `primary` (filled accent), `secondary` (outlined) and `ghost`
// (borderless). A QPushButton painted from theme tokens; hover and press animate with the app spring. The look for
// a given state is a plain value (`ButtonLook`) so it can be checked without pixels. The keyboard focus shows as a
// ring around the shape on every kind.
#include "ui/theme/SoftShadow.h"

#include <QFont>
#include <QMargins>
#include <QPushButton>

namespace vesko {

enum class ButtonKind { primary, secondary, ghost };

struct ButtonState {
    bool enabled = true;
    bool hovering = false;
    bool pressed = false;
};

struct ButtonLook {
    QFont font;
    QColor text;
    QMargins padding;
    QColor fill;   // transparent when the button has none
    QColor stroke; // transparent when it has no outline
    qreal cornerRadius = 10;
    ShadowLook shadow;
    qreal scale = 1;
    // The keyboard focus: a ring around the shape, a hair away from it, in a colour that stands out both from the
    // fill and from the surface around the button.
    QColor focusRing;
};

ButtonLook buttonLook(ButtonKind kind, bool compact, ButtonState state);

// The room every button keeps around its shape, so that a shadow fades out inside the widget instead of being cut
// flat by its edges. The same for every kind, so buttons of different kinds side by side stay aligned.
inline constexpr QMargins buttonShadowMargins{4, 3, 4, 5};
// The focus ring: its gap from the shape and its width, within the narrowest of the margins above.
inline constexpr qreal buttonFocusGap = 1;
inline constexpr qreal buttonFocusWidth = 2;

class ThemedButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(qreal hoverAmount READ hoverAmount WRITE setHoverAmount)
    Q_PROPERTY(qreal pressAmount READ pressAmount WRITE setPressAmount)
public:
    explicit ThemedButton(const QString &text, ButtonKind kind = ButtonKind::secondary, bool compact = false,
                          QWidget *parent = nullptr);

    ButtonKind kind() const { return m_kind; }
    bool isCompact() const { return m_compact; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    qreal hoverAmount() const { return m_hoverAmount; }
    void setHoverAmount(qreal amount);
    qreal pressAmount() const { return m_pressAmount; }
    void setPressAmount(qreal amount);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);

    ButtonKind m_kind;
    bool m_compact;
    bool m_hovering = false;
    qreal m_hoverAmount = 0;
    qreal m_pressAmount = 0;
};

} // namespace vesko
