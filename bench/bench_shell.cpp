// What the user waits for in the shell, on a store shaped like a user's (50 projects; 10,000 or 50,000 posts of five
// variants each, the past ones published, a medium on every tenth post; the first-run guide done): the start of the
// application, a whole new process until its main window has painted once (and, as the application's fixed cost,
// on the same projects without posts), against the least Qt Widgets program showing one window (and, for reference,
// the same window drawing a line of text), all timed from outside in the same run (each says "painted" on its
// output once it has; the end of the process that follows is shown apart, as the to_exit_ms counter); and the
// sidebar and tray refresh after one post changes against the same refresh on a store without posts (the refresh
// should not grow with the posts); and, on a real start with overdue posts, the longest time the main thread does
// not answer after the first paint, against an idle event loop.
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true for medians of interleaved runs.
#include "BenchSupport.h"
#include "UserShapedStore.h"
#include "app/ShotSecrets.h"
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

// Where the application looks for its own store.
QString applicationStorePath()
{
    QCoreApplication::setApplicationName(u"VeskoDesk"_s);
    const QString target = defaultStorePath();
    QCoreApplication::setApplicationName(QString());
    return target;
}

// Puts a store built here where the application looks for its own.
void installStoreFile(const QString &source)
{
    const QString target = applicationStorePath();
    for (const QString &suffix : {QString(), u"-wal"_s, u"-shm"_s})
        QFile::remove(target + suffix);
    QDir().mkpath(QFileInfo(target).path());
    QFile::copy(source, target);
}

void installStore(int posts)
{
    installStoreFile(storePath(posts));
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

// Runs the event loop for `limit`; gives the longest time it went without turning, in nanoseconds (checked every
// millisecond).
qint64 watchLongestStall(std::chrono::milliseconds limit)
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
        if (clock.elapsed() > limit.count())
            loop.quit();
    });
    clock.start();
    lap.start();
    tick.start();
    loop.exec();
    return longest;
}

// A real start of the application on the store of 10,000 posts with 20 more overdue for Instagram alone and no
// account linked (each publication fails once its automatic visual is drawn): a whole new process, nothing read
// ahead, whose main window paints, then runs its start-up task and its first publishing pass. The row's time is
// the longest the main thread went without turning its event loop over the first 3 seconds after the first paint,
// and until that pass has ended (first_pass_ms after the paint), as the process itself measures it with a 1 ms timer.
void BM_FirstPassLongestStall(benchmark::State &state)
{
    double passMs = 0;
    for (auto _ : state) {
        installStoreFile(storePath(10000) + u"-overdue"_s);
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QString::fromUtf8(VESKO_APP_BINARY), {u"--report-longest-stall-after-first-paint"_s});
        QByteArray output;
        while (!output.contains("first-pass-ms") && process.waitForReadyRead(120000))
            output += process.readAllStandardOutput();
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            state.SkipWithError("the process did not report and end cleanly");
            return;
        }
        output += process.readAllStandardOutput();
        // "longest-stall-ms <gap> first-pass-ms <when>"
        const QList<QByteArray> words = output.mid(output.indexOf("longest-stall-ms")).simplified().split(' ');
        const double firstPassMs = words.value(3).toDouble();
        if (words.size() < 4 || firstPassMs < 0) {
            state.SkipWithError("the first publishing pass did not end");
            return;
        }
        state.SetIterationTime(words.value(1).toDouble() / 1e3);
        passMs += firstPassMs;
        // The pass did its work: none of the overdue posts waits any more.
        auto store = ModelContext::open(applicationStorePath(), veskoSchema());
        store->setAutosaveEnabled(false);
        const qsizetype waiting = store->fetchCount<Post>(
            [](const Post &post) { return post.status() == PostStatus::scheduled && post.isDueBy(g_now); });
        if (waiting != 0) {
            state.SkipWithError("the overdue posts were not all settled");
            return;
        }
    }
    state.counters["first_pass_ms"] = passMs / double(state.iterations());
}
BENCHMARK(BM_FirstPassLongestStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The same watch over an event loop with nothing to do, for as long: what the machine's own load makes of it.
void BM_IdleLoopLongestStall(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(double(watchLongestStall(std::chrono::seconds(3))) / 1e9);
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
    // Run with QT_QPA_PLATFORM=xcb (under Xvfb, say), the application starts on that display instead.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != u"xcb"_s)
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
