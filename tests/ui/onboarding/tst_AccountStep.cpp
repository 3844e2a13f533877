// The guide's account step with a real account store: a sign-in from the form moves the guide once (to the AI
// step) and marks the step; a signed-in user sees the card and the step is marked; signing out waits for the cloud
// to give the mirrored posts back, says how many it kept, and brings the form back without unmarking the step. The
// sign-out is the application's one: a step shown while it runs says so, and the step gone, it still ends.
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/FakeCloudPublishing.h"
#include "ui/common/SharedSignOut.h"
#include "ui/common/SignOutNotice.h"
#include "ui/onboarding/AccountFormView.h"
#include "ui/onboarding/AccountStep.h"
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/onboarding/OnboardingProgress.h"

#include "AccountFixture.h"
#include "support/TestMain.h"
#include "ui/common/SeenInWindow.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;
using namespace vesko::test;

class tst_AccountStep : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AccountFixture> m_fixture;
    std::unique_ptr<ModelContext> m_store;
    std::unique_ptr<OnboardingProgress> m_progress;
    FakeCloudPublishing m_cloud;

    OnboardingServices services()
    {
        OnboardingServices s{*m_store, *m_progress, m_fixture->account.get()};
        s.cloud = &m_cloud;
        return s;
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<AccountFixture>(false);
        m_store = ModelContext::openInMemory(veskoSchema());
        m_progress = std::make_unique<OnboardingProgress>(*m_fixture->settings);
        m_cloud.holds = false;
        m_cloud.failures = 0;
        m_cloud.withdrawals = 0;
    }
    void cleanup()
    {
        m_progress.reset();
        m_store.reset();
        m_fixture.reset();
    }

    void signingInFromTheFormMovesOnce()
    {
        OnboardingFlowView flow(services(), false, OnboardingStep::account);
        flow.resize(1180, 760);
        flow.show();
        auto *step = qobject_cast<AccountStepView *>(flow.currentStepView());
        QVERIFY(step);
        QVERIFY(step->skipButton()->isVisible());
        AccountFormView *form = step->form();
        form->nameField()->setText(u"Léa"_s);
        form->emailField()->setText(u"lea@example.fr"_s);
        form->passwordField()->setText(u"secret-pass"_s);
        form->submitButton()->click();
        QTRY_COMPARE(flow.step(), OnboardingStep::ai);
        QTRY_VERIFY(!m_fixture->account->isBusy());
        QTest::qWait(20);
        QCOMPARE(flow.step(), OnboardingStep::ai); // not moved a second time, past the AI step
        QVERIFY(m_progress->completed().contains(OnboardingStep::account));

        // Back on the step: the signed-in card and "Continuer".
        flow.go(OnboardingStep::account);
        step = qobject_cast<AccountStepView *>(flow.currentStepView());
        QVERIFY(step->signedInCard()->isVisible());
        QVERIFY(!step->form()->isVisible());
        QVERIFY(step->continueButton()->isVisible());
        QVERIFY(!step->skipButton()->isVisible());
    }

    void signedInCardNamesTheUser_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("named") << u"élodie"_s << u"élodie"_s << u"É"_s;
        QTest::newRow("no name") << QString() << u"lea@example.fr"_s << QString();
    }
    void signedInCardNamesTheUser()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QVERIFY(m_fixture->signInElsewhere(u"lea@example.fr"_s, u"secret-pass"_s, displayName));
        AccountStepView step(
            services(), [] {}, [] {}, [] {});
        step.show();
        QVERIFY(step.signedInCard()->isVisible());
        QCOMPARE(step.signedInCard()->nameText(), name);
        QCOMPARE(step.signedInCard()->initial(), initial);
        QVERIFY(m_progress->completed().contains(OnboardingStep::account));
    }

    // In the guide's window at its real size: the step says what it does while the posts are taken back, and the
    // banner is in the step's visible area once the taller form has replaced the card.
    void signOutWaitsForTheCloud()
    {
        QVERIFY(m_fixture->signInElsewhere(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s));
        OnboardingFlowView flow(services(), false, OnboardingStep::account);
        flow.resize(1180, 760);
        flow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&flow));
        auto *step = qobject_cast<AccountStepView *>(flow.currentStepView());
        QVERIFY(step);
        m_cloud.holds = true;
        m_cloud.failures = 2;
        QPushButton *signOut = step->signedInCard()->signOutButton();
        QVERIFY(!seenShowing(step, u"Retrait de tes publications du serveur VeskoDesk…"_s));
        signOut->click();
        QVERIFY(!signOut->isEnabled());
        signOut->click(); // a second press while it runs starts nothing
        QTest::qWait(20);
        QCOMPARE(m_cloud.withdrawals, 1);
        QVERIFY(m_fixture->account->session());
        QVERIFY(step->signedInCard()->isVisible());
        QTRY_VERIFY(seenShowing(step, u"Retrait de tes publications du serveur VeskoDesk…"_s));

        // Those the sign-out asks again answer at once, still unconfirmed, for a few seconds.
        m_cloud.holds = false;
        m_cloud.release();
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->account->session(), 60000);
        const QString banner =
            u"Le serveur VeskoDesk n'a pas confirmé le retrait de 2 publication(s) : il peut encore les publier. "
            u"Aucune "
            u"ne partira de cet ordinateur avant que tu te reconnectes : VeskoDesk lui redemandera alors leur "
            u"retrait."_s;
        QTRY_COMPARE_WITH_TIMEOUT(step->withdrawalText(), banner, 60000);
        QTRY_VERIFY(seenShowing(step, banner));
        QVERIFY(!seenShowing(step, u"Retrait de tes publications"_s));
        QVERIFY(step->form()->isVisible());
        QVERIFY(step->skipButton()->isVisible());
        QVERIFY(!step->signedInCard()->isVisible());
        QVERIFY(m_progress->completed().contains(OnboardingStep::account));
        QCOMPARE(flow.step(), OnboardingStep::account);
    }

    // Started elsewhere (the settings), the sign-out shows on a step opened meanwhile, which starts no second one;
    // the step closed, the sign-out still ends the session.
    void signOutIsTheApplicationsOne()
    {
        QVERIFY(m_fixture->signInElsewhere(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s));
        m_cloud.holds = true;
        SharedSignOut shared(*m_fixture->account, *m_store, &m_cloud);
        OnboardingServices withShared = services();
        withShared.signOut = &shared;
        shared.start();
        QCOMPARE(m_cloud.withdrawals, 1);

        auto step = std::make_unique<AccountStepView>(
            withShared, [] {}, [] {}, [] {});
        step->show();
        QVERIFY(step->signOutNotice()->isWorking());
        QVERIFY(!step->signedInCard()->signOutButton()->isEnabled());
        step->signOut();
        QCOMPARE(m_cloud.withdrawals, 1);

        step.reset();
        m_cloud.holds = false;
        m_cloud.release();
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->account->session(), 60000);
        QVERIFY(!shared.isRunning());
    }
};

VESKO_GUI_TEST_MAIN(tst_AccountStep)
#include "tst_AccountStep.moc"
