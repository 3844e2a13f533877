/*
 * Turns a button's kind, compactness and state into a ButtonLook (font, colours, padding, shadow,
 * corner radius, focus ring), and paints ThemedButton from it. Hover and press are animated
 * through the "hoverAmount" and "pressAmount" properties, which springs drive toward 0 or 1.
 * paintEvent blends the rest and hover looks by the hover amount and shrinks the button by the
 * press amount. Ghost buttons skip both animations and simply repaint on press and release. Size
 * hints come from the look in its default state, grown by buttonShadowMargins.
 */
#include "ui/theme/ThemedButton.h"

#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace vesko {

namespace {

// The spring that drives `t` overshoots both ends; shapes may follow it, colours stop at their valid range (an
// out-of-range channel gives an invalid colour, which paints black).
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Each channel is interpolated and then clamped to [0, 1]. For example, from 0.9 to 1.0 at t =
    // 1.2 gives 1.02, which is stored as 1.0.
    const auto channel = [t](float from, float to) { return std::clamp(float(from + (to - from) * t), 0.0f, 1.0f); };
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()), channel(a.blueF(), b.blueF()),
                            channel(a.alphaF(), b.alphaF()));
}

ShadowLook mix(const ShadowLook &a, const ShadowLook &b, qreal t)
{
    // Radius and offset are not clamped, so the shadow's shape overshoots along with the spring.
    return {mix(a.color, b.color, t), a.radius + (b.radius - a.radius) * t, a.offset + (b.offset - a.offset) * t};
}

} // namespace

// The result depends only on its arguments and the theme's current scheme, so paintEvent can
// rebuild it on every frame.
ButtonLook buttonLook(ButtonKind kind, bool compact, ButtonState state)
{
    ButtonLook look;
    const QColor brand = themeColor(ColorToken::brand);
    switch (kind) {
    case ButtonKind::primary: {
        look.font = Theme::systemFont(compact ? 12 : 13, QFont::DemiBold);
        look.text = Theme::instance().onBrand();
        look.padding = compact ? QMargins(12, 6, 12, 6) : QMargins(18, 10, 18, 10);
        // A disabled button stays at 0.4 even under the pointer, because the enabled check comes
        // first.
        const qreal opacity = !state.enabled ? 0.4 : state.hovering ? 0.92 : 1.0;
        look.fill = withOpacity(brand, opacity);
        look.stroke = Qt::transparent;
        // Only the shadow's colour needs the button to be enabled; its radius and offset follow
        // hovering alone.
        const bool lifted = state.hovering && state.enabled;
        // Both shadows fit in buttonShadowMargins: a spread of 0.6 × radius around the shape, moved by the offset.
        look.shadow = {withOpacity(brand, lifted ? 0.35 : 0.15), state.hovering ? 6.5 : 5.0,
                       QPointF(0, state.hovering ? 1.0 : 1.5)};
        look.scale = state.pressed ? 0.97 : 1.0;
        // A brand ring would melt into the brand fill.
        look.focusRing = themeColor(ColorToken::ink);
        break;
    }
    case ButtonKind::secondary:
        look.font = Theme::systemFont(compact ? 12 : 13, QFont::Medium);
        look.text = withOpacity(themeColor(ColorToken::ink), state.enabled ? 1.0 : 0.4);
        look.padding = compact ? QMargins(12, 6, 12, 6) : QMargins(16, 10, 16, 10);
        // Hover swaps the raised surface for the canvas colour instead of changing opacity.
        look.fill = themeColor(state.hovering ? ColorToken::canvas : ColorToken::surfaceRaised);
        look.stroke = themeColor(ColorToken::line);
        look.scale = state.pressed ? 0.97 : 1.0;
        look.focusRing = brand;
        break;
    case ButtonKind::ghost:
        look.font = Theme::systemFont(13, QFont::Medium);
        look.text = themeColor(ColorToken::inkMuted);
        look.padding = QMargins(10, 8, 10, 8);
        // A ghost button has no hover look; only a press gives it a fill.
        look.fill = state.pressed ? withOpacity(themeColor(ColorToken::line), 0.6) : QColor(Qt::transparent);
        look.stroke = Qt::transparent;
        look.cornerRadius = 8;
        look.focusRing = brand;
        break;
    }
    return look;
}

ThemedButton::ThemedButton(const QString &text, ButtonKind kind, bool compact, QWidget *parent)
    : QPushButton(text, parent)
    , m_kind(kind)
    , m_compact(compact)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Reached with Tab; a click does not leave a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    // The font comes from the look in a default-constructed state, the same state the size hints
    // use.
    setFont(buttonLook(kind, compact, {}).font);
    // A ghost button has no press animation. update() alone repaints it, since paintEvent reads
    // isDown() for its pressed fill.
    connect(this, &QPushButton::pressed, this, [this] {
        if (m_kind != ButtonKind::ghost)
            animateWithSpring(this, "pressAmount", 1.0, Spring::app);
        else
            update();
    });
    connect(this, &QPushButton::released, this, [this] {
        if (m_kind != ButtonKind::ghost)
            animateWithSpring(this, "pressAmount", 0.0, Spring::app);
        else
            update();
    });
    // paintEvent reads the tokens on every paint, so a scheme switch needs only a repaint.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize ThemedButton::sizeHint() const
{
    // Width is the text's advance plus the horizontal padding, plus the icon and a 6 px gap when
    // both are shown. For example, a non-compact primary button with 60 px of text is 96 px wide
    // before the shadow margins.
    const ButtonLook look = buttonLook(m_kind, m_compact, {});
    const QFontMetrics metrics(look.font);
    const int textWidth = metrics.horizontalAdvance(text());
    int width = textWidth + look.padding.left() + look.padding.right();
    if (!icon().isNull())
        width += iconSize().width() + (text().isEmpty() ? 0 : 6);
    return QSize(width, metrics.height() + look.padding.top() + look.padding.bottom()).grownBy(buttonShadowMargins);
}

