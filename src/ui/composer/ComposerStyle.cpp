/*
 * Shared building blocks for the composer's screens. FieldFrame wraps an input in a padded,
 * rounded box painted in theme colours and strips the input's own frame and background through
 * makePlain; fieldRow stacks a kicker label over such a frame. errorLine and setErrorText make and
 * fill the hidden line that reports a failure. ScrollingCard and mediaRow put content in scroll
 * areas without visible bars and turn off background filling, so the painted parent shows through.
 * FieldFrame and kicker labels follow Theme::changed, by repainting or by resetting their palette.
 */
#include "ui/composer/ComposerStyle.h"

#include "ui/composer/MediaTile.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QAbstractScrollArea>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

FieldFrame::FieldFrame(QWidget *field, int insetX, int insetY, qreal radius, QWidget *parent)
    : QFrame(parent)
    , m_radius(radius)
{
    // The insets set how far the field sits from the painted border; the field is reparented into
    // this frame by the layout.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(insetX, insetY, insetX, insetY);
    layout->addWidget(field);
    ComposerStyle::makePlain(field);
    // The colours are read in paintEvent, so a repaint is enough to follow a theme change.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void FieldFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(themeColor(ColorToken::line), 1));
    p.setBrush(themeColor(ColorToken::canvas));
    // Inset by half a pixel, so the 1-pixel pen falls on whole pixels and is not clipped at the
    // widget's edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

namespace ComposerStyle {

QLabel *kicker(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text.toUpper(), parent);
    QFont font = Theme::font(FontToken::appKicker);
    // Adds 1 pixel between letters of the upper-cased text.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    label->setPalette(palette);
    // The label is the connection's context, so the connection ends when the label is destroyed.
    QObject::connect(&Theme::instance(), &Theme::changed, label, [label] {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        label->setPalette(palette);
    });
    return label;
}

QWidget *fieldRow(const QString &label, QWidget *field, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(kicker(label, row));
    field->setFont(Theme::font(FontToken::appBody));
    // Sets the same insets and radius that AIDraftPanel uses for its brief field.
    layout->addWidget(new FieldFrame(field, 12, 9, 9, row));
    return row;
}

QLabel *errorLine(QWidget *parent)
{
    auto *line = new QLabel(parent);
    line->setWordWrap(true);
    // Plain text, so a message from a service is shown as written and never read as rich text.
    line->setTextFormat(Qt::PlainText);
    line->setFont(Theme::systemFont(12));
    QPalette palette = line->palette();
    // A fixed colour that does not come from the theme, so it does not change on Theme::changed.
    palette.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    line->setPalette(palette);
    line->hide();
    return line;
}

void setErrorText(QLabel *line, const QString &text)
{
    // An empty text clears and hides the line. The warning sign is only added to the visible text;
    // the accessible name gets the bare message.
    line->setText(text.isEmpty() ? QString() : u"⚠ "_s + text);
    line->setAccessibleName(text);
    line->setVisible(!text.isEmpty());
}

void makePlain(QWidget *field)
{
    QPalette palette = field->palette();
    // A transparent base lets FieldFrame's canvas colour show through the field.
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->setFrame(false);
    // QDateTimeEdit is a QAbstractSpinBox, so date fields also lose their frame here.
    if (auto *edit = qobject_cast<QAbstractSpinBox *>(field))
        edit->setFrame(false);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(field)) {
        area->setFrameShape(QFrame::NoFrame);
        // Text edits are scroll areas: their viewport must not fill its own background either.
        area->viewport()->setAutoFillBackground(false);
    }
}

ScrollingCard::ScrollingCard(QWidget *parent)
    : m_scroll(new QScrollArea(parent))
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // scrolled with the wheel or the keyboard, no bar
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget(m_scroll);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(2, 2, 2, 8);
    m_card = new CardFrame(20, false, m_content);
    contentLayout->addWidget(m_card);
    contentLayout->addStretch(1);
}

// Must be called after the card's sections are added: it fixes the vertical size policy of the
// card's direct child widgets and of the card, so they keep their natural height and the stretch
// under the card takes the spare room. Only then is the content handed to the scroll area.
void ScrollingCard::placeIn(QVBoxLayout *layout)
{
    for (QWidget *section : m_card->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        section->setSizePolicy(section->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    m_card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // setWidget turned it on
    layout->addWidget(m_scroll, 1);
}

// Gives section its own layout, so section must not already have one. Each AddTile's made pointer
// receives the tile that was created. The returned row ends with a stretch that keeps the tiles on
// the left.
QHBoxLayout *mediaRow(QWidget *section, int side, const QList<AddTile> &addTiles, QLabel **message)
{
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(kicker(u"Médias"_s, section));
    auto *scroll = new QScrollArea(section);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // 4 pixels taller than a tile, for the 2-pixel top and bottom margins of the row.
    scroll->setFixedHeight(side + 4);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    for (const AddTile &tile : addTiles) {
        *tile.made = new AddMediaTile(tile.symbol, tile.title, side, content);
        row->addWidget(*tile.made);
    }
    row->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on
    layout->addWidget(scroll);
    *message = errorLine(section);
    layout->addWidget(*message);
    return row;
}

} // namespace ComposerStyle
} // namespace vesko
