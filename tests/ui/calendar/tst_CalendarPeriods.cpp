// The calendar's periods and texts in a fixed zone and locale: titles per mode, week and month intervals with the
// locale's first weekday, the whole weeks of a month grid, weekday names, mini-month cells and navigation.
#include "ui/calendar/CalendarPeriods.h"

#include "ParisTimes.h"
#include "support/TestMain.h"
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;
using namespace vesko::test;

// Registers CalendarMode with the meta-type system, which it needs to be a QTest data column.
Q_DECLARE_METATYPE(vesko::CalendarMode)

namespace {

// The default of noon keeps anchors away from midnight and from the early-morning clock changes.
QDateTime parisTime(int y, int mo, int d, int h = 12, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), paris);
}

// Every test uses the Paris zone; only the locale varies, fr_FR by default.
CalendarPeriods periods(const QString &locale = u"fr_FR"_s)
{
    return CalendarPeriods(CalendarContext(u"Europe/Paris"_s, locale));
}

} // namespace

class tst_CalendarPeriods : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titles_data();
    void titles();
    void intervals_data();
    void intervals();
    void weekDaysStartOnTheFirstWeekday();
    void monthWeeks_data();
    void monthWeeks();
    void weekdaySymbols();
    void miniMonthCells_data();
    void miniMonthCells();
    void shiftClampsTheDayOfMonth();
    void periodKeyIsTheStartOfThePeriod();
    void postOnDayUsesTheCalendarsDays();
    void dayLookup_data();
    void dayLookup();
};

// The expected titles capitalise day and month names in day and month titles but abbreviate months
// in lower case in week titles; a week across two years shows only the later year.
void tst_CalendarPeriods::titles_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<CalendarMode>("mode");
    QTest::addColumn<QDateTime>("anchor");
    QTest::addColumn<QString>("title");

    QTest::newRow("day") << u"fr_FR"_s << CalendarMode::day << parisTime(2026, 12, 9) << u"Mercredi 9 Décembre 2026"_s;
    QTest::newRow("week") << u"fr_FR"_s << CalendarMode::week << parisTime(2026, 12, 9) << u"7 déc. – 13 déc. 2026"_s;
    QTest::newRow("week across years") << u"fr_FR"_s << CalendarMode::week << parisTime(2026, 12, 30)
                                       << u"28 déc. – 3 janv. 2027"_s;
    // 23:59 on Sunday 13 December still falls in the week that starts on Monday 7.
    QTest::newRow("week on its last day, late evening")
        << u"fr_FR"_s << CalendarMode::week << parisTime(2026, 12, 13, 23, 59) << u"7 déc. – 13 déc. 2026"_s;
    QTest::newRow("month") << u"fr_FR"_s << CalendarMode::month << parisTime(2026, 12, 9) << u"Décembre 2026"_s;
    QTest::newRow("month with accent") << u"fr_FR"_s << CalendarMode::month << parisTime(2027, 2, 1)
                                       << u"Février 2027"_s;
    QTest::newRow("year") << u"fr_FR"_s << CalendarMode::year << parisTime(2026, 12, 9) << u"2026"_s;
    // A Sunday-first locale puts 9 December 2026 in the week of Sunday 6.
    QTest::newRow("week, US") << u"en_US"_s << CalendarMode::week << parisTime(2026, 12, 9)
                              << u"Dec 6 – Dec 12, 2026"_s;
}

void tst_CalendarPeriods::titles()
{
    QFETCH(QString, locale);
    QFETCH(CalendarMode, mode);
    QFETCH(QDateTime, anchor);
    QFETCH(QString, title);
    QCOMPARE(periods(locale).title(mode, anchor), title);
}

