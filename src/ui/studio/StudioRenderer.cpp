/*
 * Turns template, content, style and format into a preview image and a set of template thumbnails,
 * drawn on Qt's thread pool. schedule bumps a generation counter, keeps only the latest request
 * and restarts the debounce. When the debounce fires, start hands that request to the run
 * coroutine. After each await, run compares its generation with the current one and stops once a
 * newer request exists. Results are stored in members that the getters expose; previewChanged,
 * thumbnailChanged and idle report each step.
 */
#include "ui/studio/StudioRenderer.h"

#include "render/visual/BrandVisualRendererError.h"
#include "render/visual/VisualCanvas.h"
#include "render/visual/VisualOutput.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/qtconcurrenttask.h>

namespace vesko {

namespace {

// The preview goes before every thumbnail in the pool's queue.
constexpr int kStudioPreviewPriority = 1;
constexpr int kStudioThumbnailPriority = 0;

} // namespace

// Any BrandVisualRendererError from building or rendering the canvas becomes a null image, which
// callers treat as a failed drawing. Other exceptions pass through.
QImage StudioRenderer::drawCanvas(VisualTemplate visualTemplate, const VisualContent &content, const VisualStyle &style,
                                  VisualFormat format)
{
    try {
        const VisualCanvas canvas(style, format, visualTemplate);
        return renderCanvasImage(canvas, visualTemplate, content);
    } catch (const BrandVisualRendererError &) {
        return {};
    }
}

StudioRenderer::StudioRenderer(Drawer drawer, std::unique_ptr<Debounce> debounce, QObject *parent)
    : QObject(parent)
    , m_drawer(std::move(drawer))
    , m_debounce(debounce ? std::move(debounce) : makeTimerDebounce())
{
}

StudioRenderer::~StudioRenderer() = default;

void StudioRenderer::schedule(VisualTemplate visualTemplate, const VisualContent &content, const VisualStyle &style,
                              VisualFormat format, bool refreshThumbnails)
{
    // The bump makes a run already under way see itself as stale at its next check.
    ++m_generation;
    // A refresh still waiting is not lost to a later request that asks only for the preview.
    const bool refresh = refreshThumbnails || (m_pending && m_pending->refreshThumbnails);
    // A new request replaces any request still waiting, so only the latest of a burst is drawn.
    m_pending = Job{visualTemplate, content, style, format, refresh};
    m_idle = false;
    m_debounce->restart(pause, [this] { start(); });
}

void StudioRenderer::start()
{
    if (!m_pending)
        return;
    // The job is moved out and cleared, so a later schedule starts a new one. The run takes the
    // generation current at this moment.
    Job job = std::move(*m_pending);
    m_pending.reset();
    run(m_generation, std::move(job));
}

QCoro::Task<> StudioRenderer::run(quint64 generation, Job job)
{
    // The QPointer detects the renderer being destroyed while the coroutine is suspended. The
    // drawer and tile size are copied for the worker lambdas.
    QPointer<StudioRenderer> self(this);
    const Drawer drawer = m_drawer;
    const QSize tile = m_thumbnailSize;
    const auto current = [&self, generation] { return self && self->m_generation == generation; };

    QFuture<QImage> previewDrawing = QtConcurrent::task([drawer, job] {
                                         return drawer(job.visualTemplate, job.content, job.style, job.format);
                                     })
                                         .withPriority(kStudioPreviewPriority)
                                         .spawn();
    QImage preview = co_await previewDrawing;
    // A newer request or a destroyed renderer discards this preview unseen.
    if (!current())
        co_return;
    m_preview = std::move(preview);
    m_previewTemplate = job.visualTemplate;
    m_previewFormat = job.format;
    Q_EMIT previewChanged();

    // Thumbnails are drawn when asked for, when an earlier pass was cut short, or when none exist
    // yet.
    const bool thumbnails = job.refreshThumbnails || m_thumbnailsStale || m_thumbnails.isEmpty();
    if (thumbnails) {
        // Set before the pass and cleared only after it finishes, so a cancelled pass leaves the
        // flag for the next request.
        m_thumbnailsStale = true;
        for (VisualTemplate t : allVisualTemplates()) {
            if (!current())
                co_return;
            QFuture<QImage> drawing = QtConcurrent::task([drawer, job, t, tile] {
                                          QImage image = drawer(t, job.content, job.style, job.format);
                                          // A default QSize is invalid, so thumbnails stay at full
                                          // size until setThumbnailSize gives a size.
                                          if (!image.isNull() && tile.isValid() && !tile.isEmpty())
                                              image = image.scaled(tile, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                                          return image;
                                      })
                                          .withPriority(kStudioThumbnailPriority)
                                          .spawn();
            QImage image = co_await drawing;
            // Only destruction is checked here, not the generation, so a drawing that finishes
            // after a newer request is still stored.
            if (!self)
                co_return;
            // value() gives 0 for a template never stored, so its first image is always kept. A
            // null image is skipped and the older thumbnail stays.
            if (!image.isNull() && self->m_thumbnailGeneration.value(t) <= generation) {
                self->m_thumbnails.insert(t, std::move(image));
                self->m_thumbnailGeneration.insert(t, generation);
                Q_EMIT self->thumbnailChanged(t);
            }
        }
        if (!current())
            co_return;
        m_thumbnailsStale = false;
    }
    m_idle = true;
    Q_EMIT idle();
}

} // namespace vesko
