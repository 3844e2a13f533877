/*
 * Paints a full page with the theme's canvas colour under a dot grid, then either a centred symbol
 * above a headline-sized title or, with no symbol, a larger title at the top left. It repaints on
 * each theme change.
 */
#include "ui/shell/TitlePage.h"

#include "ui/theme/DotGridBackground.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QPainter>

namespace vesko {

TitlePage::TitlePage(const QString &title, const QString &symbol, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_symbol(symbol)
{
    setAccessibleName(title);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void TitlePage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), themeColor(ColorToken::canvas));
    DotGridBackground::paint(painter, QSizeF(size()), 22);
    QRectF text = rect();
    if (!m_symbol.isEmpty()) {
        const int side = 44;
        const QPixmap symbol = Symbols::pixmap(m_symbol, side, themeColor(ColorToken::inkMuted), devicePixelRatioF());
        // The 44 px symbol is centred horizontally and ends 8 px above the vertical middle, where
        // the title's 40 px band starts; on a 600 px tall page it sits at y 248 and the title at
        // 300.
        painter.drawPixmap(QPointF((width() - side) / 2.0, height() / 2.0 - side - 8), symbol);
        text.setTop(height() / 2.0);
        text.setHeight(40);
        painter.setFont(Theme::font(FontToken::appHeadline));
        painter.setPen(themeColor(ColorToken::ink));
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop, m_title);
        return;
    }
    painter.setFont(Theme::font(FontToken::appTitle));
    painter.setPen(themeColor(ColorToken::ink));
    // Without a symbol the title is inset 32 px at the sides and 28 px above and below.
    painter.drawText(rect().adjusted(32, 28, -32, -28), Qt::AlignLeft | Qt::AlignTop, m_title);
}

} // namespace vesko
