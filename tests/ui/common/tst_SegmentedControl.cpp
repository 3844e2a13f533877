// The segmented control: how its two layouts share the width, that a click asks without moving (its owner
// decides), and the calendar's mode switch built on it.
#include "ui/calendar/CalendarModePicker.h"
#include "ui/common/SegmentedControl.h"
#include "ui/theme/Theme.h"

#include "support/TestMain.h"
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

class tst_SegmentedControl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layoutsShareTheWidth()
    {
        SegmentedControl filling({u"Créer un compte"_s, u"Se connecter"_s}, SegmentedControl::Layout::filling);
        filling.resize(400, filling.sizeHint().height());
        const QRectF a = filling.segmentRect(0);
        const QRectF b = filling.segmentRect(1);
        QCOMPARE(a.width(), b.width());
        QCOMPARE(a.left(), 4.0);
        QCOMPARE(b.right(), 396.0);
        QCOMPARE(b.left() - a.right(), 4.0);
        QVERIFY(filling.segmentRect(2).isNull());

        SegmentedControl hugging({u"Jour"_s, u"Semaine"_s}, SegmentedControl::Layout::hugging);
        hugging.resize(hugging.sizeHint());
        QVERIFY(hugging.segmentRect(1).width() > hugging.segmentRect(0).width());
        QVERIFY(hugging.segmentRect(1).right() <= hugging.width());
    }

    // Narrower than equal segments allow, a filling control keeps every title whole: each segment holds its title,
    // in order, inside the control, down to the control's minimum.
    void narrowedFillingKeepsEveryTitle()
    {
        const QStringList titles{u"Claude"_s, u"OpenAI"_s, u"Gemini"_s, u"Modèle local"_s};
        SegmentedControl control(titles, SegmentedControl::Layout::filling);
        const QFontMetricsF metrics(Theme::systemFont(12, QFont::DemiBold));
        QVERIFY(control.minimumSizeHint().width() < control.sizeHint().width());
        for (int width :
             {control.sizeHint().width(), (control.sizeHint().width() + control.minimumSizeHint().width()) / 2,
              control.minimumSizeHint().width()}) {
            control.resize(width, control.sizeHint().height());
            qreal previous = 0;
            for (int i = 0; i < titles.size(); ++i) {
                const QRectF segment = control.segmentRect(i);
                QVERIFY2(segment.width() >= metrics.horizontalAdvance(titles[i]),
                         qPrintable(u"%1 at %2"_s.arg(titles[i]).arg(width)));
                QVERIFY(segment.left() >= previous);
                previous = segment.right();
            }
            QVERIFY(previous <= width);
        }
    }

    void aClickAsksAndTheOwnerMoves()
    {
        SegmentedControl control({u"Un"_s, u"Deux"_s, u"Trois"_s}, SegmentedControl::Layout::filling);
        control.resize(300, control.sizeHint().height());
        control.show();
        QSignalSpy picked(&control, &SegmentedControl::picked);
        QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(2).center().toPoint());
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).toInt(), 2);
        QCOMPARE(control.currentIndex(), 0);
        control.setCurrentIndex(2);
        QCOMPARE(control.currentIndex(), 2);
        control.setCurrentIndex(7); // out of range: unchanged
        QCOMPARE(control.currentIndex(), 2);
        // Arrows ask for the neighbour, never past the ends.
        QTest::keyClick(&control, Qt::Key_Right);
        QCOMPARE(picked.count(), 1);
        QTest::keyClick(&control, Qt::Key_Left);
        QCOMPARE(picked.last().at(0).toInt(), 1);
    }

    void calendarPickerSpeaksInModes()
    {
        CalendarModePicker picker;
        picker.resize(picker.sizeHint());
        picker.show();
        QCOMPARE(picker.mode(), CalendarMode::month);
        QCOMPARE(picker.plateX(), picker.segmentRect(CalendarMode::month).x());
        QSignalSpy picked(&picker, &CalendarModePicker::modePicked);
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(CalendarMode::year).center().toPoint());
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).value<CalendarMode>(), CalendarMode::year);
        picker.setMode(CalendarMode::day);
        QCOMPARE(picker.mode(), CalendarMode::day);
    }
};

VESKO_GUI_TEST_MAIN(tst_SegmentedControl)
#include "tst_SegmentedControl.moc"
