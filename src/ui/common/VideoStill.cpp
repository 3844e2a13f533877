/*
 * Decodes the first video frame from bytes held in memory and returns it as a scaled, opaque
 * QImage. ffmpeg() loads the four FFmpeg libraries once and resolves each needed function into an
 * Ffmpeg table. videoStill then feeds the bytes to FFmpeg through MemoryReader's read and seek
 * callbacks, opens the container, picks the best video stream, and passes packets to its decoder
 * until one frame comes out. toImage converts that frame with swscale straight into a QImage's
 * pixels. Each FFmpeg object is held by a unique_ptr with a custom deleter, declared so that the
 * decoder is freed first, then the format context, then the I/O context.
 */
#include "ui/common/VideoStill.h"

#include <QLibrary>
#include <QLoggingCategory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace vesko {

namespace {

Q_LOGGING_CATEGORY(lcVideoStill, "vesko.videostill")

// The FFmpeg functions a still needs, looked up in the libraries the application was built against. Declared
// through FFmpeg's own headers, so each pointer has the function's exact type; nothing is linked.
struct Ffmpeg {
    // QLibrary is given the major version of the headers this file is compiled against, so the
    // file it looks for carries that same version.
    QLibrary util{QStringLiteral("avutil"), LIBAVUTIL_VERSION_MAJOR};
    QLibrary codec{QStringLiteral("avcodec"), LIBAVCODEC_VERSION_MAJOR};
    QLibrary format{QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR};
    QLibrary scale{QStringLiteral("swscale"), LIBSWSCALE_VERSION_MAJOR};
    // Each pointer starts null and stays null if its symbol is not found; usable is set only when
    // all of them were resolved.
    decltype(&::av_malloc) av_malloc = nullptr;
    decltype(&::av_free) av_free = nullptr;
    decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype(&::av_frame_free) av_frame_free = nullptr;
    decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype(&::av_packet_free) av_packet_free = nullptr;
    decltype(&::av_packet_unref) av_packet_unref = nullptr;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
    decltype(&::avcodec_open2) avcodec_open2 = nullptr;
    decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
    decltype(&::avformat_alloc_context) avformat_alloc_context = nullptr;
    decltype(&::avformat_open_input) avformat_open_input = nullptr;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
    decltype(&::avformat_close_input) avformat_close_input = nullptr;
    decltype(&::av_find_best_stream) av_find_best_stream = nullptr;
    decltype(&::av_read_frame) av_read_frame = nullptr;
    decltype(&::avio_alloc_context) avio_alloc_context = nullptr;
    decltype(&::avio_context_free) avio_context_free = nullptr;
    decltype(&::sws_getContext) sws_getContext = nullptr;
    decltype(&::sws_scale) sws_scale = nullptr;
    decltype(&::sws_freeContext) sws_freeContext = nullptr;
    bool usable = false;

    Ffmpeg()
    {
        // Loading stops at the first library that fails, and usable then stays false.
        for (QLibrary *library : {&util, &codec, &format, &scale}) {
            if (!library->load()) {
                qCWarning(lcVideoStill) << "cannot open FFmpeg:" << library->errorString();
                return;
            }
        }
        bool found = true;
        // Resolves one symbol and casts it to the exact type of the member it fills. A missing
        // symbol only clears found, so every missing name gets logged before the table is
        // rejected.
        const auto find = [&found](QLibrary &library, auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            if (!function) {
                qCWarning(lcVideoStill) << "FFmpeg function not found:" << name;
                found = false;
            }
        };
// The member name is stringified, so each member must be named exactly like the FFmpeg symbol it
// holds.
#define VESKO_FIND(library, name) find(library, name, #name)
        VESKO_FIND(util, av_malloc);
        VESKO_FIND(util, av_free);
        VESKO_FIND(util, av_frame_alloc);
        VESKO_FIND(util, av_frame_free);
        VESKO_FIND(codec, av_packet_alloc);
        VESKO_FIND(codec, av_packet_free);
        VESKO_FIND(codec, av_packet_unref);
        VESKO_FIND(codec, avcodec_alloc_context3);
        VESKO_FIND(codec, avcodec_free_context);
        VESKO_FIND(codec, avcodec_parameters_to_context);
        VESKO_FIND(codec, avcodec_open2);
        VESKO_FIND(codec, avcodec_send_packet);
        VESKO_FIND(codec, avcodec_receive_frame);
        VESKO_FIND(format, avformat_alloc_context);
        VESKO_FIND(format, avformat_open_input);
        VESKO_FIND(format, avformat_find_stream_info);
        VESKO_FIND(format, avformat_close_input);
        VESKO_FIND(format, av_find_best_stream);
        VESKO_FIND(format, av_read_frame);
        VESKO_FIND(format, avio_alloc_context);
        VESKO_FIND(format, avio_context_free);
        VESKO_FIND(scale, sws_getContext);
        VESKO_FIND(scale, sws_scale);
        VESKO_FIND(scale, sws_freeContext);
#undef VESKO_FIND
        usable = found;
    }
};

// Opened once, by the first thread that asks (the others wait); null when FFmpeg cannot be used.
const Ffmpeg *ffmpeg()
{
    // A function-local static is built once per process, and its initialisation is thread-safe
    // under C++11. A failed load is never retried: later calls keep returning null.
    static const Ffmpeg libraries;
    return libraries.usable ? &libraries : nullptr;
}

// The bytes, read by FFmpeg through its I/O callbacks.
struct MemoryReader {
    // A reference, so the reader must not outlive the QByteArray it reads; position always stays
    // between 0 and the size.
    const QByteArray &bytes;
    qint64 position = 0;

