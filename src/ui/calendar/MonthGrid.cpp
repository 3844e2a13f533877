/*
 * Paints and drives the month view as one custom widget. setMonth() turns the week rows into cells
 * (day, start of day, in-month flag) and files the posts into them. Cell, day-number and chip
 * rectangles are recomputed from the widget size on every paint and hit test. hitTest() maps a
 * point to a cell, its day number or one of its shown chips, and the press and release hits must
 * match for a click to act. Requests go through CalendarActions: a day number asks for that day, a
 * chip opens or drags its post, an empty spot creates a post after a press pause, and a drop moves
 * a post to the cell's date.
 */
#include "ui/calendar/MonthGrid.h"

#include "model/Post.h"
#include "ui/calendar/CalendarActions.h"
#include "ui/calendar/CalendarPostChip.h"
#include "ui/calendar/PostDragPayload.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr qreal cellPadding = 8;
constexpr qreal dayNumberSide = 24;
constexpr qreal stackSpacing = 4;

} // namespace

MonthGrid::MonthGrid(CalendarActions &actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(actions)
{
    // Move events then arrive with no button held, which the hover highlight and the add mark rely
    // on.
    setMouseTracking(true);
    setAcceptDrops(true);
    setAccessibleName(u"Mois"_s);
    m_weekdays = actions.rules().periods().weekdaySymbols();
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        // A theme change can change the kicker font, so the cached height goes back to -1 and is
        // measured again on next use.
        m_kickerHeight = -1;
        update();
    });
    connect(&actions, &CalendarActions::publishingChanged, this, qOverload<>(&QWidget::update));
}

void MonthGrid::setMonth(const QDateTime &month, const QList<QList<QDateTime>> &weeks, const QList<Post *> &posts)
{
    const CalendarPeriods &periods = m_actions.rules().periods();
    const CalendarContext &calendar = periods.calendar();
    // This is judged before the cells are replaced. The grid counts as the same when its first day
    // equals the first day of the new weeks, so refreshing the same month keeps hover and drop
    // state.
    const bool sameGrid = !m_cells.isEmpty() && !weeks.isEmpty() && !weeks.first().isEmpty()
                          && m_cells.first().day == weeks.first().first();
    m_month = month;
    m_cells.clear();
    m_rows = weeks.size();
    QList<QDateTime> days;
    const int monthNumber = calendar.month(month);
    const int yearNumber = calendar.year(month);
    for (const QList<QDateTime> &row : weeks) {
        for (const QDateTime &day : row) {
            Cell cell;
            cell.day = day;
            cell.start = calendar.startOfDay(day);
            // Only a day whose month and year both match the shown month's counts as in the month;
            // the others get a dimmed background and a muted number.
            cell.inMonth = calendar.month(day) == monthNumber && calendar.year(day) == yearNumber;
            days.append(day);
            m_cells.append(cell);
        }
    }
    // The posts arrive by date, so each cell keeps them in the calendar's order.
    const DayLookup cellOfDay = periods.dayLookup(days);
    // dayLookup maps a post's date to its cell's index among all days in row order. Unscheduled
    // posts and posts outside the grid (index below 0) are dropped.
    for (Post *post : posts) {
        const std::optional<QDateTime> date = post->scheduledAt();
        if (!date)
            continue;
        const int index = cellOfDay.indexOf(*date);
        if (index >= 0)
            m_cells[index].posts.append(post);
    }
    if (!sameGrid) {
        // A new month is a new grid: no hover, drop or press state survives it.
        m_hoverCell = m_hoverChipCell = m_hoverChip = m_dropCell = -1;
    }
    update();
}

// Linear search by calendar day; gives -1 when the day is not in the grid.
int MonthGrid::cellOfDay(const QDateTime &day) const
{
    const CalendarPeriods &periods = m_actions.rules().periods();
    for (int i = 0; i < m_cells.size(); ++i) {
        if (periods.isSameDay(m_cells[i].day, day))
            return i;
    }
    return -1;
}

qreal MonthGrid::headerHeight() const
{
    return kickerHeight() + 20;
}

