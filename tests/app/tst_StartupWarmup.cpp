// What the start loads on a thread of its own: the main thread's first texts and dates, asked for while it runs,
// come out as they do once everything is loaded.
#include "app/StartupWarmup.h"
#include "assistant/CalendarContext.h"
#include "support/TestMain.h"
#include "ui/calendar/CalendarPeriods.h"
#include "ui/theme/Theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_StartupWarmup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstUsesMeetTheLoadingHalfway()
    {
        const QDateTime anchor(QDate(2026, 12, 13), QTime(10, 0));
        const QString text = u"Décembre 2026 ⭐"_s;
        qreal width = 0;
        QString title;
        QStringList weekdays;
        QStringList families;
        {
            const StartupWarmup warmup(CalendarMode::month);
            // At once, as the window does while the thread reads the font configuration and the locale data.
            width = QFontMetricsF(Theme::systemFont(15, QFont::Bold)).horizontalAdvance(text);
            const CalendarPeriods periods(CalendarContext::current());
            title = periods.title(CalendarMode::month, anchor);
            weekdays = periods.weekdaySymbols();
            families = QFontDatabase::families();
        }
        QVERIFY(width > 0);
        QCOMPARE(QFontMetricsF(Theme::systemFont(15, QFont::Bold)).horizontalAdvance(text), width);
        const CalendarPeriods periods(CalendarContext::current());
        QCOMPARE(title, periods.title(CalendarMode::month, anchor));
        QVERIFY(title.contains(u"2026"_s));
        QCOMPARE(weekdays, periods.weekdaySymbols());
        QCOMPARE(weekdays.size(), 7);
        QVERIFY(!families.isEmpty());
        QCOMPARE(families, QFontDatabase::families());
    }
};

VESKO_GUI_TEST_MAIN(tst_StartupWarmup)
#include "tst_StartupWarmup.moc"
