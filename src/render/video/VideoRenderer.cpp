#include "render/video/VideoRenderer.h"

#include "render/video/RenderPlan.h"
#include "render/video/VideoFrame.h"
#include "render/video/VideoWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPainter>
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
#include <memory>
#include <vector>

namespace vesko {

namespace {

[[noreturn]] void renderWriterFailure(const QString &text)
{
    throw BrandVideoRendererError(BrandVideoRendererError::Kind::writerFailed, text);
}

// What one drawing thread owns for one render: its copy of the plan's outlines and fonts, and its converter.
struct RenderWorkerSlot {
    std::optional<RenderPlan> plan;
    std::unique_ptr<VideoColorConverter> converter;
};

class RenderWorkerSlots {
public:
    RenderWorkerSlots(int count, const RenderPlan &plan, QSize size)
        : m_plan(plan)
        , m_size(size)
        , m_slots(count)
    {
        for (int i = count - 1; i >= 0; --i)
            m_free.push_back(i);
    }

    RenderWorkerSlot &acquire()
    {
        int index = 0;
        {
            QMutexLocker lock(&m_mutex);
            index = m_free.back();
            m_free.pop_back();
        }
        RenderWorkerSlot &slot = m_slots[size_t(index)];
        if (!slot.plan) {
            slot.plan = m_plan.workerCopy();
            slot.converter = std::make_unique<VideoColorConverter>(m_size);
        }
        return slot;
    }

    void release(RenderWorkerSlot &slot)
    {
        QMutexLocker lock(&m_mutex);
        m_free.push_back(int(&slot - m_slots.data()));
    }

private:
    const RenderPlan &m_plan;
    QSize m_size;
    std::vector<RenderWorkerSlot> m_slots;
    std::vector<int> m_free;
    QMutex m_mutex;
};

// Frames being drawn; waited for before anything they use goes away.
struct RenderInFlight {
    QList<QFuture<void>> futures;
    void wait()
    {
        for (QFuture<void> &future : futures)
            future.waitForFinished();
        futures.clear();
    }
    ~RenderInFlight() { wait(); }
};

// Removes the temporary file unless the render completed.
struct RenderTemporaryFile {
    QString path;
    bool keep = false;
    ~RenderTemporaryFile()
    {
        if (!keep && !path.isEmpty())
            QFile::remove(path);
    }
};

bool renderDrawFrame(RenderWorkerSlot &slot, VideoFrameBuffer &buffer, double t)
{
    buffer.image().fill(Qt::transparent);
    QPainter painter;
    if (!painter.begin(&buffer.image()))
        return false;
    drawVideoFrame(painter, *slot.plan, t);
    painter.end();
    return slot.converter->convert(buffer);
}

} // namespace

qint64 videoBitRate(VideoFormat format)
{
    const QSizeF size = pixelSize(format);
    const qint64 pixels = qint64(size.width()) * qint64(size.height());
    return std::max<qint64>(pixels * 10'000'000 / 2'073'600, 6'000'000);
}

qint64 videoFrameCount(double total, int fps)
{
    fps = std::clamp(fps, 1, 120);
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
    const RenderPlan plan = RenderPlan::init(request.storyboard, request.style, request.format);
    const QSize size = plan.size.toSize();

    const QFileInfo output(request.outputPath);
    const QString folder = output.absolutePath();
    if (!QDir().mkpath(folder))
        renderWriterFailure(QStringLiteral("impossible de créer le dossier %1").arg(folder));
    RenderTemporaryFile temporary;
    {
        QTemporaryFile file(folder + QStringLiteral("/.") + output.completeBaseName() + QStringLiteral("-XXXXXX.mp4"));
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
    VideoWriter writer(temporary.path, settings);

    const qint64 frames = videoFrameCount(plan.timeline.total, fps);
    const int processors = request.processors > 0 ? request.processors : QThread::idealThreadCount();
    const int k = videoWorkerCount(processors);
    QThreadPool pool;
    pool.setMaxThreadCount(k);
    RenderWorkerSlots slots(k, plan, size);
    // Two batches at most: one being encoded, the next being drawn.
    std::vector<std::unique_ptr<VideoFrameBuffer>> buffers(size_t(2 * k));
    std::vector<char> drawn(size_t(2 * k), 0);
    RenderInFlight inFlight;

    const auto startBatch = [&](qint64 first, int half) {
        const int count = int(std::min<qint64>(k, frames - first));
        for (int j = 0; j < count; ++j) {
            std::unique_ptr<VideoFrameBuffer> &buffer = buffers[size_t(half * k + j)];
            if (!buffer) {
                buffer = std::make_unique<VideoFrameBuffer>(size);
                if (!buffer->isValid()) {
                    buffer.reset();
                    throw BrandVideoRendererError(BrandVideoRendererError::Kind::pixelBufferUnavailable);
                }
            }
        }
        for (int j = 0; j < count; ++j) {
            const size_t at = size_t(half * k + j);
            drawn[at] = 0;
            VideoFrameBuffer *buffer = buffers[at].get();
            char *flag = &drawn[at];
            const double t = double(first + j) / fps;
            inFlight.futures.append(QtConcurrent::run(&pool, [&slots, buffer, flag, t] {
                RenderWorkerSlot &slot = slots.acquire();
                *flag = renderDrawFrame(slot, *buffer, t) ? 1 : 0;
                slots.release(slot);
            }));
        }
    };

    qint64 start = 0;
    int half = 0;
    if (cancelled())
        throw VideoRenderCancelled();
    startBatch(0, half);
    for (;;) {
        inFlight.wait();
        if (cancelled())
            throw VideoRenderCancelled();
        const qint64 end = std::min<qint64>(start + k, frames);
        for (qint64 i = start; i < end; ++i) {
            if (!drawn[size_t(half * k + (i - start))])
                throw BrandVideoRendererError(BrandVideoRendererError::Kind::contextCreationFailed);
        }
        if (end < frames)
            startBatch(end, 1 - half);
        for (qint64 i = start; i < end; ++i)
            writer.write(*buffers[size_t(half * k + (i - start))], i);
        if (progress)
            progress(double(end) / double(frames) * 0.99);
        if (end >= frames)
            break;
        start = end;
        half = 1 - half;
    }
    inFlight.wait();
    if (cancelled())
        throw VideoRenderCancelled();
    writer.finish();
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
    return renderVideoThreads()->waitForDone(int(std::min<qint64>(bound.count(), std::numeric_limits<int>::max())));
}

} // namespace vesko
