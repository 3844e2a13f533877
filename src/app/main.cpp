// The VeskoDesk process: one instance per user, the composition root, the main window, the tray entry.
#include "app/AppContainer.h"
#include "app/ApplicationQuit.h"
#include "app/SchedulerHooks.h"
#include "app/Shots.h"
#include "app/SingleInstance.h"
#include "app/StartFailure.h"
#include "app/StartUp.h"
#include "app/StartupHeap.h"
#include "app/StartupStallWatch.h"
#include "app/StartupWarmup.h"
#include "app/ViewWiring.h"
#include "backend/AccountStore.h"
#include "backend/BuildVersion.h"
#include "backend/UsageEvents.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "render/video/RenderLeftovers.h"
#include "ui/calendar/CalendarMode.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/projects/NewProjectSheet.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/TrayController.h"
#include "ui/theme/AppearanceController.h"
#include "ui/theme/DesktopColorScheme.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The first argument that is a vesko:// link (the desktop passes it as %u).
QUrl linkArgument(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments[i], QUrl::StrictMode);
        if (url.scheme() == u"vesko")
            return url;
    }
    return {};
}

// Runs an action once, from the event loop, after the widget it watches has been painted for the first time (the
// paint is handled first), or after `latest` if no paint comes (a window shown minimised); not once the context is
// gone.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget *watched, QObject *context, std::function<void()> action,
                    std::chrono::milliseconds latest = std::chrono::seconds(1))
        : QObject(watched)
        , m_context(context)
        , m_action(std::move(action))
    {
        watched->installEventFilter(this);
        QTimer::singleShot(latest, this, [this] { run(); });
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { run(); });
        return QObject::eventFilter(watched, event);
    }

private:
    void run()
    {
        if (m_context && m_action)
            std::exchange(m_action, {})();
    }

    QPointer<QObject> m_context;
    std::function<void()> m_action;
};

} // namespace

