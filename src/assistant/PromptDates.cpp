/*
 * Turns period words, day and month pairs, weekday names and day offsets into days relative to
 * today, using only the calendar's own arithmetic. When a calendar step gives nothing, periodRange
 * falls back to the base day it started from, while the other functions return nothing.
 */
#include "assistant/PromptDates.h"

using namespace Qt::StringLiterals;

namespace vesko::PromptDates {

namespace {

// Weekday numbering runs from 1 for Sunday to 7 for Saturday, so Monday is 2.
constexpr int kMonday = 2;

QDateTime orBase(const std::optional<QDateTime> &value, const QDateTime &base)
{
    return value.value_or(base);
}

} // namespace

std::pair<QDateTime, QDateTime> periodRange(PeriodKind kind, const QDateTime &today, const CalendarContext &calendar)
{
    // Example: Wednesday (4) gives (4 - 2 + 7) % 7 = 2. Sunday (1) gives 6, so its week began six
    // days earlier.
    const int daysSinceMonday = (calendar.weekday(today) - kMonday + 7) % 7;
    const QDateTime weekStart = orBase(calendar.addDays(today, -daysSinceMonday), today);
    switch (kind) {
    case PeriodKind::thisWeek:
        return {today, orBase(calendar.addDays(weekStart, 6), weekStart)};
    case PeriodKind::nextWeek: {
        const QDateTime next = orBase(calendar.addDays(weekStart, 7), weekStart);
        return {next, orBase(calendar.addDays(next, 6), next)};
    }
    case PeriodKind::weekend: {
        const QDateTime saturday = orBase(calendar.addDays(weekStart, 5), weekStart);
        // On Sunday, Saturday has passed, so the weekend starts today.
        return {saturday >= today ? saturday : today, orBase(calendar.addDays(weekStart, 6), weekStart)};
    }
    case PeriodKind::thisMonth:
        return {today, orBase(calendar.lastDayOfMonth(today), today)};
    case PeriodKind::nextMonth: {
        const QDateTime inNextMonth = orBase(calendar.addMonths(today, 1), today);
        return {orBase(calendar.firstDayOfMonth(inNextMonth), inNextMonth),
                orBase(calendar.lastDayOfMonth(inNextMonth), inNextMonth)};
    }
    }
    // Reached only by a value outside the enumerators.
    return {today, today};
}

std::optional<QDateTime> makeDate(int day, int month, std::optional<int> year, const QDateTime &today,
                                  const CalendarContext &calendar)
{
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    if (year)
        return calendar.dateFromDay(*year >= 0 && *year <= 99 ? 2000 + *year : *year, month, day);
    // The next such day from today on; 29 February waits for the next leap year.
    const int thisYear = calendar.year(today);
    // Eight years always holds a leap year, e.g. from 2097 the next 29 February is in 2104.
    for (int y = thisYear; y <= thisYear + 8; ++y) {
        const auto date = calendar.dateFromDay(y, month, day);
        if (date && *date >= today)
            return date;
    }
    return std::nullopt;
}

std::optional<QDateTime> nextWeekday(int weekday, const QDateTime &today, const CalendarContext &calendar)
{
    // Example: from Friday (6) to Monday (2), (2 - 6 + 7) % 7 = 3 days ahead. The same weekday
    // gives 0, which becomes 7.
    int ahead = (weekday - calendar.weekday(today) + 7) % 7;
    if (ahead == 0)
        ahead = 7;
    return calendar.addDays(today, ahead);
}

std::optional<QDateTime> dayOffset(int days, const QDateTime &today, const CalendarContext &calendar)
{
    return calendar.addDays(today, days);
}

bool monthFirstInNumericDates(const CalendarContext &calendar)
{
    // Only the exact region code "US" counts.
    return calendar.region() == u"US"_s;
}

} // namespace vesko::PromptDates
