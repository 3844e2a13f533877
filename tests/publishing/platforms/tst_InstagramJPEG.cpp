// The JPEG Instagram is handed: longest side capped (never enlarged, short side truncated), transparency on white,
// the photo's orientation tag applied, Display-P3 colours converted to sRGB, and nothing for what is not an image.
#include "publishing/platforms/MetaGraphClient.h"

#include "support/TestMain.h"
#include <QBuffer>
#include <QColorSpace>
#include <QColorTransform>
#include <QImageWriter>
#include <QPainter>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// Encodes an image in memory with the given Qt image format and quality, giving the bytes
// instagramJPEG takes as input.
QByteArray encoded(const QImage &image, const char *format, int quality = 85)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// An absent result decodes to a null QImage, whose size is invalid.
QImage decoded(const std::optional<QByteArray> &jpeg)
{
    return jpeg ? QImage::fromData(*jpeg, "JPEG") : QImage();
}

// An APP1 segment holding only the orientation tag, put right after the JPEG's start marker.
QByteArray withOrientation(const QByteArray &jpeg, quint16 orientation)
{
    QByteArray exif = "\xFF\xE1"_ba;
    const QByteArray payload = "Exif\0\0"_ba + "MM\0\x2A\0\0\0\x08"_ba + "\0\x01"_ba + "\x01\x12\0\x03\0\0\0\x01"_ba
                               + char(orientation >> 8) + char(orientation & 0xff) + "\0\0"_ba + "\0\0\0\0"_ba;
    // The two length bytes count themselves and the payload, but not the FF E1 marker, as JPEG
    // segment lengths do.
    const int length = int(payload.size()) + 2;
    exif += char(length >> 8);
    exif += char(length & 0xff);
    exif += payload;
    // The segment is inserted after the first two bytes, the start-of-image marker, so it comes
    // before everything the encoder wrote.
    return jpeg.left(2) + exif + jpeg.mid(2);
}

// Each channel is compared separately within the tolerance, since JPEG compression shifts flat
// colours by a few levels.
bool near(QRgb pixel, QColor expected, int tolerance = 6)
{
    return qAbs(qRed(pixel) - expected.red()) <= tolerance && qAbs(qGreen(pixel) - expected.green()) <= tolerance
           && qAbs(qBlue(pixel) - expected.blue()) <= tolerance;
}

QString describe(QRgb pixel)
{
    return u"(%1, %2, %3)"_s.arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

} // namespace

class tst_InstagramJPEG : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizes_data();
    void sizes();
    void transparencyOnWhite();
    void orientationApplied();
    void displayP3ToSRGB();
};

void tst_InstagramJPEG::sizes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("longest");
    QTest::addColumn<QSize>("expected"); // invalid: absent

    const auto photo = [](int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        return encoded(image, "jpeg", 50);
    };
    // Scaling keeps the ratio: 4000x3000 capped at 1440 gives 1440 by 3000*1440/4000 = 1080, and
    // 2000x4000 gives 720x1440.
    QTest::newRow("landscape 4000x3000") << photo(4000, 3000) << 1440 << QSize(1440, 1080);
    QTest::newRow("portrait 2000x4000") << photo(2000, 4000) << 1440 << QSize(720, 1440);
    QTest::newRow("small kept") << photo(1000, 800) << 1440 << QSize(1000, 800);
    // For 1441x999, 999*1440/1441 is 998.3, which is kept as 998 rather than rounded up.
    QTest::newRow("truncated not rounded") << photo(1441, 999) << 1440 << QSize(1440, 998);
    // For 3000x1, 1*1440/3000 truncates to 0, leaving no valid image, so the result is absent.
    QTest::newRow("short side truncates to 0") << photo(3000, 1) << 1440 << QSize();
    // Only the size of this PNG matters: 3000x2000 gives 1440x960.
    QTest::newRow("png") << encoded(QImage(3000, 2000, QImage::Format_ARGB32), "png") << 1440 << QSize(1440, 960);
    QTest::newRow("not an image") << "GIF89a but not really"_ba << 1440 << QSize();
    QTest::newRow("empty") << QByteArray() << 1440 << QSize();
}

