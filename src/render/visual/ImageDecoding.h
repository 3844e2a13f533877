#pragma once
// Turns image bytes that a user supplied (logos, screenshots, photos) into bitmaps the renderers can draw: decoded
// upright (the photo's orientation tag applied), scaled down while decoding so a large photo is never held at full
// size, converted to sRGB, in the renderer's pixel format (RenderBitmap.h). Safe from any thread; the returned
// images belong to the caller.
#include <QByteArray>
#include <QImage>

namespace vesko {

// Decodes `data` with its longer side scaled down to at most `maxPixelSize` pixels (smaller images keep their size;
// a limit below 1 reads as 1). Bytes that are not a readable image, or an image too large to allocate, give a null
// image: "no image", never a crash.
QImage decodeImage(const QByteArray &data, int maxPixelSize);

// `image` in the renderer's pixel format and colour space; an image with another colour space has its colours
// converted, one without a colour space is taken as sRGB. A null image stays null.
QImage normalizeImage(const QImage &image);

// `image` scaled to `width` pixels (at least 1) with its aspect ratio kept, height rounded half away from zero and
// at least 1, in the renderer's format. The image itself when it already has that width or is empty.
QImage resizeImage(const QImage &image, int width);

} // namespace vesko
