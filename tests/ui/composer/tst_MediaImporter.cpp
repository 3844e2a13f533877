/*
 * Tests how MediaImporter recognises a file by its content, re-encodes it and enforces size and
 * pixel caps. The helpers in the anonymous namespace build the inputs: samples encoded by Qt, a
 * PNG assembled by hand whose header claims a huge picture, and ISO box sequences (ftyp, mdat)
 * that mimic MP4, QuickTime, M4A, AVIF and HEIC signatures. importTable writes each row's bytes to
 * a temporary file under the row's file name, runs importFile on it, and checks the MIME type, the
 * kind, and whether the bytes were kept unchanged. The other cases call importBytes, the
 * asynchronous importData and unreadableText directly. The HEIC case is skipped when no HEVC
 * encoder is available.
 */
#include "support/StartedTask.h"

#include "ui/composer/HeifDecoder.h"
#include "ui/composer/MediaImporter.h"

#include "support/TestMain.h"
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

QImage sample(bool alpha)
{
    // A 40 × 30 sample, 1200 pixels. The alpha variant is half-transparent, so any format that
    // keeps alpha has some to keep.
    QImage image(40, 30, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(255, 0, 0, 120) : QColor(30, 120, 200));
    QPainter p(&image);
    p.fillRect(5, 5, 10, 10, Qt::yellow);
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Returns an empty array when the writer fails, for instance for a format this Qt build cannot
    // write.
    return writer.write(image) ? out : QByteArray();
}

// The standard CRC-32 that PNG uses for its chunks, computed bit by bit. 0u - (crc & 1u) is all
// ones when the low bit is set and zero otherwise, so the polynomial is XORed in without a branch.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray be32(quint32 v)
{
    // Big-endian, most significant byte first: 13 becomes 00 00 00 0D.
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return out;
}

// A valid PNG header claiming 60000 × 60000 pixels, followed by almost nothing: a decompression bomb's shape.
QByteArray pngBomb()
{
    // Type, width, height, then the five remaining IHDR fields: 4 + 4 + 5 = 13 bytes, which
    // matches the length written below.
    QByteArray ihdr = "IHDR" + be32(60000) + be32(60000) + QByteArray("\x08\x02\x00\x00\x00", 5);
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    // A chunk is its length, then type and data, then a CRC over type and data. The CRCs are
    // correct, so a reader gets past the chunk checks to the claimed size.
    out += be32(13) + ihdr + be32(crc32(ihdr));
    // Sixteen bytes of IDAT cannot hold 60000 × 60000 pixels, and no IEND chunk follows.
    QByteArray idat = "IDAT" + QByteArray(16, '\0');
    out += be32(16) + idat + be32(crc32(idat));
    return out;
}

QByteArray box(const QByteArray &type, const QByteArray &payload)
{
    // An ISO box: a 32-bit size that counts its own 8-byte header, then the type, then the
    // payload. An empty payload gives size 8.
    return be32(quint32(8 + payload.size())) + type + payload;
}

QByteArray ftyp(const QByteArray &major, const QList<QByteArray> &compatible)
{
    // Major brand, then a zero minor version of 4 bytes, then the compatible brands. For four
    // brands the payload is 24 bytes, so the box is 32.
    QByteArray payload = major + QByteArray(4, '\0');
    for (const QByteArray &brand : compatible)
        payload += brand;
    // The 64-byte mdat gives the file a body after its signature: 72 more bytes.
    return box("ftyp", payload) + box("mdat", QByteArray(64, '\x11'));
}

} // namespace

// x265, which libheif uses to make the HEIC fixture, keeps one buffer until the process ends.
extern "C" const char *__lsan_default_suppressions()
{
    // LeakSanitizer reads its suppression list from this function. The pattern hides leak reports
    // whose stack goes through libx265.
    return "leak:libx265\n";
}

// Declaring these types lets them serve as QTest data columns and QFETCH targets.
Q_DECLARE_METATYPE(vesko::MediaImporter::Accept)
Q_DECLARE_METATYPE(vesko::MediaImporter::Limits)

class tst_MediaImporter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void importTable_data();
    void importTable();
    void sizeAndPixelCaps_data();
    void sizeAndPixelCaps();
    void heicIsReencodedToJpeg();
    void fileLargerThanTheCapIsNotRead();
    void batchRunsOffTheMainThreadInOrder();
    void unreadableNamesOnlyWhatCanBeRead_data();
    void unreadableNamesOnlyWhatCanBeRead();
};

