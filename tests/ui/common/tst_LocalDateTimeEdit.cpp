// The post forms' date field across the daylight-saving changes of Europe/Paris (30 March 2025 skips 02:00-03:00,
// 26 October 2025 repeats it): the instant a wall time names, a time typed, the arrows, and an instant the field is
// given.
#include "ui/common/LocalDateTimeEdit.h"

#include "support/TestMain.h"
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

namespace {

// Every instant in these tests is in 2025 and given in UTC, so the expectations never depend on
// the machine's zone.
QDateTime utc(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute), Qt::UTC);
}

// Readable in a failure: the local time with its offset.
QString shown(const QDateTime &moment)
{
    // Moving to a fixed offset puts the offset in the ISO text, so two moments with the same wall
    // time but different offsets compare unequal.
    return moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

// Each test runs in Europe/Paris; open() builds a new window and field on each call, replacing the
// previous ones.
class tst_LocalDateTimeEdit : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    LocalDateTimeEdit *m_field = nullptr;

    // A shown field at `moment`, the keyboard in `section`.
    void open(const QDateTime &moment, QDateTimeEdit::Section section, bool tracking)
    {
        m_window = std::make_unique<QWidget>();
        m_field = new LocalDateTimeEdit(m_window.get());
        m_field->setKeyboardTracking(tracking);
        m_field->setDateTime(moment.toLocalTime());
        m_window->show();
        m_window->activateWindow();
        // Key clicks need the active window; if it never activates, the test goes on with only a
        // warning.
        if (!QTest::qWaitForWindowActive(m_window.get()))
            qWarning("the field's window is not active");
        m_field->setFocus();
        m_field->setSelectedSection(section);
    }

private Q_SLOTS:
    void init()
    {
        // tzset() makes the C library reread TZ, so local time follows Paris here and the test
        // zone again in cleanup().
        qputenv("TZ", "Europe/Paris");
        ::tzset();
    }
    void cleanup()
    {
        m_window.reset();
        qputenv("TZ", test::testTimeZone);
        ::tzset();
    }

    void wallTimes_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("preferredOffset"); // 0: none
        QTest::addColumn<QDateTime>("instant");
        const QDate spring(2025, 3, 30);
        const QDate autumn(2025, 10, 26);
        // Paris is UTC+1 in winter and UTC+2 in summer: 10:00 on 30 March is 08:00 UTC, and a
        // skipped 02:30 becomes 03:30 summer time, 01:30 UTC. In the repeat the first 02:30 (+2)
        // is 00:30 UTC, an asked offset of 3600 picks the second at 01:30 UTC, and 7 matches
        // neither, so the first is kept; after the repeat only +1 exists, so 03:00 is 02:00 UTC
        // whatever is asked.
        QTest::newRow("ordinary") << spring << QTime(10, 0) << 0 << utc(3, 30, 8, 0);
        QTest::newRow("just before the skip") << spring << QTime(1, 59) << 0 << utc(3, 30, 0, 59);
        QTest::newRow("skipped 02:30 is 03:30") << spring << QTime(2, 30) << 0 << utc(3, 30, 1, 30);
        QTest::newRow("skipped 02:00 is 03:00") << spring << QTime(2, 0) << 0 << utc(3, 30, 1, 0);
        QTest::newRow("end of the skip") << spring << QTime(3, 0) << 0 << utc(3, 30, 1, 0);
        QTest::newRow("repeated 02:30 is the first") << autumn << QTime(2, 30) << 0 << utc(10, 26, 0, 30);
        QTest::newRow("repeated, second asked") << autumn << QTime(2, 30) << 3600 << utc(10, 26, 1, 30);
        QTest::newRow("repeated, offset of neither") << autumn << QTime(2, 30) << 7 << utc(10, 26, 0, 30);
        QTest::newRow("after the repeat") << autumn << QTime(3, 0) << 7200 << utc(10, 26, 2, 0);
    }
    void wallTimes()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(int, preferredOffset);
        QFETCH(QDateTime, instant);
        const QDateTime local = localTimeAtWall(date, time,
                                                preferredOffset ? std::optional(preferredOffset) : std::nullopt);
        // The result must be in local time, not pinned to a fixed offset.
        QCOMPARE(local.timeSpec(), Qt::LocalTime);
        QCOMPARE(shown(local), shown(instant.toLocalTime()));
    }

    // A time typed in the hour section, then Return: what the field holds and shows.
    void typedTimes_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("hour");
        QTest::addColumn<bool>("tracking");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("text");
        // Every case runs twice: with the value updated on each key, and only at the end.
        for (const bool tracking : {false, true}) {
            const char *mode = tracking ? ", value on each key" : ", value at the end";
            // Typing 02 on 30 March lands in the skipped hour and is expected as 03:30 summer
            // time, 01:30 UTC, in both value and text; on 26 October it gives the first 02:30,
            // 00:30 UTC.
            QTest::addRow("into the skip%s", mode)
                << utc(3, 30, 8, 30) << u"02"_s << tracking << utc(3, 30, 1, 30) << u"30 mars 2025  03:30"_s;
            QTest::addRow("into the skip from just before it%s", mode)
                << utc(3, 30, 0, 30) << u"02"_s << tracking << utc(3, 30, 1, 30) << u"30 mars 2025  03:30"_s;
            QTest::addRow("into the repeat%s", mode)
                << utc(10, 26, 9, 30) << u"02"_s << tracking << utc(10, 26, 0, 30) << u"26 octobre 2025  02:30"_s;
            QTest::addRow("ordinary%s", mode)
                << utc(3, 30, 8, 30) << u"14"_s << tracking << utc(3, 30, 12, 30) << u"30 mars 2025  14:30"_s;
        }
    }
    void typedTimes()
    {
        QFETCH(QDateTime, start);
        QFETCH(QString, hour);
        QFETCH(bool, tracking);
        QFETCH(QDateTime, instant);
        QFETCH(QString, text);
        open(start, QDateTimeEdit::HourSection, tracking);
        QTest::keyClicks(m_field, hour);
        QTest::keyClick(m_field, Qt::Key_Return);
        QCOMPARE(shown(m_field->dateTime()), shown(instant.toLocalTime()));
        QCOMPARE(m_field->text(), text);
    }

    // The arrows, one key at a time; each key's expected instant.
    void arrowSteps_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("section");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QList<QDateTime>>("instants");
        const int up = Qt::Key_Up;
        const int down = Qt::Key_Down;
        // 00:30 UTC is 01:30 winter time; one hour up is 03:30 summer time, 01:30 UTC, so each
        // arrow moves one real hour while the wall clock jumps the skip.
        QTest::newRow("an hour up over the skip and back")
            << utc(3, 30, 0, 30) << int(QDateTimeEdit::HourSection) << QList{up, up, down, down}
            << QList{utc(3, 30, 1, 30), utc(3, 30, 2, 30), utc(3, 30, 1, 30), utc(3, 30, 0, 30)};
        // A day up from 02:30 on 29 March would be the skipped 02:30, so 03:30 summer time, 01:30
        // UTC, is expected.
        QTest::newRow("a day up onto the skipped hour")
            << utc(3, 29, 1, 30) << int(QDateTimeEdit::DaySection) << QList{up} << QList{utc(3, 30, 1, 30)};
        // An hour each way inside the repeat, the wall clock's hour across its ends.
        QTest::newRow("hours through the repeat")
            << utc(10, 25, 23, 30) << int(QDateTimeEdit::HourSection) << QList{up, up, down, down}
            << QList{utc(10, 26, 0, 30), utc(10, 26, 2, 30), utc(10, 26, 1, 30), utc(10, 25, 23, 30)};
        // In the row above, from 01:30 summer time, up gives the first 02:30, up again 03:30
        // winter time at 02:30 UTC, down the second 02:30 at 01:30 UTC, down 01:30 summer time;
        // here a minute up from the second 02:30 stays in it, 01:31 UTC.
        QTest::newRow("minutes inside the second 02:00")
            << utc(10, 26, 1, 30) << int(QDateTimeEdit::MinuteSection) << QList{up, down}
            << QList{utc(10, 26, 1, 31), utc(10, 26, 1, 30)};
    }
    void arrowSteps()
    {
        QFETCH(QDateTime, start);
        QFETCH(int, section);
        QFETCH(QList<int>, keys);
        QFETCH(QList<QDateTime>, instants);
        open(start, QDateTimeEdit::Section(section), false);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QTest::keyClick(m_field, Qt::Key(keys[i]));
            QCOMPARE(shown(m_field->dateTime()), shown(instants[i].toLocalTime()));
        }
        // Return after the arrows must leave the last instant unchanged.
        QTest::keyClick(m_field, Qt::Key_Return);
        QCOMPARE(shown(m_field->dateTime()), shown(instants.last().toLocalTime()));
    }

    // An instant the field is given stays itself through an edit that leaves its wall time, the second of a
    // repeated time included.
    void givenInstantIsKept_data()
    {
        QTest::addColumn<QDateTime>("given");
        QTest::newRow("first 02:30 of the repeat") << utc(10, 26, 0, 30);
        QTest::newRow("second 02:30 of the repeat") << utc(10, 26, 1, 30);
        QTest::newRow("the end of the skip") << utc(3, 30, 1, 0);
    }
    void givenInstantIsKept()
    {
        QFETCH(QDateTime, given);
        open(given, QDateTimeEdit::HourSection, false);
        // A second field gives focus somewhere to go, so the field can lose it and take it back.
        QLineEdit other(m_window.get());
        other.show();
        // Return with nothing typed keeps the given instant, even the second of a repeated 02:30,
        // which the wall time alone would read as the first.
        QTest::keyClick(m_field, Qt::Key_Return);
        QCOMPARE(shown(m_field->dateTime()), shown(given.toLocalTime()));
        other.setFocus();
        m_field->setFocus();
        m_field->setSelectedSection(QDateTimeEdit::MinuteSection);
        // Retyping the minutes' own text leaves the wall time as it was, after focus has left and
        // come back.
        QTest::keyClicks(m_field, m_field->sectionText(QDateTimeEdit::MinuteSection));
        QTest::keyClick(m_field, Qt::Key_Return);
        QCOMPARE(shown(m_field->dateTime()), shown(given.toLocalTime()));
    }
};

VESKO_GUI_TEST_MAIN(tst_LocalDateTimeEdit)
#include "tst_LocalDateTimeEdit.moc"
