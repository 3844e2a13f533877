/*
 * Covers the settings page: turning raw strings into sections, the sidebar's titles and its start
 * on the account section, and building a section only when it is chosen. Choosing the same section
 * again keeps its view, while choosing another destroys the old view at once and builds the new
 * one. The tests also check that the detail column stops at its width and scrolls, and that a
 * section change is animated only on screen. The last tests cover the Divided, SettingRow and
 * StepCard building blocks. A fresh SettingsFixture is made in init and dropped in cleanup, so no
 * test sees another test's settings.
 */
#include "SettingsFixture.h"
#include "ui/settings/Divided.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/StepCard.h"
#include "ui/theme/Motion.h"

#include "support/TestMain.h"
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_SettingsPage : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;

    // A page whose every section is a line edit, so a test can type into it and see whether it was rebuilt.
    std::unique_ptr<SettingsPage> typingPage(int *built)
    {
        // Every section's factory is replaced after the page is built. The test below finds one
        // build already counted when this returns, for the section the page starts on.
        auto page = std::make_unique<SettingsPage>(m_fixture->services());
        for (SettingsSection section : SettingsSections::allCases()) {
            // The lambda captures the counter's address, so the caller's int must outlive the
            // page.
            page->setSectionFactory(section, [built](const SettingsServices &) {
                ++*built;
                return new QLineEdit;
            });
        }
        return page;
    }

