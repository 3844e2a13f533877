/*
 * Encodes one bitmap into an in-memory byte array with QImageWriter, choosing the jpeg or png
 * writer by type; a null image, a buffer that will not open and a write the writer refuses all end
 * in the same encodingFailed error.
 */
#include "render/visual/ImageEncoding.h"

#include "render/visual/BrandVisualRendererError.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace vesko {

QByteArray encodeImage(const QImage &image, ImageFileType type, double quality, bool lossless)
{
    if (image.isNull())
        throw BrandVisualRendererError(BrandVisualRendererError::Kind::encodingFailed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        throw BrandVisualRendererError(BrandVisualRendererError::Kind::encodingFailed);
    QImageWriter writer(&buffer, type == ImageFileType::jpeg ? QByteArrayLiteral("jpeg") : QByteArrayLiteral("png"));
    // Quality 0.734 becomes 73; values outside 0 to 1 are clamped first, so 1.3 becomes 100.
    if (!lossless)
        writer.setQuality(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    if (!writer.write(image))
        throw BrandVisualRendererError(BrandVisualRendererError::Kind::encodingFailed);
    return bytes;
}

} // namespace vesko
