// The default time of a new post: the next full hour at least one hour ahead today, 10:00 on any
// other day, in Europe/Paris around both daylight-saving changes and in a zone whose clocks jump at 10:00.
#include "ParisCalendar.h"
#include "assistant/DefaultPostTime.h"
#include "support/TestMain.h"

#include <QTest>
#include <unicode/simpletz.h>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

QDateTime paris(int y, int m, int d, int h, int min, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), kParis);
}

QDateTime utc(int y, int m, int d, int h, int min, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone::utc());
}

// A zone at UTC whose summer time starts at 10:00 on 30 March (10:00 to 11:00 never happens) and ends
// at 11:00 on 26 October (10:00 to 11:00 happens twice).
CalendarContext jumpAtTen()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::SimpleTimeZone zone(0, icu::UnicodeString(u"Test/JumpAtTen"), UCAL_MARCH, 30, 0, 10 * 3600 * 1000,
                                   UCAL_OCTOBER, 26, 0, 11 * 3600 * 1000, status);
    return CalendarContext(zone, u"fr_FR"_s);
}

} // namespace

class tst_DefaultPostTime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inParis_data();
    void inParis();
    void tenOClockInAGapOrTwice();
};

void tst_DefaultPostTime::inParis_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("day");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime morning = paris(2025, 3, 14, 8, 0);
    QTest::newRow("14:37:12 gives 16:00") << paris(2025, 3, 14, 14, 37, 12) << morning << paris(2025, 3, 14, 16, 0);
    QTest::newRow("14:00:20 gives 15:00:20")
        << paris(2025, 3, 14, 14, 0, 20) << morning << paris(2025, 3, 14, 15, 0, 20);
    QTest::newRow("14:59:59 gives 16:00") << paris(2025, 3, 14, 14, 59, 59) << morning << paris(2025, 3, 14, 16, 0);
    QTest::newRow("22:10 gives midnight") << paris(2025, 3, 14, 22, 10) << morning << paris(2025, 3, 15, 0, 0);
    QTest::newRow("23:30 gives 01:00 next day") << paris(2025, 3, 14, 23, 30) << morning << paris(2025, 3, 15, 1, 0);
    QTest::newRow("23:00 gives 00:00 next day") << paris(2025, 3, 14, 23, 0) << morning << paris(2025, 3, 15, 0, 0);
    QTest::newRow("31 December late") << paris(2025, 12, 31, 23, 45) << paris(2025, 12, 31, 0, 0)
                                      << paris(2026, 1, 1, 1, 0);
    QTest::newRow("spring change: 01:30 gives 04:00")
        << paris(2025, 3, 30, 1, 30) << paris(2025, 3, 30, 0, 0) << paris(2025, 3, 30, 4, 0);
    QTest::newRow("spring change: 01:00:10 gives 03:00:10")
        << paris(2025, 3, 30, 1, 0, 10) << paris(2025, 3, 30, 0, 0) << paris(2025, 3, 30, 3, 0, 10);
    QTest::newRow("autumn change: 01:30 summer time gives the second 02:00")
        << paris(2025, 10, 26, 1, 30) << paris(2025, 10, 26, 0, 0) << utc(2025, 10, 26, 1, 0);
    QTest::newRow("autumn change: second 02:30 gives 04:00")
        << utc(2025, 10, 26, 1, 30) << paris(2025, 10, 26, 0, 0) << paris(2025, 10, 26, 4, 0);
    QTest::newRow("tomorrow late gives 10:00")
        << paris(2025, 3, 14, 14, 37) << paris(2025, 3, 15, 23, 59) << paris(2025, 3, 15, 10, 0);
    QTest::newRow("yesterday gives 10:00 in the past")
        << paris(2025, 3, 14, 14, 37) << paris(2025, 3, 13, 18, 0) << paris(2025, 3, 13, 10, 0);
    QTest::newRow("spring change day") << paris(2025, 3, 14, 9, 0) << paris(2025, 3, 30, 0, 0)
                                       << paris(2025, 3, 30, 10, 0);
    QTest::newRow("autumn change day") << paris(2025, 3, 14, 9, 0) << paris(2025, 10, 26, 0, 0)
                                       << paris(2025, 10, 26, 10, 0);
    QTest::newRow("day given in another zone")
        << paris(2025, 3, 14, 9, 0) << utc(2025, 3, 15, 23, 30) << paris(2025, 3, 16, 10, 0);
}

void tst_DefaultPostTime::inParis()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, day);
    QFETCH(QDateTime, expected);
    const QDateTime result = defaultPostTime(day, now, CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s));
    QCOMPARE(result, expected);
}

void tst_DefaultPostTime::tenOClockInAGapOrTwice()
{
    const CalendarContext zone = jumpAtTen();
    const QDateTime now = utc(2025, 3, 1, 9, 0);
    // 10:00 does not exist on 30 March: the first time after the gap is 11:00 summer time.
    QCOMPARE(defaultPostTime(utc(2025, 3, 30, 0, 0), now, zone), utc(2025, 3, 30, 10, 0));
    // The day before is plain 10:00 at UTC, the day after 10:00 summer time.
    QCOMPARE(defaultPostTime(utc(2025, 3, 29, 0, 0), now, zone), utc(2025, 3, 29, 10, 0));
    QCOMPARE(defaultPostTime(utc(2025, 3, 31, 0, 0), now, zone), utc(2025, 3, 31, 9, 0));
    // 10:00 happens twice on 26 October: the first one, still in summer time.
    QCOMPARE(defaultPostTime(utc(2025, 10, 26, 0, 0), now, zone), utc(2025, 10, 26, 9, 0));
}

VESKO_TEST_MAIN(tst_DefaultPostTime)
#include "tst_DefaultPostTime.moc"
