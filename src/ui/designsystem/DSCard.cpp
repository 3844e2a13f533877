/*
 * Frames one block of the design-system page. The constructor lays out a header row (symbol tile,
 * title, trailing text), an empty content layout that callers fill through contentLayout(), and a
 * hidden error line. It then calls restyle, which paints the tile and sets the label colours from
 * the current theme; restyle also reruns on every theme change. paintEvent draws the rounded
 * surface behind everything.
 */
#include "ui/designsystem/DSCard.h"

#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

DSCard::DSCard(const QString &title, const QString &symbol, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_icon(new QLabel)
    , m_title(new QLabel(title))
    , m_trailing(new QLabel)
    , m_content(new QVBoxLayout)
    , m_message(new QLabel)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_icon->setFixedSize(26, 26);
    m_icon->setAlignment(Qt::AlignCenter);
    header->addWidget(m_icon);
    m_title->setFont(Theme::systemFont(14, QFont::DemiBold));
    m_title->setTextFormat(Qt::PlainText);
    header->addWidget(m_title);
    header->addStretch(1);
    m_trailing->setFont(Theme::font(FontToken::appKicker));
    m_trailing->setTextFormat(Qt::PlainText);
    // Stays hidden until setTrailing gets non-empty text; the message line below follows the same
    // rule through showMessage.
    m_trailing->hide();
    header->addWidget(m_trailing);
    column->addLayout(header);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    column->addLayout(m_content);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(Theme::systemFont(12));
    m_message->hide();
    column->addWidget(m_message);
    setAccessibleName(title);
    connect(&Theme::instance(), &Theme::changed, this, &DSCard::restyle);
    restyle();
}

QString DSCard::title() const
{
    return m_title->text();
}

void DSCard::setTrailing(const QString &text)
{
    m_trailing->setText(text);
    m_trailing->setVisible(!text.isEmpty());
}

QString DSCard::trailing() const
{
    // isHidden reflects only an explicit show or hide, so the text is still reported while the
    // card itself is off screen, where isVisible would be false.
    return m_trailing->isHidden() ? QString() : m_trailing->text();
}

void DSCard::showMessage(const QString &message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

void DSCard::clearMessage()
{
    showMessage({});
}

QString DSCard::message() const
{
    return m_message->isHidden() ? QString() : m_message->text();
}

void DSCard::restyle()
{
    const Theme &theme = Theme::instance();
    // The tile is sized in device pixels and tagged with the ratio, so drawing in 26 logical units
    // stays sharp on high-density screens.
    QPixmap tile(QSize(26, 26) * devicePixelRatioF());
    tile.setDevicePixelRatio(devicePixelRatioF());
    tile.fill(Qt::transparent);
    {
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(ColorToken::brandSoft));
        painter.drawRoundedRect(QRectF(0, 0, 26, 26), 7, 7);
        // A 12 px symbol at offset 7 sits centred in the 26 px tile: (26 − 12) / 2 = 7.
        painter.drawPixmap(7, 7, Symbols::pixmap(m_symbol, 12, theme.color(ColorToken::brand), devicePixelRatioF()));
    }
    m_icon->setPixmap(tile);
    // One palette copy is recoloured and assigned in turn. Each setPalette takes the colour
    // current at that step, so this order gives the title ink, the trailing text muted ink and the
    // message red.
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, theme.color(ColorToken::ink));
    m_title->setPalette(palette);
    palette.setColor(QPalette::WindowText, theme.color(ColorToken::inkMuted));
    m_trailing->setPalette(palette);
    palette.setColor(QPalette::WindowText, StatusBanner::statusColor(StatusBanner::Tint::red, theme.scheme()));
    m_message->setPalette(palette);
    update();
}

void DSCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(themeColor(ColorToken::line), 1));
    painter.setBrush(themeColor(ColorToken::surface));
    // The half-pixel inset puts the 1 px outline on whole pixels and keeps it inside the widget's
    // rectangle.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

} // namespace vesko