private Q_SLOTS:
    // Runs before each test function; cleanup drops the fixture after it.
    void init() { m_fixture = std::make_unique<SettingsFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // Every raw value maps back to its own section. fromRaw matches exactly, so a capital letter,
    // a trailing space, the French title or an empty string each give no section.
    void sectionsFromRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<SettingsSection>>("expected");
        for (SettingsSection section : SettingsSections::allCases())
            QTest::newRow(qPrintable(rawValue(section))) << rawValue(section) << std::optional(section);
        QTest::newRow("capital") << u"Account"_s << std::optional<SettingsSection>();
        QTest::newRow("trailing space") << u"ai "_s << std::optional<SettingsSection>();
        QTest::newRow("title") << u"Compte"_s << std::optional<SettingsSection>();
        QTest::newRow("empty") << QString() << std::optional<SettingsSection>();
    }
    void sectionsFromRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(std::optional<SettingsSection>, expected);
        QCOMPARE(SettingsSections::fromRaw(raw), expected);
    }

    // The sidebar's order must follow SettingsSections::allCases(). Every section, once selected,
    // must give a view and put its own title in the title label.
    void sidebarListsTheSevenSectionsAndStartsOnAccount()
    {
        SettingsPage page(m_fixture->services());
        QCOMPARE(page.section(), SettingsSection::account);
        QCOMPARE(page.titleLabel()->text(), u"Compte"_s);
        const QStringList expected{
            u"Compte"_s,      u"Réseaux sociaux"_s, u"Telegram"_s, u"Intelligence artificielle"_s,
            u"Publication"_s, u"Apparence"_s,       u"Avancé"_s};
        QStringList titles;
        for (SettingsSection section : SettingsSections::allCases()) {
            QAbstractButton *row = page.sidebarButton(section);
            QVERIFY(row);
            QVERIFY(row->isEnabled());
            titles << row->text();
        }
        QCOMPARE(titles, expected);
        QVERIFY(page.sidebarButton(SettingsSection::account)->isChecked());
        // Every section shows something, built or not yet.
        for (SettingsSection section : SettingsSections::allCases()) {
            page.select(section);
            QVERIFY(page.sectionView());
            QCOMPARE(page.titleLabel()->text(), title(section));
        }
    }

    // Traces the build counter. It is 1 at start. Clicking account again leaves it at 1, with the
    // same field and its half-typed text. Clicking ai emits sectionChanged once, destroys the old
    // field and brings the counter to 2. Going back to account makes it 3, with an empty field, so
    // typing is never kept across a switch.
    void reselectingKeepsAnotherSectionRebuilds()
    {
        int built = 0;
        auto page = typingPage(&built);
        QCOMPARE(built, 1);
        auto *field = qobject_cast<QLineEdit *>(page->sectionView());
        QVERIFY(field);
        field->setText(u"moitié tapé"_s);

        QTest::mouseClick(page->sidebarButton(SettingsSection::account), Qt::LeftButton);
        QCOMPARE(built, 1);
        QCOMPARE(page->sectionView(), field);
        QCOMPARE(field->text(), u"moitié tapé"_s);

        // A QPointer turns null when its widget is deleted, which is how the test sees that the
        // old view was destroyed.
        QPointer<QWidget> left = field;
        QSignalSpy changes(page.get(), &SettingsPage::sectionChanged);
        QTest::mouseClick(page->sidebarButton(SettingsSection::ai), Qt::LeftButton);
        QCOMPARE(page->section(), SettingsSection::ai);
        QCOMPARE(changes.count(), 1);
        QVERIFY(!left); // the page left is gone at once, with whatever it was doing
        QCOMPARE(built, 2);
        QVERIFY(page->sidebarButton(SettingsSection::ai)->isChecked());
        QVERIFY(!page->sidebarButton(SettingsSection::account)->isChecked());

        QTest::mouseClick(page->sidebarButton(SettingsSection::account), Qt::LeftButton);
        QCOMPARE(built, 3);
        QCOMPARE(qobject_cast<QLineEdit *>(page->sectionView())->text(), QString());

        // Two pages do not share their selection; a new one starts on the account again.
        SettingsPage other(m_fixture->services());
        // Changing this page's selection must leave the other page's selection unchanged.
        page->select(SettingsSection::advanced);
        QCOMPARE(other.section(), SettingsSection::account);
    }

    // A 3000-pixel-high section in a 640-pixel window forces the detail area to scroll.
    void detailColumnStopsAtItsWidthAndScrolls()
    {
        SettingsPage page(m_fixture->services());
        page.setSectionFactory(SettingsSection::account, [](const SettingsServices &) {
            auto *tall = new QWidget;
            tall->setMinimumHeight(3000);
            return tall;
        });
        page.resize(1600, 640);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The column that holds the title label is the one whose width is capped.
        QWidget *column = page.titleLabel()->parentWidget();
        QCOMPARE(column->width(), SettingsPage::detailMaxWidth);
        // At 1600 pixels wide, the capped column still starts at the left edge of the scrolled
        // content.
        QCOMPARE(column->mapTo(page.detail()->widget(), QPoint(0, 0)).x(), 0);
        QVERIFY(page.detail()->verticalScrollBar()->maximum() > 0);

        page.resize(900, 640);
        // QTRY_VERIFY is used because the layout after a resize need not be settled when resize
        // returns. At 900 pixels wide, the column fills the viewport exactly.
        QTRY_VERIFY(column->width() < SettingsPage::detailMaxWidth);
        QCOMPARE(column->width(), page.detail()->viewport()->width());

        // A section chosen on screen fades in, then draws straight to the window again.
        page.select(SettingsSection::advanced);
        // Right after selecting on screen, the new view carries a graphics effect. The effect is
        // removed once the fade ends.
        QVERIFY(page.sectionView()->graphicsEffect());
        QTRY_VERIFY(!page.sectionView()->graphicsEffect());
    }

    // Only pictures of views move: the old view is destroyed at once, and exactly one moving
    // picture remains. The new view takes key clicks while it is still in motion.
    void sectionChangeMovesPicturesOnlyAndSettles()
    {
        int built = 0;
        auto page = typingPage(&built);
        page->resize(900, 640);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        const QPointer<QWidget> account = page->sectionView();
        // Kept so the final section can be checked against the place where the first one sat.
        const QRect place = account->geometry();

        // The page left is gone at once (its picture leaves); the new one is in its place and takes typing at once.
        page->select(SettingsSection::ai);
        QVERIFY(!account);
        QWidget *ai = page->sectionView();
        QVERIFY(isInMotion(ai));
        QCOMPARE(movingPictures(page.get()), 1);
        QTest::keyClicks(ai, u"abc"_s);
        QCOMPARE(static_cast<QLineEdit *>(ai)->text(), u"abc"_s);

        // A second choice before the motion ends: the last section is shown, in its place, and nothing is left drawn.
        page->select(SettingsSection::advanced);
        QWidget *advanced = page->sectionView();
        QCOMPARE(advanced->objectName(), u"settingsSection.advanced"_s);
        QTRY_VERIFY(!isInMotion(advanced));
        QVERIFY(movingPictures(page.get()) == 0);
        QVERIFY(!advanced->graphicsEffect());
        QCOMPARE(advanced->geometry().topLeft(), place.topLeft());
        QCOMPARE(page->section(), SettingsSection::advanced);

        // Off screen nothing moves.
        page->hide();
        // Hidden, a change builds the view with no motion at all.
        page->select(SettingsSection::publishing);
        QVERIFY(!isInMotion(page->sectionView()));
        QVERIFY(movingPictures(page.get()) == 0);
    }

    // Rules go only between views, so there are views − 1 rules: three views give 2 rules, and
    // zero or one view gives none.
    void dividedPutsRulesBetweenViewsOnly_data()
    {
        QTest::addColumn<int>("views");
        QTest::addColumn<int>("rules");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("three") << 3 << 2;
    }
    void dividedPutsRulesBetweenViewsOnly()
    {
        QFETCH(int, views);
        QFETCH(int, rules);
        Divided divided;
        for (int i = 0; i < views; ++i)
            divided.addView(new QLabel(QString::number(i)));
        QCOMPARE(divided.count(), views);
        QCOMPARE(divided.ruleCount(), rules);
    }

    // With an empty detail string, the row has no detail label, and the control is reparented to
    // the row.
    void settingRowWrapsItsDetailAndKeepsItsControl()
    {
        auto *control = new QLabel(u"contrôle"_s);
        SettingRow bare(u"Version"_s, QString(), control);
        QCOMPARE(control->parentWidget(), &bare);
        QVERIFY(!bare.detailLabel());

        // The sentence repeated six times cannot fit on one line at 420 pixels. Its wrapped label
        // must make the row taller than the bare one.
        const QString longDetail = u"Une phrase assez longue pour passer à la ligne. "_s.repeated(6);
        SettingRow row(u"Langue"_s, longDetail, new QLabel(u"Ouvrir"_s));
        row.resize(420, 200);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(row.detailLabel()->wordWrap());
        QCOMPARE(row.detailLabel()->text(), longDetail);
        QVERIFY(row.minimumSizeHint().height() > bare.minimumSizeHint().height());
    }

    // setDone flips the flag at once, while doneAmount moves toward 1 or 0 over time. QTRY_VERIFY
    // waits for it to come within 0.01.
    void stepCardTurnsDone()
    {
        StepCard card(2, u"Appaire ton compte Telegram"_s, new QLabel(u"contenu"_s));
        QCOMPARE(card.number(), 2);
        QVERIFY(!card.isDone());
        card.setDone(true);
        QVERIFY(card.isDone());
        QTRY_VERIFY(qAbs(card.doneAmount() - 1.0) < 0.01);
        card.setDone(false);
        QTRY_VERIFY(qAbs(card.doneAmount()) < 0.01);
    }
};

VESKO_GUI_TEST_MAIN(tst_SettingsPage)
#include "tst_SettingsPage.moc"
