#pragma once
// Images as the bytes of a PNG file, for fixtures that store logos, photos and media the way users import them.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace vesko::test {

inline QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG of one colour.
inline QByteArray filledPng(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return pngOf(image);
}

} // namespace vesko::test
