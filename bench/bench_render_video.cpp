// Video rendering speed and memory. A full render of a 10-second 1080 × 1920 storyboard (a photo, a stat and a
// screenshot scene) is measured beside x264 encoding the same number of frames, drawn beforehand, with the same
// settings in the same run: the ratio is what drawing adds to encoding (aim: within 1.25 times). Both rows also give
// the processor time the whole process spent (cpu_s): when the floor alone keeps every core busy, drawing can only
// be hidden behind encoding as far as it is cheap. Drawing alone is timed on one thread: its cpu_s is what a render
// adds to the encoder's processor time, which the machine's load barely changes. The encoder presets from superfast
// to fast are measured the same way as the floor, which is how the renderer's preset was chosen. Peak resident
// memory of a 10-second and a 30-second render is read in fresh processes: it must not grow with the video's length.
#include "render/video/RenderPlan.h"
#include "render/video/VideoFrame.h"
#include "render/video/VideoRenderer.h"
#include "render/video/VideoWriter.h"

#include "BenchImages.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <sys/resource.h>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

const int benchFps = sized(30, 1);
constexpr double kMiB = 1024.0 * 1024.0;

QByteArray benchPicture(QSize size, QColor from, QColor to)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i)
        painter.drawRoundedRect(
            QRectF(size.width() * 0.08, size.height() * (0.05 + 0.075 * i), size.width() * 0.84, size.height() * 0.04),
            12, 12);
    painter.end();
    return encodedImage(image, "JPEG", 90);
}

// Four scenes (a photo, a stat, a screenshot, a photo) sharing a video of `seconds`: 1.25 + 4 × (d − 0.35) + 2.4.
// The 10-second and the 30-second videos differ only in length, so their memory can be compared.
VideoRenderRequest benchRequest(double seconds, const QString &path)
{
    VideoRenderRequest request;
    const int scenes = 4;
    const double duration = (seconds - 3.65) / scenes + 0.35;
    for (int i = 0; i < scenes; ++i) {
        VideoStoryboard::Scene scene;
        scene.duration = duration;
        switch (i % 3) {
        case 0:
            scene.headline = u"Planifiez toute la semaine en dix minutes"_s;
            scene.subtext = u"Un calendrier pour toutes vos marques"_s;
            break;
        case 1:
            scene.kind = VideoStoryboard::SceneKind::stat;
            scene.stat = u"+38 %"_s;
            scene.headline = u"D'engagement en un mois"_s;
            break;
        default:
            scene.kind = VideoStoryboard::SceneKind::screenshot;
            scene.screenshotIndex = 0;
            scene.headline = u"Tout au même endroit"_s;
            scene.subtext = u"Brouillons, visuels et publications"_s;
            break;
        }
        request.storyboard.scenes.append(scene);
    }
    request.storyboard.callToAction = u"Essayez gratuitement"_s;
    request.storyboard.motion.seed = 11;
    request.style.brandName = u"Atelier Nord"_s;
    request.style.primaryHex = u"FF7A59"_s;
    request.style.secondaryHex = u"FFD166"_s;
    request.style.accentHex = u"5B5CF6"_s;
    request.style.backgroundHex = u"141210"_s;
    request.style.imageData = {benchPicture(QSize(2400, 1600), QColor(30, 90, 160), QColor(240, 180, 90))};
    request.style.screenshots = {benchPicture(QSize(1170, 2532), QColor(250, 250, 252), QColor(200, 205, 230))};
    request.format = VideoFormat::vertical;
    request.fps = benchFps;
    request.outputPath = path;
    return request;
}

// Draws and converts every frame of the 10-second storyboard in order, on one thread of Qt's global pool as a
// render's workers do, each into the buffer `bufferFor` gives for its number. The backdrop is filled row by row as
// in a render unless `painterBackdrop`.
void drawBenchFrames(const std::function<VideoFrameBuffer &(qint64)> &bufferFor, bool painterBackdrop = false)
{
    // Started and waited for by hand: waiting on a future of a task not yet running would run it right here.
    QSemaphore done;
    QThreadPool::globalInstance()->start([&bufferFor, &done, painterBackdrop] {
        const VideoRenderRequest request = benchRequest(10, {});
        RenderPlan plan = RenderPlan::init(request.storyboard, request.style, request.format);
        plan.rowFilledBackdrop = !painterBackdrop;
        const qint64 count = videoFrameCount(plan.timeline.total, benchFps);
        for (qint64 i = 0; i < count; ++i) {
            VideoFrameBuffer &buffer = bufferFor(i);
            buffer.image().fill(Qt::transparent);
            QPainter painter(&buffer.image());
            drawVideoFrame(painter, plan, double(i) / benchFps);
            painter.end();
            convertToYuv(buffer);
        }
        done.release();
    });
    done.acquire();
}

