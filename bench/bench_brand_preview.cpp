// The design-system page's live preview: from a change of what it shows (the 0.25 s pause left out) to the new
// image set, against drawing the same announcement at 1080 × 1080 alone in the same run; and how many drawings 20
// edits within 0.2 s cost (one is the goal).
#include "render/visual/VisualCanvas.h"
#include "render/visual/VisualOutput.h"
#include "ui/designsystem/BrandPreview.h"

#include "BenchSupport.h"

#include <QAtomicInt>
#include <QEventLoop>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

// Fires at once: the pause is left out of the measure.
class BenchImmediateDebounce final : public Debounce {
public:
    void restart(std::chrono::milliseconds, std::function<void()> fire) override { fire(); }
};

VisualStyle benchBrandStyle()
{
    return VisualStyle{u"Facturo"_s, u"2B59FF"_s, u"101828"_s, u"FFB020"_s, u"0B1020"_s,
                       u"Inter"_s,   u"Inter"_s,  {},          {}};
}

VisualContent benchBrandContent(int i)
{
    return VisualContent{u"FACTURO"_s, u"Vos factures payées %1x plus vite"_s.arg(i),
                         u"Relances automatiques et paiement en ligne."_s, QString(), u"Essai gratuit"_s};
}

void BM_AnnouncementAlone(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        const VisualCanvas canvas(benchBrandStyle(), VisualFormat::square, VisualTemplate::announcement);
        benchmark::DoNotOptimize(renderCanvasImage(canvas, VisualTemplate::announcement, benchBrandContent(++i)));
    }
}
BENCHMARK(BM_AnnouncementAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChangeToPreview(benchmark::State &state)
{
    BrandPreview preview(BrandPreview::drawAnnouncement, std::make_unique<BenchImmediateDebounce>());
    int i = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&preview, &BrandPreview::imageChanged, &loop, &QEventLoop::quit);
        preview.schedule(benchBrandStyle(), benchBrandContent(++i));
        loop.exec();
    }
}
BENCHMARK(BM_ChangeToPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // 20 edits within 0.2 s with the real 0.25 s pause.
    QAtomicInt drawings = 0;
    BrandPreview burst([&drawings](const VisualStyle &style, const VisualContent &content) {
        drawings.fetchAndAddRelaxed(1);
        return BrandPreview::drawAnnouncement(style, content);
    });
    QEventLoop loop;
    QObject::connect(&burst, &BrandPreview::imageChanged, &loop, &QEventLoop::quit);
    for (int i = 0; i < 20; ++i)
        burst.schedule(benchBrandStyle(), benchBrandContent(i));
    loop.exec();

    const double alone = reporter.times["BM_AnnouncementAlone"];
    std::printf("\nRatios in this run:\n");
    std::printf("%-56s ratio %.2fx\n", "change to preview (pause left out) / drawing alone",
                alone > 0 ? reporter.times["BM_ChangeToPreview"] / alone : 0.0);
    std::printf("%-56s %d\n", "drawings for 20 edits within 0.2 s", drawings.loadRelaxed());
    return 0;
}
