// Periods, dates and weekdays relative to today in Europe/Paris, across month and year ends and
// both daylight-saving changes of 2025 (30 March, 26 October), and the calendar operations under them.
#include "ParisCalendar.h"
#include "assistant/CalendarContext.h"
#include "assistant/PromptDates.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

} // namespace

// These types appear as QTest columns below, so QFETCH needs them registered.
Q_DECLARE_METATYPE(vesko::PeriodKind)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QDateTime>)

class tst_PromptDates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void periodRange_data();
    void periodRange();
    void makeDate_data();
    void makeDate();
    void nextWeekday_data();
    void nextWeekday();
    void daysAcrossDaylightSaving();
    void startOfDayWhenMidnightIsSkipped();
    void startOfDayAskedHourAfterHour_data();
    void startOfDayAskedHourAfterHour();
    void numericOrder();
};

// Each row gives today, a period kind and the expected first and last day. Weeks run Monday to
// Sunday; this week and this month start at today, not at the start of the week or month; the
// weekend on a Saturday or Sunday starts at today, otherwise at the coming Saturday; next week and
// next month cover the whole following week or month.
void tst_PromptDates::periodRange_data()
{
    using enum PeriodKind;
    QTest::addColumn<QDateTime>("today");
    QTest::addColumn<PeriodKind>("kind");
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("last");
    // 10 March 2025 is a Monday; the Saturday and Sunday of that week are the 15th and 16th.
    const QDateTime monday = day(2025, 3, 10), sunday = day(2025, 3, 16), saturday = day(2025, 3, 15);
    QTest::newRow("monday this week") << monday << thisWeek << monday << day(2025, 3, 16);
    QTest::newRow("monday next week") << monday << nextWeek << day(2025, 3, 17) << day(2025, 3, 23);
    QTest::newRow("monday weekend") << monday << weekend << saturday << sunday;
    // On a Sunday, this week and the weekend both shrink to that single day.
    QTest::newRow("sunday this week") << sunday << thisWeek << sunday << sunday;
    QTest::newRow("sunday weekend") << sunday << weekend << sunday << sunday;
    QTest::newRow("sunday next week") << sunday << nextWeek << day(2025, 3, 17) << day(2025, 3, 23);
    QTest::newRow("saturday weekend") << saturday << weekend << saturday << sunday;
    // 27 March 2025 is a Thursday; its week and weekend end on Sunday 30 March, the day clocks go
    // forward in Paris.
    QTest::newRow("week of spring change") << day(2025, 3, 27) << thisWeek << day(2025, 3, 27) << day(2025, 3, 30);
    QTest::newRow("weekend of spring change") << day(2025, 3, 27) << weekend << day(2025, 3, 29) << day(2025, 3, 30);
    QTest::newRow("week after spring change") << day(2025, 3, 27) << nextWeek << day(2025, 3, 31) << day(2025, 4, 6);
    QTest::newRow("on the spring change") << day(2025, 3, 30) << nextWeek << day(2025, 3, 31) << day(2025, 4, 6);
    QTest::newRow("weekend of autumn change") << day(2025, 10, 22) << weekend << day(2025, 10, 25) << day(2025, 10, 26);
    QTest::newRow("week after autumn change") << day(2025, 10, 22) << nextWeek << day(2025, 10, 27) << day(2025, 11, 2);
    QTest::newRow("last day of month") << day(2025, 1, 31) << thisMonth << day(2025, 1, 31) << day(2025, 1, 31);
    // From 31 January, next month is all of February: 28 days in 2025, and 29 in 2028 in the next
    // row.
    QTest::newRow("31 January next month") << day(2025, 1, 31) << nextMonth << day(2025, 2, 1) << day(2025, 2, 28);
    QTest::newRow("leap February") << day(2028, 1, 31) << nextMonth << day(2028, 2, 1) << day(2028, 2, 29);
    QTest::newRow("month of spring change") << day(2025, 3, 14) << thisMonth << day(2025, 3, 14) << day(2025, 3, 31);
    // 29 December 2025 is a Monday, so its week runs into 2026, ending Sunday 4 January, and next
    // week starts 5 January.
    QTest::newRow("year end this week") << day(2025, 12, 29) << thisWeek << day(2025, 12, 29) << day(2026, 1, 4);
    QTest::newRow("year end next week") << day(2025, 12, 29) << nextWeek << day(2026, 1, 5) << day(2026, 1, 11);
    QTest::newRow("year end this month") << day(2025, 12, 29) << thisMonth << day(2025, 12, 29) << day(2025, 12, 31);
    QTest::newRow("year end next month") << day(2025, 12, 29) << nextMonth << day(2026, 1, 1) << day(2026, 1, 31);
    // 31 December 2025 is a Wednesday: the weekend is the first Saturday and Sunday of 2026.
    QTest::newRow("new year's eve weekend") << day(2025, 12, 31) << weekend << day(2026, 1, 3) << day(2026, 1, 4);
}

