/*
 * Shows one message as a label on its own rounded fill, with a meta row of symbol and time below
 * it, both placed by hand. bubbleSize measures the plain text in the room left after the far-edge
 * margin and padding. heightForWidth adds the gap and the meta row, and resizeEvent anchors both
 * parts to the left for incoming messages and to the right otherwise. applyTheme picks fill,
 * outline and text colours from the message's direction and kind, and it runs again on every theme
 * change.
 */
#include "ui/settings/MessageBubble.h"

#include "ui/settings/TelegramText.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QColor kTelegramBlue(0x2A, 0xAB, 0xEE);
const QMargins kBubblePadding(12, 8, 12, 8);
// Width kept free on the side away from the edge the bubble is anchored to.
constexpr int kBubbleFarEdge = 60;
// Vertical gap between the bubble and the meta row.
constexpr int kBubbleMetaGap = 3;

// The text on its rounded fill; the fill is painted under the label's own text.
class MessageBubbleText : public QLabel {
public:
    using QLabel::QLabel;
    QColor fill;
    QColor outline;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(fill);
        // A transparent outline, which non-incoming bubbles use, draws no border at all.
        painter.setPen(outline.alpha() ? QPen(outline, 1) : QPen(Qt::NoPen));
        painter.drawRoundedRect(shape, 14, 14);
        // This painter is ended before QLabel paints the text with its own, so the fill stays
        // under the text.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// Maps a message kind to a symbol name; any other kind, an empty one included, has none, and its
// icon stays hidden.
QString TelegramBubble::symbolFor(const QString &kind)
{
    if (kind == u"proposals")
        return u"rectangle.stack.fill"_s;
    if (kind == u"question")
        return u"questionmark.bubble.fill"_s;
    if (kind == u"error")
        return u"exclamationmark.triangle.fill"_s;
    return {};
}

TelegramBubble::TelegramBubble(const TelegramMessage &message, const TelegramMessageTime &times, QWidget *parent)
    : QWidget(parent)
    , m_id(message.id)
    , m_incoming(isIncoming(message))
    , m_error(message.kind == u"error")
    , m_symbol(symbolFor(message.kind))
{
    auto *text = new MessageBubbleText(telegramHTMLToText(message.text), this);
    m_text = text;
    // The converted text is shown as plain text, so any markup left in it is not interpreted
    // again.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setContentsMargins(kBubblePadding.left(), kBubblePadding.top(), kBubblePadding.right(),
                             kBubblePadding.bottom());
    text->setFont(Theme::systemFont(12));

    m_meta = new QWidget(this);
    auto *meta = new QHBoxLayout(m_meta);
    meta->setContentsMargins(0, 0, 0, 0);
    meta->setSpacing(4);
    m_icon = new QLabel(m_meta);
    m_icon->setVisible(!m_symbol.isEmpty());
    m_time = new QLabel(times.text(message.createdAt), m_meta);
    m_time->setTextFormat(Qt::PlainText);
    m_time->setFont(Theme::systemFont(9));
    // An empty time hides its label, so the meta row gives it no width.
    m_time->setVisible(!m_time->text().isEmpty());
    meta->addWidget(m_icon);
    meta->addWidget(m_time);
    // Fixed vertically: the height comes from heightForWidth at the row's width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applyTheme();
    connect(&Theme::instance(), &Theme::changed, this, &TelegramBubble::applyTheme);
}

QSize TelegramBubble::bubbleSize(int width) const
{
    // Room for text is the width minus 60 and the 24 px of horizontal padding, and never less than
    // 40: a 400 px row leaves 316.
    const int room = std::max(40, width - kBubbleFarEdge - kBubblePadding.left() - kBubblePadding.right());
    const QFontMetrics metrics(m_text->font());
    // The height of 1 << 20 acts as unbounded, so only the width limits the wrapped text.
    const QRect text = metrics.boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, m_text->text());
    // A pixel of slack: the label wraps with its own layout, which may round a glyph's advance up.
    return {std::min(room, text.width() + 2) + kBubblePadding.left() + kBubblePadding.right(),
            text.height() + kBubblePadding.top() + kBubblePadding.bottom()};
}

int TelegramBubble::heightForWidth(int width) const
{
    return bubbleSize(width).height() + kBubbleMetaGap + m_meta->sizeHint().height();
}

QSize TelegramBubble::sizeHint() const
{
    // The default hint assumes a 400 px row.
    return {400, heightForWidth(400)};
}

void TelegramBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize bubble = bubbleSize(width());
    const QSize meta = m_meta->sizeHint();
    // Incoming bubbles hug the left edge; others are placed so their right edge meets the widget's
    // right edge.
    m_text->setGeometry(m_incoming ? 0 : width() - bubble.width(), 0, bubble.width(), bubble.height());
    m_meta->setGeometry(m_incoming ? 0 : width() - meta.width(), bubble.height() + kBubbleMetaGap, meta.width(),
                        meta.height());
}

void TelegramBubble::applyTheme()
{
    // The cast holds because m_text is the MessageBubbleText made in the constructor.
    auto *text = static_cast<MessageBubbleText *>(m_text);
    // White text on the blue and red fills; only incoming bubbles switch to the theme's ink.
    QColor ink = Qt::white;
    if (m_incoming) {
        ink = themeColor(ColorToken::ink);
        text->fill = themeColor(ColorToken::surfaceRaised);
        text->outline = themeColor(ColorToken::line);
    } else if (m_error) {
        // The error fill is the red status colour of the current scheme at 85% opacity.
        text->fill = withOpacity(StatusBanner::statusColor(StatusBanner::Tint::red, Theme::instance().scheme()), 0.85);
        text->outline = Qt::transparent;
    } else {
        text->fill = kTelegramBlue;
        text->outline = Qt::transparent;
    }
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Text, ink);
    text->setPalette(palette);
    const QColor muted = themeColor(ColorToken::inkMuted);
    QPalette metaPalette = m_time->palette();
    metaPalette.setColor(QPalette::WindowText, muted);
    m_time->setPalette(metaPalette);
    if (!m_symbol.isEmpty())
        m_icon->setPixmap(Symbols::pixmap(m_symbol, 9, muted, devicePixelRatioF()));
    text->update();
}

} // namespace vesko
