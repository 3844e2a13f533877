#include "ui/theme/EmptyStateView.h"

#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vesko {

EmptyStateView::EmptyStateView(const QString &symbol, const QString &title, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch(1);
    m_icon = new QLabel;
    m_icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon);
    layout->addSpacing(6);
    m_title = new QLabel(title);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setFont(Theme::systemFont(17, QFont::Bold));
    m_title->setVisible(!title.isEmpty());
    layout->addWidget(m_title);
    m_text = new QLabel(text);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setFont(Theme::font(FontToken::appBody));
    m_text->setVisible(!text.isEmpty());
    layout->addWidget(m_text);
    layout->addStretch(1);
    setAccessibleName(title.isEmpty() ? text : title);
    connect(&Theme::instance(), &Theme::changed, this, &EmptyStateView::restyle);
    restyle();
}

QString EmptyStateView::title() const
{
    return m_title->text();
}

QString EmptyStateView::text() const
{
    return m_text->text();
}

void EmptyStateView::restyle()
{
    m_icon->setPixmap(Symbols::pixmap(m_symbol, 44, themeColor(ColorToken::inkMuted), devicePixelRatioF()));
    QPalette ink = m_title->palette();
    ink.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
    m_title->setPalette(ink);
    QPalette muted = m_text->palette();
    muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    m_text->setPalette(muted);
}

} // namespace vesko
