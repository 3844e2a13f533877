#pragma once
// The live preview of the video studio. VideoPreviewCache draws one frame off the main thread and keeps the plan of
// the last storyboard, style and format it drew, so moving the scrubber only draws (the plan, with its text
// outlines and decoded pictures, is rebuilt only after an edit). VideoPreviewJob waits a short pause after each
// request (0.12 s), so a burst of edits draws once, then draws on a worker; a newer request drops the result of
// every older one, including a drawing already under way. Main thread only for the job; the cache is thread-safe.
#include "model/video/VideoFormat.h"
#include "model/video/VideoStoryboard.h"
#include "model/video/VideoStyle.h"
#include "ui/common/Debounce.h"

#include <QCoroTask>
#include <QImage>
#include <QMutex>
#include <QObject>

#include <chrono>
#include <memory>

namespace vesko {

struct RenderPlan;

bool sameVideoStyle(const VideoStyle &a, const VideoStyle &b);

class VideoPreviewCache {
public:
    VideoPreviewCache();
    ~VideoPreviewCache();
    // The frame at t of the video the inputs describe, at the format's full pixel size; null when it cannot be
    // drawn. Reuses the plan while storyboard, style and format stay the same. Any thread.
    QImage frame(const VideoStoryboard &storyboard, const VideoStyle &style, VideoFormat format, double t);
    // How many plans were built (for tests and the benchmark).
    int plansBuilt() const;

private:
    struct Key {
        VideoStoryboard storyboard;
        VideoStyle style;
        VideoFormat format;
    };
    mutable QMutex m_mutex;
    std::optional<Key> m_key;
    std::shared_ptr<const RenderPlan> m_plan;
    int m_built = 0;
};

// min(previewTime, max(total − 0.05, 0)): a time past the end draws the last frame.
double clampedPreviewTime(double previewTime, double total);

class VideoPreviewJob : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pause{120};

    explicit VideoPreviewJob(std::unique_ptr<Debounce> debounce = nullptr, QObject *parent = nullptr);
    ~VideoPreviewJob() override;

    void schedule(const VideoStoryboard &storyboard, const VideoStyle &style, VideoFormat format, double t);
    // Drops the pending request and the result of a drawing under way.
    void cancel();
    // The last frame drawn; kept when a drawing fails.
    const QImage &image() const { return m_image; }
    bool isIdle() const { return m_idle; }
    const VideoPreviewCache &cache() const { return *m_cache; }

Q_SIGNALS:
    void imageChanged();
    // After the last drawing asked for (or when it was dropped).
    void idle();

private:
    struct Request {
        VideoStoryboard storyboard;
        VideoStyle style;
        VideoFormat format;
        double t;
    };
    void start();
    QCoro::Task<> run(quint64 generation, Request request);

    std::unique_ptr<Debounce> m_debounce;
    std::shared_ptr<VideoPreviewCache> m_cache;
    std::optional<Request> m_pending;
    quint64 m_generation = 0;
    bool m_idle = true;
    QImage m_image;
};

} // namespace vesko
