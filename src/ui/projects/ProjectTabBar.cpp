#include "ui/projects/ProjectTabBar.h"

#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace vesko {

namespace {

QFont tabFont()
{
    return Theme::systemFont(12, QFont::DemiBold);
}

int buttonWidth(const QString &label)
{
    // Each button is its label's text width plus 12 pixels of padding per side.
    return QFontMetrics(tabFont()).horizontalAdvance(label) + 24;
}

} // namespace

// Paints a row of text tabs with a rounded highlight that slides between them. Clicks and arrow
// keys only call onSelect with an index; the selection changes when the owner calls setSelected,
// which animates the highlight property through a spring, or sets it at once when hidden. Button
// geometry is recomputed from the labels' text widths on each call, with 4 pixels around and
// between buttons, so sizeHint, hit testing and painting agree.
ProjectTabBar::ProjectTabBar(QStringList labels, std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
    , m_labels(std::move(labels))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ProjectTabBar::setSelected(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    // The spring drives the highlight property toward the new index while visible; when hidden the
    // value is set directly.
    springOrSet(this, "highlight", qreal(index), Spring::app, isVisible());
    update();
}

void ProjectTabBar::setHighlight(qreal position)
{
    m_highlight = position;
    update();
}

QSize ProjectTabBar::sizeHint() const
{
    int width = 8;
    for (const QString &label : m_labels)
        width += buttonWidth(label) + 4;
    // 4 pixels at each end plus 4 between buttons: labels 60 and 80 wide give 8 + 64 + 84 - 4 =
    // 152; the height adds 14 of padding and the 4-pixel inset above and below.
    return {width - 4, QFontMetrics(tabFont()).height() + 14 + 8};
}

QRectF ProjectTabBar::buttonRect(int index) const
{
    qreal x = 4;
    for (int i = 0; i < index; ++i)
        x += buttonWidth(m_labels[i]) + 4;
    return {x, 4, qreal(buttonWidth(m_labels[index])), qreal(height() - 8)};
}

QRectF ProjectTabBar::highlightRect() const
{
    // Between the two buttons it travels from and to; the spring's overshoot stays within the bar.
    const int last = int(m_labels.size()) - 1;
    const qreal position = std::clamp(m_highlight, 0.0, qreal(last));
    // With three tabs a position of 1.25 gives from 1, to 2 and t 0.25, a quarter of the way from
    // the second button's rectangle to the third's; at the last index from and to coincide and t
    // is 0.
    const int from = std::min(int(std::floor(position)), last);
    const int to = std::min(from + 1, last);
    const qreal t = position - from;
    const QRectF a = buttonRect(from);
    const QRectF b = buttonRect(to);
    return {a.x() + (b.x() - a.x()) * t, a.y(), a.width() + (b.width() - a.width()) * t, a.height()};
}

void ProjectTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(themeColor(ColorToken::line), 0.5));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);

    const QRectF highlight = highlightRect();
    painter.setBrush(QColor(0, 0, 0, 15));
    // A faint copy one pixel lower serves as the highlight's shadow.
    painter.drawRoundedRect(highlight.translated(0, 1), 8, 8);
    painter.setBrush(themeColor(ColorToken::surfaceRaised));
    painter.drawRoundedRect(highlight, 8, 8);
    if (hasFocus()) {
        painter.setPen(QPen(themeColor(ColorToken::brand), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The focus ring follows the selected button, not the moving highlight, so it jumps while
        // the highlight slides.
        painter.drawRoundedRect(buttonRect(m_selected).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }

    painter.setFont(tabFont());
    for (int i = 0; i < m_labels.size(); ++i) {
        painter.setPen(themeColor(i == m_selected ? ColorToken::ink : ColorToken::inkMuted));
        painter.drawText(buttonRect(i), Qt::AlignCenter, m_labels[i]);
    }
}

void ProjectTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_labels.size(); ++i) {
        if (buttonRect(i).contains(event->position()))
            m_onSelect(i);
    }
}

void ProjectTabBar::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys stop at the ends; other keys go on to QWidget so focus navigation still works.
    if (event->key() == Qt::Key_Right && m_selected + 1 < m_labels.size())
        m_onSelect(m_selected + 1);
    else if (event->key() == Qt::Key_Left && m_selected > 0)
        m_onSelect(m_selected - 1);
    else
        QWidget::keyPressEvent(event);
}

void ProjectTabBar::hideEvent(QHideEvent *event)
{
    // Hidden mid-slide, the highlight is brought to its target so it does not resume an old
    // animation when shown again.
    finishSprings(this);
    QWidget::hideEvent(event);
}

} // namespace vesko
