/*
 * Tests the image effects the renderer uses: the blur, colour controls, frosted glass, colour
 * sampling from glass, shadows, gradient text and fractional stars. The blur checks are measured
 * rather than golden: a one-pixel line must spread with the requested sigma, opaque edges must
 * stay opaque, and blurring must give the same result whether the image is transposed before or
 * after. The other tests probe single pixels at known positions, and one golden pins gradient text
 * above a row of stars. Fonts are registered before any slot runs, since the text tests draw with
 * them.
 */
#include "render/visual/GlassEffects.h"
#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderFonts.h"
#include "support/GoldenImage.h"
#include "support/TestMain.h"

#include <QPainter>
#include <QTest>

#include "support/TestMain.h"
#include <algorithm>
#include <cmath>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// A render-format bitmap of one colour, the starting canvas of most tests.
QImage filled(QSize size, QColor color)
{
    QImage image = makeRenderBitmap(size);
    image.fill(color);
    return image;
}

// Variance along x of the alpha of row `y` around `centre`.
double horizontalVariance(const QImage &image, int y, double centre)
{
    double sum = 0, weighted = 0;
    for (int x = 0; x < image.width(); ++x) {
        const double a = qAlpha(image.pixel(x, y));
        sum += a;
        weighted += a * (x - centre) * (x - centre);
    }
    return weighted / sum;
}

// The image mirrored across its diagonal: rows become columns.
QImage transposed(const QImage &image)
{
    QImage out = makeRenderBitmap(QSize(image.height(), image.width()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            out.setPixel(y, x, image.pixel(x, y));
    }
    return out;
}

} // namespace

class tst_RenderEffects : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerRenderFonts(); }
    void blurMatchesItsSigma_data();
    void blurMatchesItsSigma();
    void blurClampsItsEdges();
    void blurTreatsRowsAndColumnsAlike_data();
    void blurTreatsRowsAndColumnsAlike();
    void saturationKeepsGreysAndBrightnessLifts();
    void frostedGlassSize_data();
    void frostedGlassSize();
    void sampling_data();
    void sampling();
    void shadowFallsBelowWithNegativeOffset();
    void gradientTextOpacity();
    void starFraction();
    void gradientTextWithStarsGolden();
};

void tst_RenderEffects::blurMatchesItsSigma_data()
{
    QTest::addColumn<double>("sigma");
    // The rows follow the blur strategies the row names mention: 8 is the limit of the direct
    // path, and 40 is blurred at reduced scale.
    QTest::newRow("light") << 3.0;
    QTest::newRow("direct limit") << 8.0;
    QTest::newRow("heavy, at reduced scale") << 40.0;
}

void tst_RenderEffects::blurMatchesItsSigma()
{
    QFETCH(double, sigma);
    // A one-pixel line spreads into a bell whose variance is sigma².
    QImage line = makeRenderBitmap(QSize(601, 3));
    for (int y = 0; y < 3; ++y)
        line.setPixel(300, y, qRgba(255, 255, 255, 255));
    const QImage blurred = blurredImage(line, sigma);
    QCOMPARE(blurred.size(), line.size());
    const double variance = horizontalVariance(blurred, 1, 300);
    // The tolerance grows with sigma: at σ 40 the measured sigma may be off by up to 0.12 × 40 +
    // 0.5 = 5.3.
    QVERIFY2(std::abs(std::sqrt(variance) - sigma) < 0.12 * sigma + 0.5,
             qPrintable(u"measured sigma %1"_s.arg(std::sqrt(variance))));
}

void tst_RenderEffects::blurClampsItsEdges()
{
    // An opaque image stays opaque to its very edge: pixels beyond the border repeat the border.
    const QImage blurred = blurredImage(filled(QSize(120, 80), QColor(30, 60, 90)), 12);
    for (QPoint p : {QPoint(0, 0), QPoint(119, 79), QPoint(60, 0)})
        QCOMPARE(blurred.pixel(p), qRgba(30, 60, 90, 255));
    // A sigma as small as 0.1 leaves the image unchanged.
    QCOMPARE(blurredImage(filled(QSize(4, 4), Qt::red), 0.1), filled(QSize(4, 4), Qt::red));
}

void tst_RenderEffects::blurTreatsRowsAndColumnsAlike_data()
{
    QTest::addColumn<double>("sigma");
    QTest::newRow("one box pass") << 1.0;
    QTest::newRow("three box passes") << 5.0;
    QTest::newRow("at reduced scale") << 20.0;
}