    // Copies at most what is left and moves position forward. For example, 100 bytes at position
    // 90 with a request of 64 copy 10 bytes and leave position at 100; the next call returns
    // AVERROR_EOF.
    static int read(void *opaque, uint8_t *buffer, int size)
    {
        auto *reader = static_cast<MemoryReader *>(opaque);
        const qint64 left = reader->bytes.size() - reader->position;
        if (left <= 0)
            return AVERROR_EOF;
        const int count = int(std::min<qint64>(size, left));
        std::memcpy(buffer, reader->bytes.constData() + reader->position, size_t(count));
        reader->position += count;
        return count;
    }

    static int64_t seek(void *opaque, int64_t offset, int whence)
    {
        auto *reader = static_cast<MemoryReader *>(opaque);
        const qint64 size = reader->bytes.size();
        // The AVSEEK_FORCE bit is masked off before the switch, so a forced seek is handled like a
        // plain one. AVSEEK_SIZE reports the total size without moving.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += reader->position;
            break;
        case SEEK_END:
            offset += size;
            break;
        default:
            return -1;
        }
        // The end itself (offset equal to size) is accepted, and anything outside 0..size is
        // refused with -1. For example, SEEK_END with offset -10 on 100 bytes puts position at 90.
        if (offset < 0 || offset > size)
            return -1;
        reader->position = offset;
        return offset;
    }
};

// The frame, scaled to fit `maxSide`, as an opaque image.
QImage toImage(const Ffmpeg &f, const AVFrame &frame, int maxSide)
{
    if (frame.width <= 0 || frame.height <= 0)
        return {};
    // Keeps the aspect ratio inside a maxSide square: 1920x1080 with maxSide 256 gives 256x144.
    // For 4000x1, the integer height comes out 0, and expandedTo raises it to 1 so the scaler
    // never gets an empty target.
    const QSize size =
        QSize(frame.width, frame.height).scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo({1, 1});
    // Converts from the frame's own pixel format and size to BGRA at the target size, with area
    // averaging for the downscale.
    SwsContext *scaler = f.sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), size.width(),
                                          size.height(), AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
    if (!scaler)
        return {};
    QImage image(size, QImage::Format_ARGB32);
    // One plane, written straight into the QImage's pixels with the image's own stride.
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    const int rows = f.sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
    f.sws_freeContext(scaler);
    // Converting to RGB32 sets every alpha to opaque. A scale that produced no rows gives a null
    // image.
    return rows > 0 ? image.convertToFormat(QImage::Format_RGB32) : QImage();
}

} // namespace

