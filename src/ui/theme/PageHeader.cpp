/*
 * Paints the two header pieces: a strip with a one-pixel bottom line, and a fixed 36-pixel square
 * holding a 16-pixel symbol, both in theme colours read at paint time.
 */
#include "ui/theme/PageHeader.h"

#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QPainter>

namespace vesko {

void HairlineHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The line fills the bottom row of pixels, whatever the strip holds.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), themeColor(ColorToken::line));
}

PageMark::PageMark(QString symbol, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
{
    setFixedSize(36, 36);
}

void PageMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeColor(ColorToken::brandSoft));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    // A 16-pixel symbol at (10, 10) leaves 10 pixels on each side, centring it in the 36-pixel
    // square.
    painter.drawPixmap(QPointF(10, 10),
                       Symbols::pixmap(m_symbol, 16, themeColor(ColorToken::brand), devicePixelRatioF()));
}

} // namespace vesko
