// What thousands of held posts cost the main thread when the backend finishes many of them, and when the user deletes
// some.
// - The pull: one cloud run over 5,000 or 10,000 upcoming posts, all mirrored, unchanged and held, the backend (a
//   loopback sink) listing every one of them, 0, 50, 500 or all of them published. A row's time is the longest
//   stretch the main thread spent away from its event loop during the run (the freeze a user would see), against
//   the same run finding none finished, in the same run of the benchmark.
// - The deletions: 200 posts deleted one after another, each given its turns of the event loop (the store's change
//   notification, then the take-back check, which sends the withdrawal), among 10,000 mirrored and held posts. A
//   row's time is that of the 200 deletions ("longest_ms" the longest stall among them), against the same deletions
//   with the cloud switched off and nothing held. The withdrawals still on their way once the deletions are done are
//   waited for outside the measured time: "drain_ms" says how long that took, "main_cpu_ms" the processor time the
//   main thread spent on the deletions and their withdrawals, "unconfirmed" how many were left unanswered (none
//   expected).
#include "HeldCloudWorld.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <map>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

const int kDeletions = sized(200, 10);

// The backend's answer to the state request: `held` posts listed, the first `finished` of them published on both
// networks, the others scheduled with their variants pending.
QByteArray statesAnswer(int held, int finished)
{
    QByteArray body = R"({"posts":[)";
    for (int n = 0; n < held; ++n) {
        if (n > 0)
            body += ',';
        body += R"({"id":")" + mirroredCloudID(n).toLatin1() + R"(","last_error":null,)";
        if (n < finished)
            body +=
                R"("status":"published","variants":[)"
                R"({"platform":"facebook","state":"published","postId":"fb-1","publishedAt":"2026-05-04T10:00:00Z"},)"
                R"({"platform":"linkedin","state":"published","postId":"li-1","publishedAt":"2026-05-04T10:00:00Z"}]})";
        else
            body += R"("status":"scheduled","variants":[{"platform":"facebook","state":"pending"},)"
                    R"({"platform":"linkedin","state":"pending"}]})";
    }
    return body + "]}";
}

// One sink per answer of the state request (each sink answers from a process of its own, made before any thread).
std::map<std::pair<int, int>, std::unique_ptr<UploadSink>> g_sinks;

