// What the answers to withdrawals cost the main thread when a backend that could not be reached comes back, among
// 1,000 and 10,000 upcoming posts, all mirrored and held. The user signs out while the backend is down (a proxy in
// front of a stopped server answers 502): every withdrawal fails, and every post is named unconfirmed. The backend
// comes back and the withdrawals are asked again, as the sign-out does within its bound: each answer confirms one
// post, which leaves the list of the posts named, and the state pull that follows them confirms what is left.
// A row's time is the longest stall of the main thread while the answers come in (the freeze a user would see);
// "main_cpu_ms" is the processor time the main thread spent on the whole burst, "per_answer_ms" the time it spent
// from the first turn after the requests left to the last answer, divided by the answers; "pull_stall_ms" the
// longest stall with the turn that asks again and the pull after the answers included; "named_before" and
// "named_after" how many posts were named unconfirmed before and after the burst (all, then none, expected). Printed
// side by side, per answer: it must stay flat from 1,000 to 10,000 posts.
#include "BackendOutage.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<OutageBackends> g_sinks;

void BM_AnswersAfterOutage(benchmark::State &state)
{
    const int count = scaled(state.range(0));
    const UploadSink &sink = g_sinks->at(count);
    double answersCpu = 0;
    double burstCpu = 0;
    double pullStall = 0;
    double answered = 0;
    double namedBefore = 0;
    double namedAfter = 0;
    for (auto _ : state) {
        setBackend(Backend::listing);
        HeldWorld world(sink, count, true);
        // A pull first, as the application has made before the user signs out: the backend's copies are known.
        runToEnd(world.cloud->syncAll(*world.context));
        setBackend(Backend::down);
        namedBefore = runTask(world.cloud->withdrawMirrored(*world.context));
        setBackend(Backend::emptied);

        int answers = 0;
        double answersLongest = -1;
        double answersSeconds = 0;
        QObject guard;
        const double cpuAtStart = threadSeconds();
        double cpuAtFirstTurn = cpuAtStart;
        StallWatch watch;
        // The requests leave in the turn that asks for them, the answers come in later turns: those are watched.
        QTimer::singleShot(0, &guard, [&] {
            watch.restart();
            cpuAtFirstTurn = threadSeconds();
        });
        // The last answer's own work is done within its turn: what the watch saw once that turn ended.
        QObject::connect(world.cloud.get(), &CloudPublishingService::withdrawalEnded, &guard, [&] {
            if (++answers != count)
                return;
            QTimer::singleShot(0, &guard, [&] {
                answersLongest = watch.longestSoFar();
                answersSeconds = threadSeconds() - cpuAtFirstTurn;
            });
        });
        namedAfter = runTask(world.cloud->withdrawMirrored(*world.context));
        QCoreApplication::processEvents();
        const double burstLongest = watch.longestSeconds();
        burstCpu += threadSeconds() - cpuAtStart;
        answersCpu += answersSeconds;
        pullStall = std::max(pullStall, burstLongest);
        answered = answers;
        state.SetIterationTime(answersLongest >= 0 ? answersLongest : burstLongest);
    }
    const double iterations = double(state.iterations());
    state.counters["main_cpu_ms"] = burstCpu * 1000 / iterations;
    state.counters["per_answer_ms"] = answered > 0 ? answersCpu * 1000 / iterations / answered : 0;
    state.counters["pull_stall_ms"] = pullStall * 1000;
    state.counters["answers"] = answered;
    state.counters["named_before"] = namedBefore;
    state.counters["named_after"] = namedAfter;
}

} // namespace

int main(int argc, char **argv)
{
    g_sinks = std::make_unique<OutageBackends>();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerOutageRows("BM_AnswersAfterOutage", BM_AnswersAfterOutage);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto counter = [&reporter](int count, const std::string &key) {
        return reporter.counters["BM_AnswersAfterOutage/" + std::to_string(count)][key];
    };
    std::printf("\nThe withdrawals' answers once the backend is back, among 1,000 posts against 10,000 (all named):\n");
    std::printf("main thread, whole burst: %.1f ms against %.1f ms\n", counter(1000, "main_cpu_ms"),
                counter(10000, "main_cpu_ms"));
    const double perSmall = counter(1000, "per_answer_ms");
    const double perLarge = counter(10000, "per_answer_ms");
    std::printf("main thread per answer: %.3f ms against %.3f ms: %.2fx\n", perSmall, perLarge,
                perSmall > 0 ? perLarge / perSmall : 0.0);
    reporter.printRatio("longest stall among the answers, 10,000 against 1,000 posts", "BM_AnswersAfterOutage/10000",
                        "BM_AnswersAfterOutage/1000");
    g_sinks.reset();
    benchmark::Shutdown();
    return 0;
}
