/*
 * Encodes BGRA-drawn frames as H.264 into an MP4 through FFmpeg. VideoFrameBuffer pairs a
 * premultiplied QImage with a BT.709 YUV 4:2:0 AVFrame of the same size. VideoWriter's constructor
 * opens the encoder and the file and writes the header; write() sends one frame and moves any
 * ready packets to the muxer; finish() flushes the encoder, writes the trailer and closes the
 * file. Private owns the FFmpeg objects, and every negative FFmpeg code becomes a thrown
 * writerFailed error.
 */
#include "render/video/VideoWriter.h"

#include "render/video/BrandVideoRendererError.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace vesko {

namespace {

[[noreturn]] void writerFailure(const QString &text)
{
    throw BrandVideoRendererError(BrandVideoRendererError::Kind::writerFailed, text);
}

void checkWriter(int code)
{
    if (code < 0)
        writerFailure(ffmpegErrorText(code));
}

} // namespace

QString ffmpegErrorText(int code)
{
    // Zero-filled so the buffer is already a terminated string before av_strerror fills it.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

VideoFrameBuffer::VideoFrameBuffer(QSize size)
{
    m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_frame = av_frame_alloc();
    if (!m_frame)
        return;
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = size.width();
    m_frame->height = size.height();
    m_frame->color_primaries = AVCOL_PRI_BT709;
    m_frame->color_trc = AVCOL_TRC_BT709;
    m_frame->colorspace = AVCOL_SPC_BT709;
    m_frame->color_range = AVCOL_RANGE_MPEG;
    // On failure m_frame ends null, so isValid reports false.
    if (av_frame_get_buffer(m_frame, 0) < 0)
        av_frame_free(&m_frame);
}

VideoFrameBuffer::~VideoFrameBuffer()
{
    av_frame_free(&m_frame);
}

bool VideoFrameBuffer::isValid() const
{
    return !m_image.isNull() && m_frame;
}

struct VideoWriter::Private {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVPacket *packet = nullptr;
    bool headerWritten = false;
    bool finished = false;

    void drain(bool flushing)
    {
        for (;;) {
            const int received = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder needs more input. EOF ends the loop only while flushing,
            // and any other negative code throws.
            if (received == AVERROR(EAGAIN) || (flushing && received == AVERROR_EOF))
                return;
            checkWriter(received);
            // Every frame shows for one frame time. The muxer sizes the track (and its edit list) from the
            // packets' durations; a missing one would leave the last frame out of the edit list.
            if (packet->duration <= 0)
                packet->duration = 1;
            // Packets come in the codec's 1/fps time base, but the muxer may have changed the
            // stream's time base when it wrote the header.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet);
            av_packet_unref(packet);
            checkWriter(written);
        }
    }

    ~Private()
    {
        // Also runs after a constructor that threw partway, so any of these pointers may still be
        // null; the file is closed before the context is freed.
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&codec);
        av_packet_free(&packet);
    }
};

VideoWriter::VideoWriter(const QString &path, const VideoWriterSettings &settings)
    : d(std::make_unique<Private>())
{
    // The encoder's statistics would otherwise go to the application's standard error on every render.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet);
    const QByteArray fileName = QFile::encodeName(path);
    checkWriter(avformat_alloc_output_context2(&d->format, nullptr, "mp4", fileName.constData()));
    const AVCodec *encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder)
        writerFailure(QStringLiteral("encodeur H.264 introuvable"));
    d->codec = avcodec_alloc_context3(encoder);
    d->packet = av_packet_alloc();
    // If either allocation fails, this throws, and Private's destructor frees the other.
    if (!d->codec || !d->packet)
        checkWriter(AVERROR(ENOMEM));
    AVCodecContext *c = d->codec;
    c->width = settings.size.width();
    c->height = settings.size.height();
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // With a time base of 1/fps, a frame's pts is its index: at 30 fps, frame 45 shows at 1.5 s.
    c->time_base = AVRational{1, settings.fps};
    c->framerate = AVRational{settings.fps, 1};
    c->bit_rate = settings.bitRate;
    // Allows at most 2 × fps frames between keyframes, which is 60 at 30 fps.
    c->gop_size = 2 * settings.fps;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    // The MP4 muxer asks for a global header, so the encoder puts its parameter sets in extradata,
    // which avcodec_parameters_from_context then copies to the stream.
    if (d->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", settings.preset.toUtf8().constData(), 0);
    av_dict_set(&options, "profile", "high", 0);
    const int opened = avcodec_open2(c, encoder, &options);
    av_dict_free(&options);
    checkWriter(opened);

    d->stream = avformat_new_stream(d->format, nullptr);
    if (!d->stream)
        checkWriter(AVERROR(ENOMEM));
    d->stream->time_base = c->time_base;
    checkWriter(avcodec_parameters_from_context(d->stream->codecpar, c));
    checkWriter(avio_open(&d->format->pb, fileName.constData(), AVIO_FLAG_WRITE));
    AVDictionary *muxing = nullptr;
    // faststart moves the index to the front of the file when the trailer is written.
    av_dict_set(&muxing, "movflags", "+faststart", 0);
    const int header = avformat_write_header(d->format, &muxing);
    av_dict_free(&muxing);
    checkWriter(header);
    d->headerWritten = true;
}

VideoWriter::~VideoWriter() = default;

void VideoWriter::write(const VideoFrameBuffer &buffer, qint64 index)
{
    AVFrame *frame = buffer.yuv();
    frame->pts = index;
    checkWriter(avcodec_send_frame(d->codec, frame));
    d->drain(false);
}

void VideoWriter::finish()
{
    // A null frame puts the encoder in draining mode, so drain(true) collects its last buffered
    // packets until EOF.
    checkWriter(avcodec_send_frame(d->codec, nullptr));
    d->drain(true);
    checkWriter(av_write_trailer(d->format));
    // Closing flushes the file's buffer, so a late write error surfaces here as a thrown error.
    checkWriter(avio_closep(&d->format->pb));
    d->finished = true;
}

} // namespace vesko