void tst_PromptDates::periodRange()
{
    QFETCH(QDateTime, today);
    QFETCH(PeriodKind, kind);
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, last);
    // periodRange returns the first and last day as a pair; both are compared as full QDateTime
    // values, time and zone included.
    const auto [from, to] = PromptDates::periodRange(kind, today, paris());
    QCOMPARE(from, first);
    QCOMPARE(to, last);
}

// Rows give today, day, month, an optional year, and the date expected or none for a date that
// cannot exist. A two-digit year is read in the 2000s (25 gives 2025, 24 gives 2024); a written
// year is kept even when past; with no year, a date before today moves to next year while today
// itself stays.
void tst_PromptDates::makeDate_data()
{
    QTest::addColumn<QDateTime>("today");
    QTest::addColumn<int>("dayOfMonth");
    QTest::addColumn<int>("month");
    QTest::addColumn<std::optional<int>>("year");
    QTest::addColumn<std::optional<QDateTime>>("expected");
    const QDateTime today = day(2025, 3, 14);
    // none and nothing stand for no year given and no date expected.
    const std::optional<int> none;
    const std::optional<QDateTime> nothing;
    QTest::newRow("two-digit year, passed") << today << 14 << 3 << std::optional(25) << std::optional(day(2025, 3, 14));
    QTest::newRow("written year, past") << today << 1 << 3 << std::optional(2024) << std::optional(day(2024, 3, 1));
    QTest::newRow("today") << today << 14 << 3 << none << std::optional(today);
    QTest::newRow("passed goes to next year") << day(2025, 1, 2) << 1 << 1 << none << std::optional(day(2026, 1, 1));
    QTest::newRow("new year's day on it") << day(2025, 1, 1) << 1 << 1 << none << std::optional(day(2025, 1, 1));
    QTest::newRow("new year's eve on it") << day(2025, 12, 31) << 31 << 12 << none << std::optional(day(2025, 12, 31));
    QTest::newRow("spring change day") << today << 30 << 3 << none << std::optional(day(2025, 3, 30));
    QTest::newRow("autumn change day") << today << 26 << 10 << none << std::optional(day(2025, 10, 26));
    // Day 0, month 13, day 32 and 31 February cannot be built and give no date.
    QTest::newRow("day 0") << today << 0 << 5 << none << nothing;
    QTest::newRow("month 13") << today << 12 << 13 << none << nothing;
    QTest::newRow("day 32") << today << 32 << 1 << none << nothing;
    QTest::newRow("31 February") << today << 31 << 2 << none << nothing;
    // A written year does not rescue an impossible day: 30 February 2024 and 31 April 2025 still
    // give none.
    QTest::newRow("30 February with year") << today << 30 << 2 << std::optional(2024) << nothing;
    QTest::newRow("31 April") << today << 31 << 4 << std::optional(2025) << nothing;
    QTest::newRow("29 February of a leap year")
        << today << 29 << 2 << std::optional(24) << std::optional(day(2024, 2, 29));
    // 29 February with a written year needs a leap year: 2024 yes (row above), 2025 no. With no
    // year, from 14 March 2025 the next 29 February is in 2028, since 2026 and 2027 have none.
    QTest::newRow("29 February of another year") << today << 29 << 2 << std::optional(2025) << nothing;
    QTest::newRow("29 February, next leap year") << today << 29 << 2 << none << std::optional(day(2028, 2, 29));
}

