/*
 * Paints one idea card entirely in paintEvent. It draws a bordered rounded card, an icon tile in
 * the brand wash with the idea's symbol (sparkles when the symbol is unknown), the elided title,
 * and the request lines from promptLinesFor() inside promptRect(). Enter and leave events drive a
 * spring between 0 and 1, which blends the border colour. The optional project badge is a child
 * widget that ignores the mouse, so clicks reach the button. resizeEvent keeps the badge in the
 * top-right corner.
 */
#include "ui/assistant/IdeaCard.h"

#include "ui/assistant/SpringValue.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/theme/ColorBlend.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Shared geometry: a 14-pixel inset, a 32-pixel icon tile and a 16-pixel badge.
constexpr qreal kInset = 14;
constexpr qreal kIcon = 32;
constexpr qreal kBadge = 16;

QFont ideaPromptFont()
{
    return Theme::systemFont(11);
}

} // namespace

IdeaCard::IdeaCard(AssistantIdea idea, ModelContext &context, const Project *project, QWidget *parent)
    : QAbstractButton(parent)
    , m_idea(std::move(idea))
    , m_hover(new SpringValue(0, this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(m_idea.title);
    setToolTip(m_idea.prompt);
    // The height is fixed at 92 pixels, matching sizeHint, and the width expands to fill its grid
    // column.
    setMinimumHeight(64 + 28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (project) {
        auto *badge = new ProjectBadge(context, *project, kBadge, 4, this);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_badge = badge;
    }
}

QSize IdeaCard::sizeHint() const
{
    return QSize(300, 64 + 28);
}

// An empty request or a width of zero or less gives no lines. The first two lines are the laid-out
// text, trimmed. The third takes all the remaining text, with its whitespace collapsed, elided at
// the right. A request that fits in two lines returns two lines with no ellipsis.
QStringList IdeaCard::promptLinesFor(const QString &prompt, const QFont &font, qreal width)
{
    QStringList lines;
    if (prompt.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(prompt, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == promptLines - 1) {
            // The last line room: the rest of the text, elided.
            const QString rest = prompt.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << prompt.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Left edge: 14 + 32 + 12 = 58. The top at 35 lies below the title row (14 to 32), and 10 pixels
// are left at the bottom. At the fixed height of 92, the rectangle is 47 pixels tall.
QRectF IdeaCard::promptRect() const
{
    const qreal left = kInset + kIcon + 12;
    return QRectF(left, 35, width() - kInset - left, height() - 35 - 10);
}

void IdeaCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal hover = m_hover->value();
    // The half-pixel inset puts the 1-pixel pen on pixel centres, so the border stays crisp.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At hover 0 the border is the line colour; at 1 it is the brand colour at 40% opacity; values
    // in between blend the two.
    painter.setPen(
        QPen(blendColors(themeColor(ColorToken::line), withOpacity(themeColor(ColorToken::brand), 0.4), hover), 1));
    painter.setBrush(themeColor(ColorToken::surfaceRaised));
    painter.drawRoundedRect(card, 18, 18);
    const QRectF icon(kInset, kInset, kIcon, kIcon);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeColor(ColorToken::brandSoft));
    painter.drawRoundedRect(icon, 8, 8);
    const QString symbol = Symbols::isKnown(m_idea.symbol) ? m_idea.symbol : u"sparkles"_s;
    painter.drawPixmap(QPointF(icon.center().x() - 8, icon.center().y() - 8),
                       Symbols::pixmap(symbol, 16, themeColor(ColorToken::brand), devicePixelRatioF()));
    const qreal left = icon.right() + 12;
    // With a badge, 16 + 6 pixels are reserved on the right so the title never runs under it.
    qreal right = width() - kInset;
    if (m_badge)
        right -= kBadge + 6;
    painter.setFont(Theme::systemFont(13, QFont::DemiBold));
    painter.setPen(themeColor(ColorToken::ink));
    painter.drawText(QRectF(left, kInset, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_idea.title, Qt::ElideRight, int(right - left)));
    const QFont font = ideaPromptFont();
    painter.setFont(font);
    painter.setPen(themeColor(ColorToken::inkMuted));
    const QRectF text = promptRect();
    const qreal lineHeight = QFontMetricsF(font).lineSpacing();
    qreal y = text.top();
    // The lines are stacked at the font's line spacing, starting at the top of promptRect.
    for (const QString &lineText : promptLinesFor(m_idea.prompt, font, text.width())) {
        painter.drawText(QRectF(text.left(), y, text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, lineText);
        y += lineHeight;
    }
}

void IdeaCard::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // The badge sits 14 pixels from the right edge and 15 from the top, level with the title row.
    if (m_badge)
        m_badge->setGeometry(int(width() - kInset - kBadge), int(kInset + 1), int(kBadge), int(kBadge));
}

void IdeaCard::enterEvent(QEnterEvent *event)
{
    // Entering aims the hover spring at 1 and leaving at 0; each paint reads its current value.
    m_hover->moveTo(1);
    QAbstractButton::enterEvent(event);
}

void IdeaCard::leaveEvent(QEvent *event)
{
    m_hover->moveTo(0);
    QAbstractButton::leaveEvent(event);
}

} // namespace vesko
