// How much of the main thread a looping 1080 × 1920 video takes while it plays: in the video studio's stage and in
// a player on its own at the size a post's medium is shown. Each row plays the video through the media module (Qt
// Multimedia, FFmpeg backend, offscreen) and reads the main thread's processor time over a fixed span of playback:
// its time is main-thread milliseconds per second of playback, so 250 ms is a quarter of one core (goal: at most
// that). The same window without a video is the floor. Frames painted per second show that the video really plays.
#include "render/video/VideoWriter.h"
#include "ui/videostudio/VideoPlayerView.h"
#include "ui/videostudio/VideoPreviewStage.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kFps = 30;
const double kVideoSeconds = sized(2.0, 0.4);
// Longer than the video: every span crosses a loop's restart.
const double kSpanSeconds = sized(2.5, 0.5);

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// A 1080 × 1920 H.264 file whose every frame differs (a gradient that turns, bands that move), as the renderer
// writes them.
QString writeBenchVideo(const QString &path)
{
    const QSize size(1080, 1920);
    VideoWriterSettings settings;
    settings.size = size;
    settings.fps = kFps;
    settings.bitRate = 10'000'000;
    VideoWriter writer(path, settings);
    VideoFrameBuffer buffer(size);
    const int frames = int(kVideoSeconds * kFps);
    for (int i = 0; i < frames; ++i) {
        QPainter painter(&buffer.image());
        QLinearGradient gradient(0, 0, size.width(), size.height() * (1.0 - double(i) / frames));
        gradient.setColorAt(0, QColor::fromHsv((i * 4) % 360, 180, 220));
        gradient.setColorAt(1, QColor::fromHsv((i * 4 + 160) % 360, 200, 90));
        painter.fillRect(buffer.image().rect(), gradient);
        painter.setBrush(QColor(255, 255, 255, 160));
        painter.setPen(Qt::NoPen);
        for (int band = 0; band < 10; ++band)
            painter.drawRoundedRect(QRectF(60 + (i * 7 + band * 40) % 300, 120 + band * 170, 600, 90), 24, 24);
        painter.end();
        convertToYuv(buffer);
        writer.write(buffer, i);
    }
    writer.finish();
    return path;
}

QString g_video;

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Lets the event loop run for `seconds`, as the application's does, and returns the main thread's processor time.
double mainThreadSecondsOver(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    const double before = threadCpuSeconds();
    loop.exec();
    return threadCpuSeconds() - before;
}

// One row's repetition; `painted` is the widget whose paints count, if any.
void measurePlayback(benchmark::State &state, QWidget *painted)
{
    PaintCounter counter;
    if (painted)
        painted->installEventFilter(&counter);
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        counter.paints = 0;
        const double used = mainThreadSecondsOver(kSpanSeconds);
        cpu += used;
        wall += kSpanSeconds;
        state.SetIterationTime(used / kSpanSeconds);
    }
    state.counters["main_thread_pct"] = 100.0 * cpu / wall;
    if (painted)
        state.counters["paints_per_s"] = double(counter.paints) / kSpanSeconds;
}

void BM_WindowWithoutVideo(benchmark::State &state)
{
    VideoPreviewStage stage;
    stage.resize(405, 720);
    stage.setFormat(VideoFormat::vertical);
    stage.show();
    spinUntil([] { return false; }, 300);
    measurePlayback(state, nullptr);
}

void BM_StudioStagePlaying(benchmark::State &state)
{
    VideoPreviewStage stage;
    stage.resize(405, 720);
    stage.setFormat(VideoFormat::vertical);
    stage.show();
    stage.setVideo(g_video);
    if (!stage.player() || !spinUntil([&] { return stage.player()->hasFrame(); }, 30000)) {
        state.SkipWithError("the studio's player showed no frame");
        return;
    }
    measurePlayback(state, stage.player());
}

void BM_PlayerAlonePlaying(benchmark::State &state)
{
    VideoPlayerView player;
    player.resize(270, 480);
    player.show();
    player.play(g_video);
    if (!spinUntil([&] { return player.hasFrame(); }, 30000)) {
        state.SkipWithError("the player showed no frame");
        return;
    }
    measurePlayback(state, &player);
}

BENCHMARK(BM_WindowWithoutVideo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StudioStagePlaying)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PlayerAlonePlaying)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    if (qEnvironmentVariableIsEmpty("VESKO_MEDIA_MODULE"))
        qputenv("VESKO_MEDIA_MODULE", VESKO_MEDIA_MODULE_FILE);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_video = writeBenchVideo(dir.filePath(u"loop.mp4"_s));

    std::vector<std::string> storage;
    std::vector<char *> arguments = withInterleavedRepetitions(argc, argv, 5, storage);
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMain thread while a 1080x1920 video loops, medians (goal: at most 25 %% of one core):\n");
    for (const char *row : {"BM_StudioStagePlaying", "BM_PlayerAlonePlaying", "BM_WindowWithoutVideo"}) {
        const double seconds = reporter.secondsOf(row);
        if (seconds > 0)
            std::printf("  %-24s %5.1f %% of one core\n", row, 100.0 * seconds);
    }
    benchmark::Shutdown();
    return 0;
}
