// What the user waits for in the shell, on a store shaped like a user's (50 projects; 10,000 or 50,000 posts of five
// variants each, the past ones published, a medium on every tenth post; the first-run guide done): the start of the
// application, a whole new process until its main window has painted once (and, as the application's fixed cost,
// on the same projects without posts), against the least Qt Widgets program showing one window (and, for reference,
// the same window drawing a line of text), all timed from outside in the same run (each says "painted" on its
// output once it has; the end of the process that follows is shown apart, as the to_exit_ms counter); and the
// sidebar and tray refresh after one post changes against the same refresh on a store without posts (the refresh
// should not grow with the posts).
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true for medians of interleaved runs.
#include "BenchSupport.h"
#include "UserShapedStore.h"
#include "app/AppContainer.h"
#include "app/SchedulerHooks.h"
#include "app/ShotSecrets.h"
#include "app/StartUp.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/TrayPopup.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

QTemporaryDir *g_dir = nullptr;
// The stores are built around the real time: the posts to come are not yet due when the application opens them.
const QDateTime g_now = QDateTime::currentDateTimeUtc();
// Posts overdue for Instagram alone in the store of the first pass.
const int kOverdueInstagram = 20;

QString storePath(int posts)
{
    return g_dir->filePath(u"Vesko-%1.store"_s.arg(posts));
}

void buildStore(int posts, int overdueInstagram = 0)
{
    bench::buildUserShapedStore(storePath(posts) + (overdueInstagram ? u"-overdue"_s : QString()),
                                bench::sized(posts, posts / 100), g_now, overdueInstagram);
}

// Puts the store of `posts` posts where the application looks for its own.
void installStore(int posts)
{
    QCoreApplication::setApplicationName(u"VeskoDesk"_s);
    const QString target = defaultStorePath();
    QCoreApplication::setApplicationName(QString());
    for (const QString &suffix : {QString(), u"-wal"_s, u"-shm"_s})
        QFile::remove(target + suffix);
    QDir().mkpath(QFileInfo(target).path());
    QFile::copy(storePath(posts), target);
}

struct Shell {
    QTemporaryDir settingsDir;
    QSettings backing{settingsDir.filePath(u"settings.ini"_s), QSettings::IniFormat};
    Settings settings{backing};
    ShotSecrets secrets;
    OnboardingProgress onboarding{settings};
    std::unique_ptr<ModelContext> store;

    explicit Shell(int posts)
    {
        onboarding.setFlowFinished(true);
        store = ModelContext::open(storePath(posts), veskoSchema());
        store->setAutosaveEnabled(false);
    }
    ShellServices services() { return ShellServices{*store, settings, secrets, onboarding}; }
};

// Runs of `program`, each timed from its start until it says "painted" on its output; each must then end by itself
// with status 0 (its whole life is the to_exit_ms counter).
void runProcess(benchmark::State &state, const QString &program, const QStringList &arguments)
{
    double toExitMs = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        process.start(program, arguments);
        QByteArray output;
        while (!output.contains("painted\n") && process.waitForReadyRead(60000))
            output += process.readAllStandardOutput();
        const qint64 toPaint = clock.nsecsElapsed();
        if (!output.contains("painted\n") || !process.waitForFinished(60000)
            || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            state.SkipWithError("the process did not paint and end cleanly");
            return;
        }
        toExitMs += double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(double(toPaint) / 1e9);
    }
    state.counters["to_exit_ms"] = toExitMs / double(state.iterations());
}

void BM_AppStartToFirstPaint(benchmark::State &state)
{
    installStore(int(state.range(0)));
    runProcess(state, QString::fromUtf8(VESKO_APP_BINARY), {u"--quit-after-first-paint"_s});
}
BENCHMARK(BM_AppStartToFirstPaint)->Arg(0)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_MinimalWidgetsProgram(benchmark::State &state)
{
    runProcess(state, QString::fromUtf8(VESKO_MINIMAL_WINDOW_BINARY), {});
}
BENCHMARK(BM_MinimalWidgetsProgram)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same window drawing one line of text: shown beside the goal's ratio, as the floor of any window with text.
void BM_MinimalWidgetsProgramWithText(benchmark::State &state)
{
    runProcess(state, QString::fromUtf8(VESKO_MINIMAL_WINDOW_BINARY), {u"--text"_s});
}
BENCHMARK(BM_MinimalWidgetsProgramWithText)->Unit(benchmark::kMillisecond)->UseManualTime();

// One post rescheduled: the sidebar and the tray take the change batch.
void BM_RefreshAfterOnePostChange(benchmark::State &state)
{
    const int posts = int(state.range(0));
    Shell shell(posts);
    ContentView view(shell.services());
    TrayPopup tray(*shell.store, shell.settings);
    Project *project = shell.store->fetch<Project>().first();
    Post *post = shell.store->insert(std::make_unique<Post>(u"Changée"_s, u"Texte"_s, g_now, PostStatus::scheduled));
    post->setProject(project);
    shell.store->processPendingChanges();
    qint64 step = 0;
    for (auto _ : state) {
        post->setScheduledAt(g_now.addSecs(++step * 60));
        post->setTitle(u"Changée %1"_s.arg(step));
        shell.store->processPendingChanges();
    }
}
BENCHMARK(BM_RefreshAfterOnePostChange)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Runs the event loop until `done` (checked every millisecond) or `limit`; gives the longest time the loop went
// without turning, in nanoseconds, and the time it ran.
std::pair<qint64, qint64> watchLongestStall(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    QElapsedTimer lap;
    qint64 longest = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        longest = std::max(longest, lap.nsecsElapsed());
        lap.restart();
        if (done() || clock.elapsed() > limit.count())
            loop.quit();
    });
    clock.start();
    lap.start();
    tick.start();
    loop.exec();
    return {longest, clock.nsecsElapsed()};
}

