// What the studio's user waits for at 1080 × 1920 with the slowest template: from the last keystroke to the new
// preview shown (the 0.16 s pause, then one drawing off the main thread) against drawing that template alone, and
// the ten thumbnails after a format change against ten drawings in a row. Goals: the pause plus at most 1.3 times
// the drawing; at most 1.2 times the ten drawings.
#include "render/visual/VisualCanvas.h"
#include "render/visual/VisualOutput.h"
#include "ui/studio/StudioRenderer.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

VisualTemplate g_slowest = VisualTemplate::announcement;
// The format of the measured drawings; the smoke run draws the smallest one, and starts the thumbnails' row from
// the square one.
const VisualFormat kStory = sized(VisualFormat::story, VisualFormat::landscape);
const VisualFormat kPortrait = sized(VisualFormat::portrait, VisualFormat::square);

VisualStyle benchStyle()
{
    return VisualStyle{u"Facturo"_s, u"2B59FF"_s, u"101828"_s, u"FFB020"_s, u"0B1020"_s,
                       u"Inter"_s,   u"Inter"_s,  {},          {}};
}

VisualContent benchContent(int i)
{
    return VisualContent{u"NOUVEAU"_s, u"Vos factures payées %1x plus vite"_s.arg(i),
                         u"Relances automatiques, paiement en ligne et suivi en temps réel."_s, u"3x"_s,
                         u"Essai gratuit"_s};
}

QImage drawAlone(VisualTemplate t, VisualFormat format, int i)
{
    const VisualCanvas canvas(benchStyle(), format, t);
    return renderCanvasImage(canvas, t, benchContent(i));
}

void waitFor(StudioRenderer &renderer, void (StudioRenderer::*signal)())
{
    QEventLoop loop;
    QObject::connect(&renderer, signal, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_CanvasAlone(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(drawAlone(g_slowest, kStory, ++i));
}
BENCHMARK(BM_CanvasAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenCanvasesInARow(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        ++i;
        for (VisualTemplate t : allVisualTemplates())
            benchmark::DoNotOptimize(drawAlone(t, kStory, i));
    }
}
BENCHMARK(BM_TenCanvasesInARow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeystrokeToPreview(benchmark::State &state)
{
    StudioRenderer renderer;
    renderer.setThumbnailSize(QSize(224, 224));
    renderer.schedule(g_slowest, benchContent(0), benchStyle(), kStory, true);
    waitFor(renderer, &StudioRenderer::idle);
    int i = 0;
    for (auto _ : state) {
        renderer.schedule(g_slowest, benchContent(++i), benchStyle(), kStory, false);
        waitFor(renderer, &StudioRenderer::previewChanged);
        state.PauseTiming();
        if (!renderer.isIdle())
            waitFor(renderer, &StudioRenderer::idle);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeystrokeToPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThumbnailsAfterFormatChange(benchmark::State &state)
{
    StudioRenderer renderer;
    renderer.setThumbnailSize(QSize(224, 224));
    renderer.schedule(g_slowest, benchContent(0), benchStyle(), kPortrait, true);
    waitFor(renderer, &StudioRenderer::idle);
    bool story = false;
    for (auto _ : state) {
        state.PauseTiming();
        story = !story;
        renderer.schedule(g_slowest, benchContent(0), benchStyle(), story ? kStory : VisualFormat::square, true);
        waitFor(renderer, &StudioRenderer::previewChanged);
        state.ResumeTiming();
        waitFor(renderer, &StudioRenderer::idle);
    }
}
BENCHMARK(BM_ThumbnailsAfterFormatChange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The slowest template at 1080 × 1920 is the one measured (any one serves the smoke run).
    qint64 slowest = -1;
    for (VisualTemplate t : smokeRun() ? QList<VisualTemplate>{} : allVisualTemplates()) {
        QElapsedTimer clock;
        clock.start();
        drawAlone(t, VisualFormat::story, 0);
        if (clock.nsecsElapsed() > slowest) {
            slowest = clock.nsecsElapsed();
            g_slowest = t;
        }
    }
    std::printf("Slowest template at 1080 × 1920: %s\n", qPrintable(rawValue(g_slowest)));

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double pause = double(StudioRenderer::pause.count());
    const double alone = reporter.times["BM_CanvasAlone"];
    const double keystroke = reporter.times["BM_KeystrokeToPreview"];
    const double ten = reporter.times["BM_TenCanvasesInARow"];
    const double thumbnails = reporter.times["BM_ThumbnailsAfterFormatChange"];
    std::printf("\nRatios in this run:\n");
    std::printf("%-60s ratio %.2fx (goal <= 1.30)\n", "(keystroke to preview - 0.16 s pause) / drawing alone",
                alone > 0 ? (keystroke - pause) / alone : 0.0);
    std::printf("%-60s ratio %.2fx (goal <= 1.20)\n", "ten thumbnails after a format change / ten drawings",
                ten > 0 ? thumbnails / ten : 0.0);
    return 0;
}
