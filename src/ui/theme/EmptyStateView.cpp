/*
 * Builds a vertical column with a stretch above and below, so the symbol, title and text stay
 * centred in whatever height the view gets. setContent stores the symbol, sets the texts and
 * refits both labels to their text. refresh redraws the symbol and recolours the labels from the
 * theme, and runs again on each theme change. setAction slots an extra widget in before the
 * closing stretch.
 */
#include "ui/theme/EmptyStateView.h"

#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vesko {

namespace {

constexpr int kEmptySymbolSize = 40;
constexpr int kEmptyTextWidth = 360;

QLabel *emptyStateLabel(QWidget *parent, const QFont &font)
{
    auto *label = new QLabel(parent);
    // Plain text, so any markup in a title or explanation shows as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(font);
    label->setMaximumWidth(kEmptyTextWidth);
    return label;
}

// A wrapped label centred by the layout gets its one-line size hint: give it the width its text needs (at most
// the text width) and the height of its wrapped lines at that width, so a long title is never cut.
void emptyStateFit(QLabel *label)
{
    // The width is the text's one-line advance plus 4 of slack, capped at 360. For example, an
    // 500-wide sentence gets 360 and wraps, while a 120-wide title gets 124.
    const int width = std::min(kEmptyTextWidth, QFontMetrics(label->font()).horizontalAdvance(label->text()) + 4);
    label->setFixedWidth(width);
    // The height is the wrapped height at that width, so every line of the text fits.
    label->setFixedHeight(label->heightForWidth(width));
}

} // namespace

EmptyStateView::EmptyStateView(const QString &symbol, const QString &title, const QString &text, QWidget *parent)
    : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(8);
    // Equal stretches above and below split the spare height and keep the content centred.
    m_column->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_column->addSpacing(4);
    m_title = emptyStateLabel(this, Theme::systemFont(17, QFont::DemiBold));
    m_column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_text = emptyStateLabel(this, Theme::font(FontToken::appBody));
    m_column->addWidget(m_text, 0, Qt::AlignHCenter);
    m_column->addStretch(1);
    setContent(symbol, title, text);
    connect(&Theme::instance(), &Theme::changed, this, &EmptyStateView::refresh);
}

QString EmptyStateView::title() const
{
    return m_title->text();
}

QString EmptyStateView::text() const
{
    return m_text->text();
}

void EmptyStateView::setContent(const QString &symbol, const QString &title, const QString &text)
{
    m_symbol = symbol;
    m_title->setText(title);
    m_text->setText(text);
    // An empty explanation is hidden, so it adds no gap under the title.
    m_text->setVisible(!text.isEmpty());
    emptyStateFit(m_title);
    emptyStateFit(m_text);
    setAccessibleName(title);
    // refresh runs here because the symbol may have changed and the icon must be redrawn.
    refresh();
}

void EmptyStateView::setAction(QWidget *action)
{
    action->setParent(this);
    // Under the text, above the closing stretch.
    m_column->insertSpacing(m_column->count() - 1, 8);
    m_column->insertWidget(m_column->count() - 1, action, 0, Qt::AlignHCenter);
}

void EmptyStateView::refresh()
{
    // The symbol is rendered at the widget's current device pixel ratio, in the muted ink of the
    // current theme.
    m_icon->setPixmap(
        Symbols::pixmap(m_symbol, kEmptySymbolSize, themeColor(ColorToken::inkMuted), devicePixelRatioF()));
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
    m_title->setPalette(title);
    QPalette text = m_text->palette();
    text.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    m_text->setPalette(text);
}

} // namespace vesko