// Every frame of the 10-second storyboard, drawn and converted once (YUV only, 3 MiB a frame).
std::vector<std::unique_ptr<VideoFrameBuffer>> &predrawnFrames()
{
    static std::vector<std::unique_ptr<VideoFrameBuffer>> frames = [] {
        std::vector<std::unique_ptr<VideoFrameBuffer>> result;
        drawBenchFrames([&result](qint64) -> VideoFrameBuffer & {
            if (!result.empty())
                result.back()->image() = QImage();
            result.push_back(std::make_unique<VideoFrameBuffer>(QSize(1080, 1920)));
            return *result.back();
        });
        result.back()->image() = QImage();
        return result;
    }();
    return frames;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

const char *const benchPresets[] = {"superfast", "veryfast", "faster", "fast"};

void BM_EncodePredrawn(benchmark::State &state)
{
    const auto &frames = predrawnFrames();
    QTemporaryDir dir;
    VideoWriterSettings settings;
    settings.size = QSize(1080, 1920);
    settings.fps = benchFps;
    settings.bitRate = videoBitRate(VideoFormat::vertical);
    settings.preset = QString::fromLatin1(benchPresets[state.range(0)]);
    state.SetLabel(benchPresets[state.range(0)]);
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        VideoWriter writer(dir.filePath(u"baseline.mp4"_s), settings);
        for (size_t i = 0; i < frames.size(); ++i)
            writer.write(*frames[i], qint64(i));
        writer.finish();
    }
    state.counters["cpu_s"] = (processCpuSeconds() - cpu0) / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(frames.size()) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// What drawing costs on its own: every frame drawn and converted on one thread. Its processor time is what a
// render adds to the encoder's, whatever the machine's load. The second row lays the backdrop's gradients with the
// painter, one pass each, instead of row by row: what the row fill saves.
void drawFramesRow(benchmark::State &state, bool painterBackdrop)
{
    VideoFrameBuffer buffer(QSize(1080, 1920));
    qint64 frames = 0;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state)
        drawBenchFrames(
            [&](qint64) -> VideoFrameBuffer & {
                ++frames;
                return buffer;
            },
            painterBackdrop);
    state.counters["cpu_s"] = (processCpuSeconds() - cpu0) / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_DrawFrames(benchmark::State &state)
{
    drawFramesRow(state, false);
}

void BM_DrawFramesPainterBackdrop(benchmark::State &state)
{
    drawFramesRow(state, true);
}

void BM_RenderVideo(benchmark::State &state)
{
    QTemporaryDir dir;
    const VideoRenderRequest request = benchRequest(10, dir.filePath(u"render.mp4"_s));
    const qint64 frames = videoFrameCount(Timeline::init(request.storyboard).total, benchFps);
    state.SetLabel(videoEncoderPreset().toStdString());
    const double cpu0 = processCpuSeconds();
    for (auto _ : state)
        renderVideoNow(request, {}, [] { return false; });
    state.counters["cpu_s"] = (processCpuSeconds() - cpu0) / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(frames) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EncodePredrawn)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawFramesPainterBackdrop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderVideo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh process: the render of `seconds`, then its peak in MiB on standard output.
int peakChild(double seconds)
{
    QTemporaryDir dir;
    const VideoRenderRequest request = benchRequest(seconds, dir.filePath(u"peak.mp4"_s));
    const PeakAbove peak;
    renderVideoNow(request, {}, [] { return false; });
    std::printf("%.1f\n", double(peak.extra()) / kMiB);
    return 0;
}

double peakInFreshProcess(const char *program, double seconds)
{
    QProcess child;
    child.start(QString::fromLocal8Bit(program), {u"--video-peak=%1"_s.arg(seconds)});
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--video-peak=")) {
            returnFreedMemory();
            QGuiApplication app(argc, argv);
            return peakChild(arg.mid(13).toDouble());
        }
    }
    // The timed rows keep the allocator as the application has it: returnFreedMemory() would make every
    // full-frame layer a drawing thread allocates a fresh mapping, page faults and all, which the application
    // never pays.
    QGuiApplication app(argc, argv);
    std::printf("Drawing the baseline's frames...\n");
    predrawnFrames();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nA full render against x264 alone on the same frames (preset %s; aim: within 1.25x):\n",
                qPrintable(videoEncoderPreset()));
    int presetIndex = 0;
    while (presetIndex < 3 && videoEncoderPreset() != QLatin1String(benchPresets[presetIndex]))
        ++presetIndex;
    reporter.printRatio("BM_RenderVideo", "BM_EncodePredrawn/" + std::to_string(presetIndex));
    predrawnFrames().clear();
    const double ten = peakInFreshProcess(argv[0], 10);
    const double thirty = peakInFreshProcess(argv[0], 30);
    std::printf("Peak resident memory above start: 10 s render %.1f MiB, 30 s render %.1f MiB\n", ten, thirty);
    return 0;
}