qreal MonthGrid::kickerHeight() const
{
    // The cache is mutable so this const getter can fill it; -1 means not yet measured.
    if (m_kickerHeight < 0)
        m_kickerHeight = QFontMetricsF(Theme::font(FontToken::appKicker)).height();
    return m_kickerHeight;
}

QRectF MonthGrid::cellRect(int cell) const
{
    if (cell < 0 || cell >= m_cells.size() || m_rows == 0)
        return {};
    // Cells start below the header and its 1-point separator, and the rows share the rest equally,
    // e.g. height 601 with a 36 header and 5 rows gives (601 − 37) / 5 = 112.8 per row.
    const qreal top = headerHeight() + 1;
    const qreal rowHeight = (height() - top) / qreal(m_rows);
    const qreal columnWidth = width() / 7.0;
    // Cells run in row order, seven per week, so index 9 is row 1, column 2.
    const int row = cell / 7, column = cell % 7;
    return QRectF(column * columnWidth, top + row * rowHeight, columnWidth, rowHeight);
}

QRectF MonthGrid::dayNumberRect(int cell) const
{
    const QRectF rect = cellRect(cell);
    return QRectF(rect.left() + cellPadding, rect.top() + cellPadding, dayNumberSide, dayNumberSide);
}

int MonthGrid::shownChipCount(int cell) const
{
    if (cell < 0 || cell >= m_cells.size())
        return 0;
    const qsizetype total = m_cells[cell].posts.size();
    const QRectF rect = cellRect(cell);
    // The chips may use the space from one spacing below the day number down to the cell's bottom
    // padding.
    const qreal available = rect.bottom() - cellPadding - (rect.top() + cellPadding + dayNumberSide + stackSpacing);
    const qreal moreHeight = kickerHeight();
    // maxChips caps the count before space is considered.
    int shown = int(std::min<qsizetype>(maxChips, total));
    // A short window keeps the count readable rather than overlapping chips.
    while (shown > 0) {
        // n chips need n chip heights and n − 1 spacings. While any post stays hidden, one more
        // spacing and a kicker line for the "+N" text are added, and chips are removed one at a
        // time until the stack fits, possibly down to none.
        qreal needed = shown * (CalendarPostChip::height + stackSpacing) - stackSpacing;
        if (total > shown)
            needed += stackSpacing + moreHeight;
        if (needed <= available)
            break;
        --shown;
    }
    return shown;
}

QRectF MonthGrid::chipRect(int cell, int index) const
{
    const QRectF rect = cellRect(cell);
    const qreal top = rect.top() + cellPadding + dayNumberSide + stackSpacing
                      + index * (CalendarPostChip::height + stackSpacing);
    return QRectF(rect.left() + cellPadding, top, rect.width() - 2 * cellPadding, CalendarPostChip::height);
}

QString MonthGrid::moreText(int cell) const
{
    const qsizetype rest = m_cells.value(cell).posts.size() - shownChipCount(cell);
    // Counts every post of the cell beyond those shown, e.g. 5 posts with 3 shown gives "+2";
    // value() makes an out-of-range cell an empty one, so the text is empty.
    return rest > 0 ? u"+"_s + QString::number(rest) : QString();
}

MonthGrid::Hit MonthGrid::hitTest(const QPointF &point) const
{
    Hit hit;
    // The first cell holding the point wins, and its day number is tested before its chips; a
    // point outside every cell returns the default-constructed Hit.
    for (int i = 0; i < m_cells.size(); ++i) {
        if (!cellRect(i).contains(point))
            continue;
        hit.cell = i;
        if (dayNumberRect(i).contains(point)) {
            hit.kind = Hit::onDayNumber;
            return hit;
        }
        // Only chips that are drawn can be hit, so posts hidden behind the "+N" count cannot be
        // clicked here.
        for (int c = 0; c < shownChipCount(i); ++c) {
            if (chipRect(i, c).contains(point)) {
                hit.kind = Hit::onChip;
                hit.chip = c;
                return hit;
            }
        }
        hit.kind = Hit::onCell;
        return hit;
    }
    return hit;
}

void MonthGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor line = themeColor(ColorToken::line);

    // Weekday names.
    const QFont kicker = Theme::font(FontToken::appKicker);
    painter.setFont(kicker);
    painter.setPen(themeColor(ColorToken::inkMuted));
    const qreal columnWidth = width() / 7.0;
    for (int i = 0; i < m_weekdays.size(); ++i) {
        const QRectF rect(i * columnWidth, 0, columnWidth, headerHeight());
        painter.drawText(rect, Qt::AlignCenter, m_weekdays[i].toUpper());
    }
    painter.fillRect(QRectF(0, headerHeight(), width(), 1), line);

    const CalendarScheduling &rules = m_actions.rules();
    // Today's start is computed once per paint and shared by every cell.
    const QDateTime today = rules.periods().startOfDay(rules.now());
    for (int i = 0; i < m_cells.size(); ++i) {
        // The drop target is skipped here and painted after the loop.
        if (i != m_dropCell)
            paintCell(painter, i, today);
    }
    // The targeted cell is drawn last and a little larger, so its outline is not covered by its neighbours.
    if (m_dropCell >= 0 && m_dropCell < m_cells.size()) {
        const QPointF centre = cellRect(m_dropCell).center();
        painter.save();
        painter.translate(centre);
        painter.scale(1.02, 1.02);
        painter.translate(-centre);
        paintCell(painter, m_dropCell, today);
        painter.restore();
    }
}

void MonthGrid::paintCell(QPainter &painter, int index, const QDateTime &todayStart)
{
    const Cell &cell = m_cells[index];
    const QRectF rect = cellRect(index);
    // As the scheduling rules say (a day before today's is past), without asking the clock for each cell.
    const bool past = cell.start < todayStart;
    const bool today = cell.start == todayStart;
    // Past cells get no hover tint and no add mark, matching handleTap, which creates nothing on a
    // past day.
    const bool hovering = index == m_hoverCell && !past;
    const bool targeted = index == m_dropCell;
    // The pending cell is the one whose tap is waiting out the press delay; its solid outline is
    // the press feedback.
    const bool pulsing = index == m_pendingCell;
    const QColor brand = themeColor(ColorToken::brand);

    // Background.
    if (targeted)
        painter.fillRect(rect, withOpacity(themeColor(ColorToken::brandSoft), 0.8));
    else if (hovering)
        painter.fillRect(rect, withOpacity(themeColor(ColorToken::brandSoft), 0.35));
    else if (!cell.inMonth)
        painter.fillRect(rect, withOpacity(themeColor(ColorToken::canvas), 0.5));
    if (targeted) {
        QPen dashed(brand, 2, Qt::CustomDashLine);
        dashed.setDashPattern({3, 2}); // 6 on, 4 off at width 2
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(4, 4, -4, -4), 10, 10);
    }
    if (pulsing) {
        painter.setPen(QPen(brand, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(4, 4, -4, -4), 10, 10);
    }

    // Separators on the trailing and bottom edges, none on the outer border.
    const QColor line = themeColor(ColorToken::line);
    // Column 6 ends a row and row m_rows − 1 is the last, so they get no trailing or bottom line.
    if (index % 7 != 6)
        painter.fillRect(QRectF(rect.right() - 1, rect.top(), 1, rect.height()), line);
    if (index / 7 + 1 < m_rows)
        painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), line);

    // Day number.
    const QRectF number = dayNumberRect(index);
    if (today) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(brand);
        painter.drawEllipse(number);
    }
    painter.setFont(Theme::monospacedFont(12, today ? QFont::Bold : QFont::Medium));
    painter.setPen(today          ? Theme::instance().onBrand()
                   : cell.inMonth ? themeColor(ColorToken::ink)
                                  : withOpacity(themeColor(ColorToken::inkMuted), 0.6));
    painter.drawText(number, Qt::AlignCenter, m_actions.rules().periods().dayNumber(cell.day));

    // The add mark: only a sign, the click on the cell creates the post.
    if (hovering) {
        const QRectF mark(rect.right() - cellPadding - 20, number.center().y() - 10, 20, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorToken::brandSoft));
        painter.drawEllipse(mark);
        const qreal dpr = devicePixelRatioF();
        // The symbol is rendered at the device pixel ratio so it stays sharp, and the whole pixmap
        // is drawn into a 10-point square.
        const QPixmap plus = Symbols::pixmap(u"plus", 10, brand, dpr);
        painter.drawPixmap(QRectF(mark.center().x() - 5, mark.center().y() - 5, 10, 10), plus,
                           QRectF(QPointF(0, 0), QSizeF(plus.size())));
    }

    // Chips and the count of the rest.
    const int shown = shownChipCount(index);
    for (int c = 0; c < shown; ++c) {
        const Post *post = cell.posts[c];
        // A deleted post still takes its slot and counts toward the shown chips and the "+N" text;
        // it is just not drawn.
        if (post->isDeleted())
            continue;
        CalendarPostChip::paint(painter, chipRect(index, c), *post, index == m_hoverChipCell && c == m_hoverChip);
    }
    const QString more = moreText(index);
    if (!more.isEmpty()) {
        // When no chip fits, the count sits right under the day number.
        const QRectF below = shown > 0 ? chipRect(index, shown - 1) : QRectF(number.left(), number.bottom(), 0, 0);
        const QFont kicker = Theme::font(FontToken::appKicker);
        painter.setFont(kicker);
        painter.setPen(themeColor(ColorToken::inkMuted));
        painter.drawText(QRectF(rect.left() + cellPadding, below.bottom() + stackSpacing,
                                rect.width() - 2 * cellPadding, QFontMetricsF(kicker).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, more);
    }
}

void MonthGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Only the target and position are recorded; nothing acts until the release or until a drag
    // starts.
    m_press = hitTest(event->position());
    m_pressPos = event->position().toPoint();
}

void MonthGrid::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitTest(event->position());
    const int chipCell = hit.kind == Hit::onChip ? hit.cell : -1;
    const int chip = hit.kind == Hit::onChip ? hit.chip : -1;
    if (hit.cell != m_hoverCell || chipCell != m_hoverChipCell || chip != m_hoverChip) {
        m_hoverCell = hit.cell;
        m_hoverChipCell = chipCell;
        m_hoverChip = chip;
        update();
    }
    // A drag starts only from a press on a chip, once the pointer has moved the platform's drag
    // distance. Clearing m_press first means the release after the drag does not also open the
    // post.
    if ((event->buttons() & Qt::LeftButton) && m_press.kind == Hit::onChip
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        Post *post = m_cells.value(m_press.cell).posts.value(m_press.chip);
        m_press = {};
        if (post && !post->isDeleted())
            startDrag(post);
    }
}

void MonthGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Hit press = m_press;
    m_press = {};
    const Hit hit = hitTest(event->position());
    // A release acts only when it lands on the same kind, cell and chip as the press, so sliding
    // from one target to another does nothing.
    if (press.kind == Hit::none || hit.kind != press.kind || hit.cell != press.cell || hit.chip != press.chip)
        return;
    switch (hit.kind) {
    case Hit::onDayNumber:
        m_actions.requestDay(m_cells[hit.cell].day);
        break;
    case Hit::onChip:
        // value() gives null for a chip index no longer in the cell, e.g. when setMonth ran
        // between press and release.
        if (Post *post = m_cells[hit.cell].posts.value(hit.chip); post && !post->isDeleted())
            m_actions.requestOpen(*post);
        break;
    case Hit::onCell:
        handleTap(hit.cell);
        break;
    case Hit::none:
        break;
    }
}

void MonthGrid::handleTap(int cell)
{
    // A second click while the first is still becoming a request would open a second composer.
    if (m_pendingCell >= 0 || m_actions.rules().isPastDay(m_cells[cell].day))
        return;
    // The cell is outlined at once and the request fires after m_pressDelay. Even with a delay of
    // 0 it runs on a later turn of the event loop, not inside the release.
    m_pendingCell = cell;
    update();
    const QDateTime day = m_cells[cell].day;
    // The day is captured by value, so a setMonth before the timer fires cannot change which date
    // is requested.
    QTimer::singleShot(m_pressDelay, this, [this, day] {
        m_pendingCell = -1;
        update();
        m_actions.requestCreation(m_actions.rules().monthCreationDate(day));
    });
}

