/*
 * Applies the calendar's time rules on top of CalendarPeriods and an injected clock; each rule
 * calls now() afresh, so results move with the clock. Target dates are built through the
 * calendar's atTimeOfDay, falling back to the given day when that gives nothing, then pushed
 * forward with std::max to the required lead over now.
 */
#include "ui/calendar/CalendarScheduling.h"

#include "assistant/DefaultPostTime.h"
#include "model/PostStatus.h"
#include "model/WholeMinute.h"

#include <algorithm>

namespace vesko {

// Without a clock, the system's current local time is used.
CalendarScheduling::CalendarScheduling(const CalendarPeriods &periods, CalendarClock clock)
    : m_periods(periods)
    , m_clock(clock ? std::move(clock) : CalendarClock([] { return QDateTime::currentDateTime(); }))
{
}

bool CalendarScheduling::isPastDay(const QDateTime &day) const
{
    // Comparing starts of day makes any time today count as not past, even 00:00 after now.
    return m_periods.startOfDay(day) < m_periods.startOfDay(now());
}

bool CalendarScheduling::isToday(const QDateTime &day) const
{
    return m_periods.isSameDay(day, now());
}

QDateTime CalendarScheduling::monthCreationDate(const QDateTime &day) const
{
    return defaultPostTime(day, now(), m_periods.calendar());
}

std::optional<QDateTime> CalendarScheduling::monthDropDate(const QDateTime &day,
                                                           const std::optional<QDateTime> &oldDate) const
{
    if (isPastDay(day))
        return std::nullopt;
    const CalendarContext &calendar = m_periods.calendar();
    const QDateTime current = now();
    const QDateTime timeSource = oldDate ? *oldDate : defaultPostTime(day, current, calendar);
    // Keeps only the hour and minute of the time source; the day itself when the calendar cannot
    // build that time.
    const QDateTime target =
        calendar.atTimeOfDay(day, calendar.hour(timeSource), calendar.minute(timeSource), 0).value_or(day);
    // Example: at 14:58, a post from 09:00 dropped on today lands at 15:03, not 09:00.
    return std::max(target, current.addSecs(dropLeadSeconds));
}

QDateTime CalendarScheduling::slotDate(const QDateTime &day, int hour) const
{
    return m_periods.calendar().atTimeOfDay(day, hour, 0, 0).value_or(day);
}

bool CalendarScheduling::isSlotLocked(const QDateTime &slotStart) const
{
    // Strict comparison: at 11:30 a slot starting at 10:00 is locked (before 10:30), one starting
    // at 10:30 is not.
    return slotStart < now().addSecs(-slotLockSeconds);
}

std::optional<QDateTime> CalendarScheduling::slotCreationDate(const QDateTime &slotStart) const
{
    if (isSlotLocked(slotStart))
        return std::nullopt;
    // Example: slot 10:00, now 10:20, not locked (10:00 ≥ 09:20); result is the later of 10:00 and
    // nextWholeMinute applied to 10:30.
    return std::max(slotStart, nextWholeMinute(now().addSecs(creationLeadSeconds)));
}

std::optional<QDateTime> CalendarScheduling::slotDropDate(const QDateTime &slotStart) const
{
    if (isSlotLocked(slotStart))
        return std::nullopt;
    return std::max(slotStart, now().addSecs(dropLeadSeconds));
}

qreal CalendarScheduling::yOffset(const QDateTime &moment) const
{
    const CalendarContext &calendar = m_periods.calendar();
    // Fractional hours from hour and minute: 07:30 gives 1.5 rows past 06:00, so 96 px; seconds
    // are ignored.
    const qreal hours = calendar.hour(moment) + calendar.minute(moment) / 60.0;
    return std::max<qreal>(0, hours - firstHour) * hourHeight;
}

int CalendarScheduling::firstVisibleHour() const
{
    // One hour before now, clamped to 6…23: at 03:40 this gives 2, raised to 6; at 15:10 it gives
    // 14.
    return std::max(firstHour, std::min(m_periods.calendar().hour(now()) - 1, lastHour));
}

qreal CalendarScheduling::dayTintOpacity(int posts)
{
    // Two posts give 0.24; four would give 0.48 and are capped at 0.4; zero or negative counts
    // give no tint.
    return posts <= 0 ? 0 : std::min(posts * 0.12, 0.4);
}

ChipMenuState CalendarScheduling::chipMenuState(PostStatus status, bool inFlight)
{
    // publishHint is left empty in every case.
    return {status != PostStatus::published && !inFlight, !inFlight};
}

} // namespace vesko
