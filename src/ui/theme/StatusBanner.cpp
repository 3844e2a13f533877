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
    , m_icon(new QLabel(this))
    , m_label(new QLabel(text, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_label, 1);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(Theme::systemFont(12));
    applyTheme();
    connect(&Theme::instance(), &Theme::changed, this, &StatusBanner::applyTheme);
}

QString StatusBanner::text() const
{
    return m_label->text();
}

void StatusBanner::setText(const QString &text)
{
    m_label->setText(text);
}

void StatusBanner::applyTheme()
{
    m_icon->setPixmap(Symbols::pixmap(m_symbol, 14, m_tint, devicePixelRatioF()));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
    m_label->setPalette(palette);
    update();
}

void StatusBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(m_tint, 0.25), 1));
    painter.setBrush(withOpacity(m_tint, 0.10));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace vesko
