/*
 * Tests the publishing settings section against a settings fixture, a fake cloud service, a
 * publisher and a scheduler, all rebuilt for each test. init creates them in order of dependency,
 * and the scheduler is given the fixture's store and the fake cloud. cleanup destroys them in
 * reverse. services() copies the fixture's services and swaps in the fake cloud and the scheduler.
 * The fake's withdrawal parks on a one-hour timer until release() fires it, so a test can watch
 * the section while a withdrawal is under way.
 */
#include "SettingsFixture.h"
#include "assistant/AssistantStore.h"
#include "publishing/AutoVisualSetting.h"
#include "publishing/LaunchAtLogin.h"
#include "publishing/PublishScheduler.h"
#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "ui/common/AccountSignOut.h"
#include "ui/common/Stepper.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/settings/PublishingSettingsSection.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include "support/TestMain.h"
#include <QCoroTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// A cloud that counts its syncs and withdraws when told to, with the failures it is given.
class FakeCloudService : public CloudPublishingService {
public:
    using CloudPublishingService::CloudPublishingService;
    // What isActive reports; false makes the section show the signed-out status.
    bool active = true;
    int syncs = 0;
    int withdrawals = 0;
    // What a withdrawal returns as the number of posts it could not take back.
    int failures = 0;
    QStringList named; // what the service names unconfirmed
    QTimer gate;       // a withdrawal waits for it to time out
    bool isActive() const override { return active; }
    QStringList unconfirmedWithdrawals() const override { return named; }
    // Counts each sync and finishes at once.
    QCoro::Task<> syncAll(ModelContext &) override
    {
        ++syncs;
        co_return;
    }
    // Counts the call synchronously, before the first suspension, then waits on the gate timer. It
    // resumes only when release() fires it and returns failures.
    QCoro::Task<int> withdrawMirrored(ModelContext &) override
    {
        ++withdrawals;
        gate.start(std::chrono::hours(1));
        co_await qCoro(gate).waitForTimeout();
        co_return failures;
    }
    // Restarting with zero makes the timeout fire on the next turn of the event loop, which
    // resumes the waiting withdrawal.
    void release() { gate.start(0); }
};

} // namespace

