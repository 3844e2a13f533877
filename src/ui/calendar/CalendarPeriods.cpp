/*
 * Date arithmetic and formatting for the calendar views, through a CalendarContext and ICU.
 * interval gives the half-open span [start, end) of a mode around a moment. Titles, period keys,
 * week grids and mini-month cells are built from that span or from weekInterval. ICU formatters
 * are created per skeleton on first use and kept in a hash held by shared pointer, so copies of
 * this object share one cache. Most methods give nullopt or an empty list when a calendar step
 * fails.
 */
#include "ui/calendar/CalendarPeriods.h"

#include <algorithm>

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QString fromIcu(const icu::UnicodeString &s)
{
    // ICU and Qt both store UTF-16 code units, so the buffer is read as QChars and copied into the
    // QString.
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

icu::UnicodeString toIcu(const QString &s)
{
    // The same reinterpretation in the other direction; the length is counted in UTF-16 code
    // units.
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

} // namespace

// Only whitespace starts a new word. The first letter of each word is upper-cased and the rest
// lower-cased: "semaine prochaine" becomes "Semaine Prochaine", and "après-midi" becomes
// "Après-midi".
QString capitalizedWords(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool atWordStart = true;
    for (QChar c : text) {
        if (c.isSpace()) {
            atWordStart = true;
            out.append(c);
            continue;
        }
        out.append(atWordStart ? c.toUpper() : c.toLower());
        atWordStart = false;
    }
    return out;
}

CalendarPeriods::CalendarPeriods(CalendarContext calendar)
    : m_calendar(std::move(calendar))
    , m_formatters(std::make_shared<QHash<QString, std::shared_ptr<icu::DateFormat>>>())
{
}

QString CalendarPeriods::format(const QDateTime &moment, const QString &skeleton) const
{
    // value() gives a null pointer when this skeleton has no cached formatter yet.
    std::shared_ptr<icu::DateFormat> formatter = m_formatters->value(skeleton);
    if (!formatter) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale(m_calendar.localeId().toUtf8().constData());
        formatter.reset(icu::DateFormat::createInstanceForSkeleton(toIcu(skeleton), locale, status));
        // On failure the moment is shown as ISO text and nothing is cached, so the next call tries
        // again.
        if (U_FAILURE(status) || !formatter)
            return moment.toString(Qt::ISODate);
        // The formatter uses the calendar's time zone, so its text names the same day the calendar
        // computes.
        formatter->setTimeZone(m_calendar.icuTimeZone());
        m_formatters->insert(skeleton, formatter);
    }
    icu::UnicodeString text;
    // UDate holds milliseconds since the epoch.
    formatter->format(UDate(moment.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

std::optional<DateInterval> CalendarPeriods::weekInterval(const QDateTime &moment) const
{
    const QDateTime day = m_calendar.startOfDay(moment);
    // back counts the days since the week's first day. Weekday 4 with first weekday 2 gives 2;
    // weekday 1 with first weekday 2 gives (1 - 2 + 7) % 7 = 6.
    const int back = (m_calendar.weekday(day) - m_calendar.firstWeekday() + 7) % 7;
    const std::optional<QDateTime> start = m_calendar.addDays(day, -back);
    if (!start)
        return std::nullopt;
    // The end is exclusive: the first day of the next week.
    const std::optional<QDateTime> end = m_calendar.addDays(*start, 7);
    if (!end)
        return std::nullopt;
    return DateInterval{*start, *end};
}

std::optional<DateInterval> CalendarPeriods::interval(CalendarMode mode, const QDateTime &moment) const
{
    switch (mode) {
    case CalendarMode::day: {
        const QDateTime start = m_calendar.startOfDay(moment);
        const std::optional<QDateTime> end = m_calendar.addDays(start, 1);
        if (!end)
            return std::nullopt;
        return DateInterval{start, *end};
    }
    case CalendarMode::week:
        return weekInterval(moment);
    case CalendarMode::month: {
        const std::optional<QDateTime> start = m_calendar.firstDayOfMonth(moment);
        if (!start)
            return std::nullopt;
        // The month ends where the next month begins.
        const std::optional<QDateTime> end = m_calendar.addMonths(*start, 1);
        if (!end)
            return std::nullopt;
        return DateInterval{*start, *end};
    }
    case CalendarMode::year: {
        const int year = m_calendar.year(moment);
        // The year runs from the first day of the year to the first day of the next.
        const std::optional<QDateTime> start = m_calendar.dateFromDay(year, 1, 1);
        const std::optional<QDateTime> end = m_calendar.dateFromDay(year + 1, 1, 1);
        if (!start || !end)
            return std::nullopt;
        return DateInterval{*start, *end};
    }
    }
    return std::nullopt;
}

QString CalendarPeriods::title(CalendarMode mode, const QDateTime &anchor) const
{
    switch (mode) {
    case CalendarMode::day:
        return capitalizedWords(format(anchor, u"EEEEdMMMMy"_s));
    case CalendarMode::week: {
        const std::optional<DateInterval> week = weekInterval(anchor);
        if (!week)
            return {};
        // Stepping back one second from the exclusive end lands on the week's last day, not the
        // next week's first.
        return format(week->start, u"dMMM"_s) + u" – "_s + format(week->end.addSecs(-1), u"dMMMy"_s);
    }
    case CalendarMode::month:
        return capitalizedWords(format(anchor, u"MMMMy"_s));
    case CalendarMode::year:
        return format(anchor, u"y"_s);
    }
    return {};
}

QString CalendarPeriods::periodKey(CalendarMode mode, const QDateTime &anchor) const
{
    const std::optional<DateInterval> period = interval(mode, anchor);
    // The key is the period's start in whole seconds, so two anchors in the same period share it.
    // Without an interval, the anchor itself is used.
    const QDateTime start = period ? period->start : anchor;
    // Truncated towards zero, as whole seconds are for dates before 1970 too.
    return QString::number(start.toMSecsSinceEpoch() / 1000);
}

QDateTime CalendarPeriods::shifted(CalendarMode mode, const QDateTime &anchor, int step) const
{
    std::optional<QDateTime> moved;
    switch (mode) {
    // A week shifts by 7 × step days and a year by 12 × step months; a negative step moves back.
    case CalendarMode::day:
        moved = m_calendar.addDays(anchor, step);
        break;
    case CalendarMode::week:
        moved = m_calendar.addDays(anchor, 7 * step);
        break;
    case CalendarMode::month:
        moved = m_calendar.addMonths(anchor, step);
        break;
    case CalendarMode::year:
        moved = m_calendar.addMonths(anchor, 12 * step);
        break;
    }
    // A failed shift leaves the anchor unchanged.
    if (!moved)
        return anchor;
    // Keep the anchor's time of day where the day has it, so the period never depends on the time lost.
    const int hour = m_calendar.hour(anchor);
    const int minute = m_calendar.minute(anchor);
    // When the calendar cannot set that time on the new day, the shifted moment is kept as is.
    return m_calendar.atTimeOfDay(*moved, hour, minute, 0).value_or(*moved);
}

QList<QDateTime> CalendarPeriods::weekDays(const QDateTime &anchor) const
{
    QList<QDateTime> days;
    const std::optional<DateInterval> week = weekInterval(anchor);
    if (!week)
        return days;
    // A day whose addition fails is skipped, so the list can hold fewer than 7 days.
    for (int offset = 0; offset < 7; ++offset) {
        if (const std::optional<QDateTime> day = m_calendar.addDays(week->start, offset))
            days.append(*day);
    }
    return days;
}

QList<QList<QDateTime>> CalendarPeriods::monthWeeks(const QDateTime &month) const
{
    QList<QList<QDateTime>> rows;
    const std::optional<DateInterval> range = interval(CalendarMode::month, month);
    if (!range)
        return rows;
    // Rows run from the week holding the month's first day to the week holding its last moment. A
    // month starting mid-week therefore begins with days of the previous month.
    const std::optional<DateInterval> first = weekInterval(range->start);
    const std::optional<DateInterval> last = weekInterval(range->end.addSecs(-1));
    if (!first || !last)
        return rows;
    QList<QDateTime> row;
    for (QDateTime day = first->start; day < last->end;) {
        row.append(day);
        if (row.size() == 7) {
            rows.append(row);
            row.clear();
        }
        const std::optional<QDateTime> next = m_calendar.addDays(day, 1);
        // When addDays fails or does not move forward, the loop steps 24 hours instead, so it
        // always ends.
        day = next && *next > day ? *next : day.addSecs(86400);
    }
    // A partial row is kept when the span is not a whole number of weeks.
    if (!row.isEmpty())
        rows.append(row);
    return rows;
}

QStringList CalendarPeriods::weekdaySymbols() const
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(m_calendar.localeId().toUtf8().constData());
    icu::DateFormatSymbols symbols(locale, status);
    QStringList names;
    if (U_FAILURE(status))
        return names;
    int32_t count = 0;
    const icu::UnicodeString *weekdays = symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE,
                                                             icu::DateFormatSymbols::ABBREVIATED);
    // ICU's list starts with an empty entry so that Sunday is at 1.
    QStringList sundayFirst;
    // Index 0 is skipped. Periods are removed from the abbreviations, so "lun." becomes "lun".
    for (int32_t i = 1; i < count; ++i)
        sundayFirst.append(fromIcu(weekdays[i]).remove(u'.'));
    // Any count other than seven is returned as read, without rotation.
    if (sundayFirst.size() != 7)
        return sundayFirst;
    // The first weekday is clamped to 1–7 and rotated to the front. With 2, the list runs from
    // Monday and ends on Sunday.
    const int first = qBound(1, m_calendar.firstWeekday(), 7) - 1;
    names = sundayFirst.mid(first) + sundayFirst.mid(0, first);
    return names;
}

QList<std::optional<QDateTime>> CalendarPeriods::miniMonthCells(const QDateTime &month) const
{
    QList<std::optional<QDateTime>> cells;
    const std::optional<DateInterval> range = interval(CalendarMode::month, month);
    if (!range)
        return cells;
    // The leading empty cells use the same count as weekInterval's back: the days before the
    // month's first day in its week.
    const int leading = (m_calendar.weekday(range->start) - m_calendar.firstWeekday() + 7) % 7;
    for (int i = 0; i < leading; ++i)
        cells.append(std::nullopt);
    // When the calendar cannot give the month's length, 30 days are used.
    const int days = m_calendar.daysInMonth(range->start).value_or(30);
    // A day whose addition fails is appended as an empty cell.
    for (int d = 0; d < days; ++d)
        cells.append(m_calendar.addDays(range->start, d));
    return cells;
}

QList<QDateTime> CalendarPeriods::monthsOfYear(const QDateTime &year) const
{
    QList<QDateTime> months;
    const std::optional<DateInterval> range = interval(CalendarMode::year, year);
    if (!range)
        return months;
    for (int i = 0; i < 12; ++i) {
        // A month whose addition fails is skipped.
        if (const std::optional<QDateTime> month = m_calendar.addMonths(range->start, i))
            months.append(*month);
    }
    return months;
}

bool CalendarPeriods::isSameDay(const QDateTime &a, const QDateTime &b) const
{
    // Two moments share a day when the calendar gives them the same start of day.
    return m_calendar.startOfDay(a) == m_calendar.startOfDay(b);
}

// upper_bound in indexOf needs the starts sorted, so days must be given in ascending order.
DayLookup CalendarPeriods::dayLookup(const QList<QDateTime> &days) const
{
    DayLookup lookup;
    for (const QDateTime &day : days)
        lookup.m_starts.append(m_calendar.startOfDay(day).toMSecsSinceEpoch());
    // 25 hours in milliseconds.
    constexpr qint64 longestDay = 25 * 3600 * 1000; // a day that gains an hour
    for (qsizetype i = 0; i < lookup.m_starts.size(); ++i) {
        const qint64 start = lookup.m_starts[i];
        // Consecutive days end where the next begins (no calendar call); otherwise the calendar says where the day
        // ends, one day later, or 24 hours when it cannot.
        if (i + 1 < lookup.m_starts.size() && lookup.m_starts[i + 1] > start
            && lookup.m_starts[i + 1] - start <= longestDay) {
            lookup.m_ends.append(lookup.m_starts[i + 1]);
            continue;
        }
        // The day is rebuilt in its own time zone before one day is added.
        const QDateTime from = QDateTime::fromMSecsSinceEpoch(start, days[i].timeZone());
        const std::optional<QDateTime> next = m_calendar.addDays(from, 1);
        // When the calendar cannot add the day, the day is taken to last 24 hours.
        lookup.m_ends.append(next ? m_calendar.startOfDay(*next).toMSecsSinceEpoch() : start + 86'400'000);
    }
    return lookup;
}

// upper_bound finds the first start after the moment, and the entry before it is the only
// candidate. With starts [0, 100] and ends [100, 200], 150 gives index 1 and -5 gives -1. A moment
// past that day's end, in a gap between listed days, also gives -1.
int DayLookup::indexOf(const QDateTime &moment) const
{
    const qint64 at = moment.toMSecsSinceEpoch();
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), at);
    if (after == m_starts.cbegin())
        return -1;
    const auto index = int(after - m_starts.cbegin()) - 1;
    return at < m_ends[index] ? index : -1;
}

bool CalendarPeriods::isPostOnDay(const std::optional<QDateTime> &scheduledAt, const QDateTime &day) const
{
    // A post without a date is on no day.
    return scheduledAt && isSameDay(*scheduledAt, day);
}

} // namespace vesko
