// Building an AI request that carries five 1400 px JPEG photos. Each provider's body builder is measured beside a
// plain Base64 encoding of the same bytes (the least any JSON body holding them must do) and beside the same body
// built the obvious way, through QJsonObject texts, all in the same run.
#include "BenchImages.h"
#include "BenchSupport.h"
#include "ai/ChatCompletions.h"
#include "ai/ClaudeProvider.h"
#include "ai/GeminiProvider.h"
#include "ai/OpenAIProvider.h"

#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

QList<AIImageInput> g_images;

// A photo-like picture: gradients with noise, so the JPEG is as large as a real photo of that size.
QByteArray photo(int seed)
{
    QImage image(1400, 1050, QImage::Format_RGB32);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(48));
            line[x] = qRgb((x / 6 + noise + seed * 30) % 256, (y / 5 + noise) % 256, ((x + y) / 11 + noise) % 256);
        }
    }
    return encodedImage(image, "JPEG", 85);
}

AITextRequest request()
{
    AITextRequest r;
    r.system = u"Tu es directeur artistique."_s;
    r.prompt = u"Décris la charte visuelle de ces images."_s;
    r.jsonSchema = uR"({"type":"object","properties":{"palette":{"type":"array","items":{"type":"string"}}},)"
                   uR"("required":["palette"],"additionalProperties":false})"_s;
    r.maxTokens = 3000;
    r.images = g_images;
    return r;
}

qint64 imageBytes()
{
    qint64 total = 0;
    for (const AIImageInput &image : g_images)
        total += image.data.size();
    return total;
}

// Times `build` on the request and counts the photos' bytes as processed.
template <typename Build>
void measureBody(benchmark::State &state, Build build)
{
    const AITextRequest r = request();
    for (auto _ : state) {
        QByteArray body = build(r);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(state.iterations() * imageBytes());
}

void BM_PlainBase64(benchmark::State &state)
{
    for (auto _ : state) {
        for (const AIImageInput &image : g_images) {
            QByteArray encoded = image.data.toBase64();
            benchmark::DoNotOptimize(encoded.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * imageBytes());
}

void BM_OpenAIChatBody(benchmark::State &state)
{
    const OpenAIProvider provider(u"k"_s, u"gpt-5"_s, u"gpt-image-1"_s, nullptr);
    measureBody(state, [&](const AITextRequest &r) { return provider.chatBody(r); });
}

void BM_GeminiTextBody(benchmark::State &state)
{
    const GeminiProvider provider(u"k"_s, u"gemini-2.5-pro"_s, u"gemini-2.5-flash-image"_s, nullptr);
    measureBody(state, [&](const AITextRequest &r) { return provider.textBody(r); });
}

void BM_ClaudeTextBody(benchmark::State &state)
{
    const ClaudeProvider provider(u"k"_s, u"claude-opus-4-1"_s, std::nullopt, nullptr);
    measureBody(state, [&](const AITextRequest &r) { return provider.textBody(r); });
}

// The same chat body through QJsonObject: Base64, then a UTF-16 text, then UTF-8 again in the document.
void BM_ChatBodyThroughQJson(benchmark::State &state)
{
    measureBody(state, [](const AITextRequest &r) {
        QJsonArray parts{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, r.prompt}}};
        for (const AIImageInput &image : r.images) {
            const QString url = u"data:"_s + image.mimeType + u";base64,"_s
                                + QString::fromLatin1(image.data.toBase64());
            parts.append(QJsonObject{{u"type"_s, u"image_url"_s}, {u"image_url"_s, QJsonObject{{u"url"_s, url}}}});
        }
        const QJsonObject body{
            {u"model"_s, u"gpt-5"_s},
            {u"messages"_s, QJsonArray{QJsonObject{{u"role"_s, u"system"_s}, {u"content"_s, r.system}},
                                       QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, parts}}}}};
        return QJsonDocument(body).toJson(QJsonDocument::Compact);
    });
}

} // namespace

BENCHMARK(BM_PlainBase64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAIChatBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeminiTextBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClaudeTextBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatBodyThroughQJson)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 0; i < 5; ++i)
        g_images.append({photo(i), u"image/jpeg"_s});
    std::printf("five 1400x1050 JPEG photos, %lld bytes in all\n", static_cast<long long>(imageBytes()));
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios in this run (aim: every body near the plain Base64; Claude within 1.2x of OpenAI):\n");
    for (const char *body : {"BM_OpenAIChatBody", "BM_GeminiTextBody", "BM_ClaudeTextBody", "BM_ChatBodyThroughQJson"})
        reporter.printRatio(body, "BM_PlainBase64");
    reporter.printRatio("BM_ClaudeTextBody", "BM_OpenAIChatBody");
    benchmark::Shutdown();
    return 0;
}
