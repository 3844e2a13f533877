/*
 * Turns the rows of OccasionTable into dated occasions for one market. occasions and upcoming both
 * start by building a Gregorian calendar in the user's time zone. occasionsIn then fetches the
 * rows for the upper-cased country code, dateOf applies each row's rule through the OccasionDates
 * helpers, and each date is put at noon. A row whose date cannot be built is skipped. upcoming
 * reads the tables for the year of from and for the next year, so a window that crosses New Year
 * still finds January occasions; it then keeps the occasions inside the window and sorts them by
 * date.
 */
#include "assistant/Occasion.h"

#include "assistant/OccasionTable.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace vesko {

namespace OccasionDates {

namespace {

constexpr int kNoon = 12;
// These follow the table's weekday numbers, where 1 is Sunday, so Thursday is 5.
constexpr int kSunday = 1;
constexpr int kThursday = 5;

std::optional<QDateTime> atNoon(const std::optional<QDateTime> &day, const CalendarContext &gregorian)
{
    if (!day)
        return std::nullopt;
    return gregorian.atTimeOfDay(*day, kNoon, 0, 0);
}

} // namespace

CalendarContext gregorianCalendar(const CalendarContext &userCalendar)
{
    // Only the time zone of the user's calendar is kept. The locale keyword forces the Gregorian
    // calendar, whatever system the user picked.
    return CalendarContext(userCalendar.icuTimeZone(), u"en_US_POSIX@calendar=gregorian"_s);
}

std::optional<QDateTime> fixedDay(int year, int month, int day, const CalendarContext &gregorian)
{
    return atNoon(gregorian.dateFromDay(year, month, day), gregorian);
}

std::optional<QDateTime> nthWeekday(int year, int month, int weekday, int ordinal, const CalendarContext &gregorian)
{
    // Ordinals 1 to 5 and -1 are accepted. Zero, other negatives, and weekdays outside 1 to 7 give
    // nothing.
    if (weekday < 1 || weekday > 7 || ordinal == 0 || ordinal < -1 || ordinal > 5)
        return std::nullopt;
    const std::optional<QDateTime> first = gregorian.dateFromDay(year, month, 1);
    if (!first)
        return std::nullopt;
    if (ordinal == -1) {
        const std::optional<QDateTime> last = gregorian.lastDayOfMonth(*first);
        if (!last)
            return std::nullopt;
        // Steps back from the month's last day to the wanted weekday. Example: for the last Sunday
        // of May 2025, May 31 is a Saturday (7), so back = (7 - 1 + 7) % 7 = 6 and the day is 31 -
        // 6 = 25.
        const int back = (gregorian.weekday(*last) - weekday + 7) % 7;
        return atNoon(gregorian.dateFromDay(year, month, gregorian.day(*last) - back), gregorian);
    }
    // Goes from the first of the month to the first wanted weekday, then adds whole weeks.
    // Example: for the fourth Thursday of November 2025, November 1 is a Saturday (7), so 1 + (5 -
    // 7 + 7) % 7 + 21 = 27.
    const int day = 1 + (weekday - gregorian.weekday(*first) + 7) % 7 + 7 * (ordinal - 1);
    // A fifth weekday the month does not have gives nothing rather than a day of the next month.
    return atNoon(gregorian.dateFromDay(year, month, day), gregorian);
}

std::optional<QDateTime> addDays(const std::optional<QDateTime> &date, int days, const CalendarContext &gregorian)
{
    if (!date)
        return std::nullopt;
    // Counts calendar days, then sets the time to noon again.
    return atNoon(gregorian.addDays(*date, days), gregorian);
}

std::optional<QDateTime> easterSunday(int year, const CalendarContext &gregorian)
{
    // Example for 2025: a = 11, h = 23, l = 6 and m = 0, so h + l - 7m + 114 = 143. That gives
    // month 143 / 31 = 4 and day 143 % 31 + 1 = 20, which is April 20.
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return fixedDay(year, month, day, gregorian);
}

std::optional<QDateTime> blackFriday(int year, const CalendarContext &gregorian)
{
    // When the fourth Thursday cannot be built, addDays passes the nothing on.
    return addDays(nthWeekday(year, 11, kThursday, 4, gregorian), 1, gregorian);
}

std::optional<QDateTime> frenchMothersDay(int year, const CalendarContext &gregorian)
{
    const std::optional<QDateTime> lastSundayOfMay = nthWeekday(year, 5, kSunday, -1, gregorian);
    if (!lastSundayOfMay)
        return std::nullopt;
    const std::optional<QDateTime> easter = easterSunday(year, gregorian);
    if (!easter)
        return std::nullopt;
    // Pentecost is 49 days after Easter. Example for 2025: April 20 + 49 is June 8, which differs
    // from May 25, so May 25 is kept.
    const std::optional<QDateTime> pentecost = addDays(easter, 49, gregorian);
    // When Pentecost cannot be built, the last Sunday of May stands.
    if (!pentecost)
        return lastSundayOfMay;
    // Compares days rather than times, even though both dates are at noon.
    if (gregorian.startOfDay(*pentecost) == gregorian.startOfDay(*lastSundayOfMay))
        return nthWeekday(year, 6, kSunday, 1, gregorian);
    return lastSundayOfMay;
}

} // namespace OccasionDates