void tst_InstagramJPEG::sizes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, longest);
    QFETCH(QSize, expected);
    const std::optional<QByteArray> jpeg = MetaGraphClient::instagramJPEG(bytes, longest);
    // An invalid expected size means no JPEG should come back at all.
    QCOMPARE(jpeg.has_value(), expected.isValid());
    if (!jpeg)
        return;
    // The output must begin with the JPEG start-of-image marker, whatever the input format was.
    QVERIFY(jpeg->startsWith("\xFF\xD8"));
    QCOMPARE(decoded(jpeg).size(), expected);
}

void tst_InstagramJPEG::transparencyOnWhite()
{
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.fillRect(QRect(50, 25, 100, 50), Qt::black);
        painter.fillRect(QRect(0, 0, 20, 20), QColor(255, 0, 0, 128));
    }
    const QImage out = decoded(MetaGraphClient::instagramJPEG(encoded(image, "png"), 1440));
    QCOMPARE(out.size(), QSize(200, 100));
    QVERIFY2(near(out.pixel(190, 90), Qt::white), qPrintable(describe(out.pixel(190, 90))));
    QVERIFY2(near(out.pixel(100, 50), Qt::black), qPrintable(describe(out.pixel(100, 50))));
    // Half-transparent red over white is pink, not dark red.
    QVERIFY2(near(out.pixel(8, 8), QColor(255, 127, 127), 10), qPrintable(describe(out.pixel(8, 8))));
}

void tst_InstagramJPEG::orientationApplied()
{
    // Stored 400x200, left half red and right half blue, tagged "rotate 90° clockwise": upright it is 200x400
    // with red on top.
    QImage stored(400, 200, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    // The temporary QPainter ends with this statement, so the red is drawn before the image is
    // encoded.
    QPainter(&stored).fillRect(QRect(0, 0, 200, 200), Qt::red);
    const QByteArray tagged = withOrientation(encoded(stored, "jpeg", 95), 6);

    const QImage out = decoded(MetaGraphClient::instagramJPEG(tagged, 1440));
    QCOMPARE(out.size(), QSize(200, 400));
    // Once the 400x200 picture is rotated to 200x400, the red left half sits in the top 200 rows
    // and the blue half in the bottom ones.
    QVERIFY2(near(out.pixel(100, 60), Qt::red, 30), qPrintable(describe(out.pixel(100, 60))));
    QVERIFY2(near(out.pixel(100, 340), Qt::blue, 30), qPrintable(describe(out.pixel(100, 340))));

    // Scaled too: the cap applies to the upright size.
    const QImage small = decoded(MetaGraphClient::instagramJPEG(tagged, 100));
    // The upright 200x400 capped at 100 gives 50x100; capping the stored 400x200 would have given
    // 100x50.
    QCOMPARE(small.size(), QSize(50, 100));
}

void tst_InstagramJPEG::displayP3ToSRGB()
{
    const QColor p3(200, 120, 60);
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(p3);
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QByteArray png = encoded(image, "png");
    QCOMPARE(QImage::fromData(png).colorSpace(), QColorSpace(QColorSpace::DisplayP3));

    // Qt's own P3-to-sRGB transform gives the reference colour, so the test does not depend on
    // hand-computed values.
    const QColor expected =
        QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(p3);
    // This guards the test itself: if the two spaces mapped this colour to itself, an unconverted
    // image would also pass.
    QVERIFY(expected != p3);
    const QImage out = decoded(MetaGraphClient::instagramJPEG(png, 1440));
    // The output may carry no colour space or sRGB, but no longer P3.
    QVERIFY(!out.colorSpace().isValid() || out.colorSpace() == QColorSpace(QColorSpace::SRgb));
    QVERIFY2(near(out.pixel(32, 32), expected, 3),
             qPrintable(describe(out.pixel(32, 32)) + u" expected "_s + describe(expected.rgb())));
}

VESKO_TEST_MAIN(tst_InstagramJPEG)
#include "tst_InstagramJPEG.moc"