void tst_CalendarPeriods::intervals_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<CalendarMode>("mode");
    QTest::addColumn<QDateTime>("anchor");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");

    // A late-evening anchor still gives that day's midnight up to the next midnight.
    QTest::newRow("day") << u"fr_FR"_s << CalendarMode::day << parisTime(2026, 12, 9, 23, 30)
                         << parisTime(2026, 12, 9, 0) << parisTime(2026, 12, 10, 0);
    // The day the clocks go forward has 23 hours.
    QTest::newRow("day, daylight saving starts") << u"fr_FR"_s << CalendarMode::day << parisTime(2027, 3, 28)
                                                 << parisTime(2027, 3, 28, 0) << parisTime(2027, 3, 29, 0);
    // Sunday 13 December 2026 is the last day of a Monday-first week (7 to 14) but the first day
    // of a Sunday-first week (13 to 20).
    QTest::newRow("week, Monday first") << u"fr_FR"_s << CalendarMode::week << parisTime(2026, 12, 13, 22)
                                        << parisTime(2026, 12, 7, 0) << parisTime(2026, 12, 14, 0);
    QTest::newRow("week, Sunday first") << u"en_US"_s << CalendarMode::week << parisTime(2026, 12, 13, 22)
                                        << parisTime(2026, 12, 13, 0) << parisTime(2026, 12, 20, 0);
    // The week of 28 March 2027 ends at the real midnight of 29 March, 167 hours after it starts.
    QTest::newRow("week across a clock change") << u"fr_FR"_s << CalendarMode::week << parisTime(2027, 3, 28)
                                                << parisTime(2027, 3, 22, 0) << parisTime(2027, 3, 29, 0);
    // End bounds are the start of the next period: 1 March ends February.
    QTest::newRow("month") << u"fr_FR"_s << CalendarMode::month << parisTime(2027, 2, 14) << parisTime(2027, 2, 1, 0)
                           << parisTime(2027, 3, 1, 0);
    QTest::newRow("year") << u"fr_FR"_s << CalendarMode::year << parisTime(2026, 6, 1) << parisTime(2026, 1, 1, 0)
                          << parisTime(2027, 1, 1, 0);
}

void tst_CalendarPeriods::intervals()
{
    QFETCH(QString, locale);
    QFETCH(CalendarMode, mode);
    QFETCH(QDateTime, anchor);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    const std::optional<DateInterval> interval = periods(locale).interval(mode, anchor);
    // interval returns an optional; this check stops the test before a missing interval is
    // dereferenced.
    QVERIFY(interval);
    QCOMPARE(interval->start, start);
    QCOMPARE(interval->end, end);
}

void tst_CalendarPeriods::weekDaysStartOnTheFirstWeekday()
{
    // Wednesday 30 December 2026 lies in the Monday-first week from 28 December to Sunday 3
    // January; en_US starts the same week on Sunday 27.
    const QList<QDateTime> days = periods().weekDays(parisTime(2026, 12, 30));
    QCOMPARE(days.size(), 7);
    QCOMPARE(days.first(), parisTime(2026, 12, 28, 0));
    QCOMPARE(days.last(), parisTime(2027, 1, 3, 0));
    const QList<QDateTime> us = periods(u"en_US"_s).weekDays(parisTime(2026, 12, 30));
    QCOMPARE(us.first(), parisTime(2026, 12, 27, 0));
}

void tst_CalendarPeriods::monthWeeks_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("month");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("last");

    // February 2027 starts on a Monday and has 28 days: exactly four rows of its own days.
    QTest::newRow("February 2027") << u"fr_FR"_s << parisTime(2027, 2, 10) << 4 << parisTime(2027, 2, 1, 0)
                                   << parisTime(2027, 2, 28, 0);
    // August 2027 starts on a Sunday: six days of July first, six rows.
    QTest::newRow("August 2027") << u"fr_FR"_s << parisTime(2027, 8, 10) << 6 << parisTime(2027, 7, 26, 0)
                                 << parisTime(2027, 9, 5, 0);
    // With Sunday first, Sunday 1 August 2027 opens the grid and Tuesday 31 is filled out to
    // Saturday 4 September: 35 days, five rows.
    QTest::newRow("August 2027, US") << u"en_US"_s << parisTime(2027, 8, 10) << 5 << parisTime(2027, 8, 1, 0)
                                     << parisTime(2027, 9, 4, 0);
    // March 2027 starts on a Monday and ends on Wednesday 31, so the grid runs to Sunday 4 April:
    // five rows, although 28 March has only 23 hours.
    QTest::newRow("March 2027, clocks change")
        << u"fr_FR"_s << parisTime(2027, 3, 10) << 5 << parisTime(2027, 3, 1, 0) << parisTime(2027, 4, 4, 0);
}

