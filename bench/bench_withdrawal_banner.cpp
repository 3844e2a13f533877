// What the orange banner of Réglages › Publication costs the main thread while it follows the answers to
// withdrawals, among 1,000 and 10,000 upcoming posts mirrored and held. The cloud is switched off with the backend
// down: the banner names every post. The backend comes back and the service asks again: each answer confirms one
// post, which leaves the list, and the banner follows until it goes with the last.
//
// "BM_BannerEachAnswer" is the baseline: the banner said again at every answer, as the page did, laid out and drawn
// each time; it is timed over the first answers only (the whole burst would take minutes), and its "burst_ms" is
// what the burst costs at that rate. "BM_BannerBurst" is the whole burst through the page as it is, with the
// service's own work on the answers included. A row's time is the longest stall of the main thread; "main_cpu_ms"
// the main thread's processor time (per update for the baseline, for the whole burst otherwise), "updates" how many
// times the banner's text changed, "shown_after" whether the banner still shows once the burst is over (0
// expected), "chars" the length of the first text.
#include "BackendOutage.h"

#include "ui/common/AccountSignOut.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/settings/PublishingSettingsSection.h"
#include "ui/settings/SettingsServices.h"
#include "ui/theme/StatusBanner.h"

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<OutageBackends> g_sinks;
// The answers the baseline is timed over.
constexpr int kBaselineAnswers = 6;

// Waits for events until `done` or 120 s, without spinning.
template <typename Done>
void waitFor(Done done)
{
    bool bound = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &deadline, [&bound] { bound = true; });
    deadline.start(120'000);
    while (!done() && !bound)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Lets the loop lay out and draw what is pending.
void settleWindow()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The page in the settings window's scroll area, the cloud switched off with the backend down: the banner names
// every post.
struct BannerWorld : HeldWorld {
    QWidget window;
    PublishingSettingsSection *section = nullptr;

    BannerWorld(const UploadSink &sink, int count)
        : HeldWorld(sink, count, true)
    {
        runToEnd(cloud->syncAll(*context));
        SettingsServices services{*context, settings, secrets};
        services.account = account.get();
        services.cloud = cloud.get();
        auto *scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        section = new PublishingSettingsSection(services);
        scroll->setWidget(section);
        (new QVBoxLayout(&window))->addWidget(scroll);
        window.resize(900, 640);
        window.show();
        settleWindow();
        setBackend(Backend::down);
        section->cloudSwitch()->click();
        waitFor([this] { return !section->isWithdrawing(); });
        settleWindow();
    }
    StatusBanner *banner() const { return section->withdrawalBanner(); }
};

// What a row reports; its time is `longest`.
struct BannerFigures {
    double longest = 0;
    double mainMs = 0;
    double burstMs = 0;
    double updates = 0;
    bool shownAfter = true;
    double chars = 0;
};

void report(benchmark::State &state, const BannerFigures &figures)
{
    state.SetIterationTime(figures.longest);
    state.counters["main_cpu_ms"] = figures.mainMs;
    state.counters["burst_ms"] = figures.burstMs;
    state.counters["updates"] = figures.updates;
    state.counters["shown_after"] = figures.shownAfter ? 1 : 0;
    state.counters["chars"] = figures.chars;
}

void BM_BannerEachAnswer(benchmark::State &state)
{
    const int count = scaled(state.range(0));
    for (auto _ : state) {
        setBackend(Backend::listing);
        BannerWorld world(g_sinks->at(count), count);
        QStringList names = world.cloud->unconfirmedWithdrawals();
        BannerFigures figures{.chars = double(world.banner()->text().size())};
        double cpu = 0;
        int updates = 0;
        for (; updates < kBaselineAnswers && names.size() > 1; ++updates) {
            names.removeFirst();
            QElapsedTimer clock;
            clock.start();
            const double cpuAtStart = threadSeconds();
            world.banner()->show(withdrawalFailureText(int(names.size()), names), u"exclamationmark.triangle.fill"_s,
                                 StatusBanner::Tint::orange);
            settleWindow();
            cpu += threadSeconds() - cpuAtStart;
            figures.longest = std::max(figures.longest, double(clock.nsecsElapsed()) / 1e9);
        }
        figures.mainMs = updates > 0 ? cpu * 1000 / updates : 0;
        figures.burstMs = figures.mainMs * count;
        figures.updates = count;
        report(state, figures);
    }
}

void BM_BannerBurst(benchmark::State &state)
{
    const int count = scaled(state.range(0));
    for (auto _ : state) {
        setBackend(Backend::listing);
        BannerWorld world(g_sinks->at(count), count);
        BannerFigures figures{.chars = double(world.banner()->text().size())};
        QString last = world.banner()->text();
        // The banner's text is read at each turn of the loop: every change is counted once.
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, &reader, [&] {
            if (world.banner()->text() != last) {
                last = world.banner()->text();
                ++figures.updates;
            }
        });
        setBackend(Backend::emptied);
        const double cpuAtStart = threadSeconds();
        StallWatch watch;
        reader.start(0);
        runTask(world.cloud->withdrawMirrored(*world.context));
        waitFor([&world] { return world.banner()->isHidden(); });
        settleWindow();
        figures.longest = watch.longestSeconds();
        figures.mainMs = (threadSeconds() - cpuAtStart) * 1000;
        figures.burstMs = figures.mainMs;
        figures.shownAfter = world.banner()->isVisibleTo(&world.window);
        reader.stop();
        report(state, figures);
    }
}

} // namespace

int main(int argc, char **argv)
{
    g_sinks = std::make_unique<OutageBackends>();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerOutageRows("BM_BannerEachAnswer", BM_BannerEachAnswer);
    registerOutageRows("BM_BannerBurst", BM_BannerBurst);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto counter = [&reporter](const char *name, int count, const std::string &key) {
        return reporter.counters[std::string(name) + "/" + std::to_string(count)][key];
    };
    std::printf("\nThe banner through the burst of answers, said at each answer against gathered:\n");
    for (int count : {1000, 10000}) {
        std::printf("%d posts: main thread %.0f ms against %.0f ms, %0.f updates against %.0f\n", count,
                    counter("BM_BannerEachAnswer", count, "burst_ms"), counter("BM_BannerBurst", count, "burst_ms"),
                    counter("BM_BannerEachAnswer", count, "updates"), counter("BM_BannerBurst", count, "updates"));
        // The longest stall, gathered against said at each answer.
        reporter.printRatio("BM_BannerBurst/" + std::to_string(count), "BM_BannerEachAnswer/" + std::to_string(count));
    }
    g_sinks.reset();
    benchmark::Shutdown();
    return 0;
}
