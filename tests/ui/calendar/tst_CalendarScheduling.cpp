// The calendar's time rules against a fixed clock in Paris: where month-cell drops land (old time kept across a
// clock change, never before now + 300 s, never on a past day), which hour slots are locked, what a slot click
// and drop give, the timeline's vertical placement, the mini-month tint and the chip's menu states.
#include "model/PostStatus.h"
#include "ui/calendar/CalendarScheduling.h"

#include "ParisTimes.h"
#include "support/TestMain.h"

#include "support/TestMain.h"
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;
using namespace vesko::test;

// Registering these types lets QTest::addColumn and QFETCH carry an optional date and a post
// status in data rows; QTest needs every column type to be a known metatype.
Q_DECLARE_METATYPE(std::optional<QDateTime>)
Q_DECLARE_METATYPE(vesko::PostStatus)

namespace {

} // namespace

// Each test builds its own CalendarScheduling from a Paris, fr_FR CalendarPeriods and a clock
// lambda that returns a fixed moment, so results never depend on the real time of the run.
class tst_CalendarScheduling : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void monthDrop_data();
    void monthDrop();
    void repeatedTimeTakesTheFirstOccurrence();
    void monthCreationUsesTheDefaultPostTime();
    void slotRules_data();
    void slotRules();
    void yOffset_data();
    void yOffset();
    void firstVisibleHour_data();
    void firstVisibleHour();
    void dayTint_data();
    void dayTint();
    void chipMenu_data();
    void chipMenu();
};

// An empty oldDate is a post with no date, and an empty expected result is a refused drop. With
// now at 14:37, a drop on today is floored at 14:37 + 300 s = 14:42.
void tst_CalendarScheduling::monthDrop_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("day");
    QTest::addColumn<std::optional<QDateTime>>("oldDate");
    QTest::addColumn<std::optional<QDateTime>>("expected");

    // All rows share one now, so only the day and the old time change from row to row.
    const QDateTime now = at(2027, 3, 20, 14, 37);
    QTest::newRow("later day keeps hour and minute, drops seconds")
        << now << at(2027, 3, 24) << std::optional(at(2027, 3, 21, 14, 37, 45))
        << std::optional(at(2027, 3, 24, 14, 37));
    QTest::newRow("past day refused") << now << at(2027, 3, 19) << std::optional(at(2027, 3, 25, 9))
                                      << std::optional<QDateTime>();
    // The old time of day is already over today: the post goes five minutes ahead, never into the past.
    QTest::newRow("today, earlier time floored to now + 300 s")
        << now << at(2027, 3, 20) << std::optional(at(2027, 3, 25, 9)) << std::optional(at(2027, 3, 20, 14, 42));
    // 14:39 is still ahead of now, but it is earlier than 14:42, so the floor applies to
    // near-future times as well as to past ones.
    QTest::newRow("today, two minutes ahead floored")
        << now << at(2027, 3, 20) << std::optional(at(2027, 3, 25, 14, 39)) << std::optional(at(2027, 3, 20, 14, 42));
    QTest::newRow("today, later time kept")
        << now << at(2027, 3, 20) << std::optional(at(2027, 3, 25, 18, 5)) << std::optional(at(2027, 3, 20, 18, 5));
    // Without an old time, a later day gets 10:00 and today gets the default post time. Here 14:37
    // plus one hour is 15:37, which rounds up to the full hour 16:00.
    QTest::newRow("no date, later day: 10:00")
        << now << at(2027, 3, 24) << std::optional<QDateTime>() << std::optional(at(2027, 3, 24, 10));
    QTest::newRow("no date, today: default post time")
        << now << at(2027, 3, 20) << std::optional<QDateTime>() << std::optional(at(2027, 3, 20, 16));
    // 02:30 does not exist on 28 March 2027 in Paris: the first time after the gap.
    QTest::newRow("time skipped by the clock change")
        << now << at(2027, 3, 28) << std::optional(at(2027, 3, 25, 2, 30)) << std::optional(at(2027, 3, 28, 3, 0));
    // 27 March is still at UTC+1 and 29 March is already at UTC+2, so keeping the wall time 09:15
    // moves the UTC instant by one hour; a plain shift of 48 hours would fail this row.
    QTest::newRow("time kept across the clock change")
        << now << at(2027, 3, 29) << std::optional(at(2027, 3, 27, 9, 15)) << std::optional(at(2027, 3, 29, 9, 15));
}

