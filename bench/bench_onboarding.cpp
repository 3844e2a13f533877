// The first-run guide: moving from the AI step to the project step (the new step built, its first paint, then every
// frame of the slide at 60 frames a second), against building and painting an empty step frame of the same size in
// the same run; and one frame of the floating orbs at 260 × 200 against one gradient fill of that rectangle.
#include "BenchSupport.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/onboarding/StepScaffold.h"
#include "ui/theme/FloatingOrbs.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// Members initialise in declaration order: raw needs dir, settings wraps raw, progress reads
// settings; reordering them would hand a member an unbuilt one.
struct GuideBench {
    QTemporaryDir dir;
    // A settings file in a fresh temporary folder, so every benchmark starts from empty settings.
    QSettings raw{dir.filePath(u"settings.ini"_s), QSettings::IniFormat};
    Settings settings{raw};
    std::unique_ptr<ModelContext> store = ModelContext::openInMemory(veskoSchema());
    OnboardingProgress progress{settings};
};

// The step area of the embedded guide: its size is the size of every step frame.
QSize guideStepAreaSize(OnboardingFlowView &flow)
{
    // Only meaningful after the flow is shown and events processed, so its layout has given the
    // step view its size.
    return flow.currentStepView()->size();
}

void BM_AIToProject(benchmark::State &state)
{
    GuideBench guide;
    OnboardingFlowView flow(OnboardingServices{*guide.store, guide.progress}, true, OnboardingStep::ai);
    flow.show();
    // Lets the show and first layout finish before timing, so the loop measures only the
    // transition.
    QApplication::processEvents();
    QPixmap canvas(flow.size());
    // Integer division: 1000 / 60 gives 16 ms per frame.
    const int frameMs = 1000 / 60;
    for (auto _ : state) {
        // The first render after go() is the new step's first paint; the slide is then stepped by
        // hand, e.g. a 400 ms slide renders at 16, 32, … 384 ms, 24 more frames.
        flow.go(OnboardingStep::project);
        flow.render(&canvas);
        if (QAbstractAnimation *slide = flow.transition()) {
            for (int t = frameMs; t < slide->totalDuration(); t += frameMs) {
                slide->setCurrentTime(t);
                flow.render(&canvas);
            }
            // Ends the slide so the next go() does not start from a half-finished transition.
            slide->setCurrentTime(slide->totalDuration());
        }
        // Returning to the AI step is untimed, so every iteration starts from the same state and
        // measures only AI to project.
        state.PauseTiming();
        flow.go(OnboardingStep::ai);
        if (QAbstractAnimation *slide = flow.transition())
            slide->setCurrentTime(slide->totalDuration());
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // An estimate from the gentle spring's length: 400 ms would give 400 / 16 + 1 = 26.
    state.counters["frames"] = double(springDurationMs(Spring::gentle) / frameMs + 1);
}
BENCHMARK(BM_AIToProject)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmptyStepFrame(benchmark::State &state)
{
    GuideBench guide;
    OnboardingFlowView flow(OnboardingServices{*guide.store, guide.progress}, true, OnboardingStep::ai);
    flow.show();
    QApplication::processEvents();
    // Read from a real flow, so the empty frame is painted at exactly the step area's size.
    const QSize size = guideStepAreaSize(flow);
    QPixmap canvas(size);
    for (auto _ : state) {
        // Built and destroyed in each iteration, so construction is timed together with painting,
        // as the real step's is.
        StepScaffold scaffold(u"Étape 3 sur 5"_s, u"Crée ton premier projet"_s, u"Un projet."_s);
        scaffold.resize(size);
        scaffold.render(&canvas);
    }
}
BENCHMARK(BM_EmptyStepFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OrbsFrame(benchmark::State &state)
{
    QImage image(260, 200, QImage::Format_ARGB32_Premultiplied);
    qint64 t = 0;
    for (auto _ : state) {
        // Cleared each frame so paints never pile up on the previous frame.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // t advances 16 ms per iteration, so each frame paints the orbs at a new moment.
        FloatingOrbs::paintFrame(painter, QPointF(130, 100), t += 16);
    }
}
BENCHMARK(BM_OrbsFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GradientFill(benchmark::State &state)
{
    QImage image(260, 200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Same centre as the orbs; the gradient is rebuilt each iteration, as the orbs' frame
        // would be.
        QRadialGradient glow(QPointF(130, 100), 126);
        glow.setColorAt(0, themeColor(ColorToken::brand));
        glow.setColorAt(1, Qt::transparent);
        painter.fillRect(image.rect(), glow);
    }
}
BENCHMARK(BM_GradientFill)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Without a display, Qt falls back to offscreen rendering unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Applied before any widget is built, so the guide paints with the application's fonts and
    // colours.
    Theme::instance().applyTo(app);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios in this run:\n");
    // Each measured row is set against its baseline from the same run.
    reporter.printRatio("BM_AIToProject", "BM_EmptyStepFrame");
    reporter.printRatio("BM_OrbsFrame", "BM_GradientFill");
    return 0;
}
