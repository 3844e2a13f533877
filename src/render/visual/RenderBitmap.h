#pragma once
// The one pixel format of the still renderer: 8-bit premultiplied ARGB in the sRGB colour space. Every bitmap the
// renderer makes, and every image it hands back, has this format, so pictures from any source draw the same way.
#include <QColorSpace>
#include <QImage>
#include <QSize>

namespace vesko {

// The renderer's colour space. A plain value, safe to read from any thread.
const QColorSpace &renderColorSpace();

// A transparent bitmap of `size` (each side at least 1) in the renderer's format. A bitmap that cannot be
// allocated, or larger than 512 MB, comes back null; callers treat that as "no image".
QImage makeRenderBitmap(QSize size);

// True when `image` has the renderer's pixel format and colour space.
bool hasRenderFormat(const QImage &image);

} // namespace vesko
