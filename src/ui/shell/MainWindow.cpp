#include "ui/shell/MainWindow.h"

#include "ui/onboarding/OnboardingProgress.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/TitlePage.h"

#include <QDesktopServices>
#include <QMenuBar>
#include <QStackedWidget>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace vesko {

MainWindow::MainWindow(ShellServices services, QWidget *parent) : QMainWindow(parent), m_services(services)
{
    setWindowTitle(u"VeskoDesk"_s);
    setMinimumSize(1040, 680);
    resize(1180, 760);
    m_stack = new QStackedWidget;
    m_content = new ContentView(services);
    m_onboarding = new TitlePage(u"Bienvenue"_s);
    m_stack->addWidget(m_onboarding);
    m_stack->addWidget(m_content);
    setCentralWidget(m_stack);

    QMenu *help = menuBar()->addMenu(u"Aide"_s);
    QAction *feedback = help->addAction(u"Donner un avis ou signaler un bug…"_s);
    connect(feedback, &QAction::triggered, m_content, &ContentView::showFeedback);
    QAction *site = help->addAction(u"Site de VeskoDesk"_s);
    connect(site, &QAction::triggered, this, [] { QDesktopServices::openUrl(QUrl(websiteAddress)); });

    connect(&services.onboarding, &OnboardingProgress::changed, this, &MainWindow::followOnboarding);
    followOnboarding();
}

bool MainWindow::showsContent() const { return m_stack->currentWidget() == m_content; }

void MainWindow::followOnboarding()
{
    m_stack->setCurrentWidget(m_services.onboarding.flowFinished() ? static_cast<QWidget *>(m_content) : m_onboarding);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        Q_EMIT firstShown();
    }
}

} // namespace vesko
