/*
 * Paints a rounded card inside a widget that keeps room around it for a soft shadow and for the
 * card's growth on hover. The pointer entering and leaving an interactive card drives the
 * hoverAmount property through a spring. paintEvent blends between the resting and the lifted look
 * by that amount. Content goes in a vertical layout inset by the shadow room plus the padding, so
 * it sits on the card's face. The card repaints on each theme change because its colours are read
 * at paint time.
 */
#include "ui/theme/CardFrame.h"

#include "ui/theme/SoftShadow.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vesko {

namespace {
// Room around the card for its shadow and its hover growth.
constexpr int kShadowMargin = 10;
} // namespace

CardLook CardFrame::look(bool hovering)
{
    // The values are in CardLook's order: shadow opacity, shadow radius, shadow offset downwards,
    // and scale.
    return hovering ? CardLook{0.1, 18, 8, 1.012} : CardLook{0.04, 8, 3, 1.0};
}

QMargins CardFrame::shadowRoom()
{
    // The margins are 10 at the sides, 5 on top and 15 below. The bottom is deeper because both
    // looks push the shadow downwards.
    return QMargins(kShadowMargin, kShadowMargin / 2, kShadowMargin, kShadowMargin + kShadowMargin / 2);
}

CardFrame::CardFrame(int padding, bool interactive, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_interactive(interactive)
{
    // The content sits inside the drawn card. For example, a padding of 16 gives margins of 26,
    // 21, 26 and 31.
    m_layout->setContentsMargins(shadowRoom() + QMargins(padding, padding, padding, padding));
    setAttribute(Qt::WA_Hover, interactive);
    // The card repaints on each theme change because its colours are read at paint time.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void CardFrame::setHoverAmount(qreal amount)
{
    m_hoverAmount = amount;
    update();
}

void CardFrame::setHovering(bool hovering)
{
    // Repeated events with no change do not restart the spring, and a card that is not interactive
    // never animates.
    if (!m_interactive || m_hovering == hovering)
        return;
    m_hovering = hovering;
    animateWithSpring(this, "hoverAmount", hovering ? 1.0 : 0.0, Spring::app);
}

void CardFrame::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void CardFrame::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void CardFrame::paintEvent(QPaintEvent *)
{
    const CardLook rest = look(false);
    const CardLook lifted = look(true);
    const qreal t = m_hoverAmount;
    // The spring overshoots: the card's size follows it, its shadow's opacity and radius stop at their valid range.
    const auto lerp = [t](qreal a, qreal b) { return a + (b - a) * t; };

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The same room as shadowRoom (10, 5, 10, 15). The two must stay in step for content to line
    // up with the face.
    QRectF card = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin / 2.0, -kShadowMargin,
                                          -kShadowMargin - kShadowMargin / 2.0);
    const qreal scale = lerp(rest.scale, lifted.scale);
    const QPointF center = card.center();
    // The card is scaled about its centre. For example, a 300 × 200 card at 1.012 becomes 303.6 ×
    // 202.4 and grows 1.8 on each side, well within the 10 of side room.
    card = QRectF(center.x() - card.width() * scale / 2, center.y() - card.height() * scale / 2, card.width() * scale,
                  card.height() * scale);

    // The shadow is painted first so the card's surface covers it.
    paintSoftShadow(
        painter, card, cornerRadius,
        {QColor::fromRgbF(0, 0, 0, float(std::clamp(lerp(rest.shadowOpacity, lifted.shadowOpacity), 0.0, 1.0))),
         std::max(0.0, lerp(rest.shadowRadius, lifted.shadowRadius)),
         QPointF(0, lerp(rest.shadowOffsetY, lifted.shadowOffsetY))});
    painter.setPen(QPen(themeColor(ColorToken::line), 1));
    painter.setBrush(themeColor(ColorToken::surfaceRaised));
    // Insetting by half a pixel puts the 1-pixel outline on whole pixels, inside the card.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace vesko
