// The first-run guide offscreen: where each step's callbacks lead and in which direction, the rail, opening at a
// step, finishing in the window and in the sheet, late callbacks from a step being left, what Return presses, where
// a step opens and which focus moves scroll it, and the project step's creation (one project for two presses,
// nothing left behind by a failed save).
#include "ai/AIService.h"
#include "model/Post.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "support/InMemorySecretStore.h"
#include "support/TemporarySettings.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/composer/ComposerTexts.h"
#include "ui/composer/VariantEditor.h"
#include "ui/designsystem/WebsiteImportView.h"
#include "ui/onboarding/FirstPostStepView.h"
#include "ui/onboarding/GuideSteps.h"
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/onboarding/OnboardingRail.h"
#include "ui/onboarding/ProjectStepView.h"
#include "ui/onboarding/StepScaffold.h"
#include "ui/projects/ProjectProfileEditor.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Spring.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include "support/TestMain.h"
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

Q_DECLARE_METATYPE(vesko::OnboardingStep)

namespace {

QAbstractButton *buttonIn(QWidget *view, const QString &text)
{
    for (QAbstractButton *button : view->findChildren<QAbstractButton *>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

} // namespace

class tst_OnboardingFlowView : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ModelContext> m_store;
    std::unique_ptr<TemporarySettings> m_temp;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<OnboardingProgress> m_progress;
    std::unique_ptr<test::InMemorySecretStore> m_keys;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<AIService> m_ai;

    // `ai`: the project step offers its website import.
    std::unique_ptr<OnboardingFlowView> flow(bool embedded = false, std::optional<OnboardingStep> startAt = {},
                                             AIService *ai = nullptr)
    {
        OnboardingServices services{*m_store, *m_progress};
        services.ai = ai;
        auto view = std::make_unique<OnboardingFlowView>(services, embedded, startAt);
        view->resize(1180, 760);
        view->show();
        return view;
    }
    // Clicks the button of the step shown that reads `text`.
    bool click(OnboardingFlowView &view, const QString &text)
    {
        QAbstractButton *button = buttonIn(view.currentStepView(), text);
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

private Q_SLOTS:
    void init()
    {
        m_store = ModelContext::openInMemory(veskoSchema());
        m_temp = std::make_unique<TemporarySettings>();
        m_settings = std::make_unique<Settings>(m_temp->settings());
        m_progress = std::make_unique<OnboardingProgress>(*m_settings);
        m_keys = std::make_unique<test::InMemorySecretStore>();
        m_network = std::make_unique<QNetworkAccessManager>();
        m_ai = std::make_unique<AIService>(*m_keys, *m_settings, *m_network);
    }
    void cleanup()
    {
        m_ai.reset();
        m_network.reset();
        m_keys.reset();
        m_progress.reset();
        m_settings.reset();
        m_temp.reset();
        m_store.reset();
    }

    void callbacksLeadToTheirSteps_data()
    {
        QTest::addColumn<OnboardingStep>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<OnboardingStep>("to");
        QTest::addColumn<bool>("forward");
        QTest::newRow("welcome, start") << OnboardingStep::welcome << u"Commencer"_s << OnboardingStep::account << true;
        QTest::newRow("account, without an account")
            << OnboardingStep::account << u"Continuer sans compte"_s << OnboardingStep::ai << true;
        QTest::newRow("account, back") << OnboardingStep::account << u"Retour"_s << OnboardingStep::welcome << false;
        QTest::newRow("AI, later") << OnboardingStep::ai << u"Plus tard"_s << OnboardingStep::project << true;
        QTest::newRow("AI, back") << OnboardingStep::ai << u"Retour"_s << OnboardingStep::account << false;
        QTest::newRow("project, back") << OnboardingStep::project << u"Retour"_s << OnboardingStep::ai << false;
        QTest::newRow("networks, later") << OnboardingStep::networks << u"Plus tard"_s << OnboardingStep::firstPost
                                         << true;
        QTest::newRow("first post, later")
            << OnboardingStep::firstPost << u"Plus tard"_s << OnboardingStep::done << true;
        QTest::newRow("networks, back") << OnboardingStep::networks << u"Retour"_s << OnboardingStep::project << false;
        QTest::newRow("first post, back")
            << OnboardingStep::firstPost << u"Retour"_s << OnboardingStep::networks << false;
        QTest::newRow("first post, no project")
            << OnboardingStep::firstPost << u"Créer un projet"_s << OnboardingStep::project << false;
    }
    void callbacksLeadToTheirSteps()
    {
        QFETCH(OnboardingStep, from);
        QFETCH(QString, button);
        QFETCH(OnboardingStep, to);
        QFETCH(bool, forward);
        auto view = flow(false, from);
        QCOMPARE(view->step(), from);
        QVERIFY(click(*view, button));
        QCOMPARE(view->step(), to);
        QCOMPARE(view->isForward(), forward);
        QCOMPARE(m_progress->completedCount(), 0); // skipping and going back mark nothing
    }

    void railGoesAnywhereAndCounts()
    {
        auto view = flow();
        QCOMPARE(view->step(), OnboardingStep::welcome);
        QCOMPARE(view->rail()->countText(), u"0/5"_s);
        QTest::mouseClick(static_cast<QAbstractButton *>(view->rail()->row(OnboardingStep::networks)), Qt::LeftButton);
        QCOMPARE(view->step(), OnboardingStep::networks);
        QVERIFY(view->isForward());
        QTest::mouseClick(static_cast<QAbstractButton *>(view->rail()->row(OnboardingStep::account)), Qt::LeftButton);
        QCOMPARE(view->step(), OnboardingStep::account);
        QVERIFY(!view->isForward());
        m_progress->markCompleted(OnboardingStep::ai);
        QCOMPARE(view->rail()->countText(), u"1/5"_s);

        // A row done turns green with the spring on screen; undone mid-way it ends undone; off screen it is at once.
        QWidget *ai = view->rail()->row(OnboardingStep::ai);
        QVERIFY(hasRunningSprings(ai));
        m_progress->reset();
        finishSprings(ai);
        QCOMPARE(ai->property("doneAmount").toDouble(), 0.0);
        view->hide();
        m_progress->markCompleted(OnboardingStep::ai);
        QVERIFY(!hasRunningSprings(ai));
        QCOMPARE(ai->property("doneAmount").toDouble(), 1.0);
    }

    void aLeavingStepChangesNothing()
    {
        auto view = flow();
        QPointer<QAbstractButton> start = buttonIn(view->currentStepView(), u"Commencer"_s);
        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(view->step(), OnboardingStep::account);
        // The welcome step is still there for a moment: a second press on it does nothing.
        if (start) {
            QVERIFY(!start->isEnabled());
            start->click();
        }
        QCOMPARE(view->step(), OnboardingStep::account);
    }

    void stepsSlideAndTheLeavingOneIsGone()
    {
        auto view = flow(false, OnboardingStep::networks);
        QPointer<QWidget> networks = view->currentStepView();
        QVERIFY(!view->transition());
        view->go(OnboardingStep::firstPost);
        // The step being left takes no input from now on: it is hidden at once, only its picture slides out.
        QVERIFY(networks.isNull() || (!networks->isVisible() && !networks->isEnabled()));
        QVERIFY(view->transition());
        QWidget *incoming = view->currentStepView();
        const QPoint start = incoming->pos();
        QVERIFY(start.x() > 0); // forward: from the trailing edge
        QWidget *area = incoming->parentWidget();
        QCOMPARE(area->childAt(area->rect().center() - QPoint(area->width() / 4, 0)), nullptr);
        QTRY_VERIFY(!view->transition());
        QCOMPARE(incoming->pos(), QPoint(0, 0));
        QCOMPARE(incoming->size(), area->size());

        // Back: from the leading edge; a move during a slide ends the slide first.
        view->go(OnboardingStep::networks);
        QVERIFY(view->currentStepView()->pos().x() < 0);
        view->go(OnboardingStep::project);
        QVERIFY(view->currentStepView()->pos().x() < 0);
        QTRY_VERIFY(!view->transition());
        QCOMPARE(view->currentStepView()->pos(), QPoint(0, 0));
        QCOMPARE(area->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

        // Hidden mid-slide, the guide is at once on the step asked for.
        view->go(OnboardingStep::done);
        QVERIFY(view->currentStepView()->pos().x() > 0);
        view->hide();
        QCOMPARE(view->currentStepView()->pos(), QPoint(0, 0));
        QCOMPARE(view->currentStepView()->size(), area->size());
    }

    // The frame's header rises 10 px and its content 16 px into place as they fade in; hidden meanwhile, all is
    // at rest at once.
    void stepFrameEntranceEndsAtRest()
    {
        auto view = flow(false, OnboardingStep::networks);
        auto *frame = view->currentStepView()->findChild<StepScaffold *>();
        QVERIFY(frame);
        const auto pose = [](QWidget *part) {
            const auto *effect = qobject_cast<MotionEffect *>(part->graphicsEffect());
            return effect ? QPointF(effect->opacity(), effect->rise()) : QPointF(1, 0);
        };
        QCOMPARE(pose(frame->header()), QPointF(0, 10));
        QCOMPARE(pose(frame->scrollArea()), QPointF(0, 16));
        QCOMPARE(pose(frame->footer()), QPointF(0, 0));
        QTRY_VERIFY(frame->hasAppeared());
        QVERIFY(isInMotion(frame->header()));
        view->hide();
        for (QWidget *part : {frame->header(), static_cast<QWidget *>(frame->scrollArea()), frame->footer()}) {
            QCOMPARE(pose(part), QPointF(1, 0));
            QTRY_VERIFY(!isInMotion(part));
        }
    }

    // A step opens at its top, whatever field has the focus: in a 1280 × 720 window the project step's "Nom" lies
    // below the fold while its profile card, with "Remplir depuis mon site", shows. The field the user types into,
    // and the one reached later with Tab, come into view.
    void stepOpensAtItsTop()
    {
        auto view = flow(false, OnboardingStep::project, m_ai.get());
        view->resize(1280, 720);
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        auto *step = qobject_cast<ProjectStepView *>(view->currentStepView());
        auto *frame = step->findChild<StepScaffold *>();
        QScrollArea *scroll = frame->scrollArea();
        QScrollBar *bar = scroll->verticalScrollBar();
        const auto inView = [scroll](QWidget *widget) {
            const QRect place(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
            return widget->isVisible() && scroll->viewport()->rect().contains(place);
        };
        QCOMPARE(QApplication::focusWidget(), step->nameField());
        QTRY_VERIFY(frame->hasAppeared());
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 0);
        QVERIFY(bar->isVisible()); // more below: the bar says so
        QVERIFY(inView(step->findChild<ProjectProfileEditor *>()->importButton()));
        QVERIFY(!inView(step->nameField()));

        // Typing goes into a field the user sees.
        QTest::keyClicks(step->nameField(), u"L"_s);
        QCOMPARE(step->nameField()->text(), u"L"_s);
        QTRY_VERIFY(inView(step->nameField()));
        QVERIFY(bar->value() > 0);

        // The first field of the profile, now above the fold, comes back into view when it takes the focus.
        QWidget *first = nullptr;
        for (QWidget *field : scroll->widget()->findChildren<QWidget *>()) {
            if (!qobject_cast<QLineEdit *>(field) && !qobject_cast<QPlainTextEdit *>(field))
                continue;
            if (field->isVisible()
                && (!first
                    || field->mapTo(scroll->widget(), QPoint(0, 0)).y()
                           < first->mapTo(scroll->widget(), QPoint(0, 0)).y()))
                first = field;
        }
        QVERIFY(first);
        QVERIFY(!inView(first));
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(inView(first));
        step->nameField()->setFocus(Qt::BacktabFocusReason);
        QTRY_VERIFY(inView(step->nameField()));
    }

    // Return presses the button that has the focus: going back or later never creates the project nor takes the
    // step's main way.
    void returnPressesTheFocusedButton_data()
    {
        QTest::addColumn<OnboardingStep>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<OnboardingStep>("to");
        QTest::newRow("account, back") << OnboardingStep::account << u"Retour"_s << OnboardingStep::welcome;
        QTest::newRow("AI, later") << OnboardingStep::ai << u"Plus tard"_s << OnboardingStep::project;
        QTest::newRow("AI, back") << OnboardingStep::ai << u"Retour"_s << OnboardingStep::account;
        QTest::newRow("project, back") << OnboardingStep::project << u"Retour"_s << OnboardingStep::ai;
        QTest::newRow("networks, back") << OnboardingStep::networks << u"Retour"_s << OnboardingStep::project;
        QTest::newRow("first post, later") << OnboardingStep::firstPost << u"Plus tard"_s << OnboardingStep::done;
        QTest::newRow("first post, back") << OnboardingStep::firstPost << u"Retour"_s << OnboardingStep::networks;
    }
    void returnPressesTheFocusedButton()
    {
        QFETCH(OnboardingStep, from);
        QFETCH(QString, button);
        QFETCH(OnboardingStep, to);
        auto view = flow(false, from);
        // The project step's main button can be pressed.
        if (auto *project = qobject_cast<ProjectStepView *>(view->currentStepView()))
            project->nameField()->setText(u"Boulangerie Lumen"_s);
        QAbstractButton *target = buttonIn(view->currentStepView(), button);
        QVERIFY(target);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(view->step(), to);
        QCOMPARE(m_store->fetchCount<Project>(), 0);
    }

    // Return in the website import's address starts the import, and nothing else: no project, the step stays.
    void returnInTheSiteAddressOnlyImports()
    {
        auto view = flow(false, OnboardingStep::project, m_ai.get());
        auto *step = qobject_cast<ProjectStepView *>(view->currentStepView());
        step->nameField()->setText(u"Boulangerie Lumen"_s);
        QTest::mouseClick(step->findChild<ProjectProfileEditor *>()->importButton(), Qt::LeftButton);
        auto *panel = step->findChild<WebsiteImportView *>();
        QVERIFY(panel);
        QVERIFY(!panel->isBusy());
        QLineEdit *address = panel->addressField();
        // Nothing answers there: the import is only started.
        address->setText(u"http://127.0.0.1:9/"_s);
        address->setFocus(Qt::TabFocusReason);
        QTest::keyClick(address, Qt::Key_Return);
        // Started: running, or already saying why it cannot run here.
        QVERIFY(panel->isBusy() || panel->error());
        QCOMPARE(view->step(), OnboardingStep::project);
        QCOMPARE(m_store->fetchCount<Project>(), 0);
        QVERIFY(!m_progress->completed().contains(OnboardingStep::project));
    }

    // The natural path: the site typed in "Site web", the panel opened (a click on a button leaves the focus where
    // it was), then Return. However the panel was opened, its address has the focus with the site in it, and Return
    // there starts the import: nothing is created, the step stays.
    void importPanelTakesTheFocus_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("mouse click") << u"click"_s;
        QTest::newRow("space on the focused button") << u"space"_s;
        QTest::newRow("return on the focused button") << u"return"_s;
    }
    void importPanelTakesTheFocus()
    {
        QFETCH(QString, way);
        auto view = flow(false, OnboardingStep::project, m_ai.get());
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        auto *step = qobject_cast<ProjectStepView *>(view->currentStepView());
        auto *editor = step->findChild<ProjectProfileEditor *>();
        QTest::keyClicks(step->nameField(), u"Boulangerie Lumen"_s);
        editor->websiteField()->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(editor->websiteField(), u"127.0.0.1:9"_s);

        QAbstractButton *open = editor->importButton();
        if (way == u"click"_s) {
            QTest::mouseClick(open, Qt::LeftButton);
        } else {
            open->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), way == u"space"_s ? Qt::Key_Space : Qt::Key_Return);
        }
        auto *panel = step->findChild<WebsiteImportView *>();
        QVERIFY(panel);
        QCOMPARE(QApplication::focusWidget(), panel->addressField());
        QCOMPARE(panel->addressField()->text(), u"127.0.0.1:9"_s);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Started: running, or already saying why it cannot run here.
        QVERIFY(panel->isBusy() || panel->error());
        QCOMPARE(view->step(), OnboardingStep::project);
        QCOMPARE(m_store->fetchCount<Project>(), 0);
        QVERIFY(!m_progress->completed().contains(OnboardingStep::project));

        // Closed from inside (its suggestion applied), the panel gives the focus back to the site's field.
        editor->setImportOpen(false);
        QCOMPARE(QApplication::focusWidget(), editor->websiteField());
    }

