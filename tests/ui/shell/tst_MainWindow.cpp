// The main window offscreen: sidebar rows and count following the store, the routing table, the new-post button
// and Ctrl+N, project deletion with its keyring items and video files, a publishing project refused, and the tray
// list following the scheduled posts.
#include "model/BrandKit.h"
#include "model/Post.h"
#include "model/Project.h"
#include "model/PublishingActivity.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/VideoRender.h"
#include "model/store/ModelContext.h"
#include "support/FakeCloudPublishing.h"
#include "support/InMemorySecretStore.h"
#include "support/TemporarySettings.h"
#include "ui/composer/ComposerTexts.h"
#include "ui/onboarding/FirstPostStepView.h"
#include "ui/onboarding/GuideSteps.h"
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/onboarding/ProjectStepView.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/GettingStartedCard.h"
#include "ui/shell/IconButton.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ProjectDeletion.h"
#include "ui/shell/Sidebar.h"
#include "ui/shell/TrayPopup.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include "support/TestMain.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace vesko;
using vesko::test::InMemorySecretStore;

namespace {

class FakePublishing : public PublishingActivity {
public:
    QSet<PersistentIdentifier> inFlight; // projects
    bool isProjectPublishing(const PersistentIdentifier &project) const override { return inFlight.contains(project); }
    bool isDispatching() const override { return !inFlight.isEmpty(); }
};

} // namespace

class tst_MainWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ModelContext> m_store;
    std::unique_ptr<TemporarySettings> m_temp;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<OnboardingProgress> m_onboarding;
    InMemorySecretStore m_secrets;
    FakePublishing m_publishing;

    ShellServices services()
    {
        ShellServices s{*m_store, *m_settings, m_secrets, *m_onboarding};
        s.publishing = &m_publishing;
        return s;
    }
    Project *addProject(const QString &name, int minutesAgo = 0)
    {
        auto *project = m_store->insert(std::make_unique<Project>(name, QString(), u"⭐"_s, u"5B5CF6"_s));
        project->setBrandKit(m_store->insert(BrandKit::makeDefault(u"5B5CF6"_s)));
        Q_UNUSED(minutesAgo);
        m_store->processPendingChanges();
        return project;
    }
    Post *addPost(Project *project, const QString &title, std::optional<QDateTime> at, PostStatus status)
    {
        auto *post = m_store->insert(std::make_unique<Post>(title, QString(), at, status));
        post->setProject(project);
        m_store->processPendingChanges();
        return post;
    }

