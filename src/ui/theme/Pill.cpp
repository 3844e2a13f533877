/*
 * Sizes and paints a rounded capsule around upper-cased text; the static paint and measure let a
 * delegate draw the same pill without a widget, and the widget's size hint comes from measure.
 */
#include "ui/theme/Pill.h"

#include "ui/theme/Theme.h"

#include <QPainter>

#include <cmath>

namespace vesko {

namespace {

QFont pillFont()
{
    QFont font = Theme::font(FontToken::appKicker);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

} // namespace

Pill::Pill(const QString &text, const QColor &tint, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Pill::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void Pill::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

QSizeF Pill::measure(const QString &text)
{
    const QFontMetricsF metrics(pillFont());
    // Measured upper-cased because that is how paint draws it; padding is 8 pixels on each side
    // and 4 above and below.
    return {metrics.horizontalAdvance(text.toUpper()) + 16, metrics.height() + 8};
}

QSize Pill::sizeHint() const
{
    const QSizeF size = measure(m_text);
    // Rounded up so the fixed-size widget is never narrower or shorter than the measured text.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void Pill::paint(QPainter &painter, const QRectF &rect, const QString &text, const QColor &tint)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tint, 0.12));
    // A corner radius of half the height makes the ends fully round.
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.setFont(pillFont());
    painter.setPen(tint);
    painter.drawText(rect, Qt::AlignCenter, text.toUpper());
    painter.restore();
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_text, m_tint);
}

} // namespace vesko
