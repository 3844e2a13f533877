/*
 * Paints the hour slots, post cards and current-time marker for the days given to setDays, and
 * turns mouse and drag input into requests on CalendarActions. setDays builds the per-column post
 * lists and the per-slot start dates once; hit tests, painting and drops then read them by column
 * and hour. Hover, press and drop state are each a Hit from hitTest. A release on the same hit as
 * the press opens a card or starts a delayed creation, and a drag past the start distance sends
 * the post as PostDragPayload text. The pulse animation runs only while one of the days is today
 * and the widget is visible.
 */
#include "ui/calendar/TimelineCanvas.h"

#include "model/Post.h"
#include "ui/calendar/CalendarActions.h"
#include "ui/calendar/PostDragPayload.h"
#include "ui/calendar/TimelinePostCard.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr int firstHour = CalendarScheduling::firstHour;
// Both ends are included, so the count adds one; hours 6 to 23, for example, give 18 rows.
constexpr int hourCount = CalendarScheduling::lastHour - CalendarScheduling::firstHour + 1;
constexpr qreal hourHeight = CalendarScheduling::hourHeight;
const QColor nowRed(0xFF, 0x3B, 0x30);

} // namespace

TimelineCanvas::TimelineCanvas(CalendarActions &actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(actions)
{
    setMouseTracking(true);
    setAcceptDrops(true);
    // Every hour row keeps its full height, so the surrounding scroll area scrolls rather than
    // squeezing the rows.
    setMinimumHeight(int(hourCount * hourHeight));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // The dot of the current time breathes between 1 and 1.35 while the timeline is shown.
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(1.0);
    m_pulse->setKeyValueAt(0.5, 1.35);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(1800);
    m_pulse->setEasingCurve(QEasingCurve::InOutQuad);
    // A loop count of -1 repeats without end; only updatePulse and hideEvent stop it.
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_pulseScale = value.toReal();
        // Only the marker's band changes.
        const qreal y = m_actions.rules().yOffset(m_actions.rules().now());
        // A 24-pixel band centred on the marker covers the dot even at its largest radius, 4 ×
        // 1.35 = 5.4.
        update(QRect(0, int(y) - 12, width(), 24));
    });
}

QSize TimelineCanvas::sizeHint() const
{
    return QSize(600, int(hourCount * hourHeight));
}

void TimelineCanvas::setDays(const QList<QDateTime> &days, const QList<Post *> &posts)
{
    const CalendarScheduling &rules = m_actions.rules();
    const CalendarPeriods &periods = rules.periods();
    m_days = days;
    // Each day starts with an empty post list, so indexing by column below and in paintEvent stays
    // in range.
    m_columns = QList<QList<Post *>>(days.size());
    m_slotDates.clear();
    for (int i = 0; i < days.size(); ++i) {
        QList<QDateTime> slots;
        // Slot starts are computed here once rather than on every paint. slotDate reads them back
        // and gives an invalid QDateTime for a column or hour outside them.
        for (int h = 0; h < hourCount; ++h)
            slots.append(rules.slotDate(days[i], firstHour + h));
        m_slotDates.append(slots);
    }
    const DayLookup columnOfDay = periods.dayLookup(days);
    for (Post *post : posts) {
        if (const std::optional<QDateTime> date = post->scheduledAt()) {
            // Posts dated on none of the days get a negative index and are left out; posts with no
            // date are skipped.
            const int column = columnOfDay.indexOf(*date);
            if (column >= 0)
                m_columns[column].append(post);
        }
    }
    // Hover and drop indices from the old days would point at the wrong posts. The pulse is
    // re-checked because today may have come into view or left it.
    m_hover = m_drop = {};
    updatePulse();
    update();
}

qreal TimelineCanvas::columnWidth() const
{
    // At least one column, so an empty day list never divides by zero.
    return (width() - gutter) / qreal(std::max<qsizetype>(1, m_days.size()));
}