    // The first-post step opens ready to write, whether the guide opens on it or comes to it: its text box has the
    // focus, so the first keys typed go into the post (and Return there makes a new line).
    void firstPostStepOpensOnItsText()
    {
        m_store->insert(std::make_unique<Project>(u"Lumen"_s, u""_s, u"🥐"_s, u"5B5CF6"_s));
        m_store->save();
        auto view = flow(false, OnboardingStep::firstPost);
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        for (OnboardingStep from : {OnboardingStep::firstPost, OnboardingStep::networks}) {
            if (from != view->step()) {
                view->go(from);
                view->go(OnboardingStep::firstPost);
            }
            auto *step = qobject_cast<FirstPostStepView *>(view->currentStepView());
            QVERIFY(step);
            QCOMPARE(QApplication::focusWidget(), step->variantEditor()->field());
            QTest::keyClicks(QApplication::focusWidget(), u"Pain au levain"_s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(step->texts().hasText(*step->selectedVariant()));
            QCOMPARE(view->step(), OnboardingStep::firstPost);
            QCOMPARE(m_store->fetchCount<Post>(), 0);
        }
    }

    void finishing()
    {
        // In the window: the guide is finished, the window takes over.
        auto window = flow(false, OnboardingStep::done);
        QVERIFY(click(*window, u"Ouvrir VeskoDesk"_s));
        QVERIFY(m_progress->flowFinished());

        // In the sheet: the sheet is told to close.
        m_progress->setFlowFinished(false);
        auto sheet = flow(true, m_progress->nextStep());
        QCOMPARE(sheet->size(), OnboardingFlowView::embeddedSize);
        QCOMPARE(sheet->step(), OnboardingStep::account);
        sheet->go(OnboardingStep::done);
        QSignalSpy finished(sheet.get(), &OnboardingFlowView::finished);
        QVERIFY(click(*sheet, u"Ouvrir VeskoDesk"_s));
        QCOMPARE(finished.count(), 1);
        QVERIFY(m_progress->flowFinished());
    }

    // The settings file refuses the progress: the guide's page says why, naming the file. A refused finish does not
    // hold the user in the guide: it ends for this session, the refusal kept for the window to say, and the file
    // still says the guide is not finished, so it comes back at the next start. Once the file is writable,
    // finishing is kept.
    void refusedProgressIsSaidOnTheGuide_data()
    {
        QTest::addColumn<bool>("embedded");
        QTest::newRow("in the window") << false;
        QTest::newRow("in the sheet") << true;
    }
    void refusedProgressIsSaidOnTheGuide()
    {
        QFETCH(bool, embedded);
        const QString refusal = u"Impossible d'enregistrer les réglages dans le fichier « %1 » : le chemin désigne un "
                                u"dossier, pas un fichier. Les réglages déjà enregistrés sont intacts."_s.arg(
                                    m_temp->fileName());
        auto guide = flow(embedded, OnboardingStep::done);
        QVERIFY(guide->progressErrorBanner()->isHidden());
        QSignalSpy finished(guide.get(), &OnboardingFlowView::finished);
        QSignalSpy changed(m_progress.get(), &OnboardingProgress::changed);
        m_temp->blockWrites();

        // A step marked by a view is said on the guide, and not kept.
        QCOMPARE(m_progress->markCompleted(OnboardingStep::networks), std::optional(refusal));
        QVERIFY(!m_progress->completed().contains(OnboardingStep::networks));
        QVERIFY(guide->progressErrorBanner()->isVisible());
        QCOMPARE(guide->progressErrorBanner()->text(), refusal);

        QVERIFY(click(*guide, u"Ouvrir VeskoDesk"_s));
        QCOMPARE(finished.count(), embedded ? 1 : 0);
        QVERIFY(m_progress->flowFinished());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_progress->finishNotStored(), std::optional(refusal));
        m_temp->allowWrites();
        QVERIFY2(!m_temp->fileText().contains("onboarding.finished"), m_temp->fileText().constData());
        QVERIFY(!OnboardingProgress(*m_settings).flowFinished());

        QCOMPARE(m_progress->finishFlow(), std::nullopt);
        QCOMPARE(m_progress->finishNotStored(), std::nullopt);
        QCOMPARE(changed.count(), 2);
        QVERIFY(guide->progressErrorBanner()->isHidden());
        QVERIFY(OnboardingProgress(*m_settings).flowFinished());
    }