namespace {

std::optional<QDateTime> dateOf(const OccasionTable::Row &row, int year, const CalendarContext &gregorian)
{
    using OccasionTable::DateRule;
    switch (row.rule) {
    case DateRule::fixedDay:
        return OccasionDates::fixedDay(year, row.month, row.day, gregorian);
    case DateRule::nthWeekday:
        return OccasionDates::nthWeekday(year, row.month, row.day, row.ordinal, gregorian);
    case DateRule::easter:
        return OccasionDates::addDays(OccasionDates::easterSunday(year, gregorian), row.offset, gregorian);
    case DateRule::blackFriday:
        return OccasionDates::addDays(OccasionDates::blackFriday(year, gregorian), row.offset, gregorian);
    case DateRule::frenchMothersDay:
        return OccasionDates::frenchMothersDay(year, gregorian);
    }
    // Reached only for a rule value outside the enumeration.
    return std::nullopt;
}

QList<Occasion> occasionsIn(const QString &country, int year, const CalendarContext &gregorian)
{
    QList<Occasion> out;
    // Example: the slug "new-year" in 2026 gives the id "new-year-2026".
    const QString suffix = u'-' + QString::number(year);
    // Upper-casing is the only change made to the code, so a code with spaces, or any code not in
    // the table, gets the group for other markets.
    for (const OccasionTable::Row &row : OccasionTable::rows(country.toUpper())) {
        const std::optional<QDateTime> date = dateOf(row, year, gregorian);
        if (!date)
            continue;
        out.append(Occasion{QString::fromUtf16(row.slug) + suffix, QString::fromUtf16(row.name), *date,
                            QString::fromUtf16(row.symbol), QString::fromUtf16(row.hint)});
    }
    return out;
}

} // namespace

QList<Occasion> Occasion::occasions(const QString &country, int year, const CalendarContext &calendar)
{
    return occasionsIn(country, year, OccasionDates::gregorianCalendar(calendar));
}

QList<Occasion> Occasion::upcoming(const QString &country, const QDateTime &from, int days,
                                   const CalendarContext &calendar)
{
    const CalendarContext gregorian = OccasionDates::gregorianCalendar(calendar);
    const int year = gregorian.year(from);
    // The window ends `days` calendar days after from, at the same hour, minute and second. When
    // the calendar cannot build that day, last falls back to from, which keeps only occasions
    // between the start of that day and from.
    const std::optional<QDateTime> endDay = gregorian.addDays(from, days);
    std::optional<QDateTime> end;
    if (endDay)
        end = gregorian.atTimeOfDay(*endDay, gregorian.hour(from), gregorian.minute(from), from.time().second());
    // Keep the sub-minute part of `from` so that the window ends exactly `days` days after it.
    if (end)
        end = end->addMSecs(from.time().msec());
    const QDateTime last = end.value_or(from);
    const QDateTime start = gregorian.startOfDay(from);

    QList<Occasion> out;
    // Example: from 2025-12-20 15:30 with days 14 gives a window up to 2026-01-03 15:30. Christmas
    // and New Year's Eve come from the 2025 table and New Year from the 2026 table. Occasions
    // earlier in the year of from fall before start and are dropped.
    for (const Occasion &occasion : occasionsIn(country, year, gregorian) + occasionsIn(country, year + 1, gregorian)) {
        if (occasion.date >= start && occasion.date <= last)
            out.append(occasion);
    }
    std::stable_sort(out.begin(), out.end(), [](const Occasion &a, const Occasion &b) { return a.date < b.date; });
    return out;
}

QList<Occasion> Occasion::upcoming(const QString &country, const QDateTime &from, int days)
{
    return upcoming(country, from, days, CalendarContext::current());
}

QString describe(const Occasion &occasion)
{
    // Puts the fields on one line, with the name in French quotes and the symbol in brackets.
    return u"%1 « %2 » %3 [%4] %5"_s.arg(occasion.id, occasion.name, occasion.date.toString(Qt::ISODate),
                                         occasion.symbol, occasion.hint);
}

char *toString(const Occasion &occasion)
{
    // qstrdup allocates the copy with new[], so the caller frees it with delete[], which is the
    // form that QTest's toString overloads use.
    return qstrdup(describe(occasion).toUtf8().constData());
}

} // namespace vesko
