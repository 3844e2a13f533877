// The Telegram history card taking in the 20 messages of a refresh: on 100, 1,000 and 10,000 loaded messages, to
// show that only the new bubbles are built and that the time does not grow with the history; against building the
// same 20 bubbles on their own, in the same run.
#include "publishing/cloud/TelegramRecords.h"
#include "ui/settings/MessageBubble.h"
#include "ui/settings/TelegramHistoryView.h"
#include "ui/settings/TelegramText.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QLayout>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

// Ids divisible by 3 are incoming and the rest outgoing, and ids divisible by 7 have kind
// proposals, so id 21 is an incoming proposals message. Every message shares one timestamp.
TelegramMessage historyMessage(qint64 id)
{
    return TelegramMessage{
        id, id % 3 ? u"out"_s : u"in"_s,
        u"Voici la proposition n°%1 pour <b>Boulangerie Lumen</b> :<br>brioches &amp; café"_s.arg(id),
        id % 7 ? u"text"_s : u"proposals"_s, u"2027-03-18T09:39:40.250Z"_s};
}

// Newest first, ids from `newest` down.
QList<TelegramMessage> historyPage(qint64 newest, int count)
{
    QList<TelegramMessage> page;
    page.reserve(count);
    // For newest 120 and count 20, the ids run from 120 down to 101.
    for (qint64 id = newest; id > newest - count; --id)
        page.append(historyMessage(id));
    return page;
}

void BM_MergeTwentyNew(benchmark::State &state)
{
    const int loaded = int(state.range(0));
    // The loaded history holds ids from loaded down to 1. The refreshed list puts ids loaded + 20
    // down to loaded + 1 ahead of it, newest first, so for 100 loaded it holds ids 120 down to 1.
    const QList<TelegramMessage> before = historyPage(loaded, loaded);
    const QList<TelegramMessage> after = historyPage(loaded + 20, 20) + before;
    for (auto _ : state) {
        // Building the view and loading the first history are not timed. Only the second
        // setMessages and its layout pass are, so the time is that of taking in the 20 new
        // messages.
        state.PauseTiming();
        auto view = std::make_unique<TelegramHistoryView>(nullptr);
        view->resize(600, 500);
        view->setMessages(before);
        view->layout()->activate();
        state.ResumeTiming();
        view->setMessages(after);
        view->layout()->activate();
        // Passing builtCount to DoNotOptimize keeps the merge's result observable, so the merge
        // cannot be optimized away.
        benchmark::DoNotOptimize(view->builtCount());
        state.PauseTiming();
        // Destroying the view, and every bubble with it, stays outside the timing.
        view.reset();
        state.ResumeTiming();
    }
}

void BM_TwentyBubblesBaseline(benchmark::State &state)
{
    const QList<TelegramMessage> fresh = historyPage(20, 20);
    for (auto _ : state) {
        state.PauseTiming();
        // Each bubble is parented to the holder, so the untimed reset below frees all 20 of them.
        auto holder = std::make_unique<QWidget>();
        state.ResumeTiming();
        for (const TelegramMessage &message : fresh)
            benchmark::DoNotOptimize(new TelegramBubble(message, TelegramMessageTime::system(), holder.get()));
        state.PauseTiming();
        holder.reset();
        state.ResumeTiming();
    }
}

// Runs five repetitions per history size and reports only their aggregates.
BENCHMARK(BM_MergeTwentyNew)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TwentyBubblesBaseline)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("20 new messages merged into 1,000 / into 100", "BM_MergeTwentyNew/1000",
                        "BM_MergeTwentyNew/100");
    reporter.printRatio("20 new messages merged into 10,000 / into 100", "BM_MergeTwentyNew/10000",
                        "BM_MergeTwentyNew/100");
    reporter.printRatio("20 new messages merged into 1,000 / 20 bubbles built alone", "BM_MergeTwentyNew/1000",
                        "BM_TwentyBubblesBaseline");
    benchmark::Shutdown();
    return 0;
}