void tst_MediaImporter::importTable_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<MediaImporter::Accept>("accept");
    QTest::addColumn<QString>("mimeType"); // empty: refused
    // True when the stored data is byte for byte the input.
    QTest::addColumn<bool>("keptAsIs");

    const auto images = MediaImporter::Accept::images;
    const auto both = MediaImporter::Accept::imagesAndVideos;
    const QByteArray png = encoded(sample(true), "png");
    const QByteArray jpeg = encoded(sample(false), "jpeg");
    // The upper-case extension still imports as PNG.
    QTest::newRow("PNG kept") << u"Photo.PNG"_s << png << images << u"image/png"_s << true;
    QTest::newRow("JPEG kept") << u"photo.jpg"_s << jpeg << images << u"image/jpeg"_s << true;
    // The type comes from the content, not from the name: JPEG bytes under .png are kept as
    // image/jpeg.
    QTest::newRow("JPEG named .png is a JPEG") << u"fake.png"_s << jpeg << images << u"image/jpeg"_s << true;
    // Qt writes no GIF: two hand-made 1 × 1 pictures, opaque and with a transparent colour.
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                         ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                         35);
    const QByteArray transparentGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                                    "!\xf9\x04\x01\x00\x00\x00\x00"
                                    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                                    43);
    // Formats other than PNG and JPEG are re-encoded: to JPEG when opaque, to PNG when the picture
    // has transparency.
    QTest::newRow("GIF re-encoded") << u"anim.gif"_s << gif << images << u"image/jpeg"_s << false;
    QTest::newRow("transparent GIF becomes PNG")
        << u"clear.gif"_s << transparentGif << images << u"image/png"_s << false;
    QTest::newRow("BMP re-encoded") << u"scan.bmp"_s << encoded(sample(false), "bmp") << images << u"image/jpeg"_s
                                    << false;
    // encoded() would return empty bytes for a format this Qt cannot write, so those rows are
    // added only when the writer exists.
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    if (writable.contains("tiff")) {
        QTest::newRow("TIFF with alpha becomes PNG")
            << u"scan.tiff"_s << encoded(sample(true), "tiff") << images << u"image/png"_s << false;
    }
    if (writable.contains("webp")) {
        QTest::newRow("WebP re-encoded") << u"web.webp"_s << encoded(sample(false), "webp") << images << u"image/jpeg"_s
                                         << false;
    }
    QTest::newRow("text named .png") << u"notes.png"_s << QByteArray("hello, this is text") << images << QString()
                                     << false;
    // The first 60 bytes of a real PNG: a readable header over a body that is cut short.
    QTest::newRow("truncated PNG") << u"cut.png"_s << png.left(60) << images << QString() << false;
    QTest::newRow("empty file") << u"empty.jpg"_s << QByteArray() << images << QString() << false;
    // Refused under the default Limits although its header and CRCs are valid.
    QTest::newRow("PNG bomb") << u"bomb.png"_s << pngBomb() << images << QString() << false;

    // A 32-byte ftyp followed by a 72-byte mdat, 104 bytes in all.
    const QByteArray mp4 = ftyp("isom", {"isom", "iso2", "avc1", "mp41"});
    const QByteArray mov = ftyp("qt  ", {"qt  "});
    QTest::newRow("MP4 signature") << u"clip.mp4"_s << mp4 << both << u"video/mp4"_s << true;
    // The ftyp brand wins over the .mov extension.
    QTest::newRow("MP4 named .mov") << u"clip.mov"_s << mp4 << both << u"video/mp4"_s << true;
    QTest::newRow("QuickTime signature") << u"clip.MOV"_s << mov << both << u"video/quicktime"_s << true;
    // No ftyp at all: an empty 8-byte "wide" box followed by mdat is still taken as QuickTime.
    QTest::newRow("old QuickTime without ftyp")
        << u"old.mov"_s << box("wide", {}) + box("mdat", QByteArray(32, '\1')) << both << u"video/quicktime"_s << true;
    QTest::newRow("M4V brand") << u"clip.m4v"_s << ftyp("M4V ", {"M4V ", "mp42"}) << both << u"video/mp4"_s << true;
    QTest::newRow(".mp4 that is not MP4")
        << u"fake.mp4"_s << QByteArray("RIFF\0\0\0\0AVI LIST", 16) << both << QString() << false;
    // An audio-only brand is refused even under a .mp4 name.
    QTest::newRow("audio-only M4A") << u"song.mp4"_s << ftyp("M4A ", {"M4A ", "mp42"}) << both << QString() << false;
    // A valid MP4 is refused when the caller accepts only images.
    QTest::newRow("video where only images go") << u"clip.mp4"_s << mp4 << images << QString() << false;
    // Both of these carry mif1, but an avif major brand is not read as HEIC, and a heic brand over
    // filler bytes cannot decode.
    QTest::newRow("AVIF is not taken for HEIC")
        << u"photo.heic"_s << ftyp("avif", {"avif", "mif1", "miaf"}) << images << QString() << false;
    QTest::newRow("HEIC brand with broken body")
        << u"photo.heic"_s << ftyp("heic", {"mif1", "heic"}) << images << QString() << false;
}

