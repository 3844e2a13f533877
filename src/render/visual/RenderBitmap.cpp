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
    QImage image(std::max(size.width(), 1), std::max(size.height(), 1), QImage::Format_ARGB32_Premultiplied);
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
