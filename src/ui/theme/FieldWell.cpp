/*
 * Fills a rounded rectangle with the theme's canvas colour and outlines it with a hairline.
 */
#include "ui/theme/FieldWell.h"

#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace vesko {

void FieldWell::paintEvent(QPaintEvent *)
{
    QPainterPath well;
    // The half-pixel inset keeps the 1-pixel hairline on whole pixels inside the widget.
    well.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(well, themeColor(ColorToken::canvas));
    painter.strokePath(well, QPen(themeColor(ColorToken::line), 1));
}

} // namespace vesko