    void doneStepSaysWhatIsLeft()
    {
        m_progress->markCompleted(OnboardingStep::ai);
        auto view = flow(false, OnboardingStep::done);
        auto *done = static_cast<DoneStepView *>(view->currentStepView());
        QCOMPARE(done->titleText(), u"Bien joué"_s);
        using Row = QPair<QString, QString>;
        QCOMPARE(done->summary(), (QList<Row>{{u"Ton compte"_s, u"Plus tard"_s},
                                              {u"Ton IA"_s, u"Fait"_s},
                                              {u"Premier projet"_s, u"Plus tard"_s},
                                              {u"Tes réseaux"_s, u"Plus tard"_s},
                                              {u"Première publication"_s, u"Plus tard"_s}}));
        // The badge grows in a moment after the step shows; hidden meanwhile, it is at rest at once.
        QCOMPARE(done->badgeProgress(), 0.0);
        QTRY_VERIFY(done->hasAppeared());
        view->hide();
        QCOMPARE(done->badgeProgress(), 1.0);
        QVERIFY(!isMovingWithin(done));
        view->show();
        for (OnboardingStep step : OnboardingSteps::tracked())
            m_progress->markCompleted(step);
        view->go(OnboardingStep::done);
        QCOMPARE(static_cast<DoneStepView *>(view->currentStepView())->titleText(), u"Tout est prêt"_s);
    }

