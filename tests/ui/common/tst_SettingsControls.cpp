/*
 * Checks the settings controls ToggleSwitch and Stepper. Both keep two signals apart: one for
 * changes the user makes (switchedByUser, valueEdited) and one that also fires on changes made
 * from code (toggled, valueChanged). A silent setter on the switch emits neither signal. The
 * stepper cases also check that values are clamped to the range given at construction, and that
 * each button is enabled only while a step in its direction can change the value.
 * stepperStaysInRange_data fills a table that QTest replays, one row at a time, into
 * stepperStaysInRange through QFETCH by column name.
 */
#include "ui/common/Stepper.h"
#include "ui/common/ToggleSwitch.h"

#include "support/TestMain.h"
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace vesko;

class tst_SettingsControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void switchReportsOnlyTheUsersChanges();
    void disabledSwitchIgnoresClicks();
    void stepperStaysInRange_data();
    void stepperStaysInRange();
    void stepperTellsEditsFromLoads();
};

void tst_SettingsControls::switchReportsOnlyTheUsersChanges()
{
    ToggleSwitch toggle;
    toggle.resize(toggle.sizeHint());
    QSignalSpy user(&toggle, &ToggleSwitch::switchedByUser);
    QSignalSpy toggled(&toggle, &ToggleSwitch::toggled);

    // A silent set moves the knob straight to its end position, 1.0, and counts as neither a user
    // change nor a toggle.
    toggle.setCheckedSilently(true);
    QVERIFY(toggle.isChecked());
    QCOMPARE(toggle.knobPosition(), 1.0);
    QCOMPARE(user.count(), 0);
    QCOMPARE(toggled.count(), 0);

    // With no position given, the click lands at the widget's centre. It turns the switch off, so
    // the one user signal carries false.
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QVERIFY(!toggle.isChecked());
    QCOMPARE(user.count(), 1);
    QCOMPARE(user.takeFirst().at(0).toBool(), false);

    toggle.setFocus();
    // Space turns it back on. user.count() is still 1 only because takeFirst removed the earlier
    // entry.
    QTest::keyClick(&toggle, Qt::Key_Space);
    QVERIFY(toggle.isChecked());
    QCOMPARE(user.count(), 1);

    toggle.setChecked(false); // programmatic: toggled, but not by the user
    QCOMPARE(user.count(), 1);
    // Three toggles are counted: the click, the Space key and this setChecked. The silent set at
    // the start is not among them.
    QCOMPARE(toggled.count(), 3);
}

void tst_SettingsControls::disabledSwitchIgnoresClicks()
{
    ToggleSwitch toggle;
    toggle.resize(toggle.sizeHint());
    toggle.setEnabled(false);
    QSignalSpy user(&toggle, &ToggleSwitch::switchedByUser);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    // The switch stays off and no user signal is recorded.
    QVERIFY(!toggle.isChecked());
    QCOMPARE(user.count(), 0);
}

void tst_SettingsControls::stepperStaysInRange_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("minusEnabled");
    QTest::addColumn<bool>("plusEnabled");
    // Every row uses the range 1 to 30. "edited" is true only when the step really changes the
    // value.
    QTest::newRow("middle up") << 10 << 1 << 11 << true << true << true;
    QTest::newRow("to the top") << 29 << 1 << 30 << true << true << false;
    // 30 + 1 clamps back to 30, so the value is unchanged and nothing counts as an edit. Plus is
    // disabled at the top, minus stays enabled.
    QTest::newRow("past the top") << 30 << 1 << 30 << false << true << false;
    QTest::newRow("past the bottom") << 1 << -1 << 1 << false << false << true;
    // 5 - 100 = -95 clamps to 1. This differs from 5, so it is one edit, and minus turns off at
    // the bottom.
    QTest::newRow("many past the bottom") << 5 << -100 << 1 << true << false << true;
    // 5 + INT_MAX does not fit in an int. The row expects a clamp to 30, not a wrapped value.
    QTest::newRow("huge jump") << 5 << std::numeric_limits<int>::max() << 30 << true << true << false;
}

void tst_SettingsControls::stepperStaysInRange()
{
    QFETCH(int, start);
    QFETCH(int, steps);
    QFETCH(int, expected);
    QFETCH(bool, edited);
    QFETCH(bool, minusEnabled);
    QFETCH(bool, plusEnabled);
    Stepper stepper(1, 30);
    stepper.setValue(start);
    // The spy is attached after setValue, so loading the start value is never counted as an edit.
    QSignalSpy edits(&stepper, &Stepper::valueEdited);
    stepper.stepBy(steps);
    QCOMPARE(stepper.value(), expected);
    QCOMPARE(edits.count(), edited ? 1 : 0);
    QCOMPARE(stepper.decrementButton()->isEnabled(), minusEnabled);
    QCOMPARE(stepper.incrementButton()->isEnabled(), plusEnabled);
}

void tst_SettingsControls::stepperTellsEditsFromLoads()
{
    Stepper stepper(1, 30);
    QSignalSpy changes(&stepper, &Stepper::valueChanged);
    QSignalSpy edits(&stepper, &Stepper::valueEdited);
    // 99 clamps to 30. The value changed, but a load from code is not an edit.
    stepper.setValue(99);
    QCOMPARE(stepper.value(), 30);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(edits.count(), 0);

    QTest::mouseClick(stepper.decrementButton(), Qt::LeftButton);
    QTest::keyClick(&stepper, Qt::Key_Down);
    // The button takes 30 to 29 and the Down key takes 29 to 28. Both count as edits, and the
    // second one carries 28.
    QCOMPARE(stepper.value(), 28);
    QCOMPARE(edits.count(), 2);
    QCOMPARE(edits.at(1).at(0).toInt(), 28);

    stepper.setEnabled(false);
    // While disabled, stepBy leaves 28 in place and both buttons are off. Enabling again turns
    // plus back on because 28 is below 30.
    stepper.stepBy(1);
    QCOMPARE(stepper.value(), 28);
    QVERIFY(!stepper.incrementButton()->isEnabled());
    stepper.setEnabled(true);
    QVERIFY(stepper.incrementButton()->isEnabled());
}

VESKO_GUI_TEST_MAIN(tst_SettingsControls)
#include "tst_SettingsControls.moc"
