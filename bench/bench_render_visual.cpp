// Still renderer speed. Each effect is measured beside a baseline of the same size in the same run: the heaviest
// blur of the renderer (a device shadow of 0.13 × the canvas width) on a 1080 × 1920 image beside one plain copy of
// that image; a device mock-up and a frosted-glass panel drawn on a 1080 × 1350 canvas beside one PNG encode of
// that canvas; every template at 1080 × 1350 and 1080 × 1920 beside one PNG encode of a finished canvas of that
// size; and the ten template thumbnails drawn in sequence. Compare the reported times as ratios.
#include "render/visual/GlassEffects.h"
#include "render/visual/ImageEncoding.h"
#include "render/visual/MockScreens.h"
#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderDevice.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderPictures.h"
#include "render/visual/VisualCanvas.h"
#include "render/visual/VisualOutput.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

VisualStyle benchStyle()
{
    VisualStyle style;
    style.brandName = u"Atelier Nord"_s;
    style.primaryHex = u"FF7A59"_s;
    style.secondaryHex = u"FFD166"_s;
    style.accentHex = u"3A5BFF"_s;
    style.backgroundHex = u"141210"_s;
    return style;
}

// A canvas with something to blur and encode: the announcement background with stripes and the grain.
QImage busyImage(QSize size)
{
    const VisualCanvas canvas(benchStyle(), VisualFormat::story, VisualTemplate::announcement);
    QImage image = makeRenderBitmap(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), canvas.palette.background.toQColor());
    for (int i = 0; i < size.width(); i += 90)
        painter.fillRect(QRect(i, 0, 40, size.height()), canvas.palette.primary.toQColor());
    painter.setBrush(canvas.palette.accent.toQColor());
    painter.drawEllipse(QPointF(size.width() * 0.6, size.height() * 0.4), size.width() * 0.3, size.width() * 0.3);
    drawTiled(painter, canvas.grain, QRectF(image.rect()));
    return image;
}

void BM_PlainCopy_1080x1920(benchmark::State &state)
{
    const QImage image = busyImage(QSize(1080, 1920));
    for (auto _ : state) {
        QImage copy = image.copy();
        benchmark::DoNotOptimize(copy.bits());
    }
}
BENCHMARK(BM_PlainCopy_1080x1920)->Unit(benchmark::kMillisecond);

void BM_HeaviestBlur_1080x1920(benchmark::State &state)
{
    const QImage image = busyImage(QSize(1080, 1920));
    const double sigma = shadowSigma(0.13 * 1080);
    for (auto _ : state) {
        QImage blurred = blurredImage(image, sigma);
        benchmark::DoNotOptimize(blurred.bits());
    }
}
BENCHMARK(BM_HeaviestBlur_1080x1920)->Unit(benchmark::kMillisecond);

void BM_DirectBlurSigma8_1080x1920(benchmark::State &state)
{
    const QImage image = busyImage(QSize(1080, 1920));
    for (auto _ : state) {
        QImage blurred = blurredImage(image, 8);
        benchmark::DoNotOptimize(blurred.bits());
    }
}
BENCHMARK(BM_DirectBlurSigma8_1080x1920)->Unit(benchmark::kMillisecond);

void BM_PngEncodeStripes_1080x1350(benchmark::State &state)
{
    const QImage image = busyImage(QSize(1080, 1350));
    for (auto _ : state) {
        QByteArray bytes = encodeImage(image, ImageFileType::png, 0, true);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_PngEncodeStripes_1080x1350)->Unit(benchmark::kMillisecond);

void BM_DeviceMockup_1080x1350(benchmark::State &state)
{
    const VisualPalette palette(benchStyle());
    QImage image = busyImage(QSize(1080, 1350));
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const RenderDeviceGeometry geometry(RenderDeviceKind::desktop, QRectF(80, 300, 920, 600));
        const RenderDeviceTheme theme{palette.isDark, u"Atelier Nord"_s, {0.07, 0.07, 0.09, 1}};
        const QImage content = makeMockScreenImage(true, geometry.screen.width(), palette.primary, palette.secondary,
                                                   palette.accent, palette.isDark);
        drawDeviceBody(painter, geometry, palette.isDark, 1);
        drawDesktopChrome(painter, geometry, theme);
        drawDeviceScreen(painter, geometry, theme, content);
        drawDeviceOverlay(painter, geometry, theme);
    }
}
BENCHMARK(BM_DeviceMockup_1080x1350)->Unit(benchmark::kMillisecond);

