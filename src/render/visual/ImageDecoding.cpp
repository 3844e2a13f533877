#include "render/visual/ImageDecoding.h"

#include "render/visual/RenderBitmap.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

// The size of `source` with its longer side brought down to `maxPixelSize`, the aspect ratio kept.
QSize cappedSize(QSize source, int maxPixelSize)
{
    const int longer = std::max(source.width(), source.height());
    if (longer <= maxPixelSize)
        return source;
    const double factor = double(maxPixelSize) / longer;
    return {std::max(1, int(std::lround(source.width() * factor))),
            std::max(1, int(std::lround(source.height() * factor)))};
}

// One read of `data`. With `scaledDecode` the reader is told the capped size up front, so formats that can decode
// at a reduced size (JPEG) never build the full bitmap. The reader applies the orientation tag after scaling; the
// cap keeps the aspect ratio, so stored and upright sizes scale alike.
QImage read(const QByteArray &data, int maxPixelSize, bool scaledDecode)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    if (scaledDecode) {
        const QSize stored = reader.size();
        if (stored.isValid() && !stored.isEmpty()) {
            const QSize target = cappedSize(stored, maxPixelSize);
            if (target != stored)
                reader.setScaledSize(target);
        }
    }
    return reader.read();
}

} // namespace

QImage decodeImage(const QByteArray &data, int maxPixelSize)
{
    if (data.isEmpty())
        return {};
    const int limit = std::max(maxPixelSize, 1);
    QImage image = read(data, limit, true);
    // Some handlers refuse a scaled read of a file they can otherwise read; try once more at full size. The
    // reader's allocation limit still keeps a hostile header from claiming all memory.
    if (image.isNull())
        image = read(data, limit, false);
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return {};
    // Formats that report no size up front, and the retry above, decode at full size: cap them here too.
    const QSize target = cappedSize(image.size(), limit);
    if (target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return normalizeImage(image);
}

QImage normalizeImage(const QImage &image)
{
    if (image.isNull())
        return image;
    if (hasRenderFormat(image))
        return image;
    const QColorSpace source = image.colorSpace();
    QImage converted = image;
    if (source.isValid() && source != renderColorSpace()) {
        // Convert colours on straight (not premultiplied) 8-bit pixels so faint pixels keep their hue.
        converted = converted.convertToFormat(converted.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                          : QImage::Format_RGB32);
        converted.convertToColorSpace(renderColorSpace());
    }
    converted = converted.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (converted.isNull())
        return image;
    converted.setColorSpace(renderColorSpace());
    return converted;
}

QImage resizeImage(const QImage &image, int width)
{
    const int target = std::max(width, 1);
    if (image.width() == 0 || image.width() == target)
        return image;
    const int height = std::max(1, int(std::lround(double(image.height()) * target / image.width())));
    const QImage scaled = normalizeImage(image).scaled(target, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return image;
    return normalizeImage(scaled);
}

} // namespace vesko
