// What the user waits for in the shell, on a large account (50 projects, 10,000 posts): the start of the
// application, a whole new process until its main window has painted once, against the least Qt Widgets program
// showing one window, both timed from outside in the same run (each says "painted" on its output once it has; the
// end of the process that follows is shown apart, as the to_exit_ms counter); and the sidebar and tray refresh after
// one post changes against the same refresh on a store without posts (the refresh should not grow with the posts).
#include "BenchSupport.h"
#include "app/ShotSecrets.h"
#include "model/Post.h"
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
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

QTemporaryDir *g_dir = nullptr;
const QDateTime g_now(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

QString storePath(int posts)
{
    return g_dir->filePath(u"Vesko-%1.store"_s.arg(posts));
}

void buildStore(int posts)
{
    auto ctx = ModelContext::open(storePath(posts), veskoSchema());
    ctx->setAutosaveEnabled(false);
    QList<Project *> projects;
    for (int p = 0; p < 50; ++p)
        projects.append(
            ctx->insert(std::make_unique<Project>(u"Projet %1"_s.arg(p), u"Slogan"_s, u"⭐"_s, u"1877F2"_s)));
    for (int i = 0; i < bench::sized(posts, posts / 100); ++i) {
        Post *post = ctx->insert(std::make_unique<Post>(u"Publication %1"_s.arg(i), u"Texte"_s,
                                                        g_now.addSecs(qint64(i - posts / 2) * 3600),
                                                        i % 3 == 0 ? PostStatus::scheduled : PostStatus::draft));
        post->setProject(projects[i % 50]);
    }
    ctx->save();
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
    runProcess(state, QString::fromUtf8(VESKO_APP_BINARY), {u"--quit-after-first-paint"_s});
}
BENCHMARK(BM_AppStartToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_MinimalWidgetsProgram(benchmark::State &state)
{
    runProcess(state, QString::fromUtf8(VESKO_MINIMAL_WINDOW_BINARY), {});
}
BENCHMARK(BM_MinimalWidgetsProgram)->Unit(benchmark::kMillisecond)->UseManualTime();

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
    std::printf("Building the stores (50 projects; 10,000 posts and none)...\n");
    buildStore(10000);
    buildStore(0);
    // The application's store and settings where it looks for them under its own name.
    QCoreApplication::setApplicationName(u"VeskoDesk"_s);
    QDir().mkpath(QFileInfo(defaultStorePath()).path());
    QFile::copy(storePath(10000), defaultStorePath());
    {
        QSettings appSettings(QSettings::IniFormat, QSettings::UserScope, u"VeskoDesk"_s, u"VeskoDesk"_s);
        appSettings.setValue(OnboardingProgress::finishedKey, true);
    }
    QCoreApplication::setApplicationName(QString());

    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios in this run:\n");
    reporter.printRatio("BM_AppStartToFirstPaint", "BM_MinimalWidgetsProgram");
    reporter.printRatio("BM_RefreshAfterOnePostChange/10000", "BM_RefreshAfterOnePostChange/0");
    benchmark::Shutdown();
    return 0;
}
