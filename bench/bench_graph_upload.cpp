// A 200 MB Page video sent to a Graph server that discards what it receives (in a child process, so its copies
// never count), against a plain loopback upload of the same bytes in the same run: time, throughput and the
// client's peak memory above the video's own bytes (goal: at most one extra copy).
#include "VideoUploadBench.h"

#include "publishing/platforms/MetaGraphClient.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<UploadSink> g_sink;

void BM_GraphPageVideo200MB(benchmark::State &state)
{
    VideoUpload upload;
    const MetaGraphClient client(upload.http,
                                 MetaGraphEndpoints{g_sink->url(u"/v23.0"_s), g_sink->url(u"/video/v23.0"_s)});
    measureUpload(state, [&] {
        const QString id = runTask(client.publishPagePost(u"1001"_s, u"token"_s, u"Vidéo"_s, {upload.video}));
        benchmark::DoNotOptimize(id);
    });
}

void BM_PlainLoopbackUpload200MB(benchmark::State &state)
{
    plainLoopbackUpload(state, g_sink->url(u"/plain"_s));
}

BENCHMARK(BM_PlainLoopbackUpload200MB)->Unit(benchmark::kMillisecond)->Iterations(sized(3, 1))->UseRealTime();
BENCHMARK(BM_GraphPageVideo200MB)->Unit(benchmark::kMillisecond)->Iterations(sized(3, 1))->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    g_sink = std::make_unique<UploadSink>([](const QByteArray &, const QByteArray &, int) {
        return SinkReply{200, {}, R"({"id":"video_1"})"_ba};
    });
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAgainst a plain loopback upload of the same 200 MB in this run:\n");
    reporter.printRatio("BM_GraphPageVideo200MB", "BM_PlainLoopbackUpload200MB");
    printPeaksAboveTheFile(reporter, {"BM_PlainLoopbackUpload200MB", "BM_GraphPageVideo200MB"});
    g_sink.reset();
    return 0;
}