void tst_PromptDates::makeDate()
{
    QFETCH(QDateTime, today);
    QFETCH(int, dayOfMonth);
    QFETCH(int, month);
    QFETCH(std::optional<int>, year);
    QFETCH(std::optional<QDateTime>, expected);
    QCOMPARE(PromptDates::makeDate(dayOfMonth, month, year, today, paris()), expected);
}

// The weekday numbers follow from the rows: 1 is Sunday, 2 Monday, 3 Tuesday, 5 Thursday, 7
// Saturday. The result is strictly after today: asking for Monday on Monday 10 March gives the
// 17th, a full week on.
void tst_PromptDates::nextWeekday_data()
{
    QTest::addColumn<QDateTime>("today");
    QTest::addColumn<int>("weekday");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("monday on a monday") << day(2025, 3, 10) << 2 << day(2025, 3, 17);
    QTest::newRow("sunday on a saturday") << day(2025, 3, 15) << 1 << day(2025, 3, 16);
    QTest::newRow("onto the spring change") << day(2025, 3, 29) << 1 << day(2025, 3, 30);
    // 29 March 2025 is a Saturday; the next Monday is two days on, past the 23-hour day of 30
    // March.
    QTest::newRow("over the spring change") << day(2025, 3, 29) << 2 << day(2025, 3, 31);
    QTest::newRow("over the autumn change") << day(2025, 10, 25) << 3 << day(2025, 10, 28);
    QTest::newRow("into next year") << day(2025, 12, 31) << 5 << day(2026, 1, 1);
    QTest::newRow("into next month") << day(2025, 2, 27) << 7 << day(2025, 3, 1);
}

void tst_PromptDates::nextWeekday()
{
    QFETCH(QDateTime, today);
    QFETCH(int, weekday);
    QFETCH(QDateTime, expected);
    // nextWeekday returns an optional; every row here expects a value.
    QCOMPARE(PromptDates::nextWeekday(weekday, today, paris()), std::optional(expected));
}

void tst_PromptDates::daysAcrossDaylightSaving()
{
    // Days are added on the calendar: the day of the spring change lasts 23 hours, the autumn one 25.
    const CalendarContext calendar = paris();
    const auto springDay = PromptDates::dayOffset(1, day(2025, 3, 29), calendar);
    const auto afterSpring = PromptDates::dayOffset(2, day(2025, 3, 29), calendar);
    QCOMPARE(springDay, std::optional(day(2025, 3, 30)));
    QCOMPARE(afterSpring, std::optional(day(2025, 3, 31)));
    // 23 hours between the two midnights shows dayOffset moves by calendar day: adding 48 hours to
    // midnight of 29 March would reach 01:00 on 31 March instead.
    QCOMPARE(springDay->secsTo(*afterSpring), 23 * 3600);
    const auto autumnDay = PromptDates::dayOffset(1, day(2025, 10, 25), calendar);
    const auto afterAutumn = PromptDates::dayOffset(2, day(2025, 10, 25), calendar);
    // 26 October gains an hour, so 25 hours separate its midnight from the next.
    QCOMPARE(autumnDay->secsTo(*afterAutumn), 25 * 3600);
    QCOMPARE(afterAutumn, std::optional(day(2025, 10, 27)));
    // The start of a day reached from its last hour, on both change days.
    QCOMPARE(calendar.startOfDay(QDateTime(QDate(2025, 3, 30), QTime(23, 59), kParis)), day(2025, 3, 30));
    QCOMPARE(calendar.startOfDay(QDateTime(QDate(2025, 10, 26), QTime(23, 59), kParis)), day(2025, 10, 26));
    // 30 March 2025 is a Sunday, and Sunday is weekday 1.
    QCOMPARE(calendar.weekday(day(2025, 3, 30)), 1);
}