// The start-up task that runs once the window has painted, on the store of 10,000 posts with 20 more overdue for
// Instagram alone and no account linked (each publication fails once its automatic visual is drawn): the row's
// time is the longest the main thread went without turning its event loop, from the task's start until the last
// of the 20 is settled (pass_ms). The container (what comes before the first paint) is built beforehand.
void BM_FirstPassLongestStall(benchmark::State &state)
{
    double passMs = 0;
    for (auto _ : state) {
        QTemporaryDir run;
        const QString path = run.filePath(u"Vesko.store"_s);
        QFile::copy(storePath(10000) + u"-overdue"_s, path);
        QSettings backing(run.filePath(u"settings.ini"_s), QSettings::IniFormat);
        ShotSecrets secrets;
        AppContainer::Options options;
        options.storePath = path;
        options.settings = &backing;
        options.secrets = &secrets;
        auto container = std::make_unique<AppContainer>(options);
        QList<PersistentIdentifier> overdue;
        for (const Post *post : container->store().fetchMatching<Post>(Post::StatusRaw, u"scheduled"_s)) {
            if (post->isDueBy(g_now))
                overdue.append(post->persistentModelID());
        }
        const auto settled = [&] {
            return std::none_of(overdue.cbegin(), overdue.cend(), [&](const PersistentIdentifier &id) {
                const Post *post = container->store().model<Post>(id);
                return post && (post->status() == PostStatus::scheduled || post->status() == PostStatus::publishing);
            });
        };
        auto startUp = runStartUp(container.get());
        const auto [longest, ran] = watchLongestStall(settled, std::chrono::minutes(2));
        if (!settled() || overdue.size() != kOverdueInstagram) {
            state.SkipWithError("the overdue posts were not all settled");
            return;
        }
        state.SetIterationTime(double(longest) / 1e9);
        passMs += double(ran) / 1e6;
        // What the pass saved settles before the store goes.
        watchLongestStall([&] { return !container->scheduler()->isDispatching(); }, std::chrono::seconds(10));
    }
    state.counters["pass_ms"] = passMs / double(state.iterations());
}
BENCHMARK(BM_FirstPassLongestStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The same watch over an event loop with nothing to do, for as long: what the machine's own load makes of it.
void BM_IdleLoopLongestStall(benchmark::State &state)
{
    for (auto _ : state) {
        const auto [longest, ran] = watchLongestStall([] { return false; }, std::chrono::seconds(1));
        state.SetIterationTime(double(longest) / 1e9);
    }
}
BENCHMARK(BM_IdleLoopLongestStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The application's own files in a private home: its store with the large account, and settings saying the
// first-run flow is done, so it opens straight on the main window. The children inherit this environment.
void prepareApplicationHome(const QString &home)
{
    for (const char *folder : {"config", "data", "cache", "run"})
        QDir(home).mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(home + u"/run"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + u"/config"_s).toUtf8());
    qputenv("XDG_DATA_HOME", (home + u"/data"_s).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + u"/cache"_s).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home + u"/run"_s).toUtf8());
    // No session bus: the keyring is out of reach at once instead of answering for the user's real one.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    prepareApplicationHome(home.path());
    QApplication app(argc, argv);
    Theme::instance().applyTo(app);
    QTemporaryDir dir;
    g_dir = &dir;
    std::printf("Building the stores (50 projects; 10,000 posts, 50,000 posts and none)...\n");
    buildStore(10000);
    buildStore(50000);
    buildStore(0);
    buildStore(10000, kOverdueInstagram);
    // The application's settings where it looks for them under its own name: the first-run guide done.
    {
        QSettings appSettings(QSettings::IniFormat, QSettings::UserScope, u"VeskoDesk"_s, u"VeskoDesk"_s);
        Settings settings(appSettings);
        OnboardingProgress guide(settings);
        for (OnboardingStep step : OnboardingSteps::tracked())
            guide.markCompleted(step);
        guide.setFlowFinished(true);
    }

    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios in this run:\n");
    reporter.printRatio("BM_AppStartToFirstPaint/10000", "BM_MinimalWidgetsProgram");
    reporter.printRatio("BM_AppStartToFirstPaint/50000", "BM_MinimalWidgetsProgram");
    reporter.printRatio("BM_AppStartToFirstPaint/10000", "BM_MinimalWidgetsProgramWithText");
    reporter.printRatio("BM_RefreshAfterOnePostChange/10000", "BM_RefreshAfterOnePostChange/0");
    reporter.printRatio("BM_FirstPassLongestStall", "BM_IdleLoopLongestStall");
    benchmark::Shutdown();
    return 0;
}