// Presence is compared first; then instants are compared as milliseconds since the epoch, so
// results equal by instant pass even if their time zone representation differs.
void tst_CalendarScheduling::monthDrop()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, day);
    QFETCH(std::optional<QDateTime>, oldDate);
    QFETCH(std::optional<QDateTime>, expected);
    const CalendarPeriods periods(CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s));
    // The lambda captures now by value, so every call made by the rules sees the same fixed
    // moment.
    const CalendarScheduling rules(periods, [now] { return now; });
    const std::optional<QDateTime> result = rules.monthDropDate(day, oldDate);
    QCOMPARE(result.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(result->toMSecsSinceEpoch(), expected->toMSecsSinceEpoch());
}

// now is 20 October, so 31 October is a future day and no floor applies: only the choice between
// the two 02:30 instants is being tested.
void tst_CalendarScheduling::repeatedTimeTakesTheFirstOccurrence()
{
    const CalendarPeriods periods(CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s));
    const QDateTime now = at(2027, 10, 20, 12);
    const CalendarScheduling rules(periods, [now] { return now; });
    // On 31 October 2027 02:30 happens twice; the first is 00:30 UTC (summer time).
    const std::optional<QDateTime> result = rules.monthDropDate(at(2027, 10, 31), at(2027, 10, 25, 2, 30));
    QVERIFY(result);
    QCOMPARE(result->toUTC(), QDateTime(QDate(2027, 10, 31), QTime(0, 30), QTimeZone::utc()));
}

// Creating on today gives 16:00 (14:37 + 1 h, rounded up to the full hour); creating on a later
// day gives 10:00. A day counts as past up to 23:59 on the day before and no longer from today's
// midnight.
void tst_CalendarScheduling::monthCreationUsesTheDefaultPostTime()
{
    const CalendarPeriods periods(CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s));
    const QDateTime now = at(2027, 3, 20, 14, 37);
    const CalendarScheduling rules(periods, [now] { return now; });
    QCOMPARE(rules.monthCreationDate(at(2027, 3, 20)), at(2027, 3, 20, 16));
    QCOMPARE(rules.monthCreationDate(at(2027, 3, 22)), at(2027, 3, 22, 10));
    QVERIFY(rules.isPastDay(at(2027, 3, 19, 23, 59)));
    QVERIFY(!rules.isPastDay(at(2027, 3, 20, 0)));
}

// A locked slot gives no creation date and no drop date. For locked rows, created and dropped are
// filled with invalid dates that are never read.
void tst_CalendarScheduling::slotRules_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("slot");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QDateTime>("created");
    QTest::addColumn<QDateTime>("dropped");

    // The seconds show the two roundings. Creation gives 14:30:12 + 600 s = 14:40:12, rounded up
    // to 14:41. A drop gives 14:30:12 + 300 s = 14:35:12, seconds kept.
    const QDateTime afternoon = at(2027, 3, 20, 14, 30, 12);
    // Together with the 14:00:00 row below, this locates the lock: a slot stays open until now is
    // more than one hour past the slot's start, and exactly one hour is still open.
    QTest::newRow("13:00 at 14:30 is locked") << afternoon << at(2027, 3, 20, 13) << true << QDateTime() << QDateTime();
    // A new post is proposed on the minute (rounded up, so the lead time holds); a moved one keeps its seconds.
    QTest::newRow("14:00 at 14:30 is open, floored")
        << afternoon << at(2027, 3, 20, 14) << false << at(2027, 3, 20, 14, 41) << at(2027, 3, 20, 14, 35, 12);
    QTest::newRow("13:00 at 14:00:00 is open")
        << at(2027, 3, 20, 14) << at(2027, 3, 20, 13) << false << at(2027, 3, 20, 14, 10) << at(2027, 3, 20, 14, 5);
    // Tomorrow is far past both leads, so creation and drop both take the slot's start unchanged.
    QTest::newRow("tomorrow keeps the slot's start")
        << afternoon << at(2027, 3, 21, 9) << false << at(2027, 3, 21, 9) << at(2027, 3, 21, 9);
}

// Both optional results must agree with the lock flag. The final check does not depend on now and
// runs on every row.
void tst_CalendarScheduling::slotRules()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, slot);
    QFETCH(bool, locked);
    QFETCH(QDateTime, created);
    QFETCH(QDateTime, dropped);
    const CalendarPeriods periods(CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s));
    const CalendarScheduling rules(periods, [now] { return now; });
    QCOMPARE(rules.isSlotLocked(slot), locked);
    QCOMPARE(rules.slotCreationDate(slot).has_value(), !locked);
    QCOMPARE(rules.slotDropDate(slot).has_value(), !locked);
    if (!locked) {
        QCOMPARE(*rules.slotCreationDate(slot), created);
        QCOMPARE(*rules.slotDropDate(slot), dropped);
    }
    // The slot of 02:00 on the day the clocks go forward starts at 03:00.
    QCOMPARE(rules.slotDate(at(2027, 3, 28), 2), at(2027, 3, 28, 3));
}

