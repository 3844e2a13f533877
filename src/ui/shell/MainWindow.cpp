/*
 * Sets up the main window: a stack that always holds ContentView, with an onboarding guide placed
 * on top while the flow is unfinished, plus the menu bar actions. followOnboarding runs at
 * construction and on each onboarding change. It adds a fresh OnboardingFlowView when needed and
 * removes and deletes it once the flow is finished. The settings window is created on its first
 * request with delete-on-close, and firstShown fires on the first show only.
 */
#include "ui/shell/MainWindow.h"

#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/TitlePage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenuBar>
#include <QScreen>
#include <QStackedWidget>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace vesko {

MainWindow::MainWindow(ShellServices services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(services)
{
    setWindowTitle(u"VeskoDesk"_s);
    setMinimumSize(smallestSize);
    // screen() may be null. In that case the window only takes openingSize and is not placed.
    if (const QScreen *shown = screen())
        setGeometry(openingGeometry(shown->availableGeometry()));
    else
        resize(openingSize);
    m_stack = new QStackedWidget;
    m_content = new ContentView(services);
    m_stack->addWidget(m_content);
    setCentralWidget(m_stack);

    // The application menu's entries as a Linux desktop places them.
    QMenu *file = menuBar()->addMenu(u"Fichier"_s);
    QAction *settings = file->addAction(u"Réglages…"_s);
    settings->setShortcut(QKeySequence(u"Ctrl+,"_s));
    connect(settings, &QAction::triggered, this, &MainWindow::showSettingsWindow);
    file->addSeparator();
    QAction *quit = file->addAction(u"Quitter VeskoDesk"_s);
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    QMenu *view = menuBar()->addMenu(u"Présentation"_s);
    QAction *sidebar = view->addAction(u"Masquer la barre latérale"_s);
    sidebar->setShortcut(QKeySequence(u"Ctrl+Alt+S"_s));
    connect(sidebar, &QAction::triggered, this, [this, sidebar] {
        // Visibility is read before toggling, so the action text always names the next action:
        // after hiding, it offers to show.
        const bool shown = m_content->isSidebarVisible();
        m_content->setSidebarVisible(!shown);
        sidebar->setText(shown ? u"Afficher la barre latérale"_s : u"Masquer la barre latérale"_s);
    });

    QMenu *help = menuBar()->addMenu(u"Aide"_s);
    QAction *feedback = help->addAction(u"Donner un avis ou signaler un bug…"_s);
    connect(feedback, &QAction::triggered, m_content, &ContentView::showFeedback);
    QAction *site = help->addAction(u"Site de VeskoDesk"_s);
    connect(site, &QAction::triggered, this, [] { QDesktopServices::openUrl(QUrl(websiteAddress)); });

    connect(&services.onboarding, &OnboardingProgress::changed, this, &MainWindow::followOnboarding);
    followOnboarding();
}

QRect MainWindow::openingGeometry(const QRect &available)
{
    // Shrinks the available area by the frame allowance and clamps the opening size to it, but
    // never below smallestSize. The frame is then grown back, centred on the screen, and moved so
    // its top-left corner stays inside the available area. The client area is returned without the
    // frame.
    const QRect room = available.marginsRemoved(frameAllowance);
    const QSize size = openingSize.boundedTo(room.size()).expandedTo(smallestSize);
    QRect frame(QPoint(), size.grownBy(frameAllowance));
    frame.moveCenter(available.center());
    frame.moveTopLeft(QPoint(std::max(frame.left(), available.left()), std::max(frame.top(), available.top())));
    return frame.marginsRemoved(frameAllowance);
}

OnboardingServices guideServices(const ShellServices &services)
{
    // References and pointers are copied from the shell's services. The optional completeGuide
    // hook can fill in the rest.
    OnboardingServices guide{services.store, services.onboarding, services.account, services.usage};
    guide.secrets = &services.secrets;
    guide.settings = &services.settings;
    if (services.completeGuide)
        services.completeGuide(guide);
    return guide;
}

void MainWindow::followOnboarding()
{
    if (m_services.onboarding.flowFinished()) {
        if (m_guide) {
            // The content is made current before the guide is removed. deleteLater defers the
            // guide's deletion until control returns to the event loop.
            m_stack->setCurrentWidget(m_content);
            m_stack->removeWidget(m_guide);
            m_guide->deleteLater();
        }
        return;
    }
    // Guards against stacking a second guide while one is already shown.
    if (m_guide)
        return;
    // A fresh guide each time: a replay starts at the welcome step with no project.
    m_guide = new OnboardingFlowView(guideServices(m_services), false, std::nullopt);
    m_stack->addWidget(m_guide);
    m_stack->setCurrentWidget(m_guide);
}

void MainWindow::showSettingsWindow()
{
    // One settings window, 900 × 640, with a selection of its own.
    if (!m_settingsWindow) {
        // A factory, when one is set, supplies the real settings page. Otherwise a titled
        // placeholder page is used.
        m_settingsWindow = m_settingsFactory ? m_settingsFactory() : new TitlePage(u"Réglages"_s);
        m_settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_settingsWindow->setWindowTitle(u"Réglages"_s);
        m_settingsWindow->setFixedSize(900, 640);
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

bool MainWindow::showsContent() const
{
    return m_stack->currentWidget() == m_content;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // m_shown makes firstShown fire only once, even if the window is hidden and shown again.
    if (!m_shown) {
        m_shown = true;
        Q_EMIT firstShown();
    }
}

} // namespace vesko
