// FFmpeg and the codecs it brings (well over a hundred shared libraries) are opened the first time a video is
// written, not when the application starts: nothing links them. Each FFmpeg function the writer calls is defined
// here under its own name and forwards to the library's, resolved on its first call. A function missing from this
// list shows as an undefined reference when linking.
//
// When the libraries cannot be opened, a call that would allocate throws BrandVideoRendererError::writerFailed, and
// a call that releases does nothing (nothing can have been allocated).
#include "render/video/BrandVideoRendererError.h"
#include "render/visual/RenderLog.h"

#include <QLibrary>
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace vesko {

namespace {

enum class FfmpegLibrary { avutil, avcodec, avformat };

// The libraries, opened together once (the first call from any thread opens them; the others wait).
class FfmpegLibraries {
public:
    static FfmpegLibraries &instance()
    {
        static FfmpegLibraries libraries;
        return libraries;
    }

    QFunctionPointer resolve(FfmpegLibrary which, const char *name)
    {
        if (!m_error.isEmpty())
            return nullptr;
        QFunctionPointer function = library(which).resolve(name);
        if (!function)
            qCWarning(lcRender) << "FFmpeg function not found:" << name << library(which).errorString();
        return function;
    }

    const QString &error() const { return m_error; }

private:
    FfmpegLibraries()
    {
        // The versions the application was built against: another major version has another ABI.
        m_libraries[0].setFileNameAndVersion(QStringLiteral("avutil"), LIBAVUTIL_VERSION_MAJOR);
        m_libraries[1].setFileNameAndVersion(QStringLiteral("avcodec"), LIBAVCODEC_VERSION_MAJOR);
        m_libraries[2].setFileNameAndVersion(QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR);
        for (QLibrary &each : m_libraries) {
            if (each.load())
                continue;
            qCWarning(lcRender) << "cannot open FFmpeg:" << each.errorString();
            m_error = each.fileName();
            return;
        }
    }

    QLibrary &library(FfmpegLibrary which) { return m_libraries[int(which)]; }

    QLibrary m_libraries[3];
    QString m_error;
};

template <typename Function>
Function *optionalFfmpegFunction(FfmpegLibrary library, const char *name)
{
    return reinterpret_cast<Function *>(FfmpegLibraries::instance().resolve(library, name));
}

template <typename Function>
Function *requiredFfmpegFunction(FfmpegLibrary library, const char *name)
{
    if (Function *function = optionalFfmpegFunction<Function>(library, name))
        return function;
    const QString missing = FfmpegLibraries::instance().error();
    throw BrandVideoRendererError(BrandVideoRendererError::Kind::writerFailed,
                                  QStringLiteral("la bibliothèque vidéo %1 est introuvable sur cet ordinateur")
                                      .arg(missing.isEmpty() ? QString::fromLatin1(name) : missing));
}

} // namespace

} // namespace vesko

