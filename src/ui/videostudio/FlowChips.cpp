/*
 * Draws selectable chips and lays them out in a grid whose column count follows the widget's
 * width. VideoChip paints its own rounded box, blending the canvas and ink colours by
 * selectedAmount; setSelected hands that property to a spring, and mixedColor does the blend.
 * FlowChips creates one chip per item, forwards each click as chosen(index) without changing the
 * selection itself, and rebuilds the grid in relayout only when a resize changes the column count.
 * setSelectedIndex marks the chip at that index and clears the rest, so an index outside the list
 * marks none.
 */
#include "ui/videostudio/FlowChips.h"

#include "ui/theme/Spring.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

namespace vesko {

QColor mixedColor(const QColor &from, const QColor &to, qreal amount)
{
    const float t = float(std::clamp(amount, 0.0, 1.0));
    // Both ends are converted to RGB so the channel arithmetic works whatever spec each colour was
    // made in; with amount 0.25, a red channel going from 0.2 to 1.0 gives 0.2 + 0.8 × 0.25 = 0.4.
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

VideoChip::VideoChip(const QString &title, const QString &symbol, VideoChipLook look, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_look(look)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Colours are read from the theme at paint time, so a theme change only needs a repaint.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void VideoChip::setSelected(bool selected)
{
    // An unchanged selection returns early, so springOrSet is not called again for the same
    // target.
    if (m_selected == selected)
        return;
    m_selected = selected;
    springOrSet(this, "selectedAmount", selected ? 1.0 : 0.0, Spring::app, isVisible());
}

void VideoChip::setSelectedAmount(qreal amount)
{
    m_selectedAmount = amount;
    update();
}

int VideoChip::iconSide() const
{
    // With the default font size 11 the icon is 13 px square; a chip without a symbol reserves
    // neither icon nor gap.
    return m_symbol.isEmpty() ? 0 : qRound(m_look.fontSize + 2);
}

int VideoChip::iconGap() const
{
    return m_symbol.isEmpty() ? 0 : 5;
}

QSize VideoChip::sizeHint() const
{
    const QFontMetrics metrics(Theme::systemFont(m_look.fontSize, QFont::DemiBold));
    // Two pixels of slack: the advance is rounded, and a title that just fits must not be cut.
    return {metrics.horizontalAdvance(text()) + 2 + iconSide() + iconGap() + 2 * m_look.horizontalPadding,
            std::max(metrics.height(), iconSide()) + 2 * m_look.verticalPadding};
}

QSize VideoChip::minimumSizeHint() const
{
    // The minimum width keeps only the padding and the icon and drops the title, which paintEvent
    // then elides; with the default look and a symbol that is 16 + 13 = 29 px.
    return {2 * m_look.horizontalPadding + iconSide(), sizeHint().height()};
}

void VideoChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a 1 px pen on pixel centres inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = m_look.cornerRadius < 0 ? box.height() / 2 : m_look.cornerRadius;
    const qreal amount = std::clamp(m_selectedAmount, 0.0, 1.0);
    // At amount 0 the chip is a canvas fill with ink text; at 1 the two swap, which is the
    // inverted selected look.
    QColor fill = mixedColor(themeColor(ColorToken::canvas), themeColor(ColorToken::ink), amount);
    QColor ink = mixedColor(themeColor(m_look.mutedWhenOff ? ColorToken::inkMuted : ColorToken::ink),
                            themeColor(ColorToken::canvas), amount);
    if (!isEnabled())
        ink = withOpacity(ink, 0.5);
    if (isDown())
        fill = fill.darker(108);
    // The hairline fades out as the selection grows and is skipped once it is complete or the look
    // has no outline.
    painter.setPen(m_look.outlined && amount < 1 ? QPen(withOpacity(themeColor(ColorToken::line), 1 - amount), 1)
                                                 : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    if (hasFocus()) {
        painter.setPen(QPen(themeColor(ColorToken::brand), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The focus ring sits 1 px inside the box, with a radius 1 px smaller so it follows the
        // same curve.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    const QFont font = Theme::systemFont(m_look.fontSize, QFont::DemiBold);
    const QFontMetrics metrics(font);
    const int icon = iconSide();
    const int gap = iconGap();
    const int room = width() - 2 * m_look.horizontalPadding - icon - gap;
    // Room is held at 0 so a chip narrower than its padding and icon elides its title to nothing.
    const QString title = metrics.elidedText(text(), Qt::ElideRight, std::max(room, 0));
    const int contentWidth = icon + gap + metrics.horizontalAdvance(title);
    // The content is centred but never starts left of the padding.
    const int x = std::max(m_look.horizontalPadding, (width() - contentWidth) / 2);
    if (icon > 0)
        painter.drawPixmap(x, (height() - icon) / 2, Symbols::pixmap(m_symbol, icon, ink, devicePixelRatioF()));
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRect(x + icon + gap, 0, width() - x - icon - gap, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     title);
}

FlowChips::FlowChips(const QList<Item> &items, QWidget *parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(spacing);
    m_grid->setVerticalSpacing(spacing);
    for (int i = 0; i < items.size(); ++i) {
        auto *chip = new VideoChip(items.at(i).title, items.at(i).symbol, VideoChipLook{}, this);
        // An ignored horizontal policy lets the grid's column stretch, not each chip's hint,
        // decide chip widths.
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // i is captured by value, so each chip reports its own index.
        connect(chip, &QAbstractButton::clicked, this, [this, i] { Q_EMIT chosen(i); });
        m_chips.append(chip);
    }
    // Three columns are used until the first resize supplies a real width.
    relayout(3);
}

int FlowChips::columnsFor(int width)
{
    // For a width of 250 this gives 256 / 124 = 2 columns; a width of 100 gives 0, raised to 1.
    return std::max(1, (width + spacing) / (minimumColumnWidth + spacing));
}

void FlowChips::setSelectedIndex(int index)
{
    m_selected = index;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(i == index);
}

void FlowChips::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout(columnsFor(event->size().width()));
}

void FlowChips::relayout(int columns)
{
    // m_columns starts at 0, so the first call always builds the grid.
    if (columns == m_columns)
        return;
    for (VideoChip *chip : std::as_const(m_chips))
        m_grid->removeWidget(chip);
    // Looping to the larger count resets the stretch of columns no longer used; going from 4 to 2
    // columns sets columns 2 and 3 to 0.
    for (int c = 0; c < std::max(columns, m_columns); ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    m_columns = columns;
    for (int i = 0; i < m_chips.size(); ++i)
        m_grid->addWidget(m_chips.at(i), i / columns, i % columns);
    // Fewer chips than columns: the empty columns still take their share, so every chip keeps one column's width.
    if (!m_filler.isEmpty()) {
        for (QSpacerItem *filler : std::as_const(m_filler))
            m_grid->removeItem(filler);
        // removeItem does not delete the spacers, so they are freed here.
        qDeleteAll(m_filler);
        m_filler.clear();
    }
    // With 2 chips and 3 columns, one spacer fills column 2 of the first row.
    for (qsizetype c = m_chips.size(); c < columns; ++c) {
        auto *filler = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        m_grid->addItem(filler, 0, int(c));
        m_filler.append(filler);
    }
}

void VideoChip::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    finishSprings(this); // nothing moves while hidden
}

} // namespace vesko