int main(int argc, char **argv)
{
    vesko::reserveStartupHeap();
    // Qt 6.4 prefers GStreamer, which fails without its plugins; the FFmpeg backend decodes H.264 by itself.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"VeskoDesk"_s);
    QApplication::setApplicationVersion(QString::fromLatin1(vesko::buildVersion));
    QApplication::setDesktopFileName(u"veskodesk"_s);
    const QStringList arguments = QApplication::arguments();
    const qsizetype shotAt = arguments.indexOf(u"--shot"_s);
    const QString shotName = shotAt >= 0 ? arguments.value(shotAt + 1, u"main"_s) : QString();

    // The font database and the calendar's locale data load while the store opens and the window builds.
    std::optional<vesko::StartupWarmup> warmup;
    if (shotName.isEmpty())
        warmup.emplace(vesko::storedCalendarMode(vesko::Settings()));

    QApplication::setWindowIcon(QIcon(u":/veskodesk.svg"_s));
    const vesko::ColorScheme paletteScheme = vesko::AppearanceController::schemeOfPalette(QApplication::palette());
    vesko::Theme::instance().applyTo(app);

    vesko::SingleInstance instance;
    const QUrl link = linkArgument(arguments);
    if (shotName.isEmpty()) {
        if (instance.forwardToRunning(link))
            return 0;
        instance.listen();
    }

    // Pictures use settings of their own, so the user's are never touched. The folder is made for a picture only:
    // an ordinary run leaves nothing in the temporary folder, even when it is killed.
    std::optional<QTemporaryDir> shotFolder;
    std::unique_ptr<QSettings> shotSettings;
    if (!shotName.isEmpty()) {
        shotFolder.emplace();
        shotSettings = std::make_unique<QSettings>(shotFolder->filePath(u"settings.ini"_s), QSettings::IniFormat);
    }

    // Without its store the application cannot run; say which file and why, create nothing, stop.
    const auto refuseStore = [](const vesko::StoreError &e) {
        QMessageBox::critical(nullptr, u"VeskoDesk"_s,
                              u"Impossible d'ouvrir les données de VeskoDesk.\n\nFichier : %1\n\n%2"_s.arg(
                                  vesko::defaultStorePath(), e.message()));
        return 1;
    };
    // Anything else that stops the start (no memory, the system refusing what the application needs) is said
    // too: the application never ends without a word.
    const auto refuseStart = [](const std::exception &e) {
        QMessageBox::critical(nullptr, u"VeskoDesk"_s, vesko::startFailureSentence(e));
        return 1;
    };
    std::unique_ptr<vesko::AppContainer> container;
    try {
        vesko::AppContainer::Options options;
        options.inMemoryStore = !shotName.isEmpty();
        options.settings = shotSettings.get();
        // The window's drawing needs about as many threads as the processor has cores.
        vesko::requireThreads(QThread::idealThreadCount());
        container = std::make_unique<vesko::AppContainer>(options);
    } catch (const vesko::StoreError &e) {
        return refuseStore(e);
    } catch (const std::exception &e) {
        return refuseStart(e);
    }

    vesko::DesktopColorScheme desktopScheme;
    vesko::AppearanceController appearance(container->settings(), &desktopScheme, paletteScheme);

    if (!shotName.isEmpty())
        return vesko::drawShot(*container, shotName);

    vesko::ShellServices services{container->store(), container->settings(), container->tokenSecrets(),
                                  container->onboarding()};
    services.account = &container->account();
    services.usage = &container->usage();
    services.publishing = container->scheduler();
    services.cloud = &container->cloud();
    services.network = &container->network();
    services.completeGuide = [c = container.get()](vesko::OnboardingServices &guide) {
        vesko::completeGuideServices(guide, *c);
    };

    QPointer<vesko::MainWindow> window;
    // Every way out goes through it, while the loop still runs.
    vesko::ApplicationQuit quit(*container, [&window]() -> QWidget * { return window.data(); });
    const auto showWindow = [&] {
        if (!window) {
            window = new vesko::MainWindow(services);
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->content()->setNewProjectSheetFactory(
                [c = container.get()](QWidget *parent, std::function<void(vesko::PersistentIdentifier)> onCreate) {
                    auto *sheet = new vesko::NewProjectSheet(c->store(), &c->usage(), std::move(onCreate), parent);
                    sheet->setImportPanelFactory(vesko::websiteImportPanel(*c));
                    return sheet;
                });
            vesko::wireViews(*window, *container, &appearance);
            // Every new main window runs the start-up again; the scheduler's loop stays single. It waits for the
            // window's first paint: its first pass over a large store would otherwise come before anything shows.
            QObject::connect(
                window, &vesko::MainWindow::firstShown, container.get(),
                [w = window.data(), c = container.get()] { new AfterFirstPaint(w, c, [c] { vesko::runStartUp(c); }); });
        }
        // The store's check for damage ran while the window was built; a damaged file is refused before it shows.
        // Throws StoreError.
        container->store().confirmOpening();
        window->show();
        window->raise();
        window->activateWindow();
    };

    // A table read in the background that turns out damaged once the window shows refuses the store all the same:
    // from then on nothing is saved, synchronised or published (the store and the scheduler see to it); the user
    // is told, and the application ends when the message is closed, the file untouched.
    bool refusalTold = false;
    const auto tellRefusal = [&] {
        if (std::exchange(refusalTold, true))
            return;
        quit.quit(refuseStore(*container->store().refusal()));
    };
    QObject::connect(&container->store(), &vesko::ModelContext::openingRefused, &app, tellRefusal);
    // Nothing opens again once the application is on its way out.
    const auto showAgain = [&] {
        if (quit.isQuitting())
            return;
        try {
            showWindow();
        } catch (const vesko::StoreError &) {
            tellRefusal();
        }
    };

    vesko::TrayController tray(container->store(), container->settings());
    QObject::connect(&tray, &vesko::TrayController::openRequested, &app, showAgain);
    QObject::connect(&tray, &vesko::TrayController::quitRequested, &app, &QApplication::quit);
    // With a tray, closing the window keeps the application (and its publishing) running.
    QApplication::setQuitOnLastWindowClosed(!tray.isAvailable());

    QObject::connect(&instance, &vesko::SingleInstance::activationRequested, &app, [&](const QUrl &url) {
        showAgain();
        if (!refusalTold && !quit.isQuitting() && !url.isEmpty())
            vesko::openURL(container.get(), url);
    });

    try {
        showWindow();
    } catch (const vesko::StoreError &e) {
        delete window;
        return refuseStore(e);
    } catch (const std::exception &e) {
        delete window;
        return refuseStart(e);
    }
    if (window)
        new AfterFirstPaint(window, &app, [] { vesko::endStartupHeap(); });
    if (!link.isEmpty())
        vesko::openURL(container.get(), link);
    // Start-up timing: once the main window has painted, the process says "painted" on its output and ends.
    if (arguments.contains(u"--quit-after-first-paint"_s) && window)
        new AfterFirstPaint(
            window, &app,
            [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            },
            std::chrono::minutes(1));

    // Start-up timing of the first seconds after the first paint: the longest time the main thread did not answer.
    if (arguments.contains(u"--report-longest-stall-after-first-paint"_s) && window)
        new AfterFirstPaint(
            window, &app,
            [c = container.get()] {
                vesko::reportLongestStallThenQuit(c->scheduler() ? c->scheduler()->publishScheduler() : nullptr,
                                                  std::chrono::seconds(3));
            },
            std::chrono::minutes(1));

    // Renders a crash or a quit left without a record; once the window is up, so the start does not wait for it.
    QTimer::singleShot(
        std::chrono::seconds(2), &app, [c = container.get(), startedAt = QDateTime::currentDateTimeUtc()] {
            vesko::sweepRenderLeftovers(c->store(), QDir::tempPath(), std::chrono::minutes(1), startedAt);
        });

    // The session's end and Ctrl+C in a terminal go through the quit too, from the moment the loop runs; before, they
    // end the process as they always do.
    try {
        quit.followSessionEnd();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "VeskoDesk: the end of the session will not be heard: %s\n", e.what());
    }
    // A loop ended otherwise than by the quit leaves its work behind; after the quit there is none. A failure there
    // ends the process with status 1.
    return quit.finish(app.exec());
}
