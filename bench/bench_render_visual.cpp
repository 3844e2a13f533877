// Still renderer speed, each row against a floor doing the unavoidable part of the same work in the same run:
// - the blur at sigma 1, 2, 4, 8, 16, 32 and 64 on a 1080 × 1920 image, against one plain horizontal and vertical
//   running-sum pass over that image (the floor: no blur can do less) and against the sigma 16 row: no sigma may
//   cost more than 1.5 times the floor, nor more than 1.5 times the sigma 16 row (no cliff); the heaviest blur of
//   the renderer (a device shadow of 0.13 × the canvas width) beside them;
// - a device mock-up and a frosted-glass panel on a 1080 × 1350 canvas, against filling that canvas and compositing
//   one full-canvas layer over it;
// - every template at 1080 × 1350 and 1080 × 1920, against a new canvas of that size filled, one full-canvas layer
//   composited, and the template's text lines laid out and drawn;
// - the ten template thumbnails drawn in sequence.
#include "BenchSupport.h"
#include "render/visual/GlassEffects.h"
#include "render/visual/MockScreens.h"
#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderDevice.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderPictures.h"
#include "render/visual/RenderText.h"
#include "render/visual/VisualCanvas.h"
#include "render/visual/VisualOutput.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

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

// The floor of every blur row: one box pass along the rows and one down the columns, each a running sum per
// channel, written the plain way.
void BM_BlurFloor_1080x1920(benchmark::State &state)
{
    const QImage image = busyImage(QSize(1080, 1920));
    const int w = image.width();
    const int h = image.height();
    const int radius = 4;
    std::vector<quint32> scratch(size_t(w) * size_t(h));
    for (auto _ : state) {
        QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h; ++y) {
            const auto *in = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            quint32 *row = scratch.data() + qsizetype(y) * w;
            quint32 sum[4] = {};
            for (int i = -radius; i <= radius; ++i) {
                for (int c = 0; c < 4; ++c)
                    sum[c] += (in[std::clamp(i, 0, w - 1)] >> (8 * c)) & 0xFF;
            }
            for (int x = 0; x < w; ++x) {
                quint32 p = 0;
                for (int c = 0; c < 4; ++c) {
                    p |= (sum[c] / (2 * radius + 1)) << (8 * c);
                    sum[c] += ((in[std::min(x + radius + 1, w - 1)] >> (8 * c)) & 0xFF)
                              - ((in[std::max(x - radius, 0)] >> (8 * c)) & 0xFF);
                }
                row[x] = p;
            }
        }
        std::vector<quint32> sums(size_t(w) * 4);
        for (int i = -radius; i <= radius; ++i) {
            const quint32 *row = scratch.data() + qsizetype(std::clamp(i, 0, h - 1)) * w;
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c)
                    sums[size_t(4 * x + c)] += (row[x] >> (8 * c)) & 0xFF;
            }
        }
        for (int y = 0; y < h; ++y) {
            auto *dst = reinterpret_cast<quint32 *>(out.scanLine(y));
            const quint32 *added = scratch.data() + qsizetype(std::min(y + radius + 1, h - 1)) * w;
            const quint32 *removed = scratch.data() + qsizetype(std::max(y - radius, 0)) * w;
            for (int x = 0; x < w; ++x) {
                quint32 p = 0;
                for (int c = 0; c < 4; ++c) {
                    quint32 &sum = sums[size_t(4 * x + c)];
                    p |= (sum / (2 * radius + 1)) << (8 * c);
                    sum += ((added[x] >> (8 * c)) & 0xFF) - ((removed[x] >> (8 * c)) & 0xFF);
                }
                dst[x] = p;
            }
        }
        benchmark::DoNotOptimize(out.bits());
    }
}
BENCHMARK(BM_BlurFloor_1080x1920)->Unit(benchmark::kMillisecond);

