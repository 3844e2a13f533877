/*
 * Tests for the image helpers. decodeImage must reject bytes that are not a usable picture, scale
 * down so the longer side fits its limit while keeping the aspect ratio and at least one pixel,
 * turn EXIF-oriented JPEGs upright, convert tagged colour spaces to the render colour space, and
 * premultiply alpha. resizeImage must scale to a given width and hand back its input untouched
 * when the width already matches. Every input is built in memory: halves draws a two-colour
 * picture, encoded writes it in a chosen format, and the helpers below patch those bytes into
 * tagged or oversized files.
 */
#include "render/visual/ImageDecoding.h"
#include "render/visual/RenderBitmap.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QColorTransform>
#include <QImageWriter>
#include <QPainter>
#include <QTest>

using namespace vesko;

namespace {

// Writes the image into an in-memory buffer in the named Qt format; quality 95 keeps JPEG loss
// small enough for the colour tolerances used below.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.write(image);
    return bytes;
}

// A picture whose left half is red and right half blue, so a rotation shows in which half is where.
QImage halves(int width, int height)
{
    // The width minus width / 2 on the blue side covers odd widths: at width 5, red fills two
    // columns and blue fills three.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

// A JPEG whose EXIF orientation tag says how to turn the stored pixels upright (6: a quarter turn clockwise).
QByteArray jpegWithOrientation(const QImage &image, quint16 orientation)
{
    // The EXIF block is built as an APP1 segment: the identifier, a TIFF header, then a single
    // directory with one entry.
    QByteArray jpeg = encoded(image, "jpeg");
    QByteArray exif;
    exif += QByteArray("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2A\0\0\0\x08", 8);       // big-endian TIFF header, first directory at offset 8
    exif += QByteArray("\0\x01", 2);                   // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    // The tag value is written high byte first, matching the big-endian "MM" header.
    exif += char(orientation >> 8);
    exif += char(orientation & 0xFF);
    // A SHORT value fills only half of the four-byte value field, so it is padded with two zero
    // bytes.
    exif += QByteArray("\0\0", 2);
    exif += QByteArray("\0\0\0\0", 4); // no next directory
    QByteArray segment("\xFF\xE1", 2);
    // The JPEG segment length counts its own two length bytes but not the FF E1 marker.
    const int length = exif.size() + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += exif;
    return jpeg.insert(2, segment); // right after the start-of-image marker
}

// A PNG header that claims a picture far too large to allocate, with no pixel data after it.
QByteArray hugePngHeader()
{
    // The first 33 bytes are the 8-byte PNG signature plus the whole 25-byte IHDR chunk; nothing
    // after them is kept, so there is no pixel data.
    QByteArray png = encoded(QImage(1, 1, QImage::Format_ARGB32), "png").left(33);
    const quint32 side = 200000;
    for (int i = 0; i < 4; ++i) {
        // Shifting by 24 - 8 * i writes the most significant byte first, which puts 200000 into
        // the big-endian width field at offset 16 and the height field at offset 20.
        png[16 + i] = char(side >> (24 - 8 * i));
        png[20 + i] = char(side >> (24 - 8 * i));
    }
    return png;
}

// Compares each channel separately, alpha included, so lossy compression or colour conversion can
// move any channel by up to the tolerance.
bool sameColor(QRgb actual, QRgb expected, int tolerance)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance
           && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
           && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance
           && std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}

} // namespace

class tst_ImageDecoding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void notAnImage_data();
    void notAnImage();
    void decodedSize_data();
    void decodedSize();
    void orientationTagIsApplied_data();
    void orientationTagIsApplied();
    void otherColorSpacesAreConvertedToSrgb();
    void transparencyIsPremultiplied();
    void resize_data();
    void resize();
    void resizeToOwnWidthReturnsTheSameImage();
};

void tst_ImageDecoding::notAnImage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("Ceci n'est pas une image.");
    QTest::newRow("json") << QByteArray(R"({"logo": "https://example.com/logo.png"})");
    QTest::newRow("png signature only") << QByteArray("\x89PNG\r\n\x1a\n", 8);
    QTest::newRow("truncated jpeg") << encoded(halves(64, 64), "jpeg").left(20);
    QTest::newRow("png claiming 200000 pixels a side") << hugePngHeader();
    QTest::newRow("zero bytes") << QByteArray(4096, '\0');
}

void tst_ImageDecoding::notAnImage()
{
    QFETCH(QByteArray, bytes);
    // Each row must give a null image rather than a partial one, including the header whose
    // claimed size is too large to allocate.
    QVERIFY(decodeImage(bytes, 512).isNull());
}

void tst_ImageDecoding::decodedSize_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("maxPixelSize");
    QTest::addColumn<QSize>("expected");
    // The longer side is brought down to the limit and the other side follows: 4000 × 3000 at 512
    // gives 512 × 3000·512/4000 = 384.
    QTest::newRow("large photo") << QSize(4000, 3000) << QByteArray("jpeg") << 512 << QSize(512, 384);
    QTest::newRow("large png, taller than wide") << QSize(1500, 2000) << QByteArray("png") << 600 << QSize(450, 600);
    QTest::newRow("small image keeps its size") << QSize(100, 50) << QByteArray("png") << 512 << QSize(100, 50);
    QTest::newRow("exactly at the limit") << QSize(512, 200) << QByteArray("jpeg") << 512 << QSize(512, 200);
    // BMP has no decoder that scales while reading, so the result must still be scaled afterwards:
    // 900 × 300 at 300 gives 300 × 100.
    QTest::newRow("bmp has no scaled decoder") << QSize(900, 300) << QByteArray("bmp") << 300 << QSize(300, 100);
    // 2000 × 2 at 100 would make the height 0.1; it is kept at one pixel. Likewise a limit of 0 is
    // treated as 1, so 40 × 20 gives 1 × 1.
    QTest::newRow("thin strip keeps one pixel") << QSize(2000, 2) << QByteArray("png") << 100 << QSize(100, 1);
    QTest::newRow("limit below one reads as one") << QSize(40, 20) << QByteArray("png") << 0 << QSize(1, 1);
}

