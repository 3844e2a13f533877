/*
 * Lays out, paints and drives a row of exclusive segments. Sizes and segment rectangles are
 * recomputed from the titles' font metrics on every call, so segmentRect is the one source of
 * geometry for the size hints, painting, hit tests and the plate's target. The plate's x is a
 * separate animated property. setCurrentIndex sets it or springs it toward the chosen segment,
 * resizeEvent snaps it to the new layout, and paintEvent joins it with the current segment's y and
 * size. Clicks and arrow keys only emit picked, so the index changes only through setCurrentIndex.
 */
#include "ui/common/SegmentedControl.h"

#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vesko {

namespace {

// The least room beside a title in a segment of a narrowed filling control (both sides together).
constexpr qreal kNarrowPadding = 12;

// One font serves both measuring and painting, so the drawn titles match the widths computed for
// them.
QFont segmentedControlFont()
{
    return Theme::systemFont(12, QFont::DemiBold);
}

} // namespace

SegmentedControl::SegmentedControl(const QStringList &titles, Layout layout, QWidget *parent)
    : QWidget(parent)
    , m_titles(titles)
    , m_layout(layout)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(layout == Layout::filling ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

// Filling controls sit on an outlined canvas capsule and get a little more room around and between
// their segments than hugging ones.
qreal SegmentedControl::inset() const
{
    return m_layout == Layout::filling ? 4 : 3;
}

qreal SegmentedControl::gap() const
{
    return m_layout == Layout::filling ? 4 : 2;
}

qreal SegmentedControl::textWidth(int index) const
{
    return QFontMetricsF(segmentedControlFont()).horizontalAdvance(m_titles.value(index));
}

// Adds 12 of room on each side of the title: a 30-wide title gives a 54-wide segment.
qreal SegmentedControl::hugWidth(int index) const
{
    return textWidth(index) + 24;
}

QSize SegmentedControl::minimumSizeHint() const
{
    if (m_layout != Layout::filling)
        return sizeHint();
    // Filling, it may narrow down to its titles with a little room each.
    qreal width = 2 * inset() + gap() * std::max<qsizetype>(0, m_titles.size() - 1);
    // For example, a filling control with titles 30 and 50 wide needs 2·4 + 4 + (30 + 12) + (50 +
    // 12) = 116.
    for (int i = 0; i < m_titles.size(); ++i)
        width += textWidth(i) + kNarrowPadding;
    return QSize(int(std::ceil(width)), sizeHint().height());
}

QSize SegmentedControl::sizeHint() const
{
    const qreal padding = m_layout == Layout::filling ? 7 : 6;
    const qreal height = QFontMetricsF(segmentedControlFont()).height() + 2 * padding + 2 * inset();
    qreal width = 2 * inset() + gap() * std::max<qsizetype>(0, m_titles.size() - 1);
    qreal widest = 0;
    for (int i = 0; i < m_titles.size(); ++i) {
        width += hugWidth(i);
        widest = std::max(widest, hugWidth(i));
    }
    // Filling segments are all as wide as the widest hugging one. Titles 30 and 50 wide give 8 + 4
    // + 2·74 = 160 filling, against 6 + 2 + 54 + 74 = 136 hugging.
    if (m_layout == Layout::filling)
        width = 2 * inset() + gap() * (m_titles.size() - 1) + widest * m_titles.size();
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QRectF SegmentedControl::segmentRect(int index) const
{
    // An index out of range gives an empty rect, which also keeps count at least 1 below, so free
    // / count never divides by zero.
    if (index < 0 || index >= m_titles.size())
        return {};
    const qreal h = height() - 2 * inset();
    if (m_layout == Layout::filling) {
        const qsizetype count = m_titles.size();
        const qreal free = width() - 2 * inset() - gap() * (count - 1);
        qreal widestText = 0;
        qreal allText = 0;
        for (int i = 0; i < count; ++i) {
            widestText = std::max(widestText, textWidth(i));
            allText += textWidth(i);
        }
        // Equal segments while the longest title fits in one; narrower, each title keeps its own width and the
        // rest is shared evenly, so no title is cut.
        const bool equal = free / count >= widestText + kNarrowPadding;
        // At width 116 with titles 30 and 50 wide, free is 104 and 52 < 62, so the segments are 30
        // + 12 = 42 and 50 + 12 = 62 wide. At width 160, free is 148 and both are 74.
        const auto widthOf = [&](int i) { return equal ? free / count : textWidth(i) + (free - allText) / count; };
        qreal x = inset();
        // Each segment starts after all the ones before it and their gaps, so every rect depends
        // on every earlier title.
        for (int i = 0; i < index; ++i)
            x += widthOf(i) + gap();
        return QRectF(x, inset(), widthOf(index), h);
    }
    qreal x = inset();
    for (int i = 0; i < index; ++i)
        x += hugWidth(i) + gap();
    return QRectF(x, inset(), hugWidth(index), h);
}

void SegmentedControl::setCurrentIndex(int index)
{
    if (index < -1 || index >= m_titles.size())
        return;
    if (index == -1) {
        // No choice: a stored value that names none of the segments.
        m_current = -1;
        update();
        return;
    }
    // m_plateX starts at -1 and a segment's x is never below the inset, so only the first real
    // index places the plate without sliding.
    const bool first = m_plateX < 0;
    m_current = index;
    // A hidden control shows no movement, so it takes the target at once.
    if (first || !isVisible())
        setPlateX(segmentRect(index).x());
    else
        animateWithSpring(this, "plateX", segmentRect(index).x(), Spring::app);
    update();
}

void SegmentedControl::setPlateX(qreal x)
{
    m_plateX = x;
    update();
}

void SegmentedControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Segment positions follow the width, so the plate snaps to its segment's new x instead of
    // staying where the old layout put it.
    if (m_current >= 0)
        setPlateX(segmentRect(m_current).x());
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    if (m_layout == Layout::filling) {
        // The rect is inset by half a pixel so the 1-pixel hairline lands on whole pixels inside
        // the widget.
        const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        capsule.addRoundedRect(outline, 12, 12);
        painter.fillPath(capsule, themeColor(ColorToken::canvas));
        painter.setPen(QPen(themeColor(ColorToken::line), 1));
        painter.drawPath(capsule);
    } else {
        capsule.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(capsule, withOpacity(themeColor(ColorToken::line), 0.5));
    }

    if (m_current >= 0) {
        const QRectF current = segmentRect(m_current);
        // The plate takes its x from the animated property but its size from the current segment.
        // While sliding between filling segments of unequal width, it already has the target's
        // width.
        const QRectF plate(m_plateX, current.y(), current.width(), current.height());
        QPainterPath shadow;
        // A faint copy one pixel lower, filled first, reads as a shadow under the plate.
        shadow.addRoundedRect(plate.translated(0, 1), 8, 8);
        painter.fillPath(shadow, QColor(0, 0, 0, 15));
        QPainterPath plateShape;
        plateShape.addRoundedRect(plate, 8, 8);
        painter.fillPath(plateShape, themeColor(ColorToken::surfaceRaised));
        // The focus ring is drawn on the plate only, so with index -1 focus shows nothing.
        if (hasFocus() && focusPolicy() != Qt::NoFocus) {
            painter.setPen(QPen(themeColor(ColorToken::brand), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(plateShape);
        }
    }

    painter.setFont(segmentedControlFont());
    for (int i = 0; i < m_titles.size(); ++i) {
        painter.setPen(themeColor(i == m_current ? ColorToken::ink : ColorToken::inkMuted));
        painter.drawText(segmentRect(i), Qt::AlignCenter, m_titles.at(i));
    }
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent *event)
{
    // A release in a gap or in the inset hits no segment and emits nothing. A release on the
    // current segment still emits its index.
    for (int i = 0; i < m_titles.size(); ++i) {
        if (segmentRect(i).contains(event->position())) {
            Q_EMIT picked(i);
            return;
        }
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent *event)
{
    // Arrows pick the neighbouring segment, as a click would.
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    // From -1 (no choice), Right picks 0, while Left gives -2 and goes to the base handler. At
    // either end the key also goes to the base handler.
    if (step != 0 && m_current + step >= 0 && m_current + step < m_titles.size()) {
        Q_EMIT picked(m_current + step);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vesko
