/*
 * Stacks a painted day header above a scroll area that holds the TimelineCanvas. The layout's top
 * margin reserves headerHeight for the header, which paintEvent draws in the grid's own area.
 * setDays forwards to the canvas and, when the days change, arms a one-shot scroll to the rules'
 * first visible hour. The scroll runs from the event loop once the widget is visible; showEvent
 * arms it as well.
 */
#include "ui/calendar/TimelineGrid.h"

#include "ui/calendar/CalendarActions.h"
#include "ui/calendar/TimelineCanvas.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

TimelineGrid::TimelineGrid(CalendarActions &actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(actions)
{
    // Created without a parent because setWidget reparents it into the scroll area.
    m_canvas = new TimelineCanvas(actions);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Resizable so the canvas follows the viewport's width; its minimum height is what makes the
    // area scroll vertically.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is always present, so the viewport width, and with it the canvas columns the header
    // follows, does not change with the content.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_canvas);
    m_canvas->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    // Plus one for the header's divider line, which is drawn at ceil(headerHeight()).
    layout->setContentsMargins(0, int(std::ceil(headerHeight())) + 1, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scroll);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

qreal TimelineGrid::headerHeight() const
{
    const qreal kicker = QFontMetricsF(Theme::font(FontToken::appKicker)).height();
    // 10 above the weekday line, the line itself, a gap of 2, the 30-high day circle, then 10
    // below.
    return 10 + kicker + 2 + 30 + 10;
}

void TimelineGrid::setDays(const QList<QDateTime> &days, const QList<Post *> &posts)
{
    // Comparing the days keeps the scroll position when only the posts are refreshed.
    const bool newDays = days != m_days;
    m_days = days;
    m_canvas->setDays(days, posts);
    if (newDays) {
        m_scrollPending = true;
        // Deferred to the event loop so the canvas has been laid out first; a hidden grid leaves
        // the scroll to showEvent.
        if (isVisible())
            QTimer::singleShot(0, this, &TimelineGrid::scrollToCurrentHour);
    }
    update();
}

void TimelineGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_scrollPending = true;
    QTimer::singleShot(0, this, &TimelineGrid::scrollToCurrentHour);
}

void TimelineGrid::scrollToCurrentHour()
{
    // Each arming scrolls once, even when several queued calls arrive.
    if (!m_scrollPending)
        return;
    m_scrollPending = false;
    const int hour = m_actions.rules().firstVisibleHour();
    // The scroll bar stops at the end of the content by itself. A few points more, so that the row's label, which
    // sits across its top line, is not cut in half.
    const int top = int((hour - CalendarScheduling::firstHour) * CalendarScheduling::hourHeight) - 10;
    m_scroll->verticalScrollBar()->setValue(std::max(0, top));
}

void TimelineGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CalendarScheduling &rules = m_actions.rules();
    const qreal gutter = TimelineCanvas::gutter;
    // The canvas is narrower than the grid by the scroll bar: the header follows the canvas's columns.
    const qreal contentWidth = m_canvas->width() > 0 ? m_canvas->width() : width();
    const qreal columnWidth = (contentWidth - gutter) / qreal(std::max<qsizetype>(1, m_days.size()));
    const QFont kicker = Theme::font(FontToken::appKicker);
    const qreal kickerHeight = QFontMetricsF(kicker).height();
    const bool single = m_days.size() == 1;
    for (int i = 0; i < m_days.size(); ++i) {
        const QDateTime &day = m_days[i];
        const qreal left = gutter + i * columnWidth;
        painter.setFont(kicker);
        painter.setPen(themeColor(ColorToken::inkMuted));
        painter.drawText(QRectF(left, 10, columnWidth, kickerHeight), Qt::AlignCenter,
                         rules.periods().format(day, u"EEE"_s).toUpper());
        const bool today = rules.isToday(day);
        // A 30-pixel circle centred in the column, just below the weekday line.
        const QRectF circle(left + columnWidth / 2 - 15, 10 + kickerHeight + 2, 30, 30);
        if (today) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(themeColor(ColorToken::brand));
            painter.drawEllipse(circle);
        }
        painter.setFont(Theme::systemFont(single ? 22 : 16, QFont::Bold));
        painter.setPen(today ? Theme::instance().onBrand() : themeColor(ColorToken::ink));
        // Widened by 10 on each side so the larger single-day number still centres on the circle.
        painter.drawText(circle.adjusted(-10, 0, 10, 0), Qt::AlignCenter, rules.periods().dayNumber(day));
    }
    painter.fillRect(QRectF(0, std::ceil(headerHeight()), width(), 1), themeColor(ColorToken::line));
}

} // namespace vesko
