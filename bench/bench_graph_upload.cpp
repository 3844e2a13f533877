// A 200 MB Page video sent to a Graph server that discards what it receives (in a child process, so its copies
// never count), against a plain loopback upload of the same bytes in the same run: time, throughput and the
// client's peak memory above the video's own bytes (goal: at most one extra copy).
#include "BenchSupport.h"

#include "backend/http/HttpClient.h"
#include "publishing/platforms/MetaGraphClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <cstdio>
#include <memory>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kVideoBytes = 200 * 1024 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;
std::unique_ptr<UploadSink> g_sink;

void reportMemory(benchmark::State &state, qint64 extra)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kVideoBytes);
    state.counters["peak_above_file_MiB"] = double(extra) / kMiB;
    state.counters["extra_copies"] = double(extra) / double(kVideoBytes);
}

void BM_GraphPageVideo200MB(benchmark::State &state)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    HttpClient http(network);
    const MetaGraphClient client(http, MetaGraphEndpoints{g_sink->url(u"/v23.0"_s), g_sink->url(u"/video/v23.0"_s)});
    const PublishableMedia video{videoBytes(kVideoBytes), u"video/mp4"_s, MediaKind::video};
    qint64 extra = 0;
    for (auto _ : state) {
        const PeakAbove peak;
        const QString id = runTask(client.publishPagePost(u"1001"_s, u"token"_s, u"Vidéo"_s, {video}));
        benchmark::DoNotOptimize(id);
        extra = std::max(extra, peak.extra());
    }
    reportMemory(state, extra);
}

void BM_PlainLoopbackUpload200MB(benchmark::State &state)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    const QByteArray video = videoBytes(kVideoBytes);
    qint64 extra = 0;
    for (auto _ : state) {
        const PeakAbove peak;
        QNetworkRequest request(g_sink->url(u"/plain"_s));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "video/mp4"_ba);
        QNetworkReply *reply = network.post(request, video);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
        extra = std::max(extra, peak.extra());
    }
    reportMemory(state, extra);
}

BENCHMARK(BM_PlainLoopbackUpload200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GraphPageVideo200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
    for (const char *name : {"BM_PlainLoopbackUpload200MB", "BM_GraphPageVideo200MB"})
        std::printf("%-36s peak above the file: %.1f MiB (%.2f extra copies)\n", name,
                    reporter.counters[name]["peak_above_file_MiB"], reporter.counters[name]["extra_copies"]);
    g_sink.reset();
    return 0;
}