QRectF TimelineCanvas::slotRect(int column, int hour) const
{
    return QRectF(gutter + column * columnWidth(), (hour - firstHour) * hourHeight, columnWidth(), hourHeight);
}

QDateTime TimelineCanvas::slotDate(int column, int hour) const
{
    return m_slotDates.value(column).value(hour - firstHour);
}

QRectF TimelineCanvas::cardRect(int column, int index) const
{
    const Post *post = m_columns.value(column).value(index);
    if (!post || !post->scheduledAt())
        return {};
    const qreal y = m_actions.rules().yOffset(*post->scheduledAt());
    // The card is placed at the rules' yOffset of the post's own time, not at its hour row, so it
    // can straddle two rows. A 4-pixel inset on each side makes it one hour height minus 8 tall.
    return QRectF(column * columnWidth() + gutter + 4, y + 4, columnWidth() - 8, hourHeight - 8);
}

TimelineCanvas::Hit TimelineCanvas::hitTest(const QPointF &point) const
{
    Hit hit;
    if (point.x() < gutter || m_days.isEmpty())
        return hit;
    // Clamped so a point at the right edge or below the last row still maps to an existing column
    // and hour; a y of 2.5 hour heights gives firstHour + 2.
    hit.column = std::clamp(int((point.x() - gutter) / columnWidth()), 0, int(m_days.size()) - 1);
    hit.hour = std::clamp(firstHour + int(point.y() / hourHeight), firstHour, CalendarScheduling::lastHour);
    // Later cards are drawn above earlier ones, so they are hit first.
    const QList<Post *> &posts = m_columns[hit.column];
    for (int i = int(posts.size()) - 1; i >= 0; --i) {
        // Deleted posts are not drawn, so they are not hit either.
        if (!posts[i]->isDeleted() && cardRect(hit.column, i).contains(point)) {
            hit.card = i;
            break;
        }
    }
    return hit;
}

void TimelineCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CalendarScheduling &rules = m_actions.rules();
    const QColor line = themeColor(ColorToken::line);
    const QColor brand = themeColor(ColorToken::brand);
    const QColor brandSoft = themeColor(ColorToken::brandSoft);

    for (int h = 0; h < hourCount; ++h) {
        const int hour = firstHour + h;
        const qreal top = h * hourHeight;
        // Slots: drop target, hover, press.
        for (int c = 0; c < m_days.size(); ++c) {
            const QRectF slot = slotRect(c, hour);
            // A locked slot gets no hover wash and no plus label, but it still shows the drop
            // highlight.
            const bool locked = rules.isSlotLocked(slotDate(c, hour));
            const bool hovering = m_hover.column == c && m_hover.hour == hour && m_hover.card < 0;
            if (m_drop.column == c && m_drop.hour == hour)
                painter.fillRect(slot, brandSoft);
            else if (hovering && !locked)
                painter.fillRect(slot, withOpacity(brandSoft, 0.45));
            // Inset wash for a slot whose creation is waiting out the press delay.
            if (m_pendingColumn == c && m_pendingHour == hour)
                painter.fillRect(slot.adjusted(3, 3, -3, -3), withOpacity(brand, 0.12));
            painter.fillRect(QRectF(slot.left(), slot.top(), 1, slot.height()), line);
            if (hovering && !locked) {
                const QString time = m_actions.rules().periods().format(slotDate(c, hour), u"jmm"_s);
                const QFont font = Theme::systemFont(10, QFont::DemiBold);
                const qreal textWidth = QFontMetricsF(font).horizontalAdvance(time);
                // Icon (12), gap (4) and text, so the plus-and-time group is centred in the slot.
                const qreal total = 12 + 4 + textWidth;
                const qreal x = slot.center().x() - total / 2;
                const QPixmap plus = Symbols::pixmap(u"plus.circle.fill", 12, brand, devicePixelRatioF());
                painter.drawPixmap(QRectF(x, slot.center().y() - 6, 12, 12), plus,
                                   QRectF(QPointF(0, 0), QSizeF(plus.size())));
                painter.setFont(font);
                painter.setPen(brand);
                painter.drawText(QRectF(x + 16, slot.top(), textWidth + 2, slot.height()), Qt::AlignVCenter, time);
            }
        }
        // The hour's top line and its label across it.
        painter.fillRect(QRectF(gutter, top, width() - gutter, 1), withOpacity(line, 0.7));
        painter.setFont(Theme::monospacedFont(10, QFont::Medium));
        painter.setPen(themeColor(ColorToken::inkMuted));
        // Drawn 14 high from top − 6, so the label sits across the row's top line.
        painter.drawText(QRectF(0, top - 6, gutter - 8, 14), Qt::AlignRight | Qt::AlignVCenter,
                         u"%1:00"_s.arg(hour, 2, 10, QChar(u'0')));
    }

    // A single-day view draws expanded cards that include the post's body.
    const bool expanded = m_days.size() == 1;
    for (int c = 0; c < m_days.size(); ++c) {
        const QList<Post *> &posts = m_columns[c];
        for (int i = 0; i < posts.size(); ++i) {
            if (posts[i]->isDeleted())
                continue;
            const bool hovering = m_hover.column == c && m_hover.card == i;
            TimelinePostCard::paint(painter, cardRect(c, i), *posts[i], expanded, hovering, rules.periods());
        }
        // Drawn after the column's cards, so the marker lies on top of them.
        if (rules.isToday(m_days[c]))
            paintNowIndicator(painter, c);
    }
}

