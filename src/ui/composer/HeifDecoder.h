#pragma once
// Decodes the primary image of HEIC bytes with libheif (rotation and mirroring applied). Thread-safe; the caller
// checks sizes first with `imageSize`. A failure gives a null image or an invalid size.
#include <QByteArray>
#include <QImage>
#include <QSize>

namespace vesko {

struct HeifDecoder {
    static QSize imageSize(const QByteArray &bytes);
    static QImage decode(const QByteArray &bytes);
    // Whether libheif can be opened on this system (it is not linked: without it no HEIC photo can be read).
    static bool isAvailable();
    // Whether this libheif can write HEIC (tests make fixtures with it).
    static bool canEncode();
    // HEIC bytes of the image, or empty when no encoder is available (tests only).
    static QByteArray encode(const QImage &image);
};

} // namespace vesko