const std::vector<std::pair<qint64, qint64>> kPulls = {{10'000, 0},     {10'000, 50}, {10'000, 500},
                                                       {10'000, 5'000}, {5'000, 0},   {5'000, 5'000}};

// A withdrawal is answered as done, the states with the row's list; anything else would fail the run.
SinkAnswer answerWith(QByteArray states)
{
    return [states = std::move(states)](const QByteArray &method, const QByteArray &path, int) {
        if (path.startsWith("/functions/v1/cloud-sync/posts")) {
            if (method == "GET")
                return SinkReply{200, "Content-Type: application/json\r\n"_ba, states};
            if (method == "DELETE")
                return SinkReply{200, "Content-Type: application/json\r\n"_ba, R"({"ok":true})"_ba};
        }
        return unexpectedRequest();
    };
}

void BM_PullFindingFinished(benchmark::State &state)
{
    const int held = scaled(state.range(0));
    const int finished = scaled(state.range(1));
    const UploadSink &sink = *g_sinks.at({held, finished});
    double runSeconds = 0;
    double heldAfter = 0;
    double failed = 0;
    for (auto _ : state) {
        HeldWorld world(sink, held, true);
        QElapsedTimer run;
        StallWatch watch;
        run.start();
        runToEnd(world.cloud->syncAll(*world.context));
        // The turns that follow: the store's notification of what the pull changed, and the take-backs it may call.
        world.drainTakeBacks();
        state.SetIterationTime(watch.longestSeconds());
        runSeconds += double(run.nsecsElapsed()) / 1e9;
        heldAfter = double(world.cloud->heldPosts().entries().size());
        failed = std::max(failed, world.cloud->lastError() ? 1.0 : 0.0);
    }
    state.counters["run_ms"] = runSeconds * 1000 / double(state.iterations());
    state.counters["held_after"] = heldAfter;
    state.counters["failed"] = failed;
}

void BM_Deletions(benchmark::State &state)
{
    const int count = scaled(state.range(0));
    const bool mirrored = state.range(1) != 0;
    const UploadSink &sink = *g_sinks.at({count, 0});
    double longest = 0;
    double drainSeconds = 0;
    double mainThreadSeconds = 0;
    double unconfirmed = 0;
    for (auto _ : state) {
        HeldWorld world(sink, count, mirrored);
        // A run of the mirror first, as the application has made before the user deletes anything: the connection
        // to the backend is open (the cloud off makes no run and sends nothing).
        runToEnd(world.cloud->syncAll(*world.context));
        const double mainThreadAtStart = threadSeconds();
        StallWatch watch;
        QElapsedTimer deleting;
        deleting.start();
        // Distinct posts spread over the store (37 shares no factor with the counts).
        for (int i = 0; i < kDeletions; ++i) {
            world.context->deleteObject(world.posts.at((i * 37) % count));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        state.SetIterationTime(double(deleting.nsecsElapsed()) / 1e9);
        longest = std::max(longest, watch.longestSeconds());
        QElapsedTimer drain;
        drain.start();
        world.drainTakeBacks();
        drainSeconds += double(drain.nsecsElapsed()) / 1e9;
        mainThreadSeconds += threadSeconds() - mainThreadAtStart;
        unconfirmed = std::max(unconfirmed, double(world.cloud->unconfirmedTakeBacks(*world.context).size()));
    }
    state.counters["longest_ms"] = longest * 1000;
    state.counters["drain_ms"] = drainSeconds * 1000 / double(state.iterations());
    state.counters["main_cpu_ms"] = mainThreadSeconds * 1000 / double(state.iterations());
    state.counters["unconfirmed"] = unconfirmed;
}

} // namespace

int main(int argc, char **argv)
{
    for (const auto &[held, finished] : kPulls) {
        const std::pair<int, int> key{scaled(held), scaled(finished)};
        if (!g_sinks.contains(key))
            g_sinks.emplace(key, std::make_unique<UploadSink>(answerWith(statesAnswer(key.first, key.second))));
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (const auto &[held, finished] : kPulls)
        benchmark::RegisterBenchmark("BM_PullFindingFinished", BM_PullFindingFinished)
            ->Args({held, finished})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(sized(3, 1));
    for (int mirrored : {0, 1})
        benchmark::RegisterBenchmark("BM_Deletions", BM_Deletions)
            ->Args({10'000, mirrored})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(sized(5, 1));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nThe longest stall of a run that finds posts finished, against the same run finding none:\n");
    reporter.printRatio("50 of 10,000 finished", "BM_PullFindingFinished/10000/50", "BM_PullFindingFinished/10000/0");
    reporter.printRatio("500 of 10,000 finished", "BM_PullFindingFinished/10000/500", "BM_PullFindingFinished/10000/0");
    reporter.printRatio("5,000 of 10,000 finished", "BM_PullFindingFinished/10000/5000",
                        "BM_PullFindingFinished/10000/0");
    reporter.printRatio("5,000 of 5,000 finished", "BM_PullFindingFinished/5000/5000", "BM_PullFindingFinished/5000/0");
    std::printf("\n200 deletions among 10,000 held posts, against the same with the cloud off:\n");
    reporter.printRatio("deletions", "BM_Deletions/10000/1", "BM_Deletions/10000/0");
    const double held = reporter.counters["BM_Deletions/10000/1"]["main_cpu_ms"];
    const double off = reporter.counters["BM_Deletions/10000/0"]["main_cpu_ms"];
    std::printf("main thread's processor time, withdrawals included: %.1f ms against %.1f ms: %.2fx\n", held, off,
                off > 0 ? held / off : 0.0);
    g_sinks.clear();
    benchmark::Shutdown();
    return 0;
}
