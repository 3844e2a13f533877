// The JPEG that Instagram is handed for each image: upright, sRGB, opaque on white, longest side capped.
#include "publishing/platforms/MetaGraphClient.h"

#include "render/visual/ImageDecoding.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>

namespace vesko {

namespace {

// `size` scaled so its longer side is at most `longestSide`, each side truncated toward zero; never enlarged.
QSize cappedSize(QSize size, int longestSide)
{
    const double scale = std::min(1.0, double(longestSide) / std::max(size.width(), size.height()));
    return {int(size.width() * scale), int(size.height() * scale)};
}

// The upright size the header announces, without decoding any pixel; invalid when the format gives none.
QSize announcedSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return {};
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}

} // namespace

std::optional<QByteArray> MetaGraphClient::instagramJPEG(const QByteArray &bytes, int longestSide)
{
    if (bytes.isEmpty() || longestSide < 1)
        return std::nullopt;
    // The output size comes from the announced size, so that an image whose short side truncates to nothing is
    // refused before any pixel is decoded.
    const QSize announced = announcedSize(bytes);
    QSize target;
    if (announced.isValid() && !announced.isEmpty()) {
        target = cappedSize(announced, longestSide);
        if (target.isEmpty())
            return std::nullopt;
    }
    // Decoded upright, in sRGB (Display-P3 and other profiles converted), scaled down while decoding.
    const int decodeSide = target.isValid() ? std::max(target.width(), target.height()) : longestSide;
    const QImage image = decodeImage(bytes, decodeSide);
    if (image.isNull())
        return std::nullopt;
    if (!target.isValid())
        target = cappedSize(image.size(), longestSide);
    if (target.isEmpty())
        return std::nullopt;

    QImage canvas(target, QImage::Format_RGB32);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The decoder rounds the short side; the output truncates it, so at most one pixel is stretched.
        if (image.size() == target)
            painter.drawImage(QPoint(0, 0), image);
        else
            painter.drawImage(QRect(QPoint(0, 0), target), image);
    }
    canvas.setColorSpace(QColorSpace(QColorSpace::SRgb));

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
