#include "ui/settings/MessageBubble.h"

#include "ui/settings/TelegramText.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QColor kTelegramBlue(0x2A, 0xAB, 0xEE);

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
        painter.setPen(outline.alpha() ? QPen(outline, 1) : QPen(Qt::NoPen));
        painter.drawRoundedRect(shape, 14, 14);
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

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
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // No bubble comes closer than 60 to the opposite edge.
    if (!m_incoming)
        row->addSpacing(60);

    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    auto *text = new MessageBubbleText(telegramHTMLToText(message.text), this);
    m_text = text;
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setContentsMargins(12, 8, 12, 8);
    text->setFont(Theme::systemFont(12));
    column->addWidget(text, 0, m_incoming ? Qt::AlignLeft : Qt::AlignRight);

    auto *meta = new QHBoxLayout;
    meta->setSpacing(4);
    m_icon = new QLabel(this);
    m_icon->setVisible(!m_symbol.isEmpty());
    m_time = new QLabel(times.text(message.createdAt), this);
    m_time->setTextFormat(Qt::PlainText);
    m_time->setFont(Theme::systemFont(9));
    m_time->setVisible(!m_time->text().isEmpty());
    if (!m_incoming)
        meta->addStretch(1);
    meta->addWidget(m_icon);
    meta->addWidget(m_time);
    if (m_incoming)
        meta->addStretch(1);
    column->addLayout(meta);
    row->addLayout(column, 1);

    if (m_incoming)
        row->addSpacing(60);
    applyTheme();
    connect(&Theme::instance(), &Theme::changed, this, &TelegramBubble::applyTheme);
}

void TelegramBubble::applyTheme()
{
    auto *text = static_cast<MessageBubbleText *>(m_text);
    QColor ink = Qt::white;
    if (m_incoming) {
        ink = themeColor(ColorToken::ink);
        text->fill = themeColor(ColorToken::surfaceRaised);
        text->outline = themeColor(ColorToken::line);
    } else if (m_error) {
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