// The scheduler keeps the publisher, the fake cloud and the fixture's settings, so members are
// built in that order and torn down in reverse.
class tst_PublishingSettingsSection : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<FakeCloudService> m_cloud;
    std::unique_ptr<SocialPublisher> m_publisher;
    std::unique_ptr<PublishScheduler> m_scheduler;

    // A fresh copy on each call, so a test can build several sections from the same services.
    SettingsServices services()
    {
        SettingsServices made = m_fixture->services();
        made.cloud = m_cloud.get();
        made.scheduler = m_scheduler.get();
        return made;
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        m_cloud = std::make_unique<FakeCloudService>(m_fixture->settings, m_fixture->secrets);
        m_publisher = std::make_unique<SocialPublisher>(SocialPublisher::Clients{});
        m_scheduler = std::make_unique<PublishScheduler>(*m_publisher, m_fixture->settings);
        m_scheduler->setContext(m_fixture->store.get());
        m_scheduler->setCloud(m_cloud.get());
    }
    // The scheduler goes first, because it holds the publisher, the cloud and the store.
    void cleanup()
    {
        m_scheduler.reset();
        m_publisher.reset();
        m_cloud.reset();
        m_fixture.reset();
    }

    // Defaults show as switches on and 10 posts. Each change is written to the settings at once,
    // and a later section reads them back.
    void defaultsAndStoredSettings()
    {
        PublishingSettingsSection section(services());
        QVERIFY(section.cloudSwitch()->isChecked());
        QVERIFY(section.autoPublishSwitch()->isChecked());
        QVERIFY(section.autoVisualSwitch()->isChecked());
        QCOMPARE(section.maxPostsStepper()->value(), 10);
        // Showing the default must not write it to the settings.
        QVERIFY(!m_fixture->settings.contains(AssistantStore::maxPostsKey)); // loading writes nothing

        QTest::mouseClick(section.autoPublishSwitch(), Qt::LeftButton);
        QTest::mouseClick(section.autoVisualSwitch(), Qt::LeftButton);
        // 10 + 100 steps is clamped to 30, the stepper's top; the -100 steps below clamp to 1.
        section.maxPostsStepper()->stepBy(100);
        QCOMPARE(m_fixture->settings.value(PublishScheduler::autoPublishingKey).toBool(), false);
        QCOMPARE(m_fixture->settings.value(autoVisualEnabledKey).toBool(), false);
        QCOMPARE(m_fixture->settings.value(AssistantStore::maxPostsKey).toInt(), 30);
        section.maxPostsStepper()->stepBy(-100);
        QCOMPARE(m_fixture->settings.value(AssistantStore::maxPostsKey).toInt(), 1);

        // A stored value out of range shows within it.
        m_fixture->settings.setValue(AssistantStore::maxPostsKey, 99);
        // The stored 99 loads clamped to 30, and the auto-publish switch stays off from the click
        // above.
        PublishingSettingsSection again(services());
        QCOMPARE(again.maxPostsStepper()->value(), 30);
        QVERIFY(!again.autoPublishSwitch()->isChecked());
    }

    // An inactive cloud shows the status row with the sign-in line and disables sync, without an
    // error.
    void signedOutStatusAndDisabledSync()
    {
        m_cloud->active = false;
        PublishingSettingsSection section(services());
        QVERIFY(!section.statusRow()->isHidden());
        QCOMPARE(section.statusLabel()->text(), u"Connecte-toi pour activer le cloud"_s);
        QVERIFY(!section.syncButton()->isEnabled());
        QVERIFY(section.cloudErrorBanner()->isHidden());
    }

    // Each press runs one cloud sync and one scheduler tick; QTRY because both run asynchronously.
    void synchroniserSyncsAtEveryPress()
    {
        PublishingSettingsSection section(services());
        QVERIFY(section.syncButton()->isEnabled());
        QTest::mouseClick(section.syncButton(), Qt::LeftButton);
        QTRY_COMPARE(m_cloud->syncs, 1);
        QTest::mouseClick(section.syncButton(), Qt::LeftButton);
        QTRY_COMPARE(m_cloud->syncs, 2);
        QTRY_COMPARE(m_scheduler->ticks(), 2);
        // The pass ran its publishing step: the journal heading names its time.
        QTRY_VERIFY(section.journalLabel()->trailing().has_value());
    }

    // How many posts the withdrawal reports it could not take back.
    void switchingTheCloudOffWaitsForTheWithdrawal_data()
    {
        QTest::addColumn<int>("failures");
        QTest::newRow("all taken back") << 0;
        QTest::newRow("two left") << 2;
    }
    // Switching off stores false first, then withdraws, with the switch disabled until the
    // withdrawal ends.
    void switchingTheCloudOffWaitsForTheWithdrawal()
    {
        QFETCH(int, failures);
        m_cloud->failures = failures;
        PublishingSettingsSection section(services());
        QTest::mouseClick(section.cloudSwitch(), Qt::LeftButton);
        // The click reaches withdrawMirrored synchronously, so the count is 1 before any event
        // loop runs.
        QCOMPARE(m_cloud->withdrawals, 1);
        QVERIFY(section.isWithdrawing());
        QVERIFY(!section.cloudSwitch()->isEnabled());
        // Kept before anything is taken back.
        QCOMPARE(m_fixture->settings.value(CloudPublishingService::enabledKey).toBool(), false);
        QTest::mouseClick(section.cloudSwitch(), Qt::LeftButton); // disabled: nothing
        QCOMPARE(m_cloud->withdrawals, 1);

        // Lets the parked withdrawal return its failures.
        m_cloud->release();
        QTRY_VERIFY(!section.isWithdrawing());
        QCOMPARE(m_fixture->settings.value(CloudPublishingService::enabledKey).toBool(), false);
        QVERIFY(section.cloudSwitch()->isEnabled());
        QVERIFY(!section.cloudSwitch()->isChecked());
        QVERIFY(section.statusRow()->isHidden());
        // The banner shows only when some posts were not confirmed, with their count in the text.
        QCOMPARE(section.withdrawalBanner()->isHidden(), failures == 0);
        if (failures > 0)
            QCOMPARE(section.withdrawalBanner()->text(),
                     u"Le serveur VeskoDesk n'a pas confirmé le retrait de 2 publication(s) : il peut encore les "
                     u"publier, et aucune ne partira de cet ordinateur tant qu'il ne l'aura pas confirmé."_s);

        // Back on: stored at once, no withdrawal.
        QTest::mouseClick(section.cloudSwitch(), Qt::LeftButton);
        // Switching back on stores true at once and starts no withdrawal.
        QCOMPARE(m_fixture->settings.value(CloudPublishingService::enabledKey).toBool(), true);
        QCOMPARE(m_cloud->withdrawals, 1);
        QVERIFY(section.withdrawalBanner()->isHidden());
    }

    // Of the 40 named posts: 30 leaves 10, 40 leaves none, 10 then 25 leaves 5, 10 + 25 + 5 takes
    // all 40, and 10 + 20 leaves 10 with one renamed.
    void bannerEndsWithTheTrueListAfterBursts_data()
    {
        QTest::addColumn<QList<int>>("bursts"); // how many posts each burst of answers confirms, in turn
        QTest::addColumn<bool>("renamed");      // the last burst also renames a post still named
        QTest::newRow("one burst, some left") << QList<int>{30} << false;
        QTest::newRow("one burst, none left") << QList<int>{40} << false;
        QTest::newRow("bursts in turn, some left") << QList<int>{10, 25} << false;
        QTest::newRow("bursts in turn, the last takes the rest") << QList<int>{10, 25, 5} << false;
        QTest::newRow("a post renamed in the last burst") << QList<int>{10, 20} << true;
    }
    // Switched off with the server unreachable, the banner names 40 posts; the service then confirms them in bursts of
    // answers that come in one after another. The banner is not laid out again at each answer (a text naming
    // thousands of posts would freeze the window for the whole burst), and once a burst is over it says exactly what
    // the service names, in the shown window, or has gone when nothing is left.
    void bannerEndsWithTheTrueListAfterBursts()
    {
        QFETCH(QList<int>, bursts);
        QFETCH(bool, renamed);
        // Forty unconfirmed names, and the withdrawal reports all 40 as failures.
        constexpr int named = 40;
        for (int i = 0; i < named; ++i)
            m_cloud->named.append(u"« Publication %1 »"_s.arg(i));
        m_cloud->failures = named;
        QWidget window;
        // Parented to the window, which deletes it.
        auto *section = new PublishingSettingsSection(services(), &window);
        (new QVBoxLayout(&window))->addWidget(section);
        window.resize(900, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(section->cloudSwitch(), Qt::LeftButton);
        m_cloud->release();
        QTRY_VERIFY(!section->isWithdrawing());
        StatusBanner *banner = section->withdrawalBanner();
        QVERIFY(banner->isVisibleTo(&window));
        // The first text is built by the same withdrawalFailureText the section uses, from 40 and
        // the names.
        QCOMPARE(banner->text(), withdrawalFailureText(named, m_cloud->named));

        for (qsizetype burst = 0; burst < bursts.size(); ++burst) {
            const QString before = banner->text();
            // The answers of a burst reach the page within one turn of the loop.
            for (int i = 0; i < bursts[burst]; ++i) {
                // Each confirmation drops one name and signals, all within one turn of the loop
                // without processing events.
                m_cloud->named.removeFirst();
                Q_EMIT m_cloud->unconfirmedWithdrawalsChanged();
            }
            // Renaming a post still named must show too, though the count does not change.
            if (renamed && burst == bursts.size() - 1) {
                m_cloud->named.last() = u"« Publication renommée »"_s;
                Q_EMIT m_cloud->unconfirmedWithdrawalsChanged();
            }
            const QStringList left = m_cloud->named;
            // Nothing left: the banner hides. The long timeout allows for the delayed refresh.
            if (left.isEmpty()) {
                QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisibleTo(&window), 20000);
                continue;
            }
            // Right after the burst the text is unchanged, since the banner is not rebuilt on each
            // signal.
            QCOMPARE(banner->text(), before);
            const QString truth = withdrawalFailureText(int(left.size()), left);
            QTRY_COMPARE_WITH_TIMEOUT(banner->text(), truth, 20000);
            QVERIFY(banner->isVisibleTo(&window));
        }
        // Visible exactly when some names remain after the last burst.
        QCOMPARE(banner->isVisibleTo(&window), !m_cloud->named.isEmpty());
    }

    // The status row comes in with a fade when the cloud is switched on; switched off, it is gone at once while its
    // picture fades, and hiding the page mid-way leaves nothing moving.
    void statusRowFadesWithTheSwitch()
    {
        // Starts with the cloud off, so switching on brings the status row in.
        m_fixture->settings.setValue(CloudPublishingService::enabledKey, false);
        PublishingSettingsSection section(services());
        section.resize(900, 700);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QVERIFY(section.statusRow()->isHidden());

        QTest::mouseClick(section.cloudSwitch(), Qt::LeftButton);
        QVERIFY(!section.statusRow()->isHidden());
        // Right after the click the row is fading in; QTRY waits for the fade to end.
        QVERIFY(isInMotion(section.statusRow()));
        QTRY_VERIFY(!isInMotion(section.statusRow()));

        QTest::mouseClick(section.cloudSwitch(), Qt::LeftButton);
        QVERIFY(section.statusRow()->isHidden());
        // Switched off, the row hides at once and leaves a picture of itself fading.
        QVERIFY(!leavingPictures(&section).isEmpty());
        section.hide();
        // Hiding the page removes the fading picture and stops all motion within it.
        QVERIFY(leavingPictures(&section).isEmpty());
        QVERIFY(!isMovingWithin(&section));
        // Lets the withdrawal started by switching off finish before teardown.
        m_cloud->release();
        QTRY_VERIFY(!section.isWithdrawing());
        QVERIFY(section.statusRow()->isHidden());
    }

    // The section is destroyed while its withdrawal waits. The released coroutine must change
    // nothing: the setting is still the false stored before, with one withdrawal.
    void leavingDuringTheWithdrawalChangesNothing()
    {
        auto section = std::make_unique<PublishingSettingsSection>(services());
        QTest::mouseClick(section->cloudSwitch(), Qt::LeftButton);
        section.reset();
        m_cloud->release();
        // Gives the timer time to fire and the coroutine to resume after the section is gone.
        QTest::qWait(20);
        QCOMPARE(m_fixture->settings.value(CloudPublishingService::enabledKey).toBool(), false);
        QCOMPARE(m_cloud->withdrawals, 1);
    }

    // Off refused by the settings file: nothing is taken back from the backend and the switch stays on, or the
    // next start would find the cloud on with its posts withdrawn.
    void cloudOffRefusedWithdrawsNothing()
    {
        PublishingSettingsSection section(services());
        // The fixture's settings file now refuses writes, so storing "off" fails.
        m_fixture->temporary.blockWrites();
        QTest::mouseClick(section.cloudSwitch(), Qt::LeftButton);
        QCOMPARE(m_cloud->withdrawals, 0);
        QVERIFY(!section.isWithdrawing());
        QVERIFY(section.cloudSwitch()->isChecked());
        QVERIFY(section.cloudSwitch()->isEnabled());
        QVERIFY(!section.withdrawalBanner()->isHidden());
        QVERIFY(section.withdrawalBanner()->text().startsWith(
            u"Impossible d'enregistrer les réglages dans le fichier « %1 »"_s.arg(m_fixture->temporary.fileName())));
        m_fixture->temporary.allowWrites();

        // Writes allowed again: the same click stores off and starts the withdrawal.
        QTest::mouseClick(section.cloudSwitch(), Qt::LeftButton);
        QCOMPARE(m_cloud->withdrawals, 1);
        QVERIFY(section.withdrawalBanner()->isHidden());
        m_cloud->release();
        QTRY_VERIFY(!section.isWithdrawing());
        QVERIFY(!section.cloudSwitch()->isChecked());
    }

    void launchAtLoginRefusalSpringsBack()
    {
        QTemporaryDir dir;
        // A regular file sits where the entry's folder would be, so the entry under it cannot be
        // written.
        QFile blocker(dir.filePath(u"not-a-folder"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LaunchAtLogin refused(dir.filePath(u"not-a-folder/autostart"_s), u"veskodesk"_s);
        // The entries are locals of this test, so the scheduler is given nullptr at the end,
        // before they go.
        m_scheduler->setLaunchAtLoginEntry(&refused);

        PublishingSettingsSection section(services());
        QVERIFY(!section.launchAtLoginSwitch()->isChecked());
        QVERIFY(section.settingsErrorBanner()->isHidden());
        QTest::mouseClick(section.launchAtLoginSwitch(), Qt::LeftButton);
        // The refusal puts the switch back off and shows the error.
        QVERIFY(!section.launchAtLoginSwitch()->isChecked());
        QVERIFY(!section.settingsErrorBanner()->isHidden());
        QVERIFY(!section.settingsErrorBanner()->text().isEmpty());

        LaunchAtLogin accepted(dir.filePath(u"autostart"_s), u"veskodesk"_s);
        m_scheduler->setLaunchAtLoginEntry(&accepted);
        QTest::mouseClick(section.launchAtLoginSwitch(), Qt::LeftButton);
        QVERIFY(section.launchAtLoginSwitch()->isChecked());
        // The accepted entry is really enabled, not only the switch.
        QVERIFY(accepted.isEnabled());
        QVERIFY(section.settingsErrorBanner()->isHidden());
        m_scheduler->setLaunchAtLoginEntry(nullptr);
    }

    // Before any publishing pass the journal holds only its placeholder label, and its heading
    // shows no time.
    void emptyJournal()
    {
        PublishingSettingsSection section(services());
        QVERIFY(!section.journalLabel()->trailing().has_value());
        const auto labels = section.journal()->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), u"Aucune publication depuis le lancement de VeskoDesk."_s);
    }
};

// Runs the slots under a GUI application, as the widget tests need.
VESKO_GUI_TEST_MAIN(tst_PublishingSettingsSection)
#include "tst_PublishingSettingsSection.moc"
