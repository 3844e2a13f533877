// The JPEG that Instagram is handed for each image: upright, sRGB, opaque on white, longest side capped.
#include "publishing/platforms/MetaGraphClient.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace vesko {

namespace {

// `size` scaled so its longer side is at most `longestSide`, each side truncated toward zero; never enlarged.
QSize cappedSize(QSize size, int longestSide)
{
    const double scale = std::min(1.0, double(longestSide) / std::max(size.width(), size.height()));
    return {int(size.width() * scale), int(size.height() * scale)};
}

// The upright image, decoded straight at `target` when the format can (JPEG scales while decoding, so a large
// photo is never held at full size). Null when the bytes are not an image.
QImage decodeUpright(const QByteArray &bytes, int longestSide, QSize &target)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        // The orientation tag is applied after the scaled decode: ask for the stored orientation's size.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        target = cappedSize(turned ? stored.transposed() : stored, longestSide);
        if (target.isEmpty())
            return {};
        reader.setScaledSize(turned ? target.transposed() : target);
        reader.setQuality(100);
        QImage image = reader.read();
        if (!image.isNull())
            return image;
        buffer.seek(0);
    }
    // Formats that give no size up front, or refuse a scaled decode: read whole, scale below.
    QImageReader whole(&buffer);
    whole.setDecideFormatFromContent(true);
    whole.setAutoTransform(true);
    QImage image = whole.read();
    if (!image.isNull())
        target = cappedSize(image.size(), longestSide);
    return image;
}

} // namespace

std::optional<QByteArray> MetaGraphClient::instagramJPEG(const QByteArray &bytes, int longestSide)
{
    if (bytes.isEmpty() || longestSide < 1)
        return std::nullopt;
    QSize target;
    QImage image = decodeUpright(bytes, longestSide, target);
    if (image.isNull() || target.isEmpty())
        return std::nullopt;

    const QColorSpace sRgb(QColorSpace::SRgb);
    if (image.colorSpace().isValid() && image.colorSpace() != sRgb) {
        // Straight (not premultiplied) pixels, so faint transparent pixels keep their colour.
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.convertToColorSpace(sRgb);
    }

    QImage canvas(target, QImage::Format_RGB32);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (image.size() != target)
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QPoint(0, 0), image);
    }

    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(90);
    if (!writer.write(canvas))
        return std::nullopt;
    return jpeg;
}

} // namespace vesko