QImage videoStill(const QByteArray &bytes, int maxSide)
{
    const Ffmpeg *f = ffmpeg();
    // Empty bytes or a non-positive maxSide return a null image before any FFmpeg object is made.
    if (!f || bytes.isEmpty() || maxSide <= 0)
        return {};
    constexpr int kBufferSize = 64 * 1024;
    // A first frame comes within the first packets of any real video; past these, the bytes are not one.
    constexpr int kPacketLimit = 2000;

    MemoryReader reader{bytes};
    // Allocated with av_malloc because FFmpeg owns and may free or replace the buffer once it is
    // passed to avio_alloc_context.
    auto *buffer = static_cast<unsigned char *>(f->av_malloc(kBufferSize));
    if (!buffer)
        return {};
    // Read-only (write flag 0, no write callback), reading and seeking through reader, which lives
    // on this stack frame for the whole decode.
    AVIOContext *io = f->avio_alloc_context(buffer, kBufferSize, 0, &reader, &MemoryReader::read, nullptr,
                                            &MemoryReader::seek);
    // Until the context exists, the buffer is still ours to free.
    if (!io) {
        f->av_free(buffer);
        return {};
    }
    const auto freeIo = [f](AVIOContext *context) {
        f->av_free(context->buffer); // FFmpeg may have replaced the buffer it was given
        f->avio_context_free(&context);
    };
    // From here on, every early return frees the buffer and the I/O context.
    std::unique_ptr<AVIOContext, decltype(freeIo)> ioOwner(io, freeIo);

    AVFormatContext *format = f->avformat_alloc_context();
    if (!format)
        return {};
    format->pb = io;
    // Custom I/O tells avformat_close_input to leave pb alone; ioOwner frees it instead.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // No URL is given: the container format is probed from the bytes that arrive through pb.
    if (f->avformat_open_input(&format, nullptr, nullptr, nullptr) < 0)
        return {}; // the context is freed on failure
    const auto closeFormat = [f](AVFormatContext *context) { f->avformat_close_input(&context); };
    // Declared after ioOwner, so it is destroyed first and the format context is closed before its
    // I/O context is freed.
    std::unique_ptr<AVFormatContext, decltype(closeFormat)> formatOwner(format, closeFormat);
    if (f->avformat_find_stream_info(format, nullptr) < 0)
        return {};
    const AVCodec *decoder = nullptr;
    // Lets FFmpeg choose the video stream and return a decoder for it; a negative index means
    // there is no video stream.
    const int stream = f->av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        return {};

    const auto freeCodec = [f](AVCodecContext *context) { f->avcodec_free_context(&context); };
    std::unique_ptr<AVCodecContext, decltype(freeCodec)> codec(f->avcodec_alloc_context3(decoder), freeCodec);
    // Copies the stream's codec parameters into the fresh context before opening it with the
    // chosen decoder.
    if (!codec || f->avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0
        || f->avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return {};
    const auto freePacket = [f](AVPacket *packet) { f->av_packet_free(&packet); };
    std::unique_ptr<AVPacket, decltype(freePacket)> packet(f->av_packet_alloc(), freePacket);
    const auto freeFrame = [f](AVFrame *frame) { f->av_frame_free(&frame); };
    std::unique_ptr<AVFrame, decltype(freeFrame)> frame(f->av_frame_alloc(), freeFrame);
    if (!packet || !frame)
        return {};

    bool draining = false;
    // read counts every packet read, whatever its stream, and bounds the loop at kPacketLimit.
    // Draining does not add to it.
    for (int read = 0; read < kPacketLimit;) {
        if (!draining) {
            const int status = f->av_read_frame(format, packet.get());
            if (status < 0) {
                draining = true; // the end: what the decoder still holds comes out now
                // A null packet asks the decoder to flush the frames it is still holding.
                f->avcodec_send_packet(codec.get(), nullptr);
            } else {
                ++read;
                const bool ours = packet->stream_index == stream;
                // Packets of other streams are not sent to the decoder (sent stays 0), but they
                // still count against the limit.
                const int sent = ours ? f->avcodec_send_packet(codec.get(), packet.get()) : 0;
                // Each packet is released right after use, so the one AVPacket can be refilled on
                // the next read.
                f->av_packet_unref(packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN))
                    return {};
                // A packet of another stream cannot have produced a frame, so the loop reads the
                // next one.
                if (!ours)
                    continue;
            }
        }
        const int received = f->avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0)
            return toImage(*f, *frame, maxSide);
        // EAGAIN before draining means the decoder wants more input, so the loop reads again.
        // During draining, any non-frame answer ends the search.
        if (received != AVERROR(EAGAIN) || draining)
            return {}; // the end of the stream, or an error
    }
    // Reached only when kPacketLimit packets were read without a frame.
    return {};
}

} // namespace vesko
