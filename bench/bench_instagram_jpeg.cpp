// instagramJPEG of a 4000×3000 and an 8000×6000 photo against a plain full decode of the same bytes in the same
// run: time and peak memory above what the process held before each call.
#include "BenchImages.h"
#include "BenchSupport.h"

#include "publishing/platforms/MetaGraphClient.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cstdio>

using namespace vesko;
using namespace vesko::bench;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// A photo-like JPEG: gradients and fine noise, quality 90, as a phone would write it.
QByteArray photo(int width, int height)
{
    // The image is built in 32-bit RGB one scanline at a time, writing whole pixels through a QRgb
    // pointer.
    QImage image(width, height, QImage::Format_RGB32);
    // Fixed seed: every call with the same size yields the same pixels, so both benchmarks decode
    // identical bytes.
    quint32 noise = 12345;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A linear congruential step on a 32-bit unsigned value; wrap-around is defined, so
            // the sequence never overflows into undefined behaviour.
            noise = noise * 1664525u + 1013904223u;
            // Keeps the top four bits, so n lies in 0..15: a light noise on top of the gradients.
            const int n = int(noise >> 28);
            // Red ramps with x, green with y, blue bands every 16 pixels along the diagonal; `&
            // 0xff` wraps any overflow, e.g. 250 + 15 = 265 becomes 9.
            line[x] = qRgb((x * 255 / width + n) & 0xff, (y * 255 / height + n) & 0xff, ((x + y) / 16 + n) & 0xff);
        }
    }
    return encodedImage(image, "JPEG", 90);
}

// Both photos are function-local statics, encoded once on first call; any index other than 0 gives
// the large one.
const QByteArray &photoOf(int index)
{
    static const QByteArray small = photo(4000, 3000);
    static const QByteArray large = photo(8000, 6000);
    return index == 0 ? small : large;
}

void BM_InstagramJPEG(benchmark::State &state)
{
    // The benchmark argument picks the photo: 0 for 4000×3000, 1 for 8000×6000.
    const QByteArray &bytes = photoOf(int(state.range(0)));
    qint64 extra = 0;
    for (auto _ : state) {
        // Built inside each iteration, so its baseline is taken just before this call.
        const PeakAbove peak;
        std::optional<QByteArray> jpeg = MetaGraphClient::instagramJPEG(bytes, 1440);
        benchmark::DoNotOptimize(jpeg);
        // The counter keeps the largest peak over all iterations, not an average.
        extra = std::max(extra, peak.extra());
    }
    state.counters["peak_MiB"] = double(extra) / kMiB;
}

void BM_PlainDecode(benchmark::State &state)
{
    const QByteArray &bytes = photoOf(int(state.range(0)));
    qint64 extra = 0;
    for (auto _ : state) {
        const PeakAbove peak;
        QImage image = QImage::fromData(bytes, "JPEG");
        benchmark::DoNotOptimize(image);
        extra = std::max(extra, peak.extra());
    }
    state.counters["peak_MiB"] = double(extra) / kMiB;
}

// Argument 0: 4000×3000; 1: 8000×6000.
BENCHMARK(BM_PlainDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Registered after the plain decode, with the same two arguments, so each size has both rows for
// printRatio.
BENCHMARK(BM_InstagramJPEG)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    returnFreedMemory();
    QCoreApplication app(argc, argv);
    // The plain decode of 8000×6000 needs 183 MiB, above Qt's default limit.
    QImageReader::setAllocationLimit(1024);
    std::printf("Making the test photos...\n");
    // Encoding happens here, before any benchmark runs, so neither time nor memory counts it.
    photoOf(0);
    photoOf(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAgainst a plain full decode of the same JPEG in this run:\n");
    // Row names follow the library's "name/argument" form, which is how the reporter finds each
    // pair.
    for (const char *arg : {"0", "1"}) {
        const std::string ours = std::string("BM_InstagramJPEG/") + arg;
        const std::string plain = std::string("BM_PlainDecode/") + arg;
        reporter.printRatio(ours, plain);
        std::printf("%-36s peak %.1f MiB, plain decode peak %.1f MiB\n", arg[0] == '0' ? "4000x3000" : "8000x6000",
                    reporter.counters[ours]["peak_MiB"], reporter.counters[plain]["peak_MiB"]);
    }
    return 0;
}