// The function's own type checks each forwarding against FFmpeg's declaration.
#define VESKO_FFMPEG_CALL(library, name, ...)                                                                          \
    static const auto real = vesko::requiredFfmpegFunction<decltype(::name)>(vesko::FfmpegLibrary::library, #name);    \
    return real(__VA_ARGS__)

#define VESKO_FFMPEG_RELEASE(library, name, ...)                                                                       \
    static const auto real = vesko::optionalFfmpegFunction<decltype(::name)>(vesko::FfmpegLibrary::library, #name);    \
    if (real)                                                                                                          \
    real(__VA_ARGS__)

extern "C" {

// libavutil
int av_strerror(int errnum, char *errbuf, size_t errbuf_size)
{
    VESKO_FFMPEG_CALL(avutil, av_strerror, errnum, errbuf, errbuf_size);
}
void av_log_set_level(int level)
{
    VESKO_FFMPEG_CALL(avutil, av_log_set_level, level);
}
AVFrame *av_frame_alloc(void)
{
    VESKO_FFMPEG_CALL(avutil, av_frame_alloc);
}
int av_frame_get_buffer(AVFrame *frame, int align)
{
    VESKO_FFMPEG_CALL(avutil, av_frame_get_buffer, frame, align);
}
int av_frame_make_writable(AVFrame *frame)
{
    VESKO_FFMPEG_CALL(avutil, av_frame_make_writable, frame);
}
void av_frame_free(AVFrame **frame)
{
    VESKO_FFMPEG_RELEASE(avutil, av_frame_free, frame);
}
int av_dict_set(AVDictionary **pm, const char *key, const char *value, int flags)
{
    VESKO_FFMPEG_CALL(avutil, av_dict_set, pm, key, value, flags);
}
void av_dict_free(AVDictionary **m)
{
    VESKO_FFMPEG_RELEASE(avutil, av_dict_free, m);
}

// libavcodec
const AVCodec *avcodec_find_encoder_by_name(const char *name)
{
    VESKO_FFMPEG_CALL(avcodec, avcodec_find_encoder_by_name, name);
}
AVCodecContext *avcodec_alloc_context3(const AVCodec *codec)
{
    VESKO_FFMPEG_CALL(avcodec, avcodec_alloc_context3, codec);
}
int avcodec_open2(AVCodecContext *avctx, const AVCodec *codec, AVDictionary **options)
{
    VESKO_FFMPEG_CALL(avcodec, avcodec_open2, avctx, codec, options);
}
int avcodec_parameters_from_context(AVCodecParameters *par, const AVCodecContext *codec)
{
    VESKO_FFMPEG_CALL(avcodec, avcodec_parameters_from_context, par, codec);
}
int avcodec_send_frame(AVCodecContext *avctx, const AVFrame *frame)
{
    VESKO_FFMPEG_CALL(avcodec, avcodec_send_frame, avctx, frame);
}
int avcodec_receive_packet(AVCodecContext *avctx, AVPacket *avpkt)
{
    VESKO_FFMPEG_CALL(avcodec, avcodec_receive_packet, avctx, avpkt);
}
void avcodec_free_context(AVCodecContext **avctx)
{
    VESKO_FFMPEG_RELEASE(avcodec, avcodec_free_context, avctx);
}
AVPacket *av_packet_alloc(void)
{
    VESKO_FFMPEG_CALL(avcodec, av_packet_alloc);
}
void av_packet_rescale_ts(AVPacket *pkt, AVRational tb_src, AVRational tb_dst)
{
    VESKO_FFMPEG_CALL(avcodec, av_packet_rescale_ts, pkt, tb_src, tb_dst);
}
void av_packet_unref(AVPacket *pkt)
{
    VESKO_FFMPEG_RELEASE(avcodec, av_packet_unref, pkt);
}
void av_packet_free(AVPacket **pkt)
{
    VESKO_FFMPEG_RELEASE(avcodec, av_packet_free, pkt);
}

// libavformat
int avformat_alloc_output_context2(AVFormatContext **ctx, const AVOutputFormat *oformat, const char *format_name,
                                   const char *filename)
{
    VESKO_FFMPEG_CALL(avformat, avformat_alloc_output_context2, ctx, oformat, format_name, filename);
}
AVStream *avformat_new_stream(AVFormatContext *s, const AVCodec *c)
{
    VESKO_FFMPEG_CALL(avformat, avformat_new_stream, s, c);
}
int avio_open(AVIOContext **s, const char *url, int flags)
{
    VESKO_FFMPEG_CALL(avformat, avio_open, s, url, flags);
}
int avformat_write_header(AVFormatContext *s, AVDictionary **options)
{
    VESKO_FFMPEG_CALL(avformat, avformat_write_header, s, options);
}
int av_interleaved_write_frame(AVFormatContext *s, AVPacket *pkt)
{
    VESKO_FFMPEG_CALL(avformat, av_interleaved_write_frame, s, pkt);
}
int av_write_trailer(AVFormatContext *s)
{
    VESKO_FFMPEG_CALL(avformat, av_write_trailer, s);
}
int avio_closep(AVIOContext **s)
{
    VESKO_FFMPEG_CALL(avformat, avio_closep, s);
}
void avformat_free_context(AVFormatContext *s)
{
    VESKO_FFMPEG_RELEASE(avformat, avformat_free_context, s);
}

} // extern "C"
