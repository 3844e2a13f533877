/*
 * Paints a 28×28 rounded button whose background, tint and symbol depend on its look and on its
 * hover and active flags, with colours read from the theme at each paint. The gear's rotation is
 * the angle property: clicks and hover changes compute targetAngle and pass it to
 * animateWithSpring on "angle", whose writer is setAngle, and each setAngle call repaints. Theme
 * changes only schedule a repaint.
 */
#include "ui/shell/IconButton.h"

#include "model/Color.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace vesko {

IconButton::IconButton(Look look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    if (look == Look::gear) {
        setToolTip(u"Réglages (Ctrl+,)"_s);
        setAccessibleName(u"Réglages"_s);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // m_spins never resets, so the target keeps growing. After two clicks while hovered,
            // the target is 2 × 90 + 30 = 210°.
            ++m_spins;
            animateWithSpring(this, "angle", targetAngle(), Spring::gentle);
        });
    } else {
        setToolTip(u"Donner un avis ou signaler un bug"_s);
        setAccessibleName(u"Donner un avis"_s);
    }
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void IconButton::setActive(bool active)
{
    // An unchanged value skips the repaint.
    if (active == m_active)
        return;
    m_active = active;
    update();
}

qreal IconButton::targetAngle() const
{
    // The feedback look always returns 0, so its symbol never turns.
    return m_look == Look::gear ? m_spins * 90.0 + (m_hovering ? 30.0 : 0.0) : 0.0;
}

void IconButton::setAngle(qreal angle)
{
    m_angle = angle;
    update();
}

void IconButton::setHovering(bool hovering)
{
    m_hovering = hovering;
    // The feedback button does not animate, but it still repaints because its hover colours
    // change.
    if (m_look == Look::gear)
        animateWithSpring(this, "angle", targetAngle(), Spring::app);
    update();
}

void IconButton::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent *event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = Qt::transparent;
    QColor tint;
    if (m_look == Look::gear) {
        if (m_active)
            background = themeColor(ColorToken::brandSoft);
        else if (m_hovering)
            background = withOpacity(themeColor(ColorToken::line), 0.6);
        tint = m_active ? themeColor(ColorToken::brand)
                        : themeColor(m_hovering ? ColorToken::ink : ColorToken::inkMuted);
    } else {
        if (m_hovering)
            background = withOpacity(themeColor(ColorToken::line), 0.6);
        tint = m_hovering ? Color::fromHex(u"F5B400") : themeColor(ColorToken::inkMuted);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, background);
    // The focus outline follows the same rounded path as the background.
    if (hasFocus()) {
        painter.setPen(QPen(themeColor(ColorToken::brand), 1));
        painter.drawPath(shape);
    }
    const int side = 15;
    const QPixmap symbol = Symbols::pixmap(m_look == Look::gear ? u"gearshape.fill"_s : u"star.bubble"_s, side, tint,
                                           devicePixelRatioF());
    // Rotation happens about the button's centre. The symbol is drawn offset by half of its
    // 15-pixel side, so it turns around its own middle.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_angle);
    painter.drawPixmap(QPointF(-side / 2.0, -side / 2.0), symbol);
}

} // namespace vesko
