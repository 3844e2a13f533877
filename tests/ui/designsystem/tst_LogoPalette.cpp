// Colours read from logos: a table of small fixture logos drawn here (flat colours, transparency, near white, a
// photo-like gradient) with the colours the picker shows and the brand colours it proposes.
#include "ui/designsystem/LogoPalette.h"

#include "support/TestMain.h"
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "support/TestMain.h"

using namespace Qt::StringLiterals;
using namespace vesko;

namespace {

// Writes the image through a QBuffer into a QByteArray, so LogoPalette gets the same encoded bytes
// a file would hold: PNG by default, JPEG for the photo test.
QByteArray encode(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Horizontal bands of flat colours, each covering its share of the height.
QByteArray bands(const QList<QPair<QColor, int>> &colorsAndRows, int width = 64)
{
    // The image height is the sum of the band heights. For example, {black, 32} and {white, 32}
    // give 64 rows, each half of the image.
    int height = 0;
    for (const auto &band : colorsAndRows)
        height += band.second;
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Source mode stores each band's colour, alpha included, exactly as given instead of blending
    // it over the transparent fill. This keeps the alpha values the threshold tests depend on.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    int y = 0;
    for (const auto &band : colorsAndRows) {
        painter.fillRect(0, y, width, band.second, band.first);
        y += band.second;
    }
    return encode(image);
}

} // namespace

class tst_LogoPalette : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logos_data()
    {
        QTest::addColumn<QByteArray>("logo");
        QTest::addColumn<QStringList>("top");
        QTest::addColumn<QStringList>("brand"); // primary, secondary, accent, background; empty: nothing

        // Bytes that don't decode give no top colours and no brand colours.
        QTest::newRow("not an image") << "plain text"_ba << QStringList() << QStringList();
        QTest::newRow("fully transparent") << bands({{QColor(255, 0, 0, 0), 64}}) << QStringList() << QStringList();
        QTest::newRow("near white only") << bands({{QColor(250, 250, 250), 64}}) << QStringList() << QStringList();
        QTest::newRow("one saturated colour") << bands({{QColor(0xE1, 0x30, 0x6C), 64}}) << QStringList{u"E1306C"_s}
                                              << QStringList{u"E1306C"_s, u"E1306C"_s, u"E1306C"_s, u"FAF8F4"_s};
        // Set against the "one saturated colour" row: a light primary expects the dark background
        // 141210, where a darker primary expects FAF8F4.
        QTest::newRow("light primary gets a dark background")
            << bands({{QColor(0xF0, 0xD0, 0x40), 64}}) << QStringList{u"F0D040"_s}
            << QStringList{u"F0D040"_s, u"F0D040"_s, u"F0D040"_s, u"141210"_s};
        QTest::newRow("black and white") << bands({{Qt::black, 32}, {Qt::white, 32}}) << QStringList{u"000000"_s}
                                         << QStringList{u"000000"_s, u"000000"_s, u"000000"_s, u"FAF8F4"_s};
        QTest::newRow("three brand colours, most frequent first")
            << bands({{QColor(0x1B, 0x5E, 0x20), 16}, {QColor(0x5B, 0x5C, 0xF6), 32}, {QColor(0xFF, 0x6A, 0x00), 16}})
            << QStringList{u"5B5CF6"_s, u"1B5E20"_s, u"FF6A00"_s}
            << QStringList{u"5B5CF6"_s, u"1B5E20"_s, u"FF6A00"_s, u"FAF8F4"_s};
        // The expected colour is the even mean of the two equal bands: (200+210)/2 = 205 = CD,
        // (20+30)/2 = 25 = 19, and (20+25)/2 = 22.5, which rounds to 23 = 17.
        QTest::newRow("close shades merge")
            << bands({{QColor(200, 20, 20), 32}, {QColor(210, 30, 25), 32}}) << QStringList{u"CD1917"_s}
            << QStringList{u"CD1917"_s, u"CD1917"_s, u"CD1917"_s, u"FAF8F4"_s};
        QTest::newRow("grey logo: no candidate, first other bucket")
            << bands({{QColor(60, 60, 60), 40}, {QColor(160, 160, 160), 24}}) << QStringList{u"3C3C3C"_s, u"A0A0A0"_s}
            << QStringList{u"3C3C3C"_s, u"A0A0A0"_s, u"A0A0A0"_s, u"FAF8F4"_s};
        // A translucent colour counts with its premultiplied (darker) values; a faint one is ignored.
        QTest::newRow("transparency") << bands({{QColor(255, 0, 0, 100), 32}, {QColor(0, 0, 255, 230), 32}})
                                      << QStringList{u"0000E6"_s}
                                      << QStringList{u"0000E6"_s, u"0000E6"_s, u"0000E6"_s, u"FAF8F4"_s};
        // Hue 355 and hue 5 are only 10 degrees apart around the circle, yet the test expects two
        // separate colours, not one merged colour.
        QTest::newRow("hues 355 and 5 are far apart")
            << bands({{QColor(220, 30, 46), 40}, {QColor(120, 40, 33), 24}}) << QStringList{u"DC1E2E"_s, u"782821"_s}
            << QStringList{u"DC1E2E"_s, u"782821"_s, u"782821"_s, u"FAF8F4"_s};
    }
    void logos()
    {
        QFETCH(QByteArray, logo);
        QFETCH(QStringList, top);
        QFETCH(QStringList, brand);
        // Five colours are asked for, so each row's top list holds at most five entries.
        QCOMPARE(LogoPalette::topColors(logo, 5), top);
        const std::optional<LogoPalette::BrandColors> colors = LogoPalette::extract(logo);
        // An empty brand column means extract must return no value at all.
        if (brand.isEmpty()) {
            QVERIFY(!colors);
            return;
        }
        QVERIFY(colors);
        // The four fields are compared in the column's order: primary, secondary, accent,
        // background.
        QCOMPARE((QStringList{colors->primary, colors->secondary, colors->accent, colors->background}), brand);
    }

