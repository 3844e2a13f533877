#pragma once
// The calendar's date arithmetic and texts, in the user's calendar (time zone, first weekday, locale): the period
// of each mode around an anchor, the header title, the week's days, the whole weeks of a month grid, the weekday
// names, the days of a mini month and the months of a year. Pure values: no clock, no widgets.
//
// Arithmetic that the calendar cannot carry out gives nothing (an empty list, the anchor itself), never a guess in
// multiples of 86,400 seconds, except where a one-day step falls back to it as described below.
#include "assistant/CalendarContext.h"
#include "ui/calendar/CalendarMode.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

namespace vesko {

struct DateInterval {
    QDateTime start;
    QDateTime end; // exclusive
    bool contains(const QDateTime &moment) const { return moment >= start && moment < end; }
};

// Which of a few days holds a moment, found by a binary search over the days' bounds rather than by asking the
// calendar for the moment's start of day (a page places hundreds of posts on every switch).
class DayLookup {
public:
    // The index of the day that holds `moment`, -1 when none does.
    int indexOf(const QDateTime &moment) const;

private:
    friend class CalendarPeriods;
    QList<qint64> m_starts; // milliseconds since 1970, increasing
    QList<qint64> m_ends;   // exclusive
};

class CalendarPeriods {
public:
    explicit CalendarPeriods(CalendarContext calendar);

    const CalendarContext &calendar() const { return m_calendar; }

    // The day, week, month or year that contains moment.
    std::optional<DateInterval> interval(CalendarMode mode, const QDateTime &moment) const;
    // The header title: "Mercredi 9 Décembre 2026", "7 déc. – 13 déc. 2026", "Décembre 2026", "2026" in French.
    QString title(CalendarMode mode, const QDateTime &anchor) const;
    // The start of the anchor's period in whole seconds since 1970 (the anchor itself without a period).
    QString periodKey(CalendarMode mode, const QDateTime &anchor) const;
    // The anchor moved by `step` periods of the mode (the day of month clamped: 31 January + 1 month is the last
    // day of February); the anchor itself when the calendar cannot.
    QDateTime shifted(CalendarMode mode, const QDateTime &anchor, int step) const;
    // The seven days of the anchor's week, from the locale's first weekday.
    QList<QDateTime> weekDays(const QDateTime &anchor) const;
    // The whole weeks that cover the month of `month`, as rows of day starts (four to six rows).
    QList<QList<QDateTime>> monthWeeks(const QDateTime &month) const;
    // Short stand-alone weekday names without periods, from the first weekday ("lun", "mar" … in French).
    QStringList weekdaySymbols() const;
    // A mini month: empty cells (nothing) before the first day so that columns follow the week, then each day.
    QList<std::optional<QDateTime>> miniMonthCells(const QDateTime &month) const;
    // The first instants of the twelve months of the year of `year`.
    QList<QDateTime> monthsOfYear(const QDateTime &year) const;

    QDateTime startOfDay(const QDateTime &moment) const { return m_calendar.startOfDay(moment); }
    bool isSameDay(const QDateTime &a, const QDateTime &b) const;
    // The bounds of `days`, given in increasing order, for placing moments among them.
    DayLookup dayLookup(const QList<QDateTime> &days) const;
    // Whether a post dated `scheduledAt` belongs to `day`; a post without a date belongs to no day.
    bool isPostOnDay(const std::optional<QDateTime> &scheduledAt, const QDateTime &day) const;

    // The locale's text for a date by an ICU skeleton ("EEE", "jmm", "LLLL", …), in the calendar's time zone.
    QString format(const QDateTime &moment, const QString &skeleton) const;
    // The day of month without leading zero.
    QString dayNumber(const QDateTime &moment) const { return QString::number(m_calendar.day(moment)); }

private:
    std::optional<DateInterval> weekInterval(const QDateTime &moment) const;

    CalendarContext m_calendar;
    // Formatters are costly to build: one per skeleton, shared by copies (main thread only).
    std::shared_ptr<QHash<QString, std::shared_ptr<icu::DateFormat>>> m_formatters;
};

// Every word with an upper-case first letter and the rest lower case, as titles are written.
QString capitalizedWords(const QString &text);

} // namespace vesko