void BM_FrostedGlass_1080x1350(benchmark::State &state)
{
    QImage image = busyImage(QSize(1080, 1350));
    for (auto _ : state) {
        const QImage glass = makeFrostedGlass(image, 0.026 * 1080, 1.45, 0, 0.5);
        const QList<RenderColor> samples = sampleGlassColors(image, 4, QRectF(100, 400, 880, 500), QSizeF(1080, 1350));
        benchmark::DoNotOptimize(samples.size());
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath panel = clampedRoundedRect(QRectF(100, 400, 880, 500), 60);
        painter.setClipPath(panel);
        painter.drawImage(QRectF(0, 0, 1080, 1350), glass);
        painter.fillPath(panel, QColor(255, 255, 255, 30));
    }
}
BENCHMARK(BM_FrostedGlass_1080x1350)->Unit(benchmark::kMillisecond);

VisualContent benchContent()
{
    return {u"Nouveau"_s, u"Planifiez toute la semaine en une fois"_s, u"Rapide · Sûr · Privé · Sans engagement"_s,
            u"4,8/5"_s, u"Essayer"_s};
}

// One template drawn on a canvas of `format` (the canvas is built once, as the studio does per visual).
void BM_Template(benchmark::State &state, VisualTemplate visualTemplate, VisualFormat format)
{
    const VisualCanvas canvas(benchStyle(), format, visualTemplate);
    const VisualContent content = benchContent();
    for (auto _ : state) {
        QImage image = renderCanvasImage(canvas, visualTemplate, content);
        benchmark::DoNotOptimize(image.bits());
    }
}

// The baseline of the template rows: one PNG encode of a finished canvas of the same size.
void BM_PngEncodeOfTemplate(benchmark::State &state, VisualFormat format)
{
    const VisualCanvas canvas(benchStyle(), format, VisualTemplate::announcement);
    const QImage image = renderCanvasImage(canvas, VisualTemplate::announcement, benchContent());
    for (auto _ : state) {
        QByteArray bytes = encodeImage(image, ImageFileType::png, 0, true);
        benchmark::DoNotOptimize(bytes.data());
    }
}

// The studio's case: the ten templates' thumbnails drawn one after another.
void BM_TenThumbnailsInSequence(benchmark::State &state)
{
    const VisualContent content = benchContent();
    for (auto _ : state) {
        for (VisualTemplate t : allVisualTemplates()) {
            const VisualCanvas canvas(benchStyle(), VisualFormat::square, t);
            QImage image = renderCanvasImage(canvas, t, content);
            benchmark::DoNotOptimize(image.bits());
        }
    }
}
BENCHMARK(BM_TenThumbnailsInSequence)->Unit(benchmark::kMillisecond);

void registerTemplateBenchmarks()
{
    for (VisualFormat format : {VisualFormat::portrait, VisualFormat::story}) {
        const std::string size = format == VisualFormat::portrait ? "1080x1350" : "1080x1920";
        benchmark::RegisterBenchmark(("BM_PngEncode_" + size).c_str(), BM_PngEncodeOfTemplate, format)
            ->Unit(benchmark::kMillisecond);
        for (VisualTemplate t : allVisualTemplates()) {
            const std::string name = "BM_Template_" + rawValue(t).toStdString() + "_" + size;
            benchmark::RegisterBenchmark(name.c_str(), BM_Template, t, format)->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    registerRenderFonts();
    registerTemplateBenchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