QSize ThemedButton::minimumSizeHint() const
{
    // The label may shrink to three quarters of its size before it is cut.
    const QSize full = sizeHint();
    const ButtonLook look = buttonLook(m_kind, m_compact, {});
    const int paddingWidth = look.padding.left() + look.padding.right() + buttonShadowMargins.left()
                             + buttonShadowMargins.right();
    // Only the label part shrinks: a full width of 136 with 56 of padding and margins gives 56 +
    // int(80 × 0.75) = 116.
    return {paddingWidth + int((full.width() - paddingWidth) * 0.75), full.height()};
}

void ThemedButton::setHoverAmount(qreal amount)
{
    // Called on each animation step, so each value change repaints.
    m_hoverAmount = amount;
    update();
}

void ThemedButton::setPressAmount(qreal amount)
{
    m_pressAmount = amount;
    update();
}

void ThemedButton::setHovering(bool hovering)
{
    // Repeated enter or leave events do not restart the running animation.
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    // The flag is still recorded for ghost buttons, but paintEvent ignores their hover amount.
    if (m_kind == ButtonKind::ghost)
        return;
    animateWithSpring(this, "hoverAmount", hovering ? 1.0 : 0.0, Spring::app);
}

void ThemedButton::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QPushButton::enterEvent(event);
}

void ThemedButton::leaveEvent(QEvent *event)
{
    setHovering(false);
    QPushButton::leaveEvent(event);
}

void ThemedButton::paintEvent(QPaintEvent *)
{
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    const ButtonLook rest = buttonLook(m_kind, m_compact, {enabled, false, pressed});
    const ButtonLook hover = buttonLook(m_kind, m_compact, {enabled, true, pressed});
    // The amount may overshoot past 0 or 1; mix clamps the colours, and the shadow's shape follows
    // the overshoot.
    const qreal t = m_kind == ButtonKind::ghost ? 0.0 : m_hoverAmount;
    const QColor fill = mix(rest.fill, hover.fill, t);
    const ShadowLook shadow = mix(rest.shadow, hover.shadow, t);
    // A press amount of 1 gives 0.97, the same scale buttonLook gives a pressed button.
    const qreal scale = 1.0 - 0.03 * (m_kind == ButtonKind::ghost ? 0.0 : m_pressAmount);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shape is drawn inside the shadow margins so that the shadow and the focus ring have room
    // around it.
    const QRectF bounds = QRectF(rect().marginsRemoved(buttonShadowMargins));
    // Scaling about the centre keeps a pressed button shrinking in place instead of toward its
    // top-left corner.
    painter.translate(bounds.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());

    paintSoftShadow(painter, bounds, rest.cornerRadius, shadow);
    // The stroke is drawn only when it is not fully transparent. The half-pixel inset on the next
    // lines puts a 1 px line on pixel centres.
    painter.setPen(rest.stroke.alpha() ? QPen(rest.stroke, 1) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), rest.cornerRadius, rest.cornerRadius);
    if (hasFocus() && enabled) {
        // Outside the shape, with a gap of the surface between: it shows whatever the fill, and leaves the fill
        // and the label as they are.
        const qreal offset = buttonFocusGap + buttonFocusWidth / 2;
        const qreal radius = rest.cornerRadius + offset;
        painter.setPen(QPen(rest.focusRing, buttonFocusWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(-offset, -offset, offset, offset), radius, radius);
    }

    // One line; the font shrinks to three quarters before the text is elided.
    QFont font = rest.font;
    // Only the horizontal padding is removed; the label is centred vertically over the full
    // bounds.
    const QRectF content = bounds.marginsRemoved(QMarginsF(rest.padding.left(), 0, rest.padding.right(), 0));
    qreal iconWidth = icon().isNull() ? 0 : iconSize().width() + (text().isEmpty() ? 0 : 6);
    const qreal available = content.width() - iconWidth;
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text());
    if (natural > available && natural > 0)
        font.setPixelSize(qMax(1, int(font.pixelSize() * qMax(0.75, available / natural))));
    const QFontMetricsF metrics(font);
    const QString label = metrics.elidedText(text(), Qt::ElideRight, available);
    const qreal labelWidth = metrics.horizontalAdvance(label);
    // The icon and the label are centred together as one group in the content area.
    qreal x = content.center().x() - (labelWidth + iconWidth) / 2;
    if (!icon().isNull()) {
        const QSize size = iconSize();
        QPixmap pixmap = icon().pixmap(size, devicePixelRatioF(), enabled ? QIcon::Normal : QIcon::Disabled);
        if (m_kind == ButtonKind::primary) {
            // Symbols on the brand fill take the label's colour, whatever tint they were made with.
            QPainter tint(&pixmap);
            // SourceIn keeps the pixmap's alpha and replaces every colour with the label's.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(pixmap.rect(), rest.text);
        }
        painter.drawPixmap(QPointF(x, content.center().y() - size.height() / 2.0), pixmap);
        x += iconWidth;
    }
    painter.setFont(font);
    painter.setPen(rest.text);
    // The label is drawn left-aligned at x, in a box one pixel wider than its measured width and
    // as tall as the bounds.
    painter.drawText(QRectF(x, bounds.top(), labelWidth + 1, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

} // namespace vesko
