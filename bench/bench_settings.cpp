// What the user waits for in the settings window: opening it and choosing each of its seven sections in turn, with
// 200 projects of 5 linked accounts each, a paired Telegram bot with 1,000 messages in its history and every service
// answering at once, against opening an empty window of the same 900 × 640 size. Each step is drawn before the next
// one starts. The Telegram section is handed what its service holds once the bot's status and history have come
// back, as soon as it is built: no request, no wait.
#include "BenchSupport.h"
#include "app/ShotSecrets.h"
#include "model/Project.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/cloud/TelegramRecords.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/TelegramSettingsSection.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// A paired bot with a shared key and `count` messages, newest first, as the service holds them after its answers.
TelegramSnapshot pairedBotSnapshot(int count)
{
    TelegramSnapshot snapshot;
    snapshot.remote = true;
    snapshot.signedIn = true;
    TelegramStatus status;
    status.connected = true;
    status.botUsername = u"lumen_planner_bot"_s;
    status.paired = true;
    status.chatName = u"Léa Roy"_s;
    status.hasAiKey = true;
    status.aiProvider = u"claude"_s;
    status.aiModel = u"claude-sonnet-4-5"_s;
    status.enabled = true;
    status.maxPosts = 5;
    snapshot.status = status;
    snapshot.hasMoreHistory = true;
    snapshot.messages.reserve(count);
    for (qint64 id = count; id > 0; --id) {
        const QString at = u"2027-03-%1T%2:%3:07.250Z"_s.arg(1 + id / 600, 2, 10, QChar(u'0'))
                               .arg(id / 60 % 10 + 8, 2, 10, QChar(u'0'))
                               .arg(id % 60, 2, 10, QChar(u'0'));
        snapshot.messages.append(TelegramMessage{
            id, id % 3 ? u"out"_s : u"in"_s,
            u"Voici la proposition n°%1 pour <b>Boulangerie Lumen</b> :<br>brioches &amp; café"_s.arg(id),
            id % 7 ? u"text"_s : u"proposals"_s, at});
    }
    return snapshot;
}

struct BenchWorld {
    QTemporaryDir dir;
    QSettings backing{dir.filePath(u"settings.ini"_s), QSettings::IniFormat};
    Settings settings{backing};
    ShotSecrets secrets;
    TelegramSnapshot telegram = pairedBotSnapshot(1000);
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
        bool telegramShown = false;
        SettingsPage page(g_world->services());
        page.resize(900, 640);
        page.show();
        page.repaint();
        QApplication::processEvents();
        for (SettingsSection section : SettingsSections::allCases()) {
            page.select(section);
            if (auto *telegram = qobject_cast<TelegramSettingsSection *>(page.sectionView())) {
                telegram->apply(g_world->telegram);
                telegramShown = true;
            }
            page.repaint();
            QApplication::processEvents();
        }
        if (!telegramShown) {
            state.SkipWithError("the Telegram section was not found");
            break;
        }
    }
}
BENCHMARK(BM_OpenAndVisitEverySection)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchWorld world;
    g_world = &world;
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios in this run (opening the settings and visiting 7 sections / empty window):\n");
    reporter.printRatio("BM_OpenAndVisitEverySection", "BM_EmptyWindow");
    benchmark::Shutdown();
    return 0;
}