void tst_MediaImporter::importTable()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(MediaImporter::Accept, accept);
    QFETCH(QString, mimeType);
    QFETCH(bool, keptAsIs);

    // The directory and the file written into it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    // Default-constructed Limits: the caps that apply in normal use.
    const MediaImportResult result = MediaImporter::importFile(path, accept, MediaImporter::Limits{});
    if (mimeType.isEmpty()) {
        // If the import wrongly succeeds, the message shows which MIME type it chose.
        QVERIFY2(!result.ok(), qPrintable(result.media ? result.media->mimeType : QString()));
        // The refusal names the file between guillemets with spaces inside them, so importFile
        // adds the quoting around the bare file name.
        QVERIFY2(result.error.contains(u"« "_s + fileName + u" »"_s), qPrintable(result.error));
        return;
    }
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.media->mimeType, mimeType);
    QCOMPARE(result.media->kind, mimeType.startsWith(u"video/"_s) ? MediaKind::video : MediaKind::image);
    QCOMPARE(result.media->data == bytes, keptAsIs);
    if (result.media->kind == MediaKind::image) {
        // What is stored always decodes, and as the type it claims.
        QByteArray stored = result.media->data;
        QBuffer buffer(&stored);
        QImageReader reader(&buffer);
        // QImageReader detects the format from the stored bytes themselves, so this proves the
        // data really is PNG for image/png and JPEG otherwise.
        QCOMPARE(QString::fromLatin1(reader.format()), mimeType == u"image/png"_s ? u"png"_s : u"jpeg"_s);
        QVERIFY(!reader.read().isNull());
    }
}

void tst_MediaImporter::sizeAndPixelCaps_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<MediaImporter::Limits>("limits");
    QTest::addColumn<QString>("message");

    const QByteArray png = encoded(sample(false), "png");
    MediaImporter::Limits smallFiles;
    // One byte under the PNG's size. Sizes below a megabyte show as 0 Mo in the message.
    smallFiles.maxImageBytes = png.size() - 1;
    QTest::newRow("image over the byte cap")
        << png << smallFiles << u"Le fichier est trop lourd (0 Mo) : la limite est de 0 Mo."_s;
    MediaImporter::Limits fewPixels;
    // 1199 pixels, one under 40 × 30, is shown as 0 mégapixels. The message gives the real
    // dimensions.
    fewPixels.maxPixels = 40 * 30 - 1;
    QTest::newRow("image over the pixel cap")
        << png << fewPixels << u"Le fichier est trop grande (40 × 30 pixels) : la limite est de 0 mégapixels."_s;
    MediaImporter::Limits exact;
    // Caps equal to the exact byte and pixel counts are accepted, so both limits are inclusive.
    exact.maxPixels = 40 * 30;
    exact.maxImageBytes = png.size();
    QTest::newRow("exactly at both caps") << png << exact << QString();
    MediaImporter::Limits smallVideos;
    // The mp42 file is a 20-byte ftyp plus a 72-byte mdat, 92 bytes, well over 10.
    smallVideos.maxVideoBytes = 10;
    QTest::newRow("video over its cap") << ftyp("mp42", {"mp42"}) << smallVideos
                                        << u"Le fichier est trop lourd (0 Mo) : la limite est de 0 Mo."_s;
}

void tst_MediaImporter::sizeAndPixelCaps()
{
    QFETCH(QByteArray, bytes);
    QFETCH(MediaImporter::Limits, limits);
    QFETCH(QString, message);
    const MediaImportResult result = MediaImporter::importBytes(bytes, u"Le fichier"_s,
                                                                MediaImporter::Accept::imagesAndVideos, limits);
    QCOMPARE(result.error, message);
    QCOMPARE(result.ok(), message.isEmpty());
}