    void projectStepCreatesOneProject()
    {
        auto view = flow(false, OnboardingStep::project);
        auto *step = qobject_cast<ProjectStepView *>(view->currentStepView());
        QVERIFY(step);
        QVERIFY(!step->createButton()->isEnabled());
        step->nameField()->setText(u"   "_s);
        QVERIFY(!step->createButton()->isEnabled());
        QTest::keyClicks(step->nameField(), u"Boulangerie Lumen"_s);
        step->setColorHex(u"C2417F"_s);
        // Return twice: one project, one move.
        QTest::keyClick(step->nameField(), Qt::Key_Return);
        step->createProject();
        QCOMPARE(m_store->fetchCount<Project>(), 1);
        const Project *project = m_store->fetch<Project>().first();
        QCOMPARE(project->name(), u"Boulangerie Lumen"_s);
        QVERIFY(!m_store->hasChanges());
        QCOMPARE(view->createdProject(), std::optional(project->persistentModelID()));
        QVERIFY(m_progress->completed().contains(OnboardingStep::project));
        QCOMPARE(view->step(), OnboardingStep::networks);

        // Coming back offers to go on with it.
        view->go(OnboardingStep::project);
        step = qobject_cast<ProjectStepView *>(view->currentStepView());
        QVERIFY(step->continueButton()->isVisible());
    }

    void failedProjectSaveLeavesNothing()
    {
        auto view = flow(false, OnboardingStep::project);
        auto *step = qobject_cast<ProjectStepView *>(view->currentStepView());
        m_store->setBeforeWriteHook([] { throw StoreError(StoreError::Kind::saveFailed, u"disque plein"_s); });
        step->nameField()->setText(u"Café Nomade"_s);
        step->createProject();
        m_store->setBeforeWriteHook({});
        QCOMPARE(m_store->fetchCount<Project>(), 0);
        QVERIFY(step->errorText().startsWith(u"Le projet n'a pas pu être enregistré : "_s));
        QVERIFY(!m_progress->completed().contains(OnboardingStep::project));
        QCOMPARE(view->step(), OnboardingStep::project);
        QVERIFY(step->createButton()->isEnabled()); // the user may try again
    }
};

VESKO_GUI_TEST_MAIN(tst_OnboardingFlowView)
#include "tst_OnboardingFlowView.moc"
