/*
 * Checks the picture helpers of the visual renderer: fitting and rounding a logo into a rectangle,
 * the monogram tile built from a name's first character, the grain tile and the spring easing
 * curve. Fonts are registered once in initTestCase so the monogram letters always render with the
 * same faces. Each test draws into a fresh bitmap or tile and reads back alpha values, so results
 * depend only on the inputs and not on the order in which the tests run.
 */
#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderPictures.h"
#include "support/TestMain.h"

#include <QPainter>
#include <QTest>

#include "support/TestMain.h"
#include <cmath>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// The bounding box of pixels whose alpha exceeds 128.
QRect opaqueBounds(const QImage &image)
{
    // A default QRect is null, and uniting it with each 1×1 pixel rectangle grows it to the
    // bounding box; if no pixel passes the threshold, a null rectangle is returned. The threshold
    // of 128 leaves out faint antialiased edge pixels.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace

class tst_RenderPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerRenderFonts(); }
    void logoIsFittedAndRounded();
    void tinyLogoDrawsNothing();
    void monogramLetter_data();
    void monogramLetter();
    void grainTile_data();
    void grainTile();
    void grainIsByteIdenticalBetweenCalls();
    void springEase_data();
    void springEase();
};

void tst_RenderPictures::logoIsFittedAndRounded()
{
    // A 2:1 logo fitted into a 200×200 square becomes 200×100, centred vertically: rows 50 to 149,
    // hence QRect(0, 50, 200, 100).
    QImage logo(1000, 500, QImage::Format_ARGB32);
    logo.fill(Qt::red);
    QImage canvas = makeRenderBitmap(QSize(200, 200));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    drawLogo(painter, logo, QRectF(0, 0, 200, 200));
    painter.end();
    QCOMPARE(opaqueBounds(canvas), QRect(0, 50, 200, 100));
    // Corners are rounded with a radius of 22 (22 % of 100): the corner pixel stays empty, the middle is filled.
    QCOMPARE(qAlpha(canvas.pixel(1, 51)), 0);
    QCOMPARE(qAlpha(canvas.pixel(100, 51)), 255);
    // At x = 22 the corner arc of radius 22 meets the straight top edge, so the top row is already
    // opaque there.
    QCOMPARE(qAlpha(canvas.pixel(22, 50)), 255);
}

void tst_RenderPictures::tinyLogoDrawsNothing()
{
    QImage canvas = makeRenderBitmap(QSize(20, 20));
    QPainter painter(&canvas);
    // A null image draws nothing at all: the canvas keeps no pixel above the alpha threshold, so
    // the bounds stay null.
    drawLogo(painter, QImage(), QRectF(0, 0, 20, 20));
    painter.end();
    QCOMPARE(opaqueBounds(canvas), QRect());
}

void tst_RenderPictures::monogramLetter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sameAs");
    // Surrounding spaces are ignored and the first character is upper-cased, so the tile must
    // equal the one for "A".
    QTest::newRow("first letter, upper-cased") << u"  atelier nord "_s << u"A"_s;
    QTest::newRow("empty name gives V") << QString() << u"V"_s;
    // The rocket is a surrogate pair; the tile must match the whole emoji, not its first UTF-16
    // unit.
    QTest::newRow("emoji stays whole") << u"🚀 Fusée"_s << u"🚀"_s;
}

void tst_RenderPictures::monogramLetter()
{
    QFETCH(QString, name);
    QFETCH(QString, sameAs);
    const RenderColor from{0.2, 0.3, 0.9, 1};
    const RenderColor to{0.9, 0.3, 0.5, 1};
    const QImage tile = makeMonogramLogo(name, from, to);
    QCOMPARE(tile.size(), QSize(512, 512));
    QVERIFY(hasRenderFormat(tile));
    // Equality with the tile of the expected letter, and inequality with the tile of "Z", show
    // that the letter alone decides the picture.
    QCOMPARE(tile, makeMonogramLogo(sameAs, from, to));
    QVERIFY(tile != makeMonogramLogo(u"Z"_s, from, to));
    // Rounded corners: the corner is transparent, the centre column opaque.
    QCOMPARE(qAlpha(tile.pixel(2, 2)), 0);
    QCOMPARE(qAlpha(tile.pixel(256, 10)), 255);
}

