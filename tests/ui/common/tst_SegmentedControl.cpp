// The segmented control: how its two layouts share the width, that a click asks without moving (its owner
// decides), and the calendar's mode switch built on it.
#include "ui/calendar/CalendarModePicker.h"
#include "ui/common/SegmentedControl.h"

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