void MonthGrid::startDrag(Post *post)
{
    // The payload travels as plain text, which is why the drop side only checks hasText() before
    // resolving it.
    auto *mime = new QMimeData;
    mime->setText(PostDragPayload::make(*post));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    const qreal dpr = devicePixelRatioF();
    // The pixmap is allocated in device pixels and given its ratio, so the chip is painted in
    // logical units yet stays sharp on dense screens.
    QPixmap preview(QSize(int(CalendarPostChip::previewWidth * dpr), int(CalendarPostChip::height * dpr)));
    preview.setDevicePixelRatio(dpr);
    preview.fill(Qt::transparent);
    {
        // The painter is scoped so that it ends before the pixmap is handed to the drag.
        QPainter painter(&preview);
        CalendarPostChip::paint(painter, QRectF(0, 0, CalendarPostChip::previewWidth, CalendarPostChip::height), *post,
                                false);
    }
    drag->setPixmap(preview);
    drag->setHotSpot(QPoint(12, int(CalendarPostChip::height / 2)));
    // exec() runs a nested event loop until the drag ends, and only a move is offered.
    drag->exec(Qt::MoveAction);
}

void MonthGrid::leaveEvent(QEvent *)
{
    m_hoverCell = m_hoverChipCell = m_hoverChip = -1;
    update();
}

void MonthGrid::contextMenuEvent(QContextMenuEvent *event)
{
    const Hit hit = hitTest(event->pos());
    // A right click anywhere but on a live chip shows nothing.
    if (hit.kind != Hit::onChip)
        return;
    Post *post = m_cells[hit.cell].posts.value(hit.chip);
    if (!post || post->isDeleted())
        return;
    // popup() returns at once, so the menu stays open without blocking this handler.
    m_actions.chipMenu(post, this)->popup(event->globalPos());
}

bool MonthGrid::event(QEvent *event)
{
    // Tooltips follow the hit test: a chip shows its post's body and the day number a hint. The
    // rectangle passed along hides the tip once the pointer leaves that area.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Hit hit = hitTest(help->pos());
        if (hit.kind == Hit::onChip) {
            if (Post *post = m_cells[hit.cell].posts.value(hit.chip); post && !post->isDeleted()) {
                QToolTip::showText(help->globalPos(), post->body(), this, chipRect(hit.cell, hit.chip).toRect());
                return true;
            }
        } else if (hit.kind == Hit::onDayNumber) {
            QToolTip::showText(help->globalPos(), u"Voir la journée"_s, this, dayNumberRect(hit.cell).toRect());
            return true;
        }
        // Anywhere else a shown tip is hidden and the event is ignored, but it is reported as
        // handled so the base class adds no tooltip of its own.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void MonthGrid::dragEnterEvent(QDragEnterEvent *event)
{
    // Any text payload is accepted while hovering; whether it names a post is only checked on
    // drop.
    if (!event->mimeData()->hasText())
        return;
    event->acceptProposedAction();
    m_dropCell = hitTest(event->position()).cell;
    update();
}

void MonthGrid::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasText())
        return;
    event->acceptProposedAction();
    const int cell = hitTest(event->position()).cell;
    if (cell != m_dropCell) {
        m_dropCell = cell;
        update();
    }
}

void MonthGrid::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropCell = -1;
    update();
}

void MonthGrid::dropEvent(QDropEvent *event)
{
    // The target highlight is cleared before any check, so a refused drop leaves no outline
    // behind.
    m_dropCell = -1;
    update();
    const int cell = hitTest(event->position()).cell;
    // The event stays ignored unless the move is saved, so the drag source sees no move when a
    // drop is refused.
    event->ignore();
    if (cell < 0 || !event->mimeData()->hasText())
        return;
    // The date comes first: a past day refuses whatever is dropped on it.
    const QDateTime day = m_cells[cell].day;
    if (m_actions.rules().isPastDay(day))
        return;
    // An unknown or stale payload resolves to null and the drop does nothing.
    Post *post = PostDragPayload::resolve({event->mimeData()->text()}, m_actions.context());
    if (!post)
        return;
    // monthDropDate combines the target day with the post's current schedule, which may be empty,
    // and may give no date. A false result from movePost also leaves the drop unaccepted.
    const std::optional<QDateTime> date = m_actions.rules().monthDropDate(day, post->scheduledAt());
    if (!date || !m_actions.movePost(post, *date))
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

} // namespace vesko