void BM_Blur_1080x1920(benchmark::State &state)
{
    const QImage image = busyImage(QSize(1080, 1920));
    const auto sigma = double(state.range(0));
    for (auto _ : state) {
        QImage blurred = blurredImage(image, sigma);
        benchmark::DoNotOptimize(blurred.bits());
    }
}
BENCHMARK(BM_Blur_1080x1920)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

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

// A layer over the whole canvas with partial coverage, as a template's decoration or glass layer is.
QImage fullCanvasLayer(QSize size)
{
    QImage layer = busyImage(size);
    QPainter painter(&layer);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(layer.rect(), QColor(0, 0, 0, 120));
    return layer;
}

// The floor of the mock-up and glass rows: the canvas filled and one full-canvas layer composited over it.
void BM_CanvasFloor_1080x1350(benchmark::State &state)
{
    QImage image = busyImage(QSize(1080, 1350));
    const QImage layer = fullCanvasLayer(image.size());
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(20, 18, 16));
        painter.drawImage(QPointF(0, 0), layer);
    }
}
BENCHMARK(BM_CanvasFloor_1080x1350)->Unit(benchmark::kMillisecond);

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

// The floor of the template rows: a new canvas of the same size filled, one full-canvas layer composited, and the
// template's text lines laid out in a column and drawn.
void BM_TemplateFloor(benchmark::State &state, VisualFormat format)
{
    const VisualCanvas canvas(benchStyle(), format, VisualTemplate::announcement);
    const QSize size = renderCanvasImage(canvas, VisualTemplate::announcement, benchContent()).size();
    const QImage layer = fullCanvasLayer(size);
    const VisualContent content = benchContent();
    const double w = size.width();
    const struct {
        QString text;
        double pixelSize;
        QFont::Weight weight;
    } lines[] = {{content.eyebrow, 0.03 * w, QFont::DemiBold},
                 {content.headline, 0.085 * w, QFont::Bold},
                 {content.subtext, 0.035 * w, QFont::Normal},
                 {content.stat, 0.1 * w, QFont::Black},
                 {content.callToAction, 0.035 * w, QFont::DemiBold}};
    for (auto _ : state) {
        QImage image = makeRenderBitmap(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(image.rect(), canvas.palette.background.toQColor());
        painter.drawImage(QPointF(0, 0), layer);
        double y = 0.2 * size.height();
        for (const auto &line : lines) {
            const RenderTextBlock block = layoutTextBlock(line.text, systemFont(line.pixelSize, line.weight), 0.84 * w,
                                                          1.1, 0);
            for (const RenderTextLine &text : block.lines) {
                y += block.lineHeight;
                drawTextLine(painter, text, QPointF(0.08 * w, y), Qt::white);
            }
        }
        painter.end();
        benchmark::DoNotOptimize(image.bits());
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
        benchmark::RegisterBenchmark(("BM_TemplateFloor_" + size).c_str(), BM_TemplateFloor, format)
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
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nBlur rows against the running-sum floor and the sigma 16 row (aims: within 1.5x of the floor, "
                "within 1.5x of sigma 16):\n");
    for (const char *sigma : {"1", "2", "4", "8", "16", "32", "64"}) {
        const std::string row = std::string("BM_Blur_1080x1920/") + sigma;
        reporter.printRatio(row, "BM_BlurFloor_1080x1920");
        reporter.printRatio(row, "BM_Blur_1080x1920/16");
    }
    reporter.printRatio("BM_HeaviestBlur_1080x1920", "BM_BlurFloor_1080x1920");

    std::printf("\nDrawing against its floor on the same canvas:\n");
    reporter.printRatio("BM_DeviceMockup_1080x1350", "BM_CanvasFloor_1080x1350");
    reporter.printRatio("BM_FrostedGlass_1080x1350", "BM_CanvasFloor_1080x1350");
    for (const char *size : {"1080x1350", "1080x1920"}) {
        for (VisualTemplate t : allVisualTemplates()) {
            reporter.printRatio("BM_Template_" + rawValue(t).toStdString() + "_" + size,
                                std::string("BM_TemplateFloor_") + size);
        }
    }
    benchmark::Shutdown();
    return 0;
}
