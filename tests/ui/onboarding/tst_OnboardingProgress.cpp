// First-run progress: what is loaded from the settings, what is written back, and what the sidebar reads.
#include "model/Settings.h"
#include "support/TemporarySettings.h"
#include "ui/onboarding/OnboardingProgress.h"

#include "support/TestMain.h"
#include <QSignalSpy>
#include <QTest>

#include "support/TestMain.h"

using namespace Qt::StringLiterals;
using namespace vesko;

// Each test makes its own TemporarySettings and Settings, so keys written in one case are never
// seen by another.
class tst_OnboardingProgress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freshInstall()
    {
        TemporarySettings temp;
        Settings settings(temp.settings());
        OnboardingProgress progress(settings);
        QVERIFY(!progress.flowFinished());
        QCOMPARE(progress.completedCount(), 0);
        // With nothing stored, the flow is not finished, nothing is counted, and account is the
        // next step.
        QCOMPARE(progress.nextStep(), OnboardingStep::account);
    }

    // Only tracked steps count: welcome and done are stored as true yet ignored, while account and
    // project count, which gives 2, and ai is then the first unfinished step.
    void loadsTrackedStepsOnly()
    {
        TemporarySettings temp;
        Settings settings(temp.settings());
        settings.setValue(u"vesko.onboarding.step.project"_s, true);
        settings.setValue(u"vesko.onboarding.step.account"_s, true);
        settings.setValue(u"vesko.onboarding.step.welcome"_s, true);
        settings.setValue(u"vesko.onboarding.step.done"_s, true);
        settings.setValue(u"vesko.onboarding.finished"_s, true);
        OnboardingProgress progress(settings);
        QVERIFY(progress.flowFinished());
        QCOMPARE(progress.completedCount(), 2);
        QCOMPARE(progress.nextStep(), OnboardingStep::ai);
        QVERIFY(!progress.completed().contains(OnboardingStep::welcome));
    }

    void markingWritesAndNotifiesOnce()
    {
        TemporarySettings temp;
        Settings settings(temp.settings());
        OnboardingProgress progress(settings);
        QSignalSpy spy(&progress, &OnboardingProgress::changed);
        progress.markCompleted(OnboardingStep::networks);
        // The second call on an already completed step changes nothing, so changed fires only
        // once.
        progress.markCompleted(OnboardingStep::networks);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(progress.completedCount(), 1);
        QVERIFY(settings.boolean(u"vesko.onboarding.step.networks"_s, false));
        // Marking every tracked step, networks again among them, brings the count to 5 and leaves
        // done as the next step.
        for (OnboardingStep step : OnboardingSteps::tracked())
            progress.markCompleted(step);
        QCOMPARE(progress.completedCount(), 5);
        QCOMPARE(progress.nextStep(), OnboardingStep::done);
    }

    void flowFinishedAlwaysWritesButNotifiesOnChange()
    {
        TemporarySettings temp;
        Settings settings(temp.settings());
        OnboardingProgress progress(settings);
        QSignalSpy spy(&progress, &OnboardingProgress::changed);
        // The instance already holds false, so no changed signal is sent, yet the key is still
        // written.
        progress.setFlowFinished(false);
        QCOMPARE(spy.count(), 0);
        QVERIFY(settings.contains(u"vesko.onboarding.finished"_s));
        progress.setFlowFinished(true);
        // Repeating true is silent as well: one signal for the two calls.
        progress.setFlowFinished(true);
        QCOMPARE(spy.count(), 1);
    }

    void resetForgetsEverything()
    {
        TemporarySettings temp;
        Settings settings(temp.settings());
        OnboardingProgress progress(settings);
        progress.markCompleted(OnboardingStep::account);
        progress.markCompleted(OnboardingStep::firstPost);
        progress.setFlowFinished(true);
        // After reset the finished key remains, written as false, while every step key is removed;
        // a new instance on the same settings starts again at account.
        progress.reset();
        QCOMPARE(progress.completedCount(), 0);
        QVERIFY(!progress.flowFinished());
        QVERIFY(settings.contains(u"vesko.onboarding.finished"_s));
        QVERIFY(!settings.boolean(u"vesko.onboarding.finished"_s, true));
        for (OnboardingStep step : OnboardingSteps::tracked())
            QVERIFY(!settings.contains(u"vesko.onboarding.step."_s + OnboardingSteps::name(step)));
        OnboardingProgress reloaded(settings);
        QCOMPARE(reloaded.nextStep(), OnboardingStep::account);
    }

    // A settings file that refuses the write: the progress stays as stored and the reason is kept for the guide's
    // page; once the file can be written, the same change is kept and the reason goes.
    void refusedWriteLeavesTheStoredProgress_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("step done") << 0;
        QTest::newRow("guide finished") << 1;
        QTest::newRow("guide replayed") << 2;
    }
    void refusedWriteLeavesTheStoredProgress()
    {
        QFETCH(int, change);
        TemporarySettings temp;
        Settings settings(temp.settings());
        // Stored with setValueSynced so the file on disk already holds it before writes are
        // blocked; in the replay row the finished flag is stored too, so that reset has something
        // to undo.
        settings.setValueSynced(u"vesko.onboarding.step.account"_s, true);
        if (change == 2)
            settings.setValueSynced(u"vesko.onboarding.finished"_s, true);
        OnboardingProgress progress(settings);
        // Performs this row's change and returns its error text, or nullopt when the write
        // succeeds.
        const auto apply = [&]() -> std::optional<QString> {
            switch (change) {
            case 0:
                return progress.markCompleted(OnboardingStep::ai);
            case 1:
                return progress.setFlowFinished(true);
            default:
                return progress.reset();
            }
        };
        // Sums up the progress, for example "1" with account done, or "1 finished" once the flow
        // is finished.
        const auto state = [&] {
            return QString::number(progress.completedCount()) + (progress.flowFinished() ? u" finished"_s : u""_s);
        };
        const QString before = state();
        const QByteArray onDisk = temp.fileText();
        QSignalSpy errors(&progress, &OnboardingProgress::lastErrorChanged);

        // While writes are blocked, the change must be refused as a whole: an error naming the
        // file, one lastErrorChanged, unchanged state in memory and on disk, and a new instance
        // reading the same count.
        temp.blockWrites();
        const std::optional<QString> refused = apply();
        QVERIFY(refused.has_value());
        QVERIFY2(
            refused->startsWith(u"Impossible d'enregistrer les réglages dans le fichier « %1 »"_s.arg(temp.fileName())),
            qPrintable(*refused));
        QCOMPARE(progress.lastError(), refused);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(state(), before);
        temp.allowWrites();
        QCOMPARE(temp.fileText(), onDisk);
        QCOMPARE(OnboardingProgress(settings).completedCount(), progress.completedCount());

        // The same change now succeeds and clears the error, which is a second lastErrorChanged:
        // row 0 goes from "1" to "2", row 1 from "1" to "1 finished", and row 2 from "1 finished"
        // to "0".
        QCOMPARE(apply(), std::nullopt);
        QCOMPARE(progress.lastError(), std::nullopt);
        QCOMPARE(errors.count(), 2);
        QVERIFY(state() != before);
        QVERIFY(temp.fileText() != onDisk);
    }

    void progressLineCountsInFrench_data()
    {
        QTest::addColumn<int>("completed");
        QTest::addColumn<QString>("text");
        // French uses the singular for 0 and 1, so the noun takes its plural form only from 2
        // onwards.
        QTest::newRow("none") << 0 << u"0 étape sur 5"_s;
        QTest::newRow("one") << 1 << u"1 étape sur 5"_s;
        QTest::newRow("two") << 2 << u"2 étapes sur 5"_s;
        QTest::newRow("all") << 5 << u"5 étapes sur 5"_s;
    }
    void progressLineCountsInFrench()
    {
        QFETCH(int, completed);
        QFETCH(QString, text);
        QCOMPARE(OnboardingSteps::progressText(completed), text);
    }
};

VESKO_TEST_MAIN(tst_OnboardingProgress)
#include "tst_OnboardingProgress.moc"
