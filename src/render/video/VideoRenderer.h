#pragma once
// Turns a storyboard and a brand's style into an H.264 MP4: the plan is built once, frames are drawn ahead by the
// renderer's own worker threads (up to two per worker waiting) while one thread encodes them in order. The file appears
// at its path only once it is complete: it is written under a temporary name in the same folder and renamed over the
// path at the end, so a failed or cancelled render leaves nothing behind and an earlier video at that path survives.
#include "model/video/VideoFormat.h"
#include "model/video/VideoStoryboard.h"
#include "model/video/VideoStyle.h"
#include "render/video/BrandVideoRendererError.h"

#include <QFuture>
#include <QString>

#include <chrono>
#include <functional>

namespace vesko {

struct VideoRenderRequest {
    VideoStoryboard storyboard;
    VideoStyle style;
    VideoFormat format = VideoFormat::vertical;
    int fps = 30; // clamped to 1…120
    QString outputPath;
    int processors = 0; // processor count the worker count derives from; 0: the machine's
};

// Average bit rate: max(w × h × 10 Mbit/s / 2 073 600, 6 Mbit/s).
qint64 videoBitRate(VideoFormat format);
// Frames of a video: max(round(fps × total), 1), fps clamped to 1…120.
qint64 videoFrameCount(double total, int fps);
// Drawing threads, which is also the frames per batch (progress is reported and cancellation noticed once per
// batch): min(max(processors − 1, 1), 8).
int videoWorkerCount(int processors);
// The x264 speed preset the renderer encodes with.
QString videoEncoderPreset();

// Renders on the calling thread. `progress` (0…1, non-decreasing, 1 only once the file is complete) is called on
// this thread; `cancelled` is asked once the plan is built, before anything is written, then before every
// batch and before finishing. Returns the output path. Throws
// BrandVideoRendererError, or VideoRenderCancelled.
QString renderVideoNow(const VideoRenderRequest &request, const std::function<void(double)> &progress,
                       const std::function<bool()> &cancelled);

// The same on the renderer's own thread. Cancel with QFuture::cancel(): the render stops at its next batch and
// deletes what it wrote; the future then reports cancellation. Failures are the future's exception.
// `progress` is called on the render thread.
QFuture<QString> renderVideo(VideoRenderRequest request, std::function<void(double)> progress);

// Cancels every render renderVideo started and waits up to `bound` for them to stop and delete what they wrote (a
// render notices at its next batch, within about 0.3 s). Returns false when one still runs at the bound. For the
// application's exit: a render cut off by the process ending would leave its temporary file behind.
bool stopVideoRenders(std::chrono::milliseconds bound);
// Waits, without a bound, until no render runs any more. After stopVideoRenders, before the application object goes:
// a render still building its plan lays out text with the application's fonts.
void waitForVideoRenders();

} // namespace vesko
