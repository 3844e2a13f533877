#pragma once
// Keeps the studio's preview and its ten template thumbnails up to date. Each request restarts a short pause
// (0.16 s), so a burst of edits draws once; then the preview is drawn off the main thread and, when asked for,
// the ten thumbnails one after another at a lower priority. A generation number stands for cancellation: a newer
// request makes every result of an older one be dropped, except a thumbnail drawing already under way, which is
// kept unless a newer image of that template has been stored. A refreshing request cancelled before its thumbnail
// pass ended leaves the thumbnails marked stale, so the next request redraws them even if it asks only for the
// preview. Thumbnails are scaled on the worker to the tile size given. Main thread only; the drawer runs on
// worker threads with copied values.
#include "render/visual/VisualContent.h"
#include "render/visual/VisualFormat.h"
#include "render/visual/VisualStyle.h"
#include "render/visual/VisualTemplate.h"
#include "ui/common/Debounce.h"

#include <QCoroTask>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>

namespace vesko {

class StudioRenderer : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pause{160};
    // Draws one visual at the format's pixel size; a null image when it cannot. Called on worker threads.
    using Drawer = std::function<QImage(VisualTemplate, const VisualContent &, const VisualStyle &, VisualFormat)>;
    static QImage drawCanvas(VisualTemplate visualTemplate, const VisualContent &content, const VisualStyle &style,
                             VisualFormat format);

    explicit StudioRenderer(Drawer drawer = drawCanvas, std::unique_ptr<Debounce> debounce = nullptr,
                            QObject *parent = nullptr);
    ~StudioRenderer() override;

    // The size thumbnails are kept at (device pixels); 0 keeps them at full size.
    void setThumbnailSize(QSize size) { m_thumbnailSize = size; }

    void schedule(VisualTemplate visualTemplate, const VisualContent &content, const VisualStyle &style,
                  VisualFormat format, bool refreshThumbnails);

    // The latest preview drawn; null before the first and after a failed drawing.
    const QImage &preview() const { return m_preview; }
    bool hasPreview() const { return !m_preview.isNull(); }
    // Template and format of the preview shown.
    VisualTemplate previewTemplate() const { return m_previewTemplate; }
    VisualFormat previewFormat() const { return m_previewFormat; }
    QImage thumbnail(VisualTemplate visualTemplate) const { return m_thumbnails.value(visualTemplate); }
    bool isIdle() const { return m_idle; }

Q_SIGNALS:
    void previewChanged();
    void thumbnailChanged(vesko::VisualTemplate visualTemplate);
    // After the last drawing of a request (or when it was dropped).
    void idle();

private:
    struct Job {
        VisualTemplate visualTemplate;
        VisualContent content;
        VisualStyle style;
        VisualFormat format;
        bool refreshThumbnails;
    };
    void start();
    QCoro::Task<> run(quint64 generation, Job job);

    Drawer m_drawer;
    std::unique_ptr<Debounce> m_debounce;
    QSize m_thumbnailSize;
    quint64 m_generation = 0;
    std::optional<Job> m_pending;
    bool m_thumbnailsStale = false;
    bool m_idle = true;
    QImage m_preview;
    VisualTemplate m_previewTemplate = VisualTemplate::announcement;
    VisualFormat m_previewFormat = VisualFormat::portrait;
    QMap<VisualTemplate, QImage> m_thumbnails;
    QMap<VisualTemplate, quint64> m_thumbnailGeneration;
};

} // namespace vesko