private Q_SLOTS:
    void init()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_store = ModelContext::openInMemory(veskoSchema());
        m_temp = std::make_unique<TemporarySettings>();
        m_settings = std::make_unique<Settings>(m_temp->settings());
        m_onboarding = std::make_unique<OnboardingProgress>(*m_settings);
        m_onboarding->setFlowFinished(true);
        m_publishing.inFlight.clear();
    }
    void cleanup()
    {
        m_onboarding.reset();
        m_settings.reset();
        m_temp.reset();
        m_store.reset();
    }

    void firstScreenOnEmptySettingsLeadsToANewProject()
    {
        // Nothing in the settings: the guide never ran.
        m_onboarding.reset();
        m_settings.reset();
        m_temp = std::make_unique<TemporarySettings>();
        m_settings = std::make_unique<Settings>(m_temp->settings());
        m_onboarding = std::make_unique<OnboardingProgress>(*m_settings);
        QVERIFY(!m_onboarding->flowFinished());

        MainWindow window(services());
        QVERIFY(window.minimumSize() == QSize(1040, 680));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.showsContent());
        OnboardingFlowView *guide = window.guide();
        QVERIFY(guide);
        QCOMPARE(guide->step(), OnboardingStep::welcome);

        // "Commencer", then on without an account and without an AI, to the project step.
        const auto press = [&](const QString &text) {
            for (QAbstractButton *button : guide->currentStepView()->findChildren<QAbstractButton *>())
                if (button->text() == text && button->isVisible() && button->isEnabled()) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return true;
                }
            return false;
        };
        QVERIFY(press(u"Commencer"_s));
        QVERIFY(press(u"Continuer sans compte"_s));
        QVERIFY(press(u"Plus tard"_s));
        QCOMPARE(guide->step(), OnboardingStep::project);
        auto *project = qobject_cast<ProjectStepView *>(guide->currentStepView());
        QVERIFY(project);
        QTest::keyClicks(project->nameField(), u"Boulangerie Lumen"_s);
        QVERIFY(press(u"Créer le projet"_s));
        QCOMPARE(m_store->fetchCount<Project>(), 1);

        // Finishing hands over to the main content, which shows the new project.
        guide->go(OnboardingStep::done);
        QVERIFY(press(u"Ouvrir VeskoDesk"_s));
        QVERIFY(window.showsContent());
        QTRY_COMPARE(window.content()->sidebar()->projectCount(), 1);
        // A replay starts again at the welcome step.
        m_onboarding->reset();
        QVERIFY(!window.showsContent());
        QCOMPARE(window.guide()->step(), OnboardingStep::welcome);
    }

    // A settings file that cannot keep the guide's end does not hold the user in the guide: « Ouvrir VeskoDesk »
    // opens the calendar for this session, and the window says, naming the file, that the guide comes back at the
    // next start, which the file shows.
    void guideEndsWhenTheSettingsFileRefuses_data()
    {
        QTest::addColumn<bool>("folderInTheFilesPlace");
        QTest::newRow("a folder in the file's place") << true;
        QTest::newRow("its folder cannot be made") << false;
    }
    void guideEndsWhenTheSettingsFileRefuses()
    {
        QFETCH(bool, folderInTheFilesPlace);
        // Neither is lifted by root's rights.
        QTemporaryDir dir;
        const QString path = dir.filePath(folderInTheFilesPlace ? u"settings.ini"_s : u"config/settings.ini"_s);
        if (folderInTheFilesPlace) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile blocker(dir.filePath(u"config"_s));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        m_onboarding.reset();
        QSettings backing(path, QSettings::IniFormat);
        m_settings = std::make_unique<Settings>(backing);
        m_onboarding = std::make_unique<OnboardingProgress>(*m_settings);
        const auto forget = qScopeGuard([this] {
            m_onboarding.reset();
            m_settings.reset();
        });

        MainWindow window(services());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.showsContent());
        window.guide()->go(OnboardingStep::done);
        QAbstractButton *open = nullptr;
        for (QAbstractButton *button : window.guide()->currentStepView()->findChildren<QAbstractButton *>())
            open = button->text() == u"Ouvrir VeskoDesk" ? button : open;
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);

        QVERIFY(window.showsContent());
        QVERIFY(window.content()->guideNotice()->isVisible());
        const QString notice = window.content()->guideNotice()->text();
        QVERIFY2(notice.startsWith(u"Impossible d'enregistrer les réglages dans le fichier « %1 » : "_s.arg(path)),
                 qPrintable(notice));
        QVERIFY2(notice.endsWith(u"Le guide de démarrage reviendra donc au prochain lancement."_s), qPrintable(notice));
        QVERIFY(!QFileInfo(path).isFile());
        QVERIFY(!OnboardingProgress(*m_settings).flowFinished());
    }

    // Return acts on the main button of each step of the guide shown as the window's content, where no dialog
    // turns Return into a click of the default button.
    void guideGoesOnWithReturn()
    {
        m_onboarding->reset();
        MainWindow window(services());
        window.resize(1280, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OnboardingFlowView *guide = window.guide();
        QVERIFY(guide);
        const auto pressReturn = [&window](QWidget *target = nullptr) {
            if (!target)
                target = window.focusWidget();
            if (!target)
                return false;
            QTest::keyClick(target, Qt::Key_Return);
            return true;
        };

        QVERIFY(pressReturn()); // "Commencer"
        QCOMPARE(guide->step(), OnboardingStep::account);
        // Without an account service the step has no main button; its focus rests on "Continuer sans compte",
        // the button Return presses.
        auto *skip = qobject_cast<QAbstractButton *>(window.focusWidget());
        QVERIFY(skip);
        QCOMPARE(skip->text(), u"Continuer sans compte"_s);
        QVERIFY(pressReturn());
        QCOMPARE(guide->step(), OnboardingStep::ai);

        QTest::keyClicks(window.focusWidget(), u"sk-ant-test"_s); // the key field has the focus
        QVERIFY(pressReturn());                                   // "Enregistrer et continuer"
        QCOMPARE(m_secrets.items().value(u"ai.apikey.claude"_s), u"sk-ant-test"_s);
        QCOMPARE(guide->step(), OnboardingStep::project);

        auto *project = qobject_cast<ProjectStepView *>(guide->currentStepView());
        QVERIFY(project);
        QCOMPARE(window.focusWidget(), project->nameField());
        QTest::keyClicks(project->nameField(), u"Boulangerie Lumen"_s);
        QVERIFY(pressReturn()); // "Créer le projet"
        QCOMPARE(m_store->fetchCount<Project>(), 1);
        QCOMPARE(guide->step(), OnboardingStep::networks);

        QVERIFY(pressReturn()); // "Plus tard"
        QCOMPARE(guide->step(), OnboardingStep::firstPost);

        auto *post = qobject_cast<FirstPostStepView *>(guide->currentStepView());
        QVERIFY(post);
        post->texts().setText(u"Ouvert dimanche"_s);
        QVERIFY(pressReturn(static_cast<QWidget *>(post->dateField()))); // "Planifier", from the date
        QCOMPARE(m_store->fetchCount<Post>(), 1);
        QCOMPARE(guide->step(), OnboardingStep::done);

        QVERIFY(pressReturn()); // "Ouvrir VeskoDesk"
        QVERIFY(window.showsContent());
        QVERIFY(m_onboarding->flowFinished());
    }

    void gettingStartedCardOpensTheGuideAtTheNextStep()
    {
        ContentView view(services());
        view.show();
        m_onboarding->markCompleted(OnboardingStep::account);
        QTest::mouseClick(view.gettingStartedCard(), Qt::LeftButton);
        QDialog *sheet = view.openSheet();
        QVERIFY(sheet);
        auto *guide = sheet->findChild<OnboardingFlowView *>();
        QVERIFY(guide);
        QVERIFY(guide->isEmbedded());
        QCOMPARE(guide->step(), OnboardingStep::ai);
        guide->finish();
        QTRY_VERIFY(!view.openSheet());
        QVERIFY(m_onboarding->flowFinished());
    }

    // The window opens inside the screen's free area, frame included: at its preferred size where that fits, smaller
    // on a small screen (never under its minimum), centred; a free area that starts below a top panel is respected.
    void opensWithinTheFreeArea_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("size");
        QTest::newRow("large screen") << QRect(0, 0, 1920, 1080) << QSize(1180, 760);
        QTest::newRow("1280 × 720, no panel") << QRect(0, 0, 1280, 720) << QSize(1180, 680);
        QTest::newRow("1280 × 720 under a top panel") << QRect(0, 32, 1280, 688) << QSize(1180, 680);
        QTest::newRow("1366 × 768 with a side dock") << QRect(72, 0, 1294, 768) << QSize(1180, 728);
        QTest::newRow("second screen on the right") << QRect(1920, 0, 1280, 800) << QSize(1180, 760);
    }
    void opensWithinTheFreeArea()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, size);
        const QRect opened = MainWindow::openingGeometry(available);
        QCOMPARE(opened.size(), size);
        const QRect frame = opened.marginsAdded(MainWindow::frameAllowance);
        // Each side fits, unless the minimum is wider or taller than the free area.
        QVERIFY(frame.right() <= available.right() || size.width() == MainWindow::smallestSize.width());
        QVERIFY(frame.bottom() <= available.bottom() || size.height() == MainWindow::smallestSize.height());
        QVERIFY(frame.top() >= available.top() && frame.left() >= available.left());
        QVERIFY(std::abs(frame.center().x() - available.center().x()) <= 1);

        // A screen smaller than the minimum: the minimum, from the free area's corner.
        const QRect tiny = MainWindow::openingGeometry(QRect(0, 24, 1024, 600));
        QCOMPARE(tiny.size(), MainWindow::smallestSize);
        QCOMPARE(tiny.marginsAdded(MainWindow::frameAllowance).topLeft(), QPoint(0, 24));

        // The window itself opens there on its screen.
        MainWindow window(services());
        QCOMPARE(window.geometry(), MainWindow::openingGeometry(window.screen()->availableGeometry()));
    }

    void sidebarFollowsTheStore()
    {
        ContentView view(services());
        Sidebar *sidebar = view.sidebar();
        QCOMPARE(sidebar->projectCountText(), u"0"_s);
        QVERIFY(!sidebar->findItems(u"Aucun projet pour l'instant"_s, Qt::MatchExactly).isEmpty());
        QVERIFY(!view.newPostButton()->isEnabled());
        QCOMPARE(view.newPostButton()->toolTip(), u"Crée d'abord un projet"_s);
        QCOMPARE(view.currentPageTitle(), u"Calendrier"_s);
        QVERIFY(sidebar->rowOf(SidebarItem{SidebarItem::calendar, {}})->isSelected());

        Project *first = addProject(u"Boulangerie Lumen"_s);
        QTest::qWait(2); // a later creation time
        addProject(u"Atelier Ardoise"_s);
        QCOMPARE(sidebar->projectCountText(), u"2"_s);
        QVERIFY(sidebar->findItems(u"Aucun projet pour l'instant"_s, Qt::MatchExactly).isEmpty());
        QVERIFY(view.newPostButton()->isEnabled());
        QCOMPARE(view.newPostButton()->toolTip(), u"Nouvelle publication (Ctrl+N)"_s);
        // Oldest first.
        const int firstRow = sidebar->row(sidebar->rowOf(SidebarItem::forProject(first->persistentModelID())));
        QCOMPARE(sidebar->item(firstRow + 1)->text(), u"Atelier Ardoise"_s);

        first->setName(u"Boulangerie Lumen & Fils"_s);
        m_store->processPendingChanges();
        QCOMPARE(sidebar->item(firstRow)->text(), u"Boulangerie Lumen & Fils"_s);
    }

    void deleteEntryNamesWhatGoes_data()
    {
        QTest::addColumn<int>("posts");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << u"Supprimer « Café Nomade » (aucune publication)"_s;
        QTest::newRow("one") << 1 << u"Supprimer « Café Nomade » et sa publication"_s;
        QTest::newRow("several") << 12 << u"Supprimer « Café Nomade » et ses 12 publications"_s;
    }
    void deleteEntryNamesWhatGoes()
    {
        QFETCH(int, posts);
        QFETCH(QString, text);
        ContentView view(services());
        Project *project = addProject(u"Café Nomade"_s);
        for (int i = 0; i < posts; ++i)
            addPost(project, u"Post %1"_s.arg(i), std::nullopt, PostStatus::draft);
        addPost(addProject(u"Autre"_s), u"Ailleurs"_s, std::nullopt, PostStatus::draft);
        const PersistentIdentifier id = project->persistentModelID();

        const std::unique_ptr<QMenu> menu(view.sidebar()->projectMenu(id, &view));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QAction *entry = menu->actions().first();
        QCOMPARE(entry->text(), u"Supprimer le projet"_s);
        QVERIFY(entry->menu());
        // One click on the row's menu only opens the submenu.
        entry->trigger();
        QVERIFY(!project->isDeleted());
        QCOMPARE(entry->menu()->actions().size(), 1);
        QAction *confirm = entry->menu()->actions().first();
        QCOMPARE(confirm->text(), text);

        confirm->trigger();
        QVERIFY(project->isDeleted());
        QCOMPARE(m_store->fetchCount<Post>(), 1);
    }

    void projectMenuIsDisabledWhilePublishing()
    {
        ContentView view(services());
        Project *project = addProject(u"En cours"_s);
        m_publishing.inFlight.insert(project->persistentModelID());
        const std::unique_ptr<QMenu> menu(view.sidebar()->projectMenu(project->persistentModelID(), &view));
        QVERIFY(!menu->actions().first()->isEnabled());
        m_publishing.inFlight.clear();
        const std::unique_ptr<QMenu> later(view.sidebar()->projectMenu(project->persistentModelID(), &view));
        QVERIFY(later->actions().first()->isEnabled());
    }

    void longNamesStayInsideTheSidebar()
    {
        ContentView view(services());
        view.resize(1180, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        addProject(u"Studio Ardoise — design graphique, identité visuelle et direction artistique des marques"_s);
        addProject(u"Café Nomade"_s);
        QApplication::processEvents();
        Sidebar *sidebar = view.sidebar();
        const int width = sidebar->viewport()->width();
        QVERIFY(width > 100);
        QCOMPARE(sidebar->horizontalScrollBar()->maximum(), 0);
        for (int i = 0; i < sidebar->count(); ++i) {
            QListWidgetItem *row = sidebar->item(i);
            QVERIFY2(sidebar->visualItemRect(row).right() < width, qPrintable(row->text()));
            if (QWidget *header = sidebar->itemWidget(row))
                QVERIFY(header->geometry().right() < width);
        }
        // The count sits inside the header, at its right edge.
        auto *label = sidebar->findChildren<SectionLabel *>().last();
        QCOMPARE(label->trailing(), std::optional(u"2"_s));
        QVERIFY(label->mapTo(sidebar->viewport(), QPoint(label->width(), 0)).x() <= width);
    }

    void routing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("assistant") << int(SidebarItem::assistant) << u"Assistant"_s;
        QTest::newRow("studio") << int(SidebarItem::studio) << u"Studio"_s;
        QTest::newRow("design system") << int(SidebarItem::designSystem) << u"Design system"_s;
        QTest::newRow("calendar") << int(SidebarItem::calendar) << u"Calendrier"_s;
        QTest::newRow("settings") << int(SidebarItem::settings) << u"Réglages"_s;
    }
    void routing()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        ContentView view(services());
        view.select(SidebarItem{SidebarItem::Kind(kind), {}});
        QCOMPARE(view.currentPageTitle(), title);
        QCOMPARE(view.settingsButton()->isActive(), kind == SidebarItem::settings);
        QListWidgetItem *row = view.sidebar()->rowOf(SidebarItem{SidebarItem::Kind(kind), {}});
        QCOMPARE(row != nullptr && row->isSelected(), kind != SidebarItem::settings);
    }

    void projectRoutingAndTheMissingProject()
    {
        ContentView view(services());
        Project *project = addProject(u"Jardins du Rhône"_s);
        const PersistentIdentifier id = project->persistentModelID();
        // Clicking the row selects the project's page.
        view.sidebar()->setCurrentItem(view.sidebar()->rowOf(SidebarItem::forProject(id)));
        QCOMPARE(view.selection(), std::optional(SidebarItem::forProject(id)));
        QCOMPARE(view.currentPageTitle(), u"Jardins du Rhône"_s);
        QCOMPARE(view.currentProject(), project);

        // Deleted elsewhere: the empty state, until another entry is chosen.
        m_store->deleteObject(project);
        m_store->processPendingChanges();
        QCOMPARE(view.currentPageTitle(), u"Projet introuvable"_s);
        view.select(SidebarItem{SidebarItem::studio, {}});
        QCOMPARE(view.currentPageTitle(), u"Studio"_s);
    }

    void gearSelectsSettings()
    {
        ContentView view(services());
        QTest::mouseClick(view.settingsButton(), Qt::LeftButton);
        QCOMPARE(view.selection()->kind, SidebarItem::settings);
        QVERIFY(view.settingsButton()->isActive());
        QCOMPARE(view.settingsButton()->spins(), 1);
        view.sidebar()->setCurrentItem(view.sidebar()->rowOf(SidebarItem{SidebarItem::assistant, {}}));
        QVERIFY(!view.settingsButton()->isActive());
    }

    void settingsPagesComeFromTheirFactories()
    {
        MainWindow window(services());
        ContentView *view = window.content();
        int made = 0;
        view->setSettingsPageFactory([&made] {
            ++made;
            return new QLabel(u"page des réglages"_s);
        });
        QTest::mouseClick(view->settingsButton(), Qt::LeftButton);
        QCOMPARE(made, 1);
        QVERIFY(qobject_cast<QLabel *>(view->currentPage()));
        QTest::mouseClick(view->settingsButton(), Qt::LeftButton); // selected again: the same page
        QCOMPARE(made, 1);
        view->select(SidebarItem{SidebarItem::assistant, {}});
        view->select(SidebarItem{SidebarItem::settings, {}}); // shown anew: a new page
        QCOMPARE(made, 2);

        // The window: one at a time, 900 × 640, made by its factory.
        int windows = 0;
        window.setSettingsWindowFactory([&windows] {
            ++windows;
            return new QLabel(u"fenêtre des réglages"_s);
        });
        window.showSettingsWindow();
        window.showSettingsWindow();
        QCOMPARE(windows, 1);
        QPointer<QWidget> settings = window.settingsWindow();
        QVERIFY(qobject_cast<QLabel *>(settings.data()));
        QCOMPARE(settings->size(), QSize(900, 640));
        settings->close();
        QTRY_VERIFY(!settings);
        window.showSettingsWindow();
        QCOMPARE(windows, 2);
        window.settingsWindow()->close();
    }

    void aNewPageFactoryRebuildsOnlyThePageOnScreen()
    {
        ContentView view(services());
        int calendars = 0;
        int assistants = 0;
        const auto page = [](int &made, const QString &text) {
            return [&made, text]() -> QWidget * {
                ++made;
                return new QLabel(text);
            };
        };
        // The calendar is on screen at first: its factory builds it at once, the assistant's builds nothing.
        view.setCalendarPageFactory(page(calendars, u"calendrier"_s));
        view.setAssistantPageFactory(page(assistants, u"assistant"_s));
        QCOMPARE(calendars, 1);
        QCOMPARE(assistants, 0);
        QCOMPARE(qobject_cast<QLabel *>(view.currentPage())->text(), u"calendrier"_s);

        view.select(SidebarItem{SidebarItem::assistant, {}});
        QCOMPARE(assistants, 1);
        view.setCalendarPageFactory(page(calendars, u"autre calendrier"_s));
        QCOMPARE(calendars, 1);
        view.setAssistantPageFactory(page(assistants, u"autre assistant"_s));
        QCOMPARE(assistants, 2);
        QCOMPARE(qobject_cast<QLabel *>(view.currentPage())->text(), u"autre assistant"_s);
        QCOMPARE(view.selection()->kind, SidebarItem::assistant);
    }

    void newPostNeedsAProject()
    {
        MainWindow window(services());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ContentView *view = window.content();
        QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(!view->openSheet());
        addProject(u"Café Nomade"_s);
        QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(view->openSheet());
        QCOMPARE(view->openSheet()->windowTitle(), u"Nouvelle publication"_s);
        // A second request while a sheet is open does nothing.
        QDialog *sheet = view->openSheet();
        view->showComposer();
        QCOMPARE(view->openSheet(), sheet);
        sheet->reject();
    }

    void newProjectSheetSelectsTheCreatedProject()
    {
        ContentView view(services());
        view.setNewProjectSheetFactory([this](QWidget *parent, std::function<void(PersistentIdentifier)> onCreate) {
            auto *sheet = new QDialog(parent);
            QTimer::singleShot(0, sheet, [this, sheet, onCreate] {
                Project *created = addProject(u"Nouvelle marque"_s);
                onCreate(created->persistentModelID());
                sheet->accept();
            });
            return sheet;
        });
        QTest::mouseClick(view.newProjectButton(), Qt::LeftButton);
        QTRY_COMPARE(view.currentPageTitle(), u"Nouvelle marque"_s);
    }

    void gettingStartedCardFollowsProgress()
    {
        ContentView view(services());
        view.show();
        QVERIFY(view.gettingStartedCard()->isVisible());
        QCOMPARE(view.gettingStartedCard()->lineText(), u"0/5 étapes · reprendre"_s);
        m_onboarding->markCompleted(OnboardingStep::account);
        m_onboarding->markCompleted(OnboardingStep::project);
        QCOMPARE(view.gettingStartedCard()->lineText(), u"2/5 étapes · reprendre"_s);
        for (OnboardingStep step : OnboardingSteps::tracked())
            m_onboarding->markCompleted(step);
        QVERIFY(!view.gettingStartedCard()->isVisible());
    }

    void deletionRemovesOrphanedSecretsAndVideos()
    {
        QTemporaryDir videos;
        Project *doomed = addProject(u"Projet à supprimer"_s);
        Project *kept = addProject(u"Projet gardé"_s);
        const auto account = [&](Project *project, SocialPlatform platform, const QString &key) {
            auto *a = m_store->insert(std::make_unique<SocialAccount>(platform, u"Page"_s, u"42"_s, key));
            a->setProject(project);
            m_secrets.save(u"token-"_s + key, key);
        };
        account(doomed, SocialPlatform::facebook, u"token.only.doomed"_s);
        account(doomed, SocialPlatform::instagram, u"token.shared"_s);
        account(kept, SocialPlatform::facebook, u"token.shared"_s);
        account(kept, SocialPlatform::linkedin, u"token.kept"_s);
        const auto render = [&](Project *project, const QString &file) {
            auto *r = m_store->insert(
                std::make_unique<VideoRender>(VideoStoryboard(), VideoFormat::vertical, 8.0, file, std::nullopt));
            r->setProject(project);
            QFile f(videos.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("mp4");
        };
        render(doomed, u"video-a.mp4"_s);
        render(kept, u"video-b.mp4"_s);
        auto *escaping = m_store->insert(std::make_unique<VideoRender>(VideoStoryboard(), VideoFormat::vertical, 8.0,
                                                                       u"../outside.mp4"_s, std::nullopt));
        escaping->setProject(doomed);
        m_store->processPendingChanges();

        test::FakeCloudPublishing cloud;
        const ProjectDeletion::Outcome outcome = ProjectDeletion::run(*m_store, m_secrets, doomed, &m_publishing,
                                                                      &cloud, videos.path());
        QVERIFY(outcome.deleted);
        QVERIFY2(outcome.errors.isEmpty(), qPrintable(outcome.errors.join(u'\n')));
        QVERIFY(!m_secrets.items().contains(u"token.only.doomed"_s));
        QVERIFY(m_secrets.items().contains(u"token.shared"_s)); // still named by the kept project
        QVERIFY(m_secrets.items().contains(u"token.kept"_s));
        // The backend forgets the connections no remaining account has: the Page stays with the kept project.
        using Connection = std::pair<SocialPlatform, QString>;
        QCOMPARE(cloud.removedConnections, (QList<Connection>{{SocialPlatform::instagram, u"42"_s}}));
        QVERIFY(!QFile::exists(videos.filePath(u"video-a.mp4"_s)));
        QVERIFY(QFile::exists(videos.filePath(u"video-b.mp4"_s)));
        QCOMPARE(m_store->fetchCount<Project>(), 1);
    }

    void aVideoThatCannotBeRemovedIsReported()
    {
        QTemporaryDir videos;
        Project *project = addProject(u"Projet"_s);
        auto *r = m_store->insert(std::make_unique<VideoRender>(VideoStoryboard(), VideoFormat::square, 5.0,
                                                                u"video-dir.mp4"_s, std::nullopt));
        r->setProject(project);
        QVERIFY(QDir(videos.path()).mkdir(u"video-dir.mp4"_s)); // a folder where a file should be
        const auto outcome = ProjectDeletion::run(*m_store, m_secrets, project, nullptr, nullptr, videos.path());
        QVERIFY(outcome.deleted);
        QCOMPARE(outcome.errors.size(), 1);
        QVERIFY(outcome.errors.first().contains(u"video-dir.mp4"_s));
    }

    void publishingProjectIsRefused()
    {
        ContentView view(services());
        Project *project = addProject(u"En cours"_s);
        Post *post = addPost(project, u"Part maintenant"_s, QDateTime::currentDateTime(), PostStatus::publishing);
        view.select(SidebarItem::forProject(project->persistentModelID()));
        Q_UNUSED(post);
        m_publishing.inFlight.insert(project->persistentModelID());
        QVERIFY(!ProjectDeletion::canDelete(*project, &m_publishing));

        view.deleteProject(project->persistentModelID());
        QVERIFY(!project->isDeleted());
        QCOMPARE(view.currentPageTitle(), u"En cours"_s); // the selection stays
        // Attached dialogs show no title bar: the box says what happened in its own text.
        auto *box = view.findChild<QMessageBox *>();
        QVERIFY(box);
        QCOMPARE(box->text(), u"Suppression impossible"_s);
        QCOMPARE(box->informativeText(),
                 u"Une publication de ce projet est en cours : réessaie quand elle sera terminée."_s);
        box->close();
        const auto outcome = ProjectDeletion::run(*m_store, m_secrets, project, &m_publishing);
        QVERIFY(!outcome.deleted);

        // Once the publication ends the entry works again, and the page moves to the calendar.
        m_publishing.inFlight.clear();
        view.deleteProject(project->persistentModelID());
        QVERIFY(project->isDeleted());
        QCOMPARE(view.selection()->kind, SidebarItem::calendar);
        m_store->processPendingChanges();
        QCOMPARE(view.sidebar()->projectCountText(), u"0"_s);
    }

    void trayFollowsScheduledPosts()
    {
        TrayPopup tray(*m_store, *m_settings);
        QCOMPARE(tray.countText(), u"0"_s);
        QCOMPARE(tray.stateText(), u"AUTO"_s);
        Project *project = addProject(u"Boulangerie"_s);
        const QDateTime now = QDateTime::currentDateTime();
        QList<Post *> posts;
        for (int i = 7; i >= 1; --i)
            posts.append(addPost(project, u"Post %1"_s.arg(i), now.addDays(i), PostStatus::scheduled));
        addPost(project, u"Brouillon"_s, now, PostStatus::draft);
        addPost(nullptr, QString(), now.addSecs(60), PostStatus::scheduled);
        QCOMPARE(tray.countText(), u"8"_s);
        QCOMPARE(tray.rowTitles(), (QStringList{u"Sans titre"_s, u"Post 1"_s, u"Post 2"_s, u"Post 3"_s, u"Post 4"_s}));

        // Published: gone from the list without reopening.
        posts.last()->setStatusRaw(u"published"_s);
        m_store->processPendingChanges();
        QCOMPARE(tray.countText(), u"7"_s);
        QCOMPARE(tray.rowTitles().at(1), u"Post 2"_s);
        // Rescheduled to the front.
        posts.first()->setScheduledAt(now.addSecs(10));
        m_store->processPendingChanges();
        QCOMPARE(tray.rowTitles().at(0), u"Post 7"_s);

        m_settings->setValue(TrayPopup::autoPublishingKey, false);
        tray.refresh();
        QCOMPARE(tray.stateText(), u"PAUSE"_s);
    }
};

VESKO_GUI_TEST_MAIN(tst_MainWindow)
#include "tst_MainWindow.moc"
