#include "render/visual/RenderBitmap.h"

#include <algorithm>

namespace vesko {

const QColorSpace &renderColorSpace()
{
    // A function-local static is initialised once, thread-safely, and then only read.
    static const QColorSpace space(QColorSpace::SRgb);
    return space;
}

QImage makeRenderBitmap(QSize size)
{
    // No visual needs more than a few tens of megabytes; a size beyond this is a fault, not a request to honour.
    constexpr qint64 largestBitmapBytes = qint64(512) * 1024 * 1024;
    const qint64 w = std::max(size.width(), 1);
    const qint64 h = std::max(size.height(), 1);
    if (w * h * 4 > largestBitmapBytes)
        return {};
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    image.setColorSpace(renderColorSpace());
    return image;
}

bool hasRenderFormat(const QImage &image)
{
    return !image.isNull() && image.format() == QImage::Format_ARGB32_Premultiplied
           && image.colorSpace() == renderColorSpace();
}

} // namespace vesko