// The expected values fit 06:00 as y = 0 and 64 per hour: 10:30 gives (10 - 6) * 64 + 30 * 64 / 60
// = 288, and 10:15 gives 256 + 16 = 272. Earlier times are clamped to 0, and 23:30 gives 1088 + 32
// = 1120.
void tst_CalendarScheduling::yOffset_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<qreal>("y");
    QTest::newRow("before the first row") << at(2027, 3, 20, 5, 30) << 0.0;
    QTest::newRow("06:00") << at(2027, 3, 20, 6) << 0.0;
    QTest::newRow("10:30") << at(2027, 3, 20, 10, 30) << 288.0;
    QTest::newRow("10:15") << at(2027, 3, 20, 10, 15) << 272.0;
    QTest::newRow("23:30, no upper bound") << at(2027, 3, 20, 23, 30) << 1120.0;
}

void tst_CalendarScheduling::yOffset()
{
    QFETCH(QDateTime, moment);
    QFETCH(qreal, y);
    const CalendarPeriods periods(CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s));
    // This clock returns an invalid date, which shows that yOffset works from the moment alone.
    const CalendarScheduling rules(periods, [] { return QDateTime(); });
    QCOMPARE(rules.yOffset(moment), y);
}

// The rows fit now's hour minus one, never below 6: 14:20 gives 13, 23:30 gives 22, and 03:00 is
// raised to 6.
void tst_CalendarScheduling::firstVisibleHour_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("hour");
    QTest::newRow("03:00") << at(2027, 3, 20, 3) << 6;
    QTest::newRow("14:20") << at(2027, 3, 20, 14, 20) << 13;
    QTest::newRow("23:30") << at(2027, 3, 20, 23, 30) << 22;
}

void tst_CalendarScheduling::firstVisibleHour()
{
    QFETCH(QDateTime, now);
    QFETCH(int, hour);
    const CalendarPeriods periods(CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s));
    const CalendarScheduling rules(periods, [now] { return now; });
    QCOMPARE(rules.firstVisibleHour(), hour);
}

void tst_CalendarScheduling::dayTint_data()
{
    QTest::addColumn<int>("posts");
    QTest::addColumn<qreal>("opacity");
    QTest::newRow("none") << 0 << 0.0;
    QTest::newRow("one") << 1 << 0.12;
    QTest::newRow("two") << 2 << 0.24;
    QTest::newRow("three") << 3 << 0.36;
    QTest::newRow("four") << 4 << 0.4;
    QTest::newRow("many") << 40 << 0.4;
}

void tst_CalendarScheduling::dayTint()
{
    QFETCH(int, posts);
    QFETCH(qreal, opacity);
    // qFuzzyCompare cannot compare against 0, so 1 is added to both sides; without it the "none"
    // row could not pass.
    QVERIFY(qFuzzyCompare(1 + CalendarScheduling::dayTintOpacity(posts), 1 + opacity));
}

// When not in flight, publish is enabled for draft, scheduled and failed posts, and disabled for
// published ones. Being in flight disables both publish and delete whatever the status.
void tst_CalendarScheduling::chipMenu_data()
{
    QTest::addColumn<PostStatus>("status");
    QTest::addColumn<bool>("inFlight");
    QTest::addColumn<bool>("publish");
    QTest::addColumn<bool>("remove");
    QTest::newRow("draft") << PostStatus::draft << false << true << true;
    QTest::newRow("scheduled") << PostStatus::scheduled << false << true << true;
    QTest::newRow("failed can be retried") << PostStatus::failed << false << true << true;
    QTest::newRow("published") << PostStatus::published << false << false << true;
    QTest::newRow("being published") << PostStatus::publishing << true << false << false;
    QTest::newRow("scheduled but in flight") << PostStatus::scheduled << true << false << false;
}

void tst_CalendarScheduling::chipMenu()
{
    QFETCH(PostStatus, status);
    QFETCH(bool, inFlight);
    QFETCH(bool, publish);
    QFETCH(bool, remove);
    const ChipMenuState state = CalendarScheduling::chipMenuState(status, inFlight);
    QCOMPARE(state.publishEnabled, publish);
    QCOMPARE(state.deleteEnabled, remove);
}

VESKO_TEST_MAIN(tst_CalendarScheduling)
#include "tst_CalendarScheduling.moc"
