#include "render/video/VideoFramePipeline.h"

#include "render/video/BrandVideoRendererError.h"
#include "render/video/VideoFrame.h"
#include "render/video/VideoWriter.h"

#include <QFuture>
#include <QList>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent>

#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace vesko {

namespace {

enum class FrameState { free, drawing, ready, failed };

struct FrameSlot {
    std::unique_ptr<VideoFrameBuffer> buffer;
    FrameState state = FrameState::free;
    qint64 frame = -1;
    std::exception_ptr error;
};

// What one drawing thread owns: its copy of the plan's outlines and fonts.
struct FrameDrawer {
    std::optional<RenderPlan> plan;
};

void drawInto(FrameDrawer &drawer, const RenderPlan &plan, VideoFrameBuffer &buffer, double t)
{
    if (!drawer.plan)
        drawer.plan.emplace(plan.workerCopy());
    buffer.image().fill(Qt::transparent);
    QPainter painter;
    if (!painter.begin(&buffer.image()))
        throw BrandVideoRendererError(BrandVideoRendererError::Kind::contextCreationFailed);
    drawVideoFrame(painter, *drawer.plan, t);
    painter.end();
    if (!convertToYuv(buffer))
        throw BrandVideoRendererError(BrandVideoRendererError::Kind::contextCreationFailed);
}

} // namespace

struct VideoFramePipeline::Private {
    const RenderPlan &plan;
    const int fps;
    const qint64 frames;

    std::mutex mutex;
    std::condition_variable slotFreed; // workers wait here for a buffer to draw into
    std::condition_variable frameDone; // the encoder waits here for the frame it takes next
    std::vector<FrameSlot> slots;      // frame i is drawn into slots[i % size]
    qint64 next = 0;                   // the next frame a worker starts
    qint64 released = 0;               // frames the encoder gave back
    bool stopping = false;

    QList<QFuture<void>> workers;

    Private(const RenderPlan &plan, int fps, qint64 frames, int depth)
        : plan(plan)
        , fps(fps)
        , frames(frames)
        , slots(size_t(depth))
    {
    }

    // Frame i may use its slot once frame i − depth has been given back.
    bool canStart() const { return next < released + qint64(slots.size()); }

    void work()
    {
        FrameDrawer drawer;
        for (;;) {
            qint64 index = 0;
            FrameSlot *slot = nullptr;
            {
                std::unique_lock lock(mutex);
                slotFreed.wait(lock, [this] { return stopping || next >= frames || canStart(); });
                if (stopping || next >= frames)
                    return;
                index = next++;
                slot = &slots[size_t(index % qint64(slots.size()))];
                slot->state = FrameState::drawing;
                slot->frame = index;
            }
            // The slot is this thread's alone until it is marked ready or failed.
            std::exception_ptr error;
            try {
                if (!slot->buffer || !slot->buffer->isValid()) {
                    slot->buffer = std::make_unique<VideoFrameBuffer>(plan.size.toSize());
                    if (!slot->buffer->isValid())
                        throw BrandVideoRendererError(BrandVideoRendererError::Kind::pixelBufferUnavailable);
                }
                drawInto(drawer, plan, *slot->buffer, double(index) / fps);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex);
                slot->error = error;
                slot->state = error ? FrameState::failed : FrameState::ready;
            }
            frameDone.notify_all();
        }
    }
};

namespace {

// The workers run in Qt's global thread pool. Qt's raster engine splits a large fill into pieces for that pool's
// threads unless the painting thread is one of them; from threads of their own, the workers' fills would each be
// handed around and waited for, which more than doubles the processor time a frame takes while every core is
// already busy drawing or encoding. The pool gets as many more threads as the render borrows, for as long as it
// runs, so whoever else uses it keeps its share.
std::mutex poolSizeMutex;

void growGlobalPool(int threads)
{
    std::lock_guard lock(poolSizeMutex);
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(pool->maxThreadCount() + threads);
}

} // namespace

VideoFramePipeline::VideoFramePipeline(const RenderPlan &plan, int fps, qint64 frames, int workers, int depth)
    : d(std::make_unique<Private>(plan, fps, frames, std::max(depth, workers)))
{
    for (int i = 0; i < workers; ++i)
        d->workers.append(QtConcurrent::task([this] { d->work(); })
                              .onThreadPool(*QThreadPool::globalInstance())
                              .withPriority(std::numeric_limits<int>::max())
                              .spawn());
    growGlobalPool(workers);
}

VideoFramePipeline::~VideoFramePipeline()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->slotFreed.notify_all();
    for (QFuture<void> &worker : d->workers)
        worker.waitForFinished();
    growGlobalPool(-int(d->workers.size()));
}

const VideoFrameBuffer &VideoFramePipeline::take(qint64 index)
{
    std::unique_lock lock(d->mutex);
    FrameSlot &slot = d->slots[size_t(index % qint64(d->slots.size()))];
    d->frameDone.wait(lock, [&] {
        return slot.frame == index && (slot.state == FrameState::ready || slot.state == FrameState::failed);
    });
    if (slot.state == FrameState::failed)
        std::rethrow_exception(slot.error);
    return *slot.buffer;
}

void VideoFramePipeline::release()
{
    {
        std::lock_guard lock(d->mutex);
        FrameSlot &slot = d->slots[size_t(d->released % qint64(d->slots.size()))];
        slot.state = FrameState::free;
        ++d->released;
    }
    d->slotFreed.notify_all();
}

} // namespace vesko
