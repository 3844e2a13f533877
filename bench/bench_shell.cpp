// What the user waits for in the shell, on a large account (50 projects, 10,000 posts): the cold start to the
// first painted main window against opening the store alone, and the sidebar and tray refresh after one post
// changes against the same refresh on a store without posts (the refresh should not grow with the posts).
#include "model/Post.h"
#include "model/Project.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/TrayPopup.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

QTemporaryDir *g_dir = nullptr;
const QDateTime g_now(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

class MemorySecrets : public SecretStore {
public:
    std::optional<QString> read(const QString &key) const override
    {
        return m_items.contains(key) ? std::optional(m_items.value(key)) : std::nullopt;
    }
    void save(const QString &value, const QString &key) override { m_items.insert(key, value); }
    SecretRemoval remove(const QString &key) override
    {
        m_items.remove(key);
        return SecretRemoval::done();
    }

private:
    QHash<QString, QString> m_items;
};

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
    for (int i = 0; i < posts; ++i) {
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
    MemorySecrets secrets;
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

void BM_OpenStoreAlone(benchmark::State &state)
{
    for (auto _ : state) {
        auto store = ModelContext::open(storePath(10000), veskoSchema());
        store->setAutosaveEnabled(false);
        benchmark::DoNotOptimize(store->fetchCount<Post>());
    }
}
BENCHMARK(BM_OpenStoreAlone)->Unit(benchmark::kMillisecond);

void BM_ColdStartToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        Shell shell(10000);
        MainWindow window(shell.services());
        TrayPopup tray(*shell.store, shell.settings);
        window.resize(1180, 760);
        window.show();
        benchmark::DoNotOptimize(window.grab().size());
    }
}
BENCHMARK(BM_ColdStartToFirstPaint)->Unit(benchmark::kMillisecond);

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

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::instance().applyTo(app);
    QTemporaryDir dir;
    g_dir = &dir;
    std::printf("Building the stores (50 projects; 10,000 posts and none)...\n");
    buildStore(10000);
    buildStore(0);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char *label, const std::string &ours, const std::string &base) {
        const double a = reporter.times[ours], b = reporter.times[base];
        std::printf("%-52s ratio %.2fx\n", label, b > 0 ? a / b : 0.0);
    };
    std::printf("\nRatios in this run:\n");
    ratio("cold start to first paint / opening the store alone", "BM_ColdStartToFirstPaint", "BM_OpenStoreAlone");
    ratio("refresh after one change: 10,000 posts / no posts", "BM_RefreshAfterOnePostChange/10000",
          "BM_RefreshAfterOnePostChange/0");
    return 0;
}
