// A 200 MB video sent to X (4 MiB chunks) and to LinkedIn (4 MB parts), each to a server in a child process that
// discards what it receives, against a plain loopback upload of the same bytes in the same run: time, throughput
// and the client's peak memory above the video's own bytes.
#include "VideoUploadBench.h"

#include "publishing/platforms/LinkedInAPIClient.h"
#include "publishing/platforms/XAPIClient.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

// LinkedIn parts are 4,000,000 bytes, whereas X chunks are 4 MiB.
constexpr qint64 kLinkedInPart = 4 * 1000 * 1000;
// Created in main before the application object and reset before returning. `answer` is the
// handler it gets.
std::unique_ptr<UploadSink> g_sink;

// X and LinkedIn as far as a video upload needs them; bodies are read and dropped.
SinkReply answer(const QByteArray &method, const QByteArray &path, int port)
{
    // The X upload path: initialization gives media id 1880, appends and finalization are
    // accepted, and the post answers 201.
    if (path.startsWith("/x/2/media/upload/initialize"))
        return {200, {}, R"({"data":{"id":"1880","media_key":"7_1880"}})"_ba};
    if (path.startsWith("/x/2/media/upload/") && path.endsWith("/append"))
        return {200, {}, "{}"_ba};
    if (path.startsWith("/x/2/media/upload/") && path.endsWith("/finalize"))
        return {200, {}, R"({"data":{"id":"1880"}})"_ba};
    if (path.startsWith("/x/2/tweets"))
        return {201, {}, R"({"data":{"id":"1870"}})"_ba};
    // Gives one upload instruction for each 4 MB span of the video. For 10,000,000 bytes, there
    // would be three parts: 0–3,999,999, 4,000,000–7,999,999 and 8,000,000–9,999,999.
    if (path.startsWith("/li/rest/videos?action=initializeUpload")) {
        QByteArray instructions;
        for (qint64 first = 0; first < kVideoBytes; first += kLinkedInPart) {
            // The `min` shortens the final part to the video's end, and the −1 makes `lastByte`
            // inclusive.
            const qint64 last = std::min<qint64>(kVideoBytes, first + kLinkedInPart) - 1;
            // The comma goes between objects, never before the first one.
            if (!instructions.isEmpty())
                instructions += ',';
            // Each part URL points back at this same sink through `port`, under /li/part/ followed
            // by the part's first byte.
            instructions += R"({"uploadUrl":"http://127.0.0.1:)" + QByteArray::number(port) + "/li/part/"
                            + QByteArray::number(first) + R"(","firstByte":)" + QByteArray::number(first)
                            + R"(,"lastByte":)" + QByteArray::number(last) + '}';
        }
        return {200,
                {},
                R"({"value":{"video":"urn:li:video:V1","uploadToken":"t","uploadInstructions":[)" + instructions
                    + "]}}"};
    }
    // The ETag comes from the path after "/li/part/" (9 characters), so each part gets its own
    // tag, such as "e4000000".
    if (path.startsWith("/li/part/"))
        return {200, "ETag: \"e" + path.mid(9) + "\"\r\n", {}};
    if (path.startsWith("/li/rest/videos?action=finalizeUpload"))
        return {200, {}, {}};
    // Only a GET here counts as the status poll, and it reports the video as available at once.
    if (method == "GET" && path.startsWith("/li/rest/videos/"))
        return {200, {}, R"({"status":"AVAILABLE"})"_ba};
    // The post's id comes back in a header with an empty body.
    if (path.startsWith("/li/rest/posts"))
        return {201, "x-restli-id: urn:li:share:1\r\n", {}};
    // Any other path, including /plain, gets 200 with "{}".
    return {200, {}, "{}"_ba};
}

void BM_XVideo200MB(benchmark::State &state)
{
    VideoUpload upload;
    // The endpoints' base is the sink's /x/2, so the client's paths match the prefixes that
    // `answer` checks.
    const XAPIClient client(upload.http, XEndpoints{g_sink->url(u"/x/2"_s)});
    measureUpload(state,
                  [&] { benchmark::DoNotOptimize(runTask(client.post(u"token"_s, u"Vidéo"_s, {upload.video}))); });
}

void BM_LinkedInVideo200MB(benchmark::State &state)
{
    VideoUpload upload;
    const LinkedInAPIClient client(upload.http, LinkedInEndpoints{g_sink->url(u"/li/rest"_s)});
    measureUpload(state, [&] {
        benchmark::DoNotOptimize(runTask(client.post(u"urn:li:person:1"_s, u"token"_s, u"Vidéo"_s, {upload.video})));
    });
}

void BM_PlainLoopbackUpload200MB(benchmark::State &state)
{
    plainLoopbackUpload(state, g_sink->url(u"/plain"_s));
}

// All three rows use the same iteration count and real time, so their times can be compared as
// ratios.
BENCHMARK(BM_PlainLoopbackUpload200MB)->Unit(benchmark::kMillisecond)->Iterations(sized(3, 1))->UseRealTime();
BENCHMARK(BM_XVideo200MB)->Unit(benchmark::kMillisecond)->Iterations(sized(3, 1))->UseRealTime();
BENCHMARK(BM_LinkedInVideo200MB)->Unit(benchmark::kMillisecond)->Iterations(sized(3, 1))->UseRealTime();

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
    // Lists each row's peak memory above the video's own bytes, with the plain upload first.
    printPeaksAboveTheFile(reporter, {"BM_PlainLoopbackUpload200MB", "BM_XVideo200MB", "BM_LinkedInVideo200MB"});
    g_sink.reset();
    return 0;
}
