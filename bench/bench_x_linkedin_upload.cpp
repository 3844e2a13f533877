// A 200 MB video sent to X (4 MiB chunks) and to LinkedIn (4 MB parts), each to a server in a child process that
// discards what it receives, against a plain loopback upload of the same bytes in the same run: time, throughput
// and the client's peak memory above the video's own bytes.
#include "BenchSupport.h"

#include "backend/http/HttpClient.h"
#include "publishing/platforms/LinkedInAPIClient.h"
#include "publishing/platforms/XAPIClient.h"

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
constexpr qint64 kLinkedInPart = 4 * 1000 * 1000;
constexpr double kMiB = 1024.0 * 1024.0;
std::unique_ptr<UploadSink> g_sink;

// X and LinkedIn as far as a video upload needs them; bodies are read and dropped.
SinkReply answer(const QByteArray &method, const QByteArray &path, int port)
{
    if (path.startsWith("/x/2/media/upload/initialize"))
        return {200, {}, R"({"data":{"id":"1880","media_key":"7_1880"}})"_ba};
    if (path.startsWith("/x/2/media/upload/") && path.endsWith("/append"))
        return {200, {}, "{}"_ba};
    if (path.startsWith("/x/2/media/upload/") && path.endsWith("/finalize"))
        return {200, {}, R"({"data":{"id":"1880"}})"_ba};
    if (path.startsWith("/x/2/tweets"))
        return {201, {}, R"({"data":{"id":"1870"}})"_ba};
    if (path.startsWith("/li/rest/videos?action=initializeUpload")) {
        QByteArray instructions;
        for (qint64 first = 0; first < kVideoBytes; first += kLinkedInPart) {
            const qint64 last = std::min<qint64>(kVideoBytes, first + kLinkedInPart) - 1;
            if (!instructions.isEmpty())
                instructions += ',';
            instructions += R"({"uploadUrl":"http://127.0.0.1:)" + QByteArray::number(port) + "/li/part/"
                            + QByteArray::number(first) + R"(","firstByte":)" + QByteArray::number(first)
                            + R"(,"lastByte":)" + QByteArray::number(last) + '}';
        }
        return {200,
                {},
                R"({"value":{"video":"urn:li:video:V1","uploadToken":"t","uploadInstructions":[)" + instructions
                    + "]}}"};
    }
    if (path.startsWith("/li/part/"))
        return {200, "ETag: \"e" + path.mid(9) + "\"\r\n", {}};
    if (path.startsWith("/li/rest/videos?action=finalizeUpload"))
        return {200, {}, {}};
    if (method == "GET" && path.startsWith("/li/rest/videos/"))
        return {200, {}, R"({"status":"AVAILABLE"})"_ba};
    if (path.startsWith("/li/rest/posts"))
        return {201, "x-restli-id: urn:li:share:1\r\n", {}};
    return {200, {}, "{}"_ba};
}

void reportMemory(benchmark::State &state, qint64 extra)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kVideoBytes);
    state.counters["peak_above_file_MiB"] = double(extra) / kMiB;
    state.counters["extra_copies"] = double(extra) / double(kVideoBytes);
}

void BM_XVideo200MB(benchmark::State &state)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    HttpClient http(network);
    const XAPIClient client(http, XEndpoints{g_sink->url(u"/x/2"_s)});
    const PublishableMedia video{videoBytes(kVideoBytes), u"video/mp4"_s, MediaKind::video};
    qint64 extra = 0;
    for (auto _ : state) {
        const PeakAbove peak;
        benchmark::DoNotOptimize(runTask(client.post(u"token"_s, u"Vidéo"_s, {video})));
        extra = std::max(extra, peak.extra());
    }
    reportMemory(state, extra);
}

void BM_LinkedInVideo200MB(benchmark::State &state)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    HttpClient http(network);
    const LinkedInAPIClient client(http, LinkedInEndpoints{g_sink->url(u"/li/rest"_s)});
    const PublishableMedia video{videoBytes(kVideoBytes), u"video/mp4"_s, MediaKind::video};
    qint64 extra = 0;
    for (auto _ : state) {
        const PeakAbove peak;
        benchmark::DoNotOptimize(runTask(client.post(u"urn:li:person:1"_s, u"token"_s, u"Vidéo"_s, {video})));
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
BENCHMARK(BM_XVideo200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LinkedInVideo200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    g_sink = std::make_unique<UploadSink>(answer);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAgainst a plain loopback upload of the same 200 MB in this run:\n");
    reporter.printRatio("BM_XVideo200MB", "BM_PlainLoopbackUpload200MB");
    reporter.printRatio("BM_LinkedInVideo200MB", "BM_PlainLoopbackUpload200MB");
    for (const char *name : {"BM_PlainLoopbackUpload200MB", "BM_XVideo200MB", "BM_LinkedInVideo200MB"})
        std::printf("%-36s peak above the file: %.1f MiB (%.2f extra copies)\n", name,
                    reporter.counters[name]["peak_above_file_MiB"], reporter.counters[name]["extra_copies"]);
    g_sink.reset();
    return 0;
}
