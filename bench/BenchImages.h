#pragma once
// Image bytes for the benchmarks' fixtures: a picture drawn in memory, encoded as a file would hold it.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace vesko::bench {

// `image` encoded in `format` ("JPEG", "PNG"…); `quality` -1 is the format's default.
inline QByteArray encodedImage(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

} // namespace vesko::bench
