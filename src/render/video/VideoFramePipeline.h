#pragma once
// Draws the frames of a render ahead of the encoder. Worker threads (borrowed from Qt's global pool) each take the next
// frame number, draw it into a free buffer of a small ring and convert it to YUV there, so the encoding thread only
// hands finished frames to the writer; drawing never stops at a batch boundary to wait for the slowest frame. At most
// `depth` frames are in memory at once: a worker waits for the encoder to give a buffer back before it starts a frame
// that would need it. Internal to the video renderer.
#include "render/video/RenderPlan.h"

#include <QSize>

#include <memory>

namespace vesko {

class VideoFrameBuffer;

class VideoFramePipeline {
public:
    // Starts `workers` threads drawing frames 0…frames − 1 of `plan` at `fps` into `depth` buffers (at least
    // `workers`). `plan` must outlive the pipeline.
    VideoFramePipeline(const RenderPlan &plan, int fps, qint64 frames, int workers, int depth);
    // Stops the workers and waits for them: nothing they use goes away while they draw.
    ~VideoFramePipeline();
    VideoFramePipeline(const VideoFramePipeline &) = delete;
    VideoFramePipeline &operator=(const VideoFramePipeline &) = delete;

    // Frame `index`, waiting until it is drawn. Frames are taken in order, each once, and given back with
    // release() before the next is taken. Throws BrandVideoRendererError (contextCreationFailed when the frame
    // could not be drawn, pixelBufferUnavailable when its buffer could not be allocated), or what drawing threw.
    const VideoFrameBuffer &take(qint64 index);
    // Gives the buffer of the frame last taken back to the workers.
    void release();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vesko
