#pragma once
// Marketing occasions of one market (public holidays, commercial events, seasonal moments) with their dates,
// for the assistant's prompts and preset idea cards. Pure computation in a Gregorian calendar of the user's time
// zone, whatever calendar the user picked: no storage, no state between calls, callable from any thread with its
// own calendar. Nothing fails; an occasion whose date cannot be built is left out.
#include "assistant/CalendarContext.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vesko {

struct Occasion {
    QString id;     // the row's slug, "-" and the table year: "new-year-2026"
    QString name;   // display name, French for most markets
    QDateTime date; // the occasion's day at 12:00 local time
    QString symbol; // the name of the icon drawn beside it ("heart.fill"), looked up by the interface
    QString hint;   // a short content idea

    friend bool operator==(const Occasion &, const Occasion &) = default;

    // The occasions of the market in the window from the start of the day of `from` to `from` plus `days`
    // calendar days (both included), taken from the tables of the year of `from` and the next, sorted by date;
    // occasions of the same date keep table order. `calendar` gives the time zone; its own calendar system
    // and locale play no part.
    static QList<Occasion> upcoming(const QString &country, const QDateTime &from, int days,
                                    const CalendarContext &calendar);
    // With the device's time zone.
    static QList<Occasion> upcoming(const QString &country, const QDateTime &from, int days);

    // Every occasion of that year for that market, in table order. The code is upper-cased, nothing else.
    static QList<Occasion> occasions(const QString &country, int year, const CalendarContext &calendar);
};

// The date rules of the table, each at 12:00 local time, nothing when the calendar cannot build the date.
// `gregorian` must be a Gregorian calendar (gregorianCalendar below).
namespace OccasionDates {

CalendarContext gregorianCalendar(const CalendarContext &userCalendar);

std::optional<QDateTime> fixedDay(int year, int month, int day, const CalendarContext &gregorian);
// weekday 1 = Sunday ... 7 = Saturday; ordinal 1 to 4 counts from the month's start, -1 is the last one.
std::optional<QDateTime> nthWeekday(int year, int month, int weekday, int ordinal, const CalendarContext &gregorian);
std::optional<QDateTime> addDays(const std::optional<QDateTime> &date, int days, const CalendarContext &gregorian);

// The anonymous Gregorian computus.
std::optional<QDateTime> easterSunday(int year, const CalendarContext &gregorian);
// The day after the fourth Thursday of November.
std::optional<QDateTime> blackFriday(int year, const CalendarContext &gregorian);
// The last Sunday of May, or the first Sunday of June when Pentecost falls on it.
std::optional<QDateTime> frenchMothersDay(int year, const CalendarContext &gregorian);

} // namespace OccasionDates

QString describe(const Occasion &occasion);
char *toString(const Occasion &occasion);

} // namespace vesko
