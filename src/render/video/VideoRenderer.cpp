/*
 * Renders a request into an MP4, either on the caller's thread or on a two-thread pool.
 * renderVideoNow plans the video, writes frames from a VideoFramePipeline into a VideoWriter under
 * a hidden temporary name beside the output, checks for cancellation once per batch of k frames,
 * and renames the finished file into place. renderVideo maps QPromise cancellation onto that check
 * and records each future, so stopVideoRenders can cancel all of them and wait for the pool.
 */
#include "render/video/VideoRenderer.h"

#include "render/video/RenderPlan.h"
#include "render/video/VideoFramePipeline.h"
#include "render/video/VideoWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPromise>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vesko {

namespace {

[[noreturn]] void renderWriterFailure(const QString &text)
{
    throw BrandVideoRendererError(BrandVideoRendererError::Kind::writerFailed, text);
}

// Removes the temporary file unless the render completed.
struct RenderTemporaryFile {
    QString path;
    bool keep = false;
    // Runs on every exit from renderVideoNow, including a thrown cancellation or failure, so the
    // temporary file is removed unless keep was set after the rename.
    ~RenderTemporaryFile()
    {
        if (!keep && !path.isEmpty())
            QFile::remove(path);
    }
};

} // namespace

qint64 videoBitRate(VideoFormat format)
{
    const QSizeF size = pixelSize(format);
    const qint64 pixels = qint64(size.width()) * qint64(size.height());
    // A frame of 2 073 600 pixels gets exactly 10 000 000 bit/s; a quarter of that size would get
    // 2 500 000, which is raised to the 6 000 000 floor.
    return std::max<qint64>(pixels * 10'000'000 / 2'073'600, 6'000'000);
}

qint64 videoFrameCount(double total, int fps)
{
    fps = std::clamp(fps, 1, 120);
    // llround rounds halves away from zero: 13.95 s at 30 fps is 418.5, giving 419 frames.
    return std::max<qint64>(std::llround(fps * total), 1);
}

int videoWorkerCount(int processors)
{
    return std::min(std::max(processors - 1, 1), 8);
}

QString videoEncoderPreset()
{
    return QStringLiteral("veryfast");
}

QString renderVideoNow(const VideoRenderRequest &request, const std::function<void(double)> &progress,
                       const std::function<bool()> &cancelled)
{
    const int fps = std::clamp(request.fps, 1, 120);
    RenderPlan plan = RenderPlan::init(request.storyboard, request.style, request.format);
    // A long storyboard takes a while to plan: a render stopped meanwhile ends before it writes anything.
    if (cancelled())
        throw VideoRenderCancelled();
    plan.rowFilledBackdrop = true;
    const QSize size = plan.size.toSize();

    const QFileInfo output(request.outputPath);
    const QString folder = output.absolutePath();
    if (!QDir().mkpath(folder))
        renderWriterFailure(QStringLiteral("impossible de créer le dossier %1").arg(folder));
    RenderTemporaryFile temporary;
    {
        // The file sits in the output's folder so the final rename stays on one file system;
        // QTemporaryFile replaces the XXXXXX with unique characters.
        QTemporaryFile file(folder + QStringLiteral("/.") + output.completeBaseName() + QStringLiteral("-XXXXXX.mp4"));
        // The file closes when this block ends and the writer reopens it by path; removal is left
        // to RenderTemporaryFile.
        file.setAutoRemove(false);
        if (!file.open())
            renderWriterFailure(file.errorString());
        temporary.path = file.fileName();
    }

    VideoWriterSettings settings;
    settings.size = size;
    settings.fps = fps;
    settings.bitRate = videoBitRate(request.format);
    settings.preset = videoEncoderPreset();
    // Declared after temporary, so on an exception the writer is destroyed first and closes the
    // file before it is removed.
    VideoWriter writer(temporary.path, settings);

    const qint64 frames = videoFrameCount(plan.timeline.total, fps);
    const int processors = request.processors > 0 ? request.processors : QThread::idealThreadCount();
    const int k = videoWorkerCount(processors);
    if (cancelled())
        throw VideoRenderCancelled();
    {
        // Two frames per worker: while the encoder takes one, the worker is already drawing the next.
        VideoFramePipeline pipeline(plan, fps, frames, k, 2 * k);
        for (qint64 i = 0; i < frames; ++i) {
            // There is no check at i = 0 because cancellation was just asked. Progress is scaled
            // by 0.99 so 1.0 comes only after the rename: with 419 frames and k = 3, the first
            // report is 3 / 419 × 0.99 ≈ 0.007.
            if (i % k == 0 && i > 0) {
                if (progress)
                    progress(double(i) / double(frames) * 0.99);
                if (cancelled())
                    throw VideoRenderCancelled();
            }
            // Frames are taken strictly in index order, and release comes only after write has
            // handed the buffer's YUV frame to the encoder.
            writer.write(pipeline.take(i), i);
            pipeline.release();
        }
    }
    if (progress)
        progress(0.99);
    if (cancelled())
        throw VideoRenderCancelled();
    writer.finish();
    // On failure keep stays false, so the temporary file is still deleted.
    if (std::rename(QFile::encodeName(temporary.path).constData(),
                    QFile::encodeName(output.absoluteFilePath()).constData())
        != 0)
        renderWriterFailure(QString::fromLocal8Bit(std::strerror(errno)));
    temporary.keep = true;
    if (progress)
        progress(1.0);
    return request.outputPath;
}

namespace {

QThreadPool *renderVideoThreads()
{
    // Created once and never deleted; at most two renders run at a time, and later ones queue.
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(2);
        return threads;
    }();
    return pool;
}

// The renders started by renderVideo that may still run, so the application's exit can cancel them.
struct RunningRenders {
    QMutex mutex;
    QList<QFuture<QString>> futures;

    void add(const QFuture<QString> &future)
    {
        QMutexLocker lock(&mutex);
        // Finished futures are dropped here so the list does not grow with every render.
        futures.removeIf([](const QFuture<QString> &f) { return f.isFinished(); });
        futures.append(future);
    }
    void cancelAll()
    {
        QMutexLocker lock(&mutex);
        for (QFuture<QString> &future : futures)
            future.cancel();
        futures.clear();
    }
};

RunningRenders &runningRenders()
{
    static RunningRenders renders;
    return renders;
}

} // namespace

QFuture<QString> renderVideo(VideoRenderRequest request, std::function<void(double)> progress)
{
    QFuture<QString> future = QtConcurrent::run(
        renderVideoThreads(),
        [request = std::move(request), progress = std::move(progress)](QPromise<QString> &promise) {
            try {
                // future.cancel(), from the caller or from cancelAll, makes isCanceled true, and
                // renderVideoNow notices it at its next check.
                promise.addResult(renderVideoNow(request, progress, [&promise] { return promise.isCanceled(); }));
            } catch (const VideoRenderCancelled &) {
                // The future already reads as cancelled.
            } catch (...) {
                promise.setException(std::current_exception());
            }
        });
    runningRenders().add(future);
    return future;
}

bool stopVideoRenders(std::chrono::milliseconds bound)
{
    runningRenders().cancelAll();
    // waitForDone takes an int of milliseconds, so a longer bound is capped.
    return renderVideoThreads()->waitForDone(int(std::min<qint64>(bound.count(), std::numeric_limits<int>::max())));
}

void waitForVideoRenders()
{
    renderVideoThreads()->waitForDone();
}

} // namespace vesko