void tst_PromptDates::startOfDayWhenMidnightIsSkipped()
{
    // In Santiago, clocks went from 24:00 to 01:00 on 8 September 2024: that day starts at 01:00.
    const CalendarContext santiago(u"America/Santiago"_s, u"es_CL"_s);
    const QTimeZone zone("America/Santiago");
    const QDateTime noon(QDate(2024, 9, 8), QTime(12, 0), zone);
    const QDateTime start = santiago.startOfDay(noon);
    QCOMPARE(start, QDateTime(QDate(2024, 9, 8), QTime(1, 0), zone));
    // Adding one day to midnight of 7 September lands on that 01:00 start, not on a midnight that
    // did not exist.
    QCOMPARE(santiago.addDays(QDateTime(QDate(2024, 9, 7), QTime(0, 0), zone), 1), std::optional(start));
}

// Each row starts at midnight one or two days before a clock change in its zone: Paris 30 March
// and 26 October 2025, Santiago 8 September 2024; the four days scanned from there cross the
// change.
void tst_PromptDates::startOfDayAskedHourAfterHour_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("from");
    const QTimeZone paris("Europe/Paris");
    const QTimeZone santiago("America/Santiago");
    QTest::newRow("spring change") << u"Europe/Paris"_s << QDateTime(QDate(2025, 3, 29), QTime(0, 0), paris);
    QTest::newRow("autumn change") << u"Europe/Paris"_s << QDateTime(QDate(2025, 10, 25), QTime(0, 0), paris);
    QTest::newRow("skipped midnight") << u"America/Santiago"_s << QDateTime(QDate(2024, 9, 6), QTime(0, 0), santiago);
}

void tst_PromptDates::startOfDayAskedHourAfterHour()
{
    // One calendar asked again and again, as the prompt field asks on every key, answers as a fresh one does,
    // from the last minute of a day to the first of the next and across clock changes.
    QFETCH(QString, zone);
    QFETCH(QDateTime, from);
    // One calendar kept across the whole loop, while a fresh one per moment serves as reference,
    // so an answer that depends on earlier calls shows up as a mismatch.
    const CalendarContext reused(zone, u"fr_FR"_s);
    // Four days of minutes in steps of 29: since 29 and 60 share no factor, the samples fall on
    // every minute of the hour in turn, about 199 moments in all.
    for (int minutes = 0; minutes < 4 * 24 * 60; minutes += 29) {
        const QDateTime moment = from.addSecs(qint64(minutes) * 60);
        const CalendarContext fresh(zone, u"fr_FR"_s);
        QCOMPARE(reused.startOfDay(moment), fresh.startOfDay(moment));
        // One second earlier reaches the last second of the previous day whenever a sample sits on
        // a day's first moment, as the first sample, at midnight, does.
        QCOMPARE(reused.startOfDay(moment.addSecs(-1)), fresh.startOfDay(moment.addSecs(-1)));
    }
}

// Month-first numeric dates come from the locale: among these only en_US says yes; en_GB and fr
// say no, and fr with no region is read like fr_FR.
void tst_PromptDates::numericOrder()
{
    QVERIFY(!PromptDates::monthFirstInNumericDates(paris()));
    QVERIFY(PromptDates::monthFirstInNumericDates(CalendarContext(u"America/New_York"_s, u"en_US"_s)));
    QVERIFY(!PromptDates::monthFirstInNumericDates(CalendarContext(u"Europe/London"_s, u"en_GB"_s)));
    QVERIFY(!PromptDates::monthFirstInNumericDates(CalendarContext(u"Europe/Paris"_s, u"fr"_s)));
}

VESKO_TEST_MAIN(tst_PromptDates)
#include "tst_PromptDates.moc"