void TimelineCanvas::paintNowIndicator(QPainter &painter, int column)
{
    const qreal y = m_actions.rules().yOffset(m_actions.rules().now());
    const qreal left = gutter + column * columnWidth();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(nowRed);
    const qreal radius = 4 * m_pulseScale;
    painter.drawEllipse(QPointF(left + 4, y), radius, radius);
    // The line begins where the resting dot ends (left + 8).
    painter.fillRect(QRectF(left + 8, y - 0.75, columnWidth() - 8, 1.5), nowRed);
    painter.restore();
}

void TimelineCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_press = hitTest(event->position());
    // The press position is kept as the starting point for the drag-distance check.
    m_pressPos = event->position().toPoint();
}

void TimelineCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitTest(event->position());
    if (hit.column != m_hover.column || hit.hour != m_hover.hour || hit.card != m_hover.card) {
        m_hover = hit;
        update();
    }
    // A drag starts only from a card press, once the Manhattan distance reaches the platform's
    // start-drag distance. m_press is cleared first, so the release that follows the drag is not
    // taken for a click.
    if ((event->buttons() & Qt::LeftButton) && m_press.card >= 0
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        Post *post = m_columns.value(m_press.column).value(m_press.card);
        m_press = {};
        if (post && !post->isDeleted())
            startDrag(post);
    }
}

void TimelineCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Hit press = m_press;
    m_press = {};
    const Hit hit = hitTest(event->position());
    // A click counts only if press and release share column, hour and card; moving to another slot
    // or card in between cancels it.
    if (press.column < 0 || hit.column != press.column || hit.hour != press.hour || hit.card != press.card)
        return;
    if (hit.card >= 0) {
        if (Post *post = m_columns[hit.column].value(hit.card); post && !post->isDeleted())
            m_actions.requestOpen(*post);
        return;
    }
    handleTap(hit.column, hit.hour);
}

void TimelineCanvas::handleTap(int column, int hour)
{
    // One creation at a time: taps during a pending delay are dropped, and so are taps on locked
    // slots.
    if (m_pendingColumn >= 0 || m_actions.rules().isSlotLocked(slotDate(column, hour)))
        return;
    m_pendingColumn = column;
    m_pendingHour = hour;
    update();
    const QDateTime start = slotDate(column, hour);
    // The timer has this canvas as context, so the callback does not run once the canvas is
    // destroyed.
    QTimer::singleShot(m_pressDelay, this, [this, start] {
        m_pendingColumn = m_pendingHour = -1;
        update();
        // The time is read again after the pause: the slot may have become too close meanwhile.
        if (const std::optional<QDateTime> date = m_actions.rules().slotCreationDate(start))
            m_actions.requestCreation(*date);
    });
}

