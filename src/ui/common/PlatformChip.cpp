/*
 * Paints a pill-shaped button for one social platform, showing its symbol and name. When on, it is
 * filled with ink; when off, it is outlined on canvas. It repaints whenever the theme changes. The
 * on state is its own m_on, changed only through setOn. sizeHint measures with the same font and
 * paddings that paintEvent draws with.
 */
#include "ui/common/PlatformChip.h"

#include "ui/theme/ReadableTint.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace vesko {

namespace {
constexpr qreal kSymbolSize = 13;
constexpr qreal kGap = 5;
constexpr qreal kPadX = 10;
constexpr qreal kPadY = 6;

QFont chipFont()
{
    return Theme::systemFont(12, QFont::Medium);
}
} // namespace

QColor platformTint(SocialPlatform platform)
{
    return readableTint(color(platform));
}

PlatformChip::PlatformChip(SocialPlatform platform, bool isOn, QWidget *parent)
    : QAbstractButton(parent)
    , m_platform(platform)
    , m_on(isOn)
{
    setText(displayName(platform));
    setAccessibleName(displayName(platform));
    // Clicks do not toggle anything; the caller decides and calls setOn.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void PlatformChip::setOn(bool on)
{
    // An unchanged state returns without repainting.
    if (m_on == on)
        return;
    m_on = on;
    update();
}

QSize PlatformChip::sizeHint() const
{
    const QFontMetricsF metrics(chipFont());
    const qreal width = kPadX * 2 + kSymbolSize + kGap + metrics.horizontalAdvance(text());
    const qreal height = kPadY * 2 + std::max(kSymbolSize, metrics.height());
    // Example: a name 50 pixels wide gives 10 × 2 + 13 + 5 + 50 = 88 pixels of width, and 12 plus
    // the larger of 13 and the font height; one pixel is added to each.
    return QSizeF(width, height).toSize() + QSize(1, 1);
}

void PlatformChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel stroke on pixel centres inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height makes both ends fully round.
    const qreal radius = r.height() / 2;
    const QColor fill = themeColor(m_on ? ColorToken::ink : ColorToken::canvas);
    const QColor stroke = themeColor(m_on ? ColorToken::ink : ColorToken::line);
    p.setPen(QPen(stroke, 1));
    p.setBrush(isDown() ? fill.darker(110) : fill);
    p.drawRoundedRect(r, radius, radius);

    // When on, the symbol and text take the canvas colour to stand out on the ink fill.
    const QColor symbolTint = m_on ? themeColor(ColorToken::canvas) : platformTint(m_platform);
    const QColor textColor = themeColor(m_on ? ColorToken::canvas : ColorToken::ink);
    const qreal x = kPadX;
    const QRectF symbolRect(x, (height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize);
    p.drawPixmap(symbolRect.toRect(),
                 Symbols::pixmap(symbolName(m_platform), int(kSymbolSize), symbolTint, devicePixelRatioF()));
    p.setFont(chipFont());
    p.setPen(textColor);
    p.drawText(QRectF(symbolRect.right() + kGap, 0, width() - symbolRect.right() - kGap, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus()) {
        p.setPen(QPen(themeColor(ColorToken::brand), 1.5));
        p.setBrush(Qt::NoBrush);
        // The focus ring is inset by one pixel, with its radius reduced by one so it stays
        // concentric with the outline.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

} // namespace vesko
