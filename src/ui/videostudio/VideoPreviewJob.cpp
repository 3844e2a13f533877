/*
 * Implements the debounced preview. schedule stores the newest request, bumps a generation counter
 * and restarts the debounce, whose end calls start. run draws the frame on the global thread pool
 * through a shared cache. When the drawing comes back, run keeps the image only if the job still
 * exists and no later schedule or cancel has bumped the generation. The cache keeps one plan under
 * a mutex, rebuilt only when storyboard, style or format differ from the last call, and hands out
 * a shared pointer so the drawing itself runs outside the lock.
 */
#include "ui/videostudio/VideoPreviewJob.h"

#include "render/video/RenderPlan.h"
#include "render/video/VideoFrame.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>

namespace vesko {

// Compares field by field, including the logo, image and screenshot data; only the fields listed
// here make the cache build a new plan.
bool sameVideoStyle(const VideoStyle &a, const VideoStyle &b)
{
    return a.brandName == b.brandName && a.primaryHex == b.primaryHex && a.secondaryHex == b.secondaryHex
           && a.accentHex == b.accentHex && a.backgroundHex == b.backgroundHex
           && a.headlineFontName == b.headlineFontName && a.bodyFontName == b.bodyFontName && a.logoData == b.logoData
           && a.imageData == b.imageData && a.screenshots == b.screenshots;
}

VideoPreviewCache::VideoPreviewCache() = default;
VideoPreviewCache::~VideoPreviewCache() = default;

QImage VideoPreviewCache::frame(const VideoStoryboard &storyboard, const VideoStyle &style, VideoFormat format,
                                double t)
{
    std::shared_ptr<const RenderPlan> plan;
    {
        QMutexLocker lock(&m_mutex);
        // A new plan is built when there is none yet or any part of the key differs: the format
        // with !=, the storyboard with its own ==, the style with sameVideoStyle.
        if (!m_key || m_key->format != format || !(m_key->storyboard == storyboard)
            || !sameVideoStyle(m_key->style, style)) {
            m_plan = std::make_shared<const RenderPlan>(RenderPlan::init(storyboard, style, format));
            m_key = Key{storyboard, style, format};
            ++m_built;
        }
        // The shared pointer is copied under the lock, so a rebuild started by another thread
        // cannot free the plan this call is drawing from.
        plan = m_plan;
    }
    // The plan is immutable; renderVideoFrame draws from its own copy of the outlines.
    return renderVideoFrame(*plan, t);
}

int VideoPreviewCache::plansBuilt() const
{
    QMutexLocker lock(&m_mutex);
    return m_built;
}

double clampedPreviewTime(double previewTime, double total)
{
    // Stays 0.05 s short of the end: with total 3.0, a time of 5.0 becomes 2.95; with total 0.02
    // every time becomes 0.
    return std::min(previewTime, std::max(total - 0.05, 0.0));
}

VideoPreviewJob::VideoPreviewJob(std::unique_ptr<Debounce> debounce, QObject *parent)
    : QObject(parent)
    , m_debounce(debounce ? std::move(debounce) : makeTimerDebounce())
    , m_cache(std::make_shared<VideoPreviewCache>())
{
}

VideoPreviewJob::~VideoPreviewJob() = default;

void VideoPreviewJob::schedule(const VideoStoryboard &storyboard, const VideoStyle &style, VideoFormat format, double t)
{
    ++m_generation;
    m_pending = Request{storyboard, style, format, t};
    m_idle = false;
    // Each call restarts the pause, so only the request stored when the pause finally ends gets
    // drawn.
    m_debounce->restart(pause, [this] { start(); });
}

void VideoPreviewJob::cancel()
{
    ++m_generation;
    m_pending.reset(); // the pause may still end: start() then finds nothing to draw
    // idle is emitted once per busy period: a second cancel, or a cancel while already idle, stays
    // silent.
    if (!m_idle) {
        m_idle = true;
        Q_EMIT idle();
    }
}

void VideoPreviewJob::start()
{
    if (!m_pending)
        return;
    Request request = std::move(*m_pending);
    m_pending.reset();
    // Tags the drawing with the current generation, which run compares once the frame comes back.
    run(m_generation, std::move(request));
}

QCoro::Task<> VideoPreviewJob::run(quint64 generation, Request request)
{
    // The QPointer notices if the job is destroyed while the worker draws; the worker holds the
    // cache through its own shared pointer.
    QPointer<VideoPreviewJob> self(this);
    std::shared_ptr<VideoPreviewCache> cache = m_cache;
    QThreadPool *pool = QThreadPool::globalInstance();
    QFuture<QImage> drawing = QtConcurrent::run(
        pool, [cache, request] { return cache->frame(request.storyboard, request.style, request.format, request.t); });
    const QImage image = co_await drawing;
    // A destroyed job or a newer generation drops this result without emitting anything.
    if (!self || generation != self->m_generation)
        co_return;
    // A null image means the drawing failed; the previous frame stays.
    if (!image.isNull()) {
        self->m_image = image;
        Q_EMIT self->imageChanged();
    }
    // Checked again because a slot of imageChanged may have scheduled or cancelled; idle is
    // emitted only when nothing is pending.
    if (self && generation == self->m_generation && !self->m_pending) {
        self->m_idle = true;
        Q_EMIT self->idle();
    }
}

} // namespace vesko