void tst_ImageDecoding::decodedSize()
{
    QFETCH(QSize, source);
    QFETCH(QByteArray, format);
    QFETCH(int, maxPixelSize);
    QFETCH(QSize, expected);
    const QImage image = decodeImage(encoded(halves(source.width(), source.height()), format), maxPixelSize);
    QCOMPARE(image.size(), expected);
    QVERIFY(hasRenderFormat(image));
}

void tst_ImageDecoding::orientationTagIsApplied_data()
{
    QTest::addColumn<int>("maxPixelSize");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("full size") << 1000 << QSize(200, 400);
    QTest::newRow("scaled while decoding") << 100 << QSize(50, 100);
}

void tst_ImageDecoding::orientationTagIsApplied()
{
    QFETCH(int, maxPixelSize);
    QFETCH(QSize, expected);
    // Stored lying on its side, 400 × 200; upright it is 200 × 400 with the stored left half on top.
    const QImage image = decodeImage(jpegWithOrientation(halves(400, 200), 6), maxPixelSize);
    QCOMPARE(image.size(), expected);
    const int x = image.width() / 2;
    // Samples are taken a quarter and three quarters of the way down the middle column, away from
    // the edge between the colours, with a tolerance of 24 for JPEG loss.
    QVERIFY(sameColor(image.pixel(x, image.height() / 4), qRgb(255, 0, 0), 24));
    QVERIFY(sameColor(image.pixel(x, image.height() * 3 / 4), qRgb(0, 0, 255), 24));
}

void tst_ImageDecoding::otherColorSpacesAreConvertedToSrgb()
{
    const QColor p3Color = QColor::fromRgb(200, 100, 50);
    QImage wide(8, 8, QImage::Format_RGB32);
    wide.fill(p3Color);
    wide.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QImage image = decodeImage(encoded(wide, "png"), 64);
    QVERIFY(hasRenderFormat(image));
    // The expected pixel goes through the same conversion to renderColorSpace() that the decoder
    // is expected to apply.
    const QColorTransform toSrgb = QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(renderColorSpace());
    const QRgb expected = toSrgb.map(p3Color.rgb());
    // This guards against a conversion that does nothing, which would let an unconverted image
    // pass.
    QVERIFY(expected != p3Color.rgb());
    QVERIFY2(sameColor(image.pixel(4, 4), expected, 2), qPrintable(QColor(image.pixel(4, 4)).name()));
}

void tst_ImageDecoding::transparencyIsPremultiplied()
{
    QImage logo(4, 4, QImage::Format_ARGB32);
    logo.fill(qRgba(255, 0, 0, 128));
    const QImage image = decodeImage(encoded(logo, "png"), 64);
    QVERIFY(hasRenderFormat(image));
    // Reads the first stored word straight from the scanline, so the check sees the value as kept
    // in memory.
    const QRgb stored = reinterpret_cast<const QRgb *>(image.constScanLine(0))[0];
    QCOMPARE(qAlpha(stored), 128);
    // Red 255 at alpha 128, once premultiplied, becomes 255 × 128 / 255 = 128.
    QCOMPARE(qRed(stored), 128);
}

void tst_ImageDecoding::resize_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("width");
    QTest::addColumn<QSize>("expected");
    // The height follows the ratio and is rounded: 333 × 320 / 1000 = 106.56 becomes 107, and 4 ×
    // 1 to width 2 gives a height of 0.5, which rounds up to 1.
    QTest::newRow("thumbnail") << QSize(1000, 333) << 320 << QSize(320, 107);
    QTest::newRow("half rounds away from zero") << QSize(4, 1) << 2 << QSize(2, 1);
    QTest::newRow("width zero reads as one") << QSize(1000, 333) << 0 << QSize(1, 1);
    QTest::newRow("enlarged") << QSize(10, 20) << 30 << QSize(30, 60);
}

void tst_ImageDecoding::resize()
{
    QFETCH(QSize, source);
    QFETCH(int, width);
    QFETCH(QSize, expected);
    const QImage image = resizeImage(halves(source.width(), source.height()), width);
    QCOMPARE(image.size(), expected);
    QVERIFY(hasRenderFormat(image));
}

void tst_ImageDecoding::resizeToOwnWidthReturnsTheSameImage()
{
    const QImage source = decodeImage(encoded(halves(50, 30), "png"), 100);
    // Equal cache keys mean the very same image data came back, not a rescaled copy; a null input
    // stays null.
    QCOMPARE(resizeImage(source, 50).cacheKey(), source.cacheKey());
    QVERIFY(resizeImage(QImage(), 10).isNull());
}

VESKO_GUI_TEST_MAIN(tst_ImageDecoding)
#include "tst_ImageDecoding.moc"
