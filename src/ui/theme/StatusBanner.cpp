#include "ui/theme/StatusBanner.h"

#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace vesko {

StatusBanner::StatusBanner(const QString &text, const QString &symbol, const QColor &tint, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_tint(tint)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    m_icon = new QLabel;
    m_icon->setFixedSize(14, 14);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new QLabel(text);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFont(Theme::systemFont(12));
    layout->addWidget(m_text, 1, Qt::AlignTop);
    setAccessibleName(text);
    connect(&Theme::instance(), &Theme::changed, this, &StatusBanner::restyle);
    restyle();
}

QString StatusBanner::text() const
{
    return m_text->text();
}

void StatusBanner::setText(const QString &text)
{
    m_text->setText(text);
    setAccessibleName(text);
}

void StatusBanner::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    restyle();
}

void StatusBanner::setTint(const QColor &tint)
{
    m_tint = tint;
    restyle();
}

void StatusBanner::restyle()
{
    m_icon->setPixmap(Symbols::pixmap(m_symbol, 14, m_tint, devicePixelRatioF()));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
    m_text->setPalette(palette);
    update();
}

void StatusBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(withOpacity(m_tint, 0.10));
    painter.setPen(QPen(withOpacity(m_tint, 0.25), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace vesko
