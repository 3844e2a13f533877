/*
 * Paints a section heading in three parts: the upper-cased text in the tracked kicker font, a
 * one-pixel rule, and an optional trailing text in a rounded capsule. The rule runs from just
 * after the text to the capsule, or to the right edge when there is no capsule. Both width helpers
 * measure with the same fonts the paint code uses, so the size hints match what is drawn. Each
 * setter asks the layout again and repaints, and a theme change only repaints.
 */
#include "ui/theme/SectionLabel.h"

#include "ui/theme/CardFrame.h"
#include "ui/theme/Theme.h"

#include <QPainter>

namespace vesko {

namespace {

// The gap in pixels between the label and the rule, and between the rule and the capsule.
constexpr qreal kSpacing = 8;
// Absolute letter spacing in pixels, applied to the label only; the trailing text is measured and
// drawn with no tracking.
constexpr qreal kLabelTracking = 1.4;

QFont kickerFont(qreal tracking)
{
    QFont font = Theme::font(FontToken::appKicker);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

} // namespace

SectionLabel::SectionLabel(const QString &text, std::optional<QString> trailing, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_trailing(std::move(trailing))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // qOverload picks QWidget's parameterless update slot, so each theme change repaints with the
    // new colours.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void SectionLabel::setText(const QString &text)
{
    m_text = text;
    // The size hints depend on the text's measured width, so the layout must be asked again as
    // well as repainted.
    updateGeometry();
    update();
}

void SectionLabel::setTrailing(std::optional<QString> trailing)
{
    m_trailing = std::move(trailing);
    updateGeometry();
    update();
}

qreal SectionLabel::labelWidth() const
{
    // Measured on the upper-cased text with tracking, exactly as paintEvent draws it.
    return QFontMetricsF(kickerFont(kLabelTracking)).horizontalAdvance(m_text.toUpper());
}

qreal SectionLabel::trailingWidth() const
{
    // With no trailing text there is no capsule, and it adds no width.
    if (!m_trailing)
        return 0;
    // The 14 extra pixels give the capsule 7 pixels of padding on each side of its centred text.
    return QFontMetricsF(kickerFont(0)).horizontalAdvance(*m_trailing) + 14;
}

void SectionLabel::alignWithCards()
{
    // Contents margins feed both size hints and contentsRect, so the hints and the drawing shift
    // inward together.
    setContentsMargins(CardFrame::shadowMargin, 0, CardFrame::shadowMargin, 0);
    updateGeometry();
    update();
}

QSize SectionLabel::sizeHint() const
{
    // The row is the kicker font's line height plus 4 pixels; the capsule later takes this height
    // less one pixel above and below.
    const qreal height = QFontMetricsF(kickerFont(0)).height() + 4;
    const QMargins margins = contentsMargins();
    // Preferred width is the label, a spacing on each side of the rule, a 40-pixel rule and the
    // capsule. For example, a 60-pixel label with no trailing text gives ceil(60 + 16 + 40) = 116,
    // plus the margins.
    return {int(std::ceil(labelWidth() + kSpacing * 2 + 40 + trailingWidth())) + margins.left() + margins.right(),
            int(std::ceil(height)) + margins.top() + margins.bottom()};
}

QSize SectionLabel::minimumSizeHint() const
{
    // The label is never cut: the rule gives way first.
    const qreal trailing = m_trailing ? trailingWidth() + kSpacing : 0;
    const QMargins margins = contentsMargins();
    return {int(std::ceil(labelWidth() + kSpacing + trailing)) + margins.left() + margins.right(), sizeHint().height()};
}

void SectionLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn inside the margins, so a label can line up with the faces of cards that keep room for their shadows.
    const QRect area = contentsRect();
    // From here on, (0, 0) is the top-left of the contents rect, so all the coordinates below
    // ignore the margins.
    painter.translate(area.topLeft());
    const int width = area.width();
    const int height = area.height();
    const QColor muted = themeColor(ColorToken::inkMuted);
    const qreal midY = height / 2.0;

    const qreal label = labelWidth();
    painter.setFont(kickerFont(kLabelTracking));
    painter.setPen(muted);
    painter.drawText(QRectF(0, 0, label + 2, height), Qt::AlignVCenter | Qt::AlignLeft, m_text.toUpper());

    const qreal trailing = trailingWidth();
    const qreal ruleStart = label + kSpacing;
    // The rule stops a spacing short of the capsule, or reaches the right edge when there is no
    // capsule.
    const qreal ruleEnd = width - (m_trailing ? trailing + kSpacing : 0);
    // When the widget is squeezed to its minimum, the rule's length drops to zero or below, and it
    // is skipped rather than drawn backwards.
    if (ruleEnd > ruleStart)
        painter.fillRect(QRectF(ruleStart, std::floor(midY), ruleEnd - ruleStart, 1), themeColor(ColorToken::line));

    if (m_trailing) {
        // The capsule is right-aligned and inset by one pixel at the top and bottom; its radius of
        // half its height makes fully round ends.
        const QRectF capsule(width - trailing, midY - height / 2.0 + 1, trailing, height - 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(themeColor(ColorToken::line), 0.6));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setFont(kickerFont(0));
        painter.setPen(muted);
        painter.drawText(capsule, Qt::AlignCenter, *m_trailing);
    }
}

} // namespace vesko
