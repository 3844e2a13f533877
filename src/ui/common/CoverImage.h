#pragma once
// Image bytes decoded to fill a given size, for thumbnails and cards: decoded straight at the size that covers it
// (JPEG scales while decoding), then cut to it about the middle, and kept in the caller's cache.
#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QSize>

namespace vesko {

// `data` decoded to cover `size` (device pixels) and cut to it; null when the bytes are no image. Kept in `cache`
// (cost: bytes of pixels) under a key made of the bytes' size and both ends, which name an image well enough
// without hashing megabytes on every redraw.
QImage coverImage(const QByteArray &data, QSize size, QCache<QByteArray, QImage> &cache);

} // namespace vesko
