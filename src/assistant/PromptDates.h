#pragma once
// Date rules of the entity extractor: how a period word, a day and month, a weekday name or a day
// offset becomes days relative to today. Every result is the start of a day in the given calendar;
// nothing means the date cannot be made and the extractor drops the candidate.
#include "assistant/CalendarContext.h"

#include <QDateTime>
#include <optional>
#include <utility>

namespace vesko {

enum class PeriodKind { thisWeek, nextWeek, weekend, thisMonth, nextMonth };

namespace PromptDates {

// First and last day of a period. Weeks run from Monday to Sunday whatever the locale says;
// this week and this month start today, next week and next month are whole.
std::pair<QDateTime, QDateTime> periodRange(PeriodKind kind, const QDateTime &today, const CalendarContext &calendar);

// A day and month with an optional year. Years 0 to 99 mean 2000 to 2099; a written year is used
// even when the day has passed. Without a year, the next such day from today on (today included).
// A day that its month does not have (31 April, 29 February outside leap years) gives nothing.
std::optional<QDateTime> makeDate(int day, int month, std::optional<int> year, const QDateTime &today,
                                  const CalendarContext &calendar);

// The next day with that weekday (1 Sunday ... 7 Saturday), never today: from 1 to 7 days ahead.
std::optional<QDateTime> nextWeekday(int weekday, const QDateTime &today, const CalendarContext &calendar);

std::optional<QDateTime> dayOffset(int days, const QDateTime &today, const CalendarContext &calendar);

// Numeric dates are read month first only in the United States.
bool monthFirstInNumericDates(const CalendarContext &calendar);

} // namespace PromptDates
} // namespace vesko
