#pragma once
// The calendar's rules on time: which days and hour slots still take new and moved posts, the date a click or a
// drop gives, where a post sits on the timeline, how strongly a mini-month day is tinted, and which of a chip's
// menu entries are offered. Reads the current time from the clock it is given; no widgets.
//
// A moved post never lands less than five minutes ahead (a post due at once would be published within the
// scheduler's next pass), and a new one never less than ten minutes ahead.
#include "ui/calendar/CalendarPeriods.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace vesko {

enum class PostStatus;

using CalendarClock = std::function<QDateTime()>;

struct ChipMenuState {
    bool publishEnabled = true;
    bool deleteEnabled = true;
    // Why "Publier maintenant" is refused, when the user can do something about it; empty otherwise.
    QString publishHint;
};

class CalendarScheduling {
public:
    static constexpr int firstHour = 6;
    static constexpr int lastHour = 23;
    static constexpr qreal hourHeight = 64;
    static constexpr qint64 dropLeadSeconds = 300;
    static constexpr qint64 creationLeadSeconds = 600;
    static constexpr qint64 slotLockSeconds = 3600;

    CalendarScheduling(const CalendarPeriods &periods, CalendarClock clock);

    QDateTime now() const { return m_clock(); }
    const CalendarPeriods &periods() const { return m_periods; }

    // A day strictly before today; today itself is not past.
    bool isPastDay(const QDateTime &day) const;
    bool isToday(const QDateTime &day) const;
    // Where a click on a day of the month grid proposes the new post (the default post time of that day).
    QDateTime monthCreationDate(const QDateTime &day) const;
    // Where a post dropped on a day of the month grid goes: that day at the post's old hour and minute (the day's
    // default post time for a post without a date), a time skipped by daylight saving resolving to the first time
    // after the gap and a repeated one to its first occurrence, and never before now + 300 s. Nothing for a past
    // day.
    std::optional<QDateTime> monthDropDate(const QDateTime &day, const std::optional<QDateTime> &oldDate) const;

    // The start of the hour slot: the day at hour:00, resolved like a drop; the day itself when the calendar
    // cannot give it.
    QDateTime slotDate(const QDateTime &day, int hour) const;
    // A slot that began more than one hour ago takes neither clicks nor drops.
    bool isSlotLocked(const QDateTime &slotStart) const;
    // The later of the slot's start and now + 600 s; nothing when the slot is locked.
    std::optional<QDateTime> slotCreationDate(const QDateTime &slotStart) const;
    // The later of the slot's start and now + 300 s; nothing when the slot is locked.
    std::optional<QDateTime> slotDropDate(const QDateTime &slotStart) const;
    // Distance from the top of the 06:00 row; earlier times sit on the first row.
    qreal yOffset(const QDateTime &moment) const;
    // The hour row the timeline first scrolls to: one hour before now, between 06:00 and 23:00.
    int firstVisibleHour() const;

    // Opacity of the tint of a mini-month day with `posts` posts: 0.12 per post, at most 0.4.
    static qreal dayTintOpacity(int posts);
    // "Publier maintenant" is offered unless the post is published or being published; "Supprimer" unless the
    // post is being published.
    static ChipMenuState chipMenuState(PostStatus status, bool inFlight);

private:
    const CalendarPeriods &m_periods;
    CalendarClock m_clock;
};

} // namespace vesko