void tst_RenderEffects::blurTreatsRowsAndColumnsAlike()
{
    QFETCH(double, sigma);
    // A picture that is not square and differs everywhere, blurred, then mirrored across its diagonal: the same as
    // the mirrored picture blurred, to the rounding between passes. A pass run along the wrong axis or a row of the
    // wrong length shows at once.
    QImage picture = makeRenderBitmap(QSize(97, 61));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Alpha varies with both x and y, and each colour channel is taken modulo a + 1, so it
            // never exceeds alpha and the pixel is a valid premultiplied value.
            const int a = (x * 7 + y * 13) % 256;
            picture.setPixel(x, y, qRgba((x * 5) % (a + 1), (y * 3) % (a + 1), ((x ^ y) * 2) % (a + 1), a));
        }
    }
    const QImage blurredThenTurned = transposed(blurredImage(picture, sigma));
    const QImage turnedThenBlurred = blurredImage(transposed(picture), sigma);
    QCOMPARE(turnedThenBlurred.size(), blurredThenTurned.size());
    int worst = 0;
    for (int y = 0; y < turnedThenBlurred.height(); ++y) {
        for (int x = 0; x < turnedThenBlurred.width(); ++x) {
            const QRgb a = turnedThenBlurred.pixel(x, y);
            const QRgb b = blurredThenTurned.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    // Up to 2 levels per channel are allowed for the rounding between passes in either order.
    QVERIFY2(worst <= 2, qPrintable(u"largest difference %1"_s.arg(worst)));
}

void tst_RenderEffects::saturationKeepsGreysAndBrightnessLifts()
{
    QImage grey = filled(QSize(2, 2), QColor(100, 100, 100));
    // Saturation 1.45 with no brightness change leaves a grey pixel exactly as it was.
    applyColorControls(grey, 1.45, 0);
    QCOMPARE(grey.pixel(0, 0), qRgba(100, 100, 100, 255));
    QImage colour = filled(QSize(2, 2), QColor(200, 100, 100));
    // Saturation pushes 200, 100, 100 further apart: red must rise above 200 and green fall below
    // 100.
    applyColorControls(colour, 1.45, 0.015);
    QVERIFY(qRed(colour.pixel(0, 0)) > 200 && qGreen(colour.pixel(0, 0)) < 100);
}

void tst_RenderEffects::frostedGlassSize_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("half") << QSize(1080, 1080) << 0.5 << QSize(540, 540);
    // 1350 × 0.25 = 337.5 rounds up to 338; 1080 × 0.25 is exactly 270.
    QTest::newRow("quarter rounds") << QSize(1080, 1350) << 0.25 << QSize(270, 338);
    // 3 × 0.1 = 0.3 would round to 0, but the size is kept at least 1 × 1.
    QTest::newRow("never below 1") << QSize(3, 3) << 0.1 << QSize(1, 1);
}

void tst_RenderEffects::frostedGlassSize()
{
    QFETCH(QSize, source);
    QFETCH(double, scale);
    const QImage glass = makeFrostedGlass(filled(source, Qt::darkCyan), 28.08, 1.45, 0, scale);
    QTEST(glass.size(), "expected");
    QVERIFY(hasRenderFormat(glass));
    // A null source yields a null glass image.
    QVERIFY(makeFrostedGlass(QImage(), 10, 1, 0, 0.5).isNull());
}

void tst_RenderEffects::sampling_data()
{
    QTest::addColumn<int>("grid");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("count");
    // The 100 × 100 image is mapped onto a 200 × 200 area. A 4 × 4 grid has 16 cells, and the 8
    // over the transparent lower half give nothing, leaving 8.
    QTest::newRow("grid of 4, lower half transparent") << 4 << QRectF(0, 0, 200, 200) << 8;
    QTest::newRow("grid of 5 uses 4-pixel cells") << 5 << QRectF(0, 0, 200, 200) << 15;
    // A grid finer than 24 returns nothing.
    QTest::newRow("grid above 24") << 25 << QRectF(0, 0, 200, 200) << 0;
    QTest::newRow("off the image") << 2 << QRectF(500, 500, 50, 50) << 0;
    // This rect is the lower half of the 200 × 200 area, which maps onto the transparent half of
    // the image.
    QTest::newRow("transparent area") << 2 << QRectF(0, 100, 200, 100) << 0;
}