void tst_CalendarPeriods::monthWeeks()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, month);
    QFETCH(int, rows);
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, last);
    const QList<QList<QDateTime>> weeks = periods(locale).monthWeeks(month);
    QCOMPARE(weeks.size(), rows);
    // Every row must be a whole week of 7 days, padding included.
    for (const QList<QDateTime> &row : weeks)
        QCOMPARE(row.size(), 7);
    QCOMPARE(weeks.first().first(), first);
    QCOMPARE(weeks.last().last(), last);
}

void tst_CalendarPeriods::weekdaySymbols()
{
    // French symbols are lower-case abbreviations without a period, starting on Monday; en_US
    // starts on Sunday.
    QCOMPARE(periods().weekdaySymbols(),
             QStringList({u"lun"_s, u"mar"_s, u"mer"_s, u"jeu"_s, u"ven"_s, u"sam"_s, u"dim"_s}));
    QCOMPARE(periods(u"en_US"_s).weekdaySymbols().first(), u"Sun"_s);
}

void tst_CalendarPeriods::miniMonthCells_data()
{
    QTest::addColumn<QDateTime>("month");
    QTest::addColumn<int>("leading");
    QTest::addColumn<int>("days");

    // The leading count is the number of blank cells before day 1: none for Monday 1 February
    // 2027, six for Sunday 1 August 2027, one for Tuesday 1 February 2028, which has 29 days.
    QTest::newRow("starts on the first weekday") << parisTime(2027, 2, 1) << 0 << 28;
    QTest::newRow("starts on a Sunday") << parisTime(2027, 8, 1) << 6 << 31;
    QTest::newRow("leap February") << parisTime(2028, 2, 1) << 1 << 29;
}

void tst_CalendarPeriods::miniMonthCells()
{
    QFETCH(QDateTime, month);
    QFETCH(int, leading);
    QFETCH(int, days);
    const QList<std::optional<QDateTime>> cells = periods().miniMonthCells(month);
    // The cells end on the month's last day, so their count is exactly leading + days, with no
    // trailing blanks.
    QCOMPARE(cells.size(), leading + days);
    for (int i = 0; i < leading; ++i)
        QVERIFY(!cells[i]);
    // The first filled cell is midnight of the 1st, even though month is given at noon.
    QCOMPARE(*cells[leading], periods().startOfDay(month));
}

void tst_CalendarPeriods::shiftClampsTheDayOfMonth()
{
    const CalendarPeriods p = periods();
    // 31 January plus one month clamps to 28 February, time kept.
    const QDateTime february = p.shifted(CalendarMode::month, parisTime(2027, 1, 31, 9, 15), 1);
    QCOMPARE(february, parisTime(2027, 2, 28, 9, 15));
    // The clamped day is kept: a further month gives 28 March, not 31.
    QCOMPARE(p.shifted(CalendarMode::month, february, 1), parisTime(2027, 3, 28, 9, 15));
    // A week shift keeps the wall-clock time across the clock change, so it is not a fixed 168
    // hours.
    QCOMPARE(p.shifted(CalendarMode::week, parisTime(2027, 3, 25, 2, 30), 1), parisTime(2027, 4, 1, 2, 30));
    // 02:30 does not exist on 28 March 2027: the day keeps its first time after the gap.
    QCOMPARE(p.shifted(CalendarMode::day, parisTime(2027, 3, 27, 2, 30), 1), parisTime(2027, 3, 28, 3, 0));
    // 29 February 2028 minus one year clamps to 28 February 2027.
    QCOMPARE(p.shifted(CalendarMode::year, parisTime(2028, 2, 29), -1), parisTime(2027, 2, 28));
}

void tst_CalendarPeriods::periodKeyIsTheStartOfThePeriod()
{
    const CalendarPeriods p = periods();
    // Every moment in a month gives the same key, the decimal seconds since the epoch of the
    // month's first midnight.
    QCOMPARE(p.periodKey(CalendarMode::month, parisTime(2026, 12, 9)),
             p.periodKey(CalendarMode::month, parisTime(2026, 12, 31, 23)));
    QCOMPARE(p.periodKey(CalendarMode::month, parisTime(2026, 12, 9)),
             QString::number(parisTime(2026, 12, 1, 0).toSecsSinceEpoch()));
    // A day before 1970 gives a negative number of seconds as its key.
    QCOMPARE(p.periodKey(CalendarMode::day, parisTime(1969, 12, 31, 12)),
             QString::number(parisTime(1969, 12, 31, 0).toSecsSinceEpoch()));
}