void TimelineCanvas::startDrag(Post *post)
{
    auto *mime = new QMimeData;
    mime->setText(PostDragPayload::make(*post));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels and tagged with the ratio, so the preview card is drawn
    // at its logical size without blur.
    QPixmap preview(QSize(int(TimelinePostCard::previewWidth * dpr), int(TimelinePostCard::previewHeight * dpr)));
    preview.setDevicePixelRatio(dpr);
    preview.fill(Qt::transparent);
    {
        QPainter painter(&preview);
        TimelinePostCard::paint(painter, QRectF(0, 0, TimelinePostCard::previewWidth, TimelinePostCard::previewHeight),
                                *post, false, false, m_actions.rules().periods());
    }
    drag->setPixmap(preview);
    drag->setHotSpot(QPoint(16, 16));
    // exec blocks until the drag ends; a drop back onto this canvas goes through dropEvent like
    // any other.
    drag->exec(Qt::MoveAction);
}

void TimelineCanvas::leaveEvent(QEvent *)
{
    m_hover = {};
    update();
}

bool TimelineCanvas::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Hit hit = hitTest(help->pos());
        if (hit.card >= 0) {
            const Post *post = m_columns[hit.column][hit.card];
            // The tooltip is tied to the card's rectangle, so it hides once the pointer leaves the
            // card.
            QToolTip::showText(help->globalPos(), post->body(), this, cardRect(hit.column, hit.card).toRect());
            return true;
        }
        // Away from cards the tooltip is hidden and the event is not handed on to QWidget::event.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void TimelineCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasText())
        return;
    // Any text is accepted while hovering; whether it names a post is checked only on drop.
    event->acceptProposedAction();
    m_drop = hitTest(event->position());
    update();
}

void TimelineCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasText())
        return;
    event->acceptProposedAction();
    const Hit hit = hitTest(event->position());
    // Repaint only when the target slot changes, not on every pixel of movement.
    if (hit.column != m_drop.column || hit.hour != m_drop.hour) {
        m_drop = hit;
        update();
    }
}

void TimelineCanvas::dragLeaveEvent(QDragLeaveEvent *)
{
    m_drop = {};
    update();
}

void TimelineCanvas::dropEvent(QDropEvent *event)
{
    m_drop = {};
    update();
    // The drop stays ignored unless the move succeeds, so the drag source sees no move action when
    // a drop is refused.
    event->ignore();
    const Hit hit = hitTest(event->position());
    if (hit.column < 0 || !event->mimeData()->hasText())
        return;
    // The rules may refuse the slot or shift the date. The payload is resolved only once the slot
    // is known to take drops.
    const std::optional<QDateTime> date = m_actions.rules().slotDropDate(slotDate(hit.column, hit.hour));
    if (!date)
        return;
    Post *post = PostDragPayload::resolve({event->mimeData()->text()}, m_actions.context());
    if (!post || !m_actions.movePost(post, *date))
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TimelineCanvas::updatePulse()
{
    bool showsToday = false;
    for (const QDateTime &day : std::as_const(m_days))
        showsToday = showsToday || m_actions.rules().isToday(day);
    if (showsToday && isVisible()) {
        // Started only when not already running, so repeated setDays calls do not restart the
        // breath from its start.
        if (m_pulse->state() != QAbstractAnimation::Running)
            m_pulse->start();
    } else {
        m_pulse->stop();
        // Reset so the dot is drawn at its resting size while the animation is stopped.
        m_pulseScale = 1;
    }
}

void TimelineCanvas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updatePulse();
}

void TimelineCanvas::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // showEvent calls updatePulse, which restarts the animation if today is still shown.
    m_pulse->stop();
}

} // namespace vesko
