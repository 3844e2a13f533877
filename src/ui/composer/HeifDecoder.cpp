/*
 * Wraps libheif's C objects in unique_ptrs with matching release functions, so every early return
 * frees what was already allocated. imageSize and decode share primaryHandle, which fills a
 * context owned by the caller. Each caller declares that context before the handle, so the handle
 * is released before the context is freed. decode converts the primary image to interleaved RGB or
 * RGBA and copies it into a QImage. encode goes the other way for fixtures: it copies RGB rows
 * into a new heif image, encodes it as HEVC and collects the output through a writer callback.
 */
#include "ui/composer/HeifDecoder.h"

#include <libheif/heif.h>

#include <memory>

namespace vesko {

namespace {

struct ContextDeleter {
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image *i) const { heif_image_release(i); }
};
struct EncoderDeleter {
    void operator()(heif_encoder *e) const { heif_encoder_release(e); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Image = std::unique_ptr<heif_image, ImageDeleter>;

// The bytes must outlive the returned handle: they are read in place.
Handle primaryHandle(const QByteArray &bytes, Context &context)
{
    // The context lives in the caller's unique_ptr so that it outlives the handle returned here.
    context.reset(heif_context_alloc());
    if (!context)
        return {};
    // Without a copy, libheif reads `bytes` in place; in both callers `bytes` is a parameter that
    // stays alive until they return.
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr).code
        != heif_error_Ok)
        return {};
    heif_image_handle *handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return {};
    // Ownership of the handle passes to the returned Handle, which releases it.
    return Handle(handle);
}

} // namespace

QSize HeifDecoder::imageSize(const QByteArray &bytes)
{
    Context context;
    const Handle handle = primaryHandle(bytes, context);
    if (!handle)
        return {};
    // Reads the dimensions from the handle alone, before any pixel is decoded, so callers can
    // check the pixel cap cheaply.
    return QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
}

QImage HeifDecoder::decode(const QByteArray &bytes)
{
    Context context;
    const Handle handle = primaryHandle(bytes, context);
    if (!handle)
        return {};
    // The chroma follows the alpha channel: RGBA pairs with Format_RGBA8888 (4 bytes per pixel)
    // and RGB with Format_RGB888 (3 bytes per pixel).
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    heif_image *raw = nullptr;
    if (heif_decode_image(handle.get(), &raw, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
            .code
        != heif_error_Ok)
        return {};
    // From here on, the decoded image is released on every return.
    const Image image(raw);
    int stride = 0;
    // The stride may be larger than width × bytes per pixel, which is why it is handed to QImage
    // as given.
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0)
        return {};
    // copy(): the plane goes with the heif image.
    return QImage(plane, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888).copy();
}

bool HeifDecoder::canEncode()
{
    // A non-zero result means an HEVC encoder exists. When libheif cannot be opened, the
    // forwarding function returns zero, so this is false.
    return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

QByteArray HeifDecoder::encode(const QImage &source)
{
    if (!canEncode())
        return {};
    // RGB888 makes every row exactly width × 3 bytes and drops any alpha channel, matching the
    // interleaved RGB plane created below.
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    Context context(heif_context_alloc());
    heif_encoder *rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return {};
    const std::unique_ptr<heif_encoder, EncoderDeleter> encoder(rawEncoder);
    heif_image *rawImage = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage).code
        != heif_error_Ok)
        return {};
    const Image image(rawImage);
    heif_image_add_plane(image.get(), heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    // libheif may pad rows, so rows are copied one at a time at stride offsets. For example, a
    // width of 10 copies 30 bytes into each stride-sized row.
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return {};
    QByteArray out;
    // The writer is zero-initialised apart from the API version and the write callback.
    heif_writer writer{};
    writer.writer_api_version = 1;
    // A captureless lambda converts to the plain function pointer libheif expects; userdata is
    // `out`, passed to heif_context_write below.
    writer.write = [](heif_context *, const void *data, size_t size, void *userdata) {
        static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    // On failure, any partial output in `out` is dropped and an empty array is returned.
    if (heif_context_write(context.get(), &writer, &out).code != heif_error_Ok)
        return {};
    return out;
}

} // namespace vesko