void tst_CalendarPeriods::postOnDayUsesTheCalendarsDays()
{
    const CalendarPeriods p = periods();
    // A day includes 23:59 but not the next midnight, and a post with no date is on no day.
    QVERIFY(p.isPostOnDay(parisTime(2026, 12, 9, 23, 59), parisTime(2026, 12, 9, 0)));
    QVERIFY(!p.isPostOnDay(parisTime(2026, 12, 10, 0, 0), parisTime(2026, 12, 9, 0)));
    QVERIFY(!p.isPostOnDay(std::nullopt, parisTime(2026, 12, 9, 0)));
    // 23:30 in Paris is already the next day in UTC; the calendar's zone decides.
    QVERIFY(p.isPostOnDay(QDateTime(QDate(2026, 12, 9), QTime(22, 30), QTimeZone::utc()), parisTime(2026, 12, 9, 0)));
}

void tst_CalendarPeriods::dayLookup_data()
{
    // Each row is a list of day starts that the lookup must place moments among.
    QTest::addColumn<QList<QDateTime>>("days");
    const CalendarPeriods p = periods();
    const auto grid = [&](const QDateTime &month) {
        QList<QDateTime> days;
        for (const QList<QDateTime> &row : p.monthWeeks(month))
            days += row;
        return days;
    };
    QTest::newRow("month with a 23-hour day") << grid(parisTime(2027, 3, 10));
    QTest::newRow("month with a 25-hour day") << grid(parisTime(2027, 10, 10));
    QTest::newRow("week") << p.weekDays(parisTime(2027, 3, 24));
    QTest::newRow("one day") << QList<QDateTime>{p.startOfDay(parisTime(2027, 10, 31))};
    const QList<QDateTime> week = p.weekDays(parisTime(2027, 10, 27));
    // Monday, Wednesday and Sunday of the week of 27 October 2027; moments on the missing days are
    // expected to map to -1.
    QTest::newRow("days with gaps") << QList<QDateTime>{week[0], week[2], week[6]};
}

// Placing a moment among days by their bounds gives the same day as asking the calendar for the moment's start of
// day, on days that gain or lose an hour, at every edge and between days that do not follow each other.
void tst_CalendarPeriods::dayLookup()
{
    QFETCH(QList<QDateTime>, days);
    const CalendarPeriods p = periods();
    const DayLookup lookup = p.dayLookup(days);
    QList<QDateTime> moments;
    // Sweeps from the day before the first day to two days after the last in 17-minute steps,
    // which land on varying minutes and include moments outside every day.
    for (QDateTime t = days.first().addDays(-1); t < days.last().addDays(2); t = t.addSecs(17 * 60))
        moments.append(t);
    for (const QDateTime &day : days) {
        // Adds each day's start and the millisecond on either side of it.
        for (const qint64 shift : {-1, 0, 1})
            moments.append(day.addMSecs(shift));
        // The next day comes from the calendar rather than a fixed 24 hours, so on 23- and 25-hour
        // days the edge tested is the real next midnight.
        const QDateTime next = p.calendar().addDays(day, 1).value();
        moments.append(next.addMSecs(-1));
        moments.append(next);
    }
    for (const QDateTime &moment : std::as_const(moments)) {
        const QDateTime start = p.startOfDay(moment);
        // The reference answer: the position of the moment's start of day in days, or -1 when that
        // day is not listed.
        const auto expected = int(days.indexOf(start));
        QVERIFY2(lookup.indexOf(moment) == expected,
                 qPrintable(u"%1: %2 instead of %3"_s.arg(moment.toString(Qt::ISODateWithMs))
                                .arg(lookup.indexOf(moment))
                                .arg(expected)));
    }
}

// VESKO_TEST_MAIN is used here, not the GUI variant, since nothing in these tests draws.
VESKO_TEST_MAIN(tst_CalendarPeriods)
#include "tst_CalendarPeriods.moc"
