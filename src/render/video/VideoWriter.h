#pragma once
// The renderer's H.264 writer (libavformat, libavcodec with x264). Internal to the video renderer: its users see no
// FFmpeg type. Frames are drawn into a VideoFrameBuffer, converted to BT.709 YUV by the drawing thread
// (convertToYuv), and handed in order to one VideoWriter.
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

struct AVFrame;

namespace vesko {

// One frame: the BGRA bitmap drawn into and its YUV 4:2:0 copy for the encoder.
class VideoFrameBuffer {
public:
    explicit VideoFrameBuffer(QSize size);
    ~VideoFrameBuffer();
    VideoFrameBuffer(const VideoFrameBuffer &) = delete;
    VideoFrameBuffer &operator=(const VideoFrameBuffer &) = delete;

    // False when either half could not be allocated.
    bool isValid() const;
    QImage &image() { return m_image; }
    AVFrame *yuv() const { return m_frame; }

private:
    QImage m_image;
    AVFrame *m_frame = nullptr;
};

// Fills the buffer's YUV half from its bitmap: BT.709 matrix, limited range, each chroma sample the average of the
// 2 × 2 pixels it covers. False when the buffer is invalid or its YUV half cannot be written. Safe from any thread.
bool convertToYuv(VideoFrameBuffer &buffer);

struct VideoWriterSettings {
    QSize size;
    int fps = 30;
    qint64 bitRate = 10'000'000;
    QString preset = QStringLiteral("veryfast");
};

// Writes an MP4 (header first) with one H.264 High profile stream tagged BT.709. Every failure throws
// BrandVideoRendererError::writerFailed with the library's own text. A writer destroyed before finish() closes
// the file as it is; the caller deletes it.
class VideoWriter {
public:
    VideoWriter(const QString &path, const VideoWriterSettings &settings);
    ~VideoWriter();
    VideoWriter(const VideoWriter &) = delete;
    VideoWriter &operator=(const VideoWriter &) = delete;

    // Frame `index` (its presentation time is index / fps).
    void write(const VideoFrameBuffer &buffer, qint64 index);
    // Drains the encoder, writes the trailer and closes the file.
    void finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The library's text for an error code.
QString ffmpegErrorText(int code);

} // namespace vesko