void tst_RenderPictures::grainTile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("light");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("maxAlpha");
    // The maximum alpha is alpha × 255 rounded: 0.075 × 255 = 19.125 gives 19, 0.05 × 255 = 12.75
    // gives 13 and 0.5 × 255 = 127.5 gives 128.
    QTest::newRow("light grain of a dark visual") << 192 << true << 0.075 << 192 << 19;
    QTest::newRow("dark grain of a light visual") << 192 << false << 0.05 << 192 << 13;
    // A requested size of 4 is raised to the 8-pixel minimum side.
    QTest::newRow("small sizes become 8") << 4 << true << 0.5 << 8 << 128;
    QTest::newRow("alpha 0 is transparent") << 16 << true << 0.0 << 16 << 0;
}

void tst_RenderPictures::grainTile()
{
    QFETCH(int, size);
    QFETCH(bool, light);
    QFETCH(double, alpha);
    QFETCH(int, side);
    QFETCH(int, maxAlpha);
    const QImage tile = makeGrainTile(size, light, alpha);
    QCOMPARE(tile.size(), QSize(side, side));
    int highest = 0;
    for (int y = 0; y < side; ++y) {
        const uchar *line = tile.constScanLine(y);
        for (int x = 0; x < side; ++x) {
            const uchar *p = line + 4 * x;
            highest = std::max<int>(highest, p[3]);
            // Bytes 0 to 2 hold the colour and byte 3 the alpha: light grain must have each colour
            // byte equal to its alpha, dark grain must have colour bytes of 0, and the three
            // colour bytes are always equal (grey).
            QCOMPARE(int(p[0]), light ? int(p[3]) : 0);
            QCOMPARE(p[0], p[1]);
            QCOMPARE(p[1], p[2]);
        }
    }
    QVERIFY(highest <= maxAlpha);
    // Only tiles of at least 64 pixels a side have enough samples for the highest drawn alpha to
    // come within 2 of the maximum.
    if (maxAlpha > 0 && side >= 64)
        QVERIFY(highest >= maxAlpha - 2);
}

void tst_RenderPictures::grainIsByteIdenticalBetweenCalls()
{
    const QImage a = makeGrainTile(192, true, 0.075);
    const QImage b = makeGrainTile(192, true, 0.075);
    // Two calls with the same arguments must give byte-for-byte identical pixels: the grain does
    // not depend on any state that changes between calls.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(a.constBits()), a.sizeInBytes()),
             QByteArray(reinterpret_cast<const char *>(b.constBits()), b.sizeInBytes()));
    // The first draw of the generator: z & 0xFFFF of SplitMix64's first output, scaled by 0.5 × 255.
    const QImage half = makeGrainTile(8, true, 0.5);
    // The mixing steps are repeated here on their own so the expected alpha of the first pixel
    // does not come from the code under test.
    quint64 z = 0x9E3779B97F4A7C15ull * 2;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z = z ^ (z >> 31);
    QCOMPARE(int(half.constBits()[3]), int(std::round(double(z & 0xFFFF) / 65535.0 * 0.5 * 255)));
}

void tst_RenderPictures::springEase_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    QTest::newRow("start") << 0.0 << 0.0;
    QTest::newRow("end") << 1.0 << 1.0;
    QTest::newRow("overshoot") << 0.5 << 1.0274;
    QTest::newRow("after the end") << 2.0 << 1.0;
    QTest::newRow("before the start") << -1.0 << 0.0;
    // Inputs at or below 0 give 0, inputs at or above 1 give 1, and NaN gives 1.
    QTest::newRow("not a number") << std::nan("") << 1.0;
}

void tst_RenderPictures::springEase()
{
    QFETCH(double, x);
    QFETCH(double, expected);
    // The failure message prints the value actually returned.
    QVERIFY2(std::abs(vesko::springEase(x) - expected) < 1e-4, qPrintable(QString::number(vesko::springEase(x))));
}

VESKO_GUI_TEST_MAIN(tst_RenderPictures)
#include "tst_RenderPictures.moc"
