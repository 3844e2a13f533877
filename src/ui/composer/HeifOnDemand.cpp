// libheif and the codecs it brings (x265, de265, dav1d, aom) are opened the first time a phone photo is read, not
// when the application starts: nothing links them. Each libheif function used is defined here under its own name
// and forwards to the library's, resolved on its first call; a function missing from this list shows as an
// undefined reference when linking. Without the library every call fails the way libheif reports a failure (an
// error, a null pointer, zero), so the photo is refused like an unreadable one.
#include "ui/composer/HeifDecoder.h"

#include <QLibrary>
#include <QLoggingCategory>
#include <QString>

#include <libheif/heif.h>

#include <type_traits>

namespace {

Q_LOGGING_CATEGORY(lcHeifOnDemand, "vesko.heif")

QLibrary *heifLibrary()
{
    static QLibrary *const library = [] {
        auto *opened = new QLibrary(QStringLiteral("heif"), int(LIBHEIF_NUMERIC_VERSION >> 24));
        if (!opened->load())
            qCWarning(lcHeifOnDemand) << "cannot open libheif:" << opened->errorString();
        return opened;
    }();
    return library;
}

QFunctionPointer resolveHeif(const char *name)
{
    QLibrary *const library = heifLibrary();
    if (!library->isLoaded())
        return nullptr;
    QFunctionPointer function = library->resolve(name);
    if (!function)
        qCWarning(lcHeifOnDemand) << "libheif function not found:" << name;
    return function;
}

template <typename>
struct HeifResult;
template <typename Result, typename... Arguments>
struct HeifResult<Result(Arguments...)> {
    using type = Result;
};

// What a call gives when libheif cannot be opened.
template <typename Result>
Result heifUnavailable()
{
    if constexpr (std::is_same_v<Result, heif_error>)
        return heif_error{heif_error_Unsupported_feature, heif_suberror_Unspecified, "libheif is not available"};
    else if constexpr (!std::is_void_v<Result>)
        return Result{};
}

} // namespace

bool vesko::HeifDecoder::isAvailable()
{
    return heifLibrary()->isLoaded();
}

// The function's own type checks each forwarding against libheif's declaration.
#define VESKO_HEIF_CALL(name, ...)                                                                                     \
    static const auto real = reinterpret_cast<decltype(::name) *>(resolveHeif(#name));                                 \
    if (!real)                                                                                                         \
        return heifUnavailable<HeifResult<decltype(::name)>::type>();                                                  \
    return real(__VA_ARGS__)

extern "C" {

heif_context *heif_context_alloc(void)
{
    VESKO_HEIF_CALL(heif_context_alloc);
}
void heif_context_free(heif_context *context)
{
    VESKO_HEIF_CALL(heif_context_free, context);
}
heif_error heif_context_read_from_memory_without_copy(heif_context *context, const void *mem, size_t size,
                                                      const heif_reading_options *options)
{
    VESKO_HEIF_CALL(heif_context_read_from_memory_without_copy, context, mem, size, options);
}
heif_error heif_context_get_primary_image_handle(heif_context *context, heif_image_handle **handle)
{
    VESKO_HEIF_CALL(heif_context_get_primary_image_handle, context, handle);
}
int heif_image_handle_get_width(const heif_image_handle *handle)
{
    VESKO_HEIF_CALL(heif_image_handle_get_width, handle);
}
int heif_image_handle_get_height(const heif_image_handle *handle)
{
    VESKO_HEIF_CALL(heif_image_handle_get_height, handle);
}
int heif_image_handle_has_alpha_channel(const heif_image_handle *handle)
{
    VESKO_HEIF_CALL(heif_image_handle_has_alpha_channel, handle);
}
void heif_image_handle_release(const heif_image_handle *handle)
{
    VESKO_HEIF_CALL(heif_image_handle_release, handle);
}
heif_error heif_decode_image(const heif_image_handle *handle, heif_image **image, heif_colorspace colorspace,
                             heif_chroma chroma, const heif_decoding_options *options)
{
    VESKO_HEIF_CALL(heif_decode_image, handle, image, colorspace, chroma, options);
}
heif_error heif_image_create(int width, int height, heif_colorspace colorspace, heif_chroma chroma, heif_image **image)
{
    VESKO_HEIF_CALL(heif_image_create, width, height, colorspace, chroma, image);
}
heif_error heif_image_add_plane(heif_image *image, heif_channel channel, int width, int height, int bitDepth)
{
    VESKO_HEIF_CALL(heif_image_add_plane, image, channel, width, height, bitDepth);
}
int heif_image_get_width(const heif_image *image, heif_channel channel)
{
    VESKO_HEIF_CALL(heif_image_get_width, image, channel);
}
int heif_image_get_height(const heif_image *image, heif_channel channel)
{
    VESKO_HEIF_CALL(heif_image_get_height, image, channel);
}
uint8_t *heif_image_get_plane(heif_image *image, heif_channel channel, int *stride)
{
    VESKO_HEIF_CALL(heif_image_get_plane, image, channel, stride);
}
const uint8_t *heif_image_get_plane_readonly(const heif_image *image, heif_channel channel, int *stride)
{
    VESKO_HEIF_CALL(heif_image_get_plane_readonly, image, channel, stride);
}
void heif_image_release(const heif_image *image)
{
    VESKO_HEIF_CALL(heif_image_release, image);
}
int heif_have_encoder_for_format(heif_compression_format format)
{
    VESKO_HEIF_CALL(heif_have_encoder_for_format, format);
}
heif_error heif_context_get_encoder_for_format(heif_context *context, heif_compression_format format,
                                               heif_encoder **encoder)
{
    VESKO_HEIF_CALL(heif_context_get_encoder_for_format, context, format, encoder);
}
void heif_encoder_release(heif_encoder *encoder)
{
    VESKO_HEIF_CALL(heif_encoder_release, encoder);
}
heif_error heif_context_encode_image(heif_context *context, const heif_image *image, heif_encoder *encoder,
                                     const heif_encoding_options *options, heif_image_handle **handle)
{
    VESKO_HEIF_CALL(heif_context_encode_image, context, image, encoder, options, handle);
}
heif_error heif_context_write(heif_context *context, heif_writer *writer, void *userdata)
{
    VESKO_HEIF_CALL(heif_context_write, context, writer, userdata);
}

} // extern "C"
