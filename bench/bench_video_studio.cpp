// What the video studio's user waits for while scrubbing the live preview at 1080 × 1920: a new preview time with
// the storyboard, style and format unchanged, against drawing one frame from a plan that is already built (goal:
// at most 1.5 times, the plan being reused rather than rebuilt). An edit's preview (plan and frame) is reported
// beside them.
#include "render/video/RenderPlan.h"
#include "render/video/VideoFrame.h"
#include "ui/videostudio/VideoPreviewJob.h"

#include "BenchImages.h"
#include "BenchSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

// Paints an antialiased green disc that touches all four edges of a transparent 256 × 256 image
// and returns it as PNG bytes. The painter is ended before encoding, so the encoded image holds
// the finished drawing.
QByteArray benchVideoLogo()
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1F, 0x9D, 0x6B));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0, 0, 256, 256));
    painter.end();
    return encodedImage(image, "PNG");
}

// Every call returns the same fixed style, but the logo is painted and encoded again each time, so
// callers build it once outside their timed loops.
VideoStyle benchVideoStyle()
{
    VideoStyle style;
    style.brandName = u"Vélo Urbain"_s;
    style.primaryHex = u"1F9D6B"_s;
    style.secondaryHex = u"0E2A22"_s;
    style.accentHex = u"FFC93C"_s;
    style.backgroundHex = u"0B1A15"_s;
    style.headlineFontName = u"Inter"_s;
    style.bodyFontName = u"Inter"_s;
    style.logoData = benchVideoLogo();
    return style;
}

// Three scenes of 3.0, 2.5 and 3.5 s, 9.0 s in all. Only the first scene's title depends on
// `edit`, so two calls with the same number give equal storyboards and different numbers give
// edited ones.
VideoStoryboard benchVideoStoryboard(int edit)
{
    VideoStoryboard storyboard;
    storyboard.scenes = {VideoStoryboard::Scene{u"Le vélo cargo qui remplace la voiture %1"_s.arg(edit),
                                                u"Jusqu'à 120 kg, 80 km d'autonomie"_s,
                                                3.0,
                                                VideoStoryboard::SceneKind::title,
                                                {},
                                                -1},
                         VideoStoryboard::Scene{u"Des trajets plus courts"_s, u"en ville"_s, 2.5,
                                                VideoStoryboard::SceneKind::stat, u"-37 %"_s, -1},
                         VideoStoryboard::Scene{u"Essai gratuit ce week-end"_s,
                                                u"Atelier de la Croix-Rousse"_s,
                                                3.5,
                                                VideoStoryboard::SceneKind::title,
                                                {},
                                                -1}};
    storyboard.callToAction = u"Réserver un essai"_s;
    storyboard.motion.text = VideoMotion::TextAnimation::typewriter;
    return storyboard;
}

// Times spread over the video, so each iteration draws a different moment.
double benchScrubTime(int i)
{
    // Steps through the video 0.37 s at a time, wrapping every 9 s and offset by 0.3 s. For
    // example, i = 1 gives 0.67, and i = 25 gives 9.25 − 9.0 + 0.3 = 0.55.
    return 0.3 + (i * 0.37 - int(i * 0.37 / 9.0) * 9.0);
}

void BM_FrameFromReadyPlan(benchmark::State &state)
{
    // The plan is built once before the loop, so only the drawing of a frame is timed. The first
    // timed time is benchScrubTime(1).
    const RenderPlan plan = RenderPlan::init(benchVideoStoryboard(0), benchVideoStyle(), VideoFormat::vertical);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(renderVideoFrame(plan, benchScrubTime(++i)));
}
BENCHMARK(BM_FrameFromReadyPlan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrubPreview(benchmark::State &state)
{
    VideoPreviewCache cache;
    const VideoStoryboard storyboard = benchVideoStoryboard(0);
    const VideoStyle style = benchVideoStyle();
    // This untimed first call fills the cache for this storyboard, style and format, so every
    // timed call differs from it only by the preview time.
    cache.frame(storyboard, style, VideoFormat::vertical, 1.2);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.frame(storyboard, style, VideoFormat::vertical, benchScrubTime(++i)));
}
BENCHMARK(BM_ScrubPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditPreview(benchmark::State &state)
{
    VideoPreviewCache cache;
    const VideoStyle style = benchVideoStyle();
    int i = 0;
    for (auto _ : state) {
        // `i` changes the first title, so every call brings an edited storyboard at the same time,
        // 1.2 s. Building that storyboard falls inside the timing.
        ++i;
        benchmark::DoNotOptimize(cache.frame(benchVideoStoryboard(i), style, VideoFormat::vertical, 1.2));
    }
}
BENCHMARK(BM_EditPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    returnFreedMemory();
    // Set before the application object is constructed, because Qt reads the platform name when
    // the application starts. Any value already set is replaced.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The reporter is passed to the run so it sees every row, and the ratios below are read from
    // it once all rows have finished.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios in this run (goal for scrubbing <= 1.50x):\n");
    reporter.printRatio("BM_ScrubPreview", "BM_FrameFromReadyPlan");
    reporter.printRatio("BM_EditPreview", "BM_FrameFromReadyPlan");
    return 0;
}