void tst_MediaImporter::heicIsReencodedToJpeg()
{
    if (!HeifDecoder::canEncode())
        QSKIP("this libheif has no HEVC encoder, so no HEIC fixture can be made here");
    const QByteArray heic = HeifDecoder::encode(sample(false));
    QVERIFY(!heic.isEmpty());
    // The content is recognised as HEIC from its own bytes, and imageSize reads the dimensions
    // without a full import.
    QCOMPARE(MediaImporter::sniff(heic), MediaImporter::Format::heic);
    QCOMPARE(HeifDecoder::imageSize(heic), QSize(40, 30));

    const MediaImportResult result = MediaImporter::importBytes(heic, u"« IMG_0001.HEIC »"_s,
                                                                MediaImporter::Accept::images, {});
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.media->mimeType, u"image/jpeg"_s);
    // FF D8 FF is the start of every JPEG stream.
    QVERIFY(result.media->data.startsWith("\xFF\xD8\xFF"));
    QCOMPARE(QImage::fromData(result.media->data).size(), QSize(40, 30));

    MediaImporter::Limits fewPixels;
    // 100 pixels is far under 1200. The HEIC path checks pixels too, and the error names the real
    // 40 × 30.
    fewPixels.maxPixels = 100;
    QVERIFY(MediaImporter::importBytes(heic, u"x"_s, MediaImporter::Accept::images, fewPixels)
                .error.contains(u"40 × 30 pixels"_s));
}

void tst_MediaImporter::fileLargerThanTheCapIsNotRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"huge.jpg"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 26 × 1024 × 1024 bytes, shown as 26 Mo. The expected message gives the default image cap as
    // 25 Mo.
    QVERIFY(file.resize(26LL * 1024 * 1024)); // sparse: nothing is really written
    file.close();
    const MediaImportResult result = MediaImporter::importFile(path, MediaImporter::Accept::images, {});
    QCOMPARE(result.error, u"« huge.jpg » est trop lourd (26 Mo) : la limite est de 25 Mo."_s);
}

void tst_MediaImporter::batchRunsOffTheMainThreadInOrder()
{
    const QList<QByteArray> sources{encoded(sample(false), "png"), QByteArray("nope"), encoded(sample(false), "jpeg")};
    // importData runs as a task and finish collects its results. The refused entry keeps its slot,
    // so results stay in source order.
    const QList<MediaImportResult> results = test::finish(
        MediaImporter::importData(sources, u"Le visuel généré"_s, MediaImporter::Accept::images, {}));
    QCOMPARE(results.size(), 3);
    QCOMPARE(results.at(0).media->mimeType, u"image/png"_s);
    QCOMPARE(results.at(1).error,
             u"Le visuel généré n'est pas une image lisible (PNG, JPEG, HEIC, WebP, GIF, TIFF ou BMP)."_s);
    QCOMPARE(results.at(2).media->mimeType, u"image/jpeg"_s);
}

// A refusal lists HEIC among the readable formats only when libheif can be opened to read it.
void tst_MediaImporter::unreadableNamesOnlyWhatCanBeRead_data()
{
    QTest::addColumn<MediaImporter::Accept>("accept");
    QTest::addColumn<bool>("heic");
    QTest::addColumn<QString>("expected");
    using Accept = MediaImporter::Accept;
    QTest::newRow("images, libheif")
        << Accept::images << true
        << u"« a.bin » n'est pas une image lisible (PNG, JPEG, HEIC, WebP, GIF, TIFF ou BMP)."_s;
    QTest::newRow("images, no libheif")
        << Accept::images << false << u"« a.bin » n'est pas une image lisible (PNG, JPEG, WebP, GIF, TIFF ou BMP)."_s;
    QTest::newRow("images or videos, no libheif")
        << Accept::imagesAndVideos << false << u"« a.bin » n'est ni une image lisible ni une vidéo MP4 ou QuickTime."_s;
}

void tst_MediaImporter::unreadableNamesOnlyWhatCanBeRead()
{
    QFETCH(MediaImporter::Accept, accept);
    QFETCH(bool, heic);
    QFETCH(QString, expected);
    // unreadableText takes HEIC availability as a parameter, so both wordings are checked on any
    // machine. The importBytes cross-check runs only for the row that matches this system.
    QCOMPARE(MediaImporter::unreadableText(u"« a.bin »"_s, accept, heic), expected);
    // The importer asks this system whether libheif opens.
    if (heic == HeifDecoder::isAvailable())
        QCOMPARE(MediaImporter::importBytes("nope", u"« a.bin »"_s, accept, {}).error, expected);
}

VESKO_TEST_MAIN(tst_MediaImporter)
#include "tst_MediaImporter.moc"