    void alphaAndWhiteThresholds()
    {
        // Alpha 200 is dropped and 201 is kept, which pins the opacity cutoff between these two
        // values.
        QCOMPARE(LogoPalette::buckets(bands({{QColor(0, 128, 0, 200), 64}})).size(), 0);
        QCOMPARE(LogoPalette::buckets(bands({{QColor(0, 128, 0, 201), 64}})).size(), 1);
        // (246, 246, 245) still counts, while (246, 246, 246) is dropped as near white. One unit
        // on one channel decides the outcome.
        QCOMPARE(LogoPalette::topColors(bands({{QColor(246, 246, 245), 64}}), 5), QStringList{u"F6F6F5"_s});
        QVERIFY(LogoPalette::buckets(bands({{QColor(246, 246, 246), 64}})).isEmpty());
    }

    // A photo: a smooth gradient saved as JPEG, many buckets merged into a few, the count never more than asked.
    void photo()
    {
        // Red runs from 40 to 219 across the width and green from 60 to 179 down the height. Blue
        // stays at 160, so no pixel is near white and every pixel is opaque.
        QImage image(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(40 + x * 180 / 400, 60 + y * 120 / 300, 160));
        }
        // JPEG compression adds noise on top of the gradient, so many close shades reach the
        // palette.
        const QByteArray jpeg = encode(image, "JPEG");
        const QList<LogoPalette::Bucket> buckets = LogoPalette::buckets(jpeg);
        QVERIFY(!buckets.isEmpty());
        qsizetype total = 0;
        for (qsizetype i = 0; i < buckets.size(); ++i) {
            total += buckets[i].count;
            // Buckets must come sorted by count, largest first.
            if (i > 0)
                QVERIFY(buckets[i - 1].count >= buckets[i].count);
        }
        // For a 400 × 300 source, the counts are expected to total 64 × 64 = 4096.
        QCOMPARE(total, 64 * 64);
        QCOMPARE(LogoPalette::topColors(jpeg, 2).size(), qMin<qsizetype>(2, buckets.size()));
        const auto colors = LogoPalette::extract(jpeg);
        QVERIFY(colors);
        // The primary colour is expected to be the colour of the largest bucket.
        QCOMPARE(colors->primary, buckets.first().hex());
    }
};

VESKO_TEST_MAIN(tst_LogoPalette)
#include "tst_LogoPalette.moc"