void tst_RenderEffects::sampling()
{
    QFETCH(int, grid);
    QFETCH(QRectF, rect);
    // Top half: opaque red on the left, half-transparent blue on the right; bottom half transparent.
    QImage image = makeRenderBitmap(QSize(100, 100));
    {
        QPainter p(&image);
        p.fillRect(QRect(0, 0, 50, 50), QColor(255, 0, 0));
        p.fillRect(QRect(50, 0, 50, 50), QColor(0, 0, 255, 128));
    }
    const QList<RenderColor> colors = sampleGlassColors(image, grid, rect, QSizeF(200, 200));
    QTEST(int(colors.size()), "count");
    if (grid == 4) {
        // With grid 4, cell 0 is the top-left opaque red, and index 3 is the top-right cell, over
        // the half-transparent blue.
        QCOMPARE(colors.first(), (RenderColor{1, 0, 0, 1}));
        // A half-transparent cell comes back at its colour, fully opaque.
        QVERIFY(std::abs(colors[3].b - 1) < 0.01 && colors[3].a == 1);
    }
    // A zero-width area size yields no colours.
    QVERIFY(sampleGlassColors(image, 2, rect, QSizeF(0, 200)).isEmpty());
}

void tst_RenderEffects::shadowFallsBelowWithNegativeOffset()
{
    QImage image = filled(QSize(200, 200), Qt::white);
    QPainter painter(&image);
    // The −30 y offset is the case under test: its shadow must land below the shape, not above it.
    const RenderShadow shadow{QPointF(0, -30), 8, QColor(0, 0, 0, 200)};
    drawWithShadow(painter, shadow, QRectF(50, 50, 100, 60),
                   [](QPainter &p) { p.fillRect(QRectF(50, 50, 100, 60), QColor(255, 0, 0)); });
    painter.end();
    // Where shape and shadow overlap, the shape is painted on top.
    QCOMPARE(image.pixel(100, 80), qRgb(255, 0, 0));
    QVERIFY(qRed(image.pixel(100, 130)) < 200); // below the shape: shadow
    QCOMPARE(qRed(image.pixel(100, 40)), 255);  // above it: none
}

void tst_RenderEffects::gradientTextOpacity()
{
    const RenderTextLine line = makeTextLine(u"HH"_s, systemFont(80, QFont::Black), 0);
    const auto render = [&](double opacity) {
        QImage image = makeRenderBitmap(QSize(140, 100));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawGradientText(painter, line, {{1, 0, 0, 1}, {1, 0, 0, 1}}, 10, 80, 20, 80, opacity);
        painter.end();
        return image;
    };
    // Full opacity gives alpha 255 at this point and half gives 128 ± 1; at 0.0005 the image must
    // equal a freshly made empty bitmap.
    QCOMPARE(qAlpha(render(1).pixel(20, 60)), 255);
    QVERIFY(std::abs(qAlpha(render(0.5).pixel(20, 60)) - 128) <= 1);
    QCOMPARE(render(0.0005), makeRenderBitmap(QSize(140, 100)));
}

void tst_RenderEffects::starFraction()
{
    const auto render = [](double fraction) {
        QImage image = makeRenderBitmap(QSize(100, 100));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawStar(painter, QRectF(0, 0, 100, 100), fraction, {1, 0.8, 0, 1}, {0, 0, 0, 0.18});
        painter.end();
        return image;
    };
    const QImage none = render(0);
    // At fraction 0 only the empty colour shows: alpha 0.18 × 255 ≈ 46.
    QCOMPARE(qAlpha(none.pixel(50, 50)), 46);
    const QImage half = render(0.5);
    // Half a star fills its left side with 1, 0.8, 0, i.e. 255, 204, 0, and leaves the right side
    // at the empty colour's alpha of 46.
    QCOMPARE(half.pixel(40, 50), qRgba(255, 204, 0, 255));
    QCOMPARE(qAlpha(half.pixel(60, 50)), 46);
    // A fraction above 1 fills the right side just as a whole star does.
    QCOMPARE(render(1.5).pixel(60, 50), qRgba(255, 204, 0, 255));
}

void tst_RenderEffects::gradientTextWithStarsGolden()
{
    QImage image = filled(QSize(560, 260), QColor(18, 16, 24));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const RenderTextLine line = makeTextLine(u"4,8/5"_s, systemFont(120, QFont::Black), -2);
    drawGradientText(painter, line, {{1, 0.48, 0.35, 1}, {1, 0.82, 0.4, 1}, {0.98, 0.975, 0.99, 1}}, 40, 140, 30, 150,
                     1);
    for (int k = 0; k < 5; ++k)
        drawStar(painter, QRectF(40 + k * 70, 175, 56, 56), std::clamp(4.6 - k, 0.0, 1.0), {1, 0.8, 0.25, 1},
                 {1, 1, 1, 0.18});
    painter.end();
    VESKO_COMPARE_GOLDEN(image, u"gradient-text-stars"_s);
}

VESKO_GUI_TEST_MAIN(tst_RenderEffects)
#include "tst_RenderEffects.moc"
