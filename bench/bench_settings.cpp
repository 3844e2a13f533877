// What the user waits for in the settings window: opening it and choosing each of its seven sections in turn, with
// 200 projects of 5 linked accounts each and every service answering at once, against opening an empty window of
// the same 900 × 640 size. Each step is drawn before the next one starts.
#include "model/Project.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/settings/SettingsPage.h"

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

class BenchSecrets : public SecretStore {
public:
    std::optional<QString> read(const QString &key) const override
    {
        const auto it = m_items.constFind(key);
        return it == m_items.constEnd() ? std::nullopt : std::optional<QString>(*it);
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

struct BenchWorld {
    QTemporaryDir dir;
    QSettings backing{dir.filePath(u"settings.ini"_s), QSettings::IniFormat};
    Settings settings{backing};
    BenchSecrets secrets;
    std::unique_ptr<ModelContext> store = ModelContext::openInMemory(veskoSchema());

    BenchWorld()
    {
        const SocialPlatform platforms[] = {SocialPlatform::facebook, SocialPlatform::instagram,
                                            SocialPlatform::linkedin, SocialPlatform::x, SocialPlatform::tiktok};
        for (int p = 0; p < 200; ++p) {
            auto *project = store->insert(
                std::make_unique<Project>(u"Projet %1"_s.arg(p), QString(), u"⭐"_s, u"5B5CF6"_s));
            for (int a = 0; a < 5; ++a) {
                auto *account = store->insert(std::make_unique<SocialAccount>(
                    platforms[a], u"Compte %1-%2"_s.arg(p).arg(a), u"ext-%1-%2"_s.arg(p).arg(a), u"k"_s));
                account->setProject(project);
            }
        }
        store->processPendingChanges();
        secrets.save(u"sk-bench"_s, u"ai.apikey.openai"_s);
    }
    SettingsServices services()
    {
        SettingsServices made{*store, settings, secrets};
        made.startProcess = [](const QString &, const QStringList &) { return false; };
        made.openUrl = [](const QUrl &) { return false; };
        return made;
    }
};

BenchWorld *g_world = nullptr;

void BM_EmptyWindow(benchmark::State &state)
{
    for (auto _ : state) {
        QWidget window;
        window.resize(900, 640);
        window.show();
        window.repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_EmptyWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenAndVisitEverySection(benchmark::State &state)
{
    for (auto _ : state) {
        SettingsPage page(g_world->services());
        page.resize(900, 640);
        page.show();
        page.repaint();
        QApplication::processEvents();
        for (SettingsSection section : SettingsSections::allCases()) {
            page.select(section);
            page.repaint();
            QApplication::processEvents();
        }
    }
}
BENCHMARK(BM_OpenAndVisitEverySection)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times; // milliseconds
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchWorld world;
    g_world = &world;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double empty = reporter.times["BM_EmptyWindow"];
    const double visit = reporter.times["BM_OpenAndVisitEverySection"];
    std::printf("\nRatios in this run:\n");
    std::printf("%-60s ratio %.2fx\n", "opening the settings and visiting 7 sections / empty window",
                empty > 0 ? visit / empty : 0.0);
    return 0;
}
