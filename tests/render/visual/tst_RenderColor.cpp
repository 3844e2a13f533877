/*
 * Checks the colour helpers and the palette built on them through Qt Test data-driven slots. It
 * covers hex parsing into RenderColor with a fallback, sRGB relative luminance and contrast ratio,
 * the choice between nearWhite and nearBlack text, and the VisualPalette derived from a
 * VisualStyle. Each _data slot fills a table that the slot of the same name reads row by row with
 * QFETCH, so column names and types must match what is fetched. The palette tests pin exact values
 * for one known style and for the fallback style, then check contrast floors across several
 * brands.
 */
#include "RenderStyles.h"
#include "render/visual/RenderColor.h"
#include "render/visual/VisualPalette.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace QTest {
// Lets QCOMPARE print both colours when two RenderColor values differ; QTest frees the returned
// string with delete[], hence the qstrdup copy instead of a pointer into a temporary.
template <>
char *toString(const RenderColor &color)
{
    return qstrdup(qPrintable(color.toString()));
}
} // namespace QTest

namespace {

// Every channel differs and none is a plain 0 or 1, so a rejected hex string shows up as a result
// equal to this colour.
constexpr RenderColor fallback{0.1, 0.2, 0.3, 0.4};

RenderColor bytes(int r, int g, int b, int a = 255)
{
    return {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
}

// Uses an absolute tolerance, not a relative one; the default 1e-9 suits the values here, which
// lie between 0 and 21.
bool near(double actual, double expected, double tolerance = 1e-9)
{
    return std::abs(actual - expected) <= tolerance;
}

} // namespace

class tst_RenderColor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromHex_data();
    void fromHex();
    void textColorLuminancesMatchTheirConstants();
    void readableTextColor_data();
    void readableTextColor();
    void textColorForBackgrounds_data();
    void textColorForBackgrounds();
    void paletteOfAWorkedBrand();
    void paletteFallbacks_data();
    void paletteFallbacks();
    void paletteTextsReadOnEverySample_data();
    void paletteTextsReadOnEverySample();
};

void tst_RenderColor::fromHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<RenderColor>("expected");
    // Accepted forms here are three, six or eight hex digits after trimming whitespace and one
    // optional # or 0x/0X prefix; three digits double each digit, so a becomes 0xAA = 170.
    QTest::newRow("short with hash") << u"#abc"_s << bytes(170, 187, 204);
    QTest::newRow("short") << u"abc"_s << bytes(170, 187, 204);
    QTest::newRow("short with 0x") << u"0xABC"_s << bytes(170, 187, 204);
    QTest::newRow("six digits") << u"#1F1B16"_s << bytes(31, 27, 22);
    QTest::newRow("upper-case 0X") << u"0X1f1b16"_s << bytes(31, 27, 22);
    // The last two digits are alpha: 0x80 = 128, so alpha is 128/255.
    QTest::newRow("eight digits carry alpha") << u"FF000080"_s << bytes(255, 0, 0, 128);
    QTest::newRow("spaces around") << u"  #141210  "_s << bytes(20, 18, 16);
    QTest::newRow("trailing line break") << u"141210\n"_s << bytes(20, 18, 16);
    // A sign is accepted: +12345 reads as 0x012345, giving 0x01, 0x23, 0x45, and -00000 reads as
    // zero, while -00001 below falls back.
    QTest::newRow("leading plus") << u"+12345"_s << bytes(0x01, 0x23, 0x45);
    QTest::newRow("minus zero") << u"-00000"_s << bytes(0, 0, 0);
    // Lengths other than 3, 6 and 8 fall back even when every character is a hex digit.
    QTest::newRow("four digits") << u"#FF00"_s << fallback;
    QTest::newRow("five digits") << u"FF000"_s << fallback;
    QTest::newRow("seven digits") << u"FF00000"_s << fallback;
    QTest::newRow("nine digits") << u"FF0000800"_s << fallback;
    QTest::newRow("minus one") << u"-00001"_s << fallback;
    QTest::newRow("not a digit") << u"12G456"_s << fallback;
    QTest::newRow("empty") << QString() << fallback;
    QTest::newRow("hash only") << u"#"_s << fallback;
    QTest::newRow("two hashes") << u"##abc"_s << fallback;
    QTest::newRow("inner space") << u"FF 000"_s << fallback;
    // Both emoji rows fall back whether length is counted in characters (3 and 6, both accepted
    // lengths) or in UTF-16 units (4 and 7), since the emoji is not a hex digit.
    QTest::newRow("emoji counts as one character") << u"ab\U0001F600"_s << fallback;
    QTest::newRow("six characters with an emoji") << u"abcd\U0001F600e"_s << fallback;
}

void tst_RenderColor::fromHex()
{
    QFETCH(QString, text);
    QFETCH(RenderColor, expected);
    QCOMPARE(RenderColor::fromHex(text, fallback), expected);
}

void tst_RenderColor::textColorLuminancesMatchTheirConstants()
{
    // Ties the named luminance constants to what relativeLuminance computes for nearWhite and
    // nearBlack, so constants and colours cannot drift apart.
    QVERIFY(near(relativeLuminance(nearWhite), nearWhiteLuminance, 1e-15));
    QVERIFY(near(relativeLuminance(nearBlack), nearBlackLuminance, 1e-15));
    // Contrast is (lighter + 0.05) / (darker + 0.05) in either argument order: 1.05 / 0.05 = 21.
    QVERIFY(near(contrastRatio(1.0, 0.0), 21));
    QVERIFY(near(contrastRatio(0.0, 1.0), 21));
    // The linear segment below 0.03928 and the curve above it.
    QVERIFY(near(relativeLuminance(0.03, 0.03, 0.03), 0.03 / 12.92));
    // On the curve ((0.5 + 0.055) / 1.055)^2.4 ≈ 0.214 per channel, and with equal channels the
    // weighted sum is that same value.
    QVERIFY(near(relativeLuminance(0.5, 0.5, 0.5), 0.21404114048223255));
}

void tst_RenderColor::readableTextColor_data()
{
    QTest::addColumn<RenderColor>("background");
    QTest::addColumn<RenderColor>("expected");
    QTest::newRow("black") << bytes(0, 0, 0) << nearWhite;
    QTest::newRow("white") << bytes(255, 255, 255) << nearBlack;
    // Mid-grey reads better with black, but white still reaches 3: white wins.
    QTest::newRow("white reaches three") << bytes(118, 118, 118) << nearWhite;
    // Grey 160 has luminance about 0.35, so white reaches only about 1.05 / 0.40 ≈ 2.6, below 3,
    // and black is chosen.
    QTest::newRow("light grey") << bytes(160, 160, 160) << nearBlack;
    // Red has luminance 0.2126. White reaches about 1.05 / 0.26 ≈ 4.0, which is at least 3, so
    // white is chosen even though black would give about 5.3.
    QTest::newRow("pure red") << bytes(255, 0, 0) << nearWhite;
    QTest::newRow("yellow") << bytes(255, 209, 102) << nearBlack;
    // A fully transparent white still gets dark text, because only the colour channels are
    // weighed.
    QTest::newRow("alpha ignored") << bytes(255, 255, 255, 0) << nearBlack;
}

void tst_RenderColor::readableTextColor()
{
    QFETCH(RenderColor, background);
    QFETCH(RenderColor, expected);
    QCOMPARE(vesko::readableTextColor(background), expected);
}

void tst_RenderColor::textColorForBackgrounds_data()
{
    QTest::addColumn<QList<RenderColor>>("colors");
    QTest::addColumn<RenderColor>("expected");
    // With no backgrounds to read against, the result is nearWhite.
    QTest::newRow("empty list") << QList<RenderColor>() << nearWhite;
    QTest::newRow("dark") << QList<RenderColor>{bytes(20, 18, 16)} << nearWhite;
    QTest::newRow("light") << QList<RenderColor>{bytes(250, 250, 250)} << nearBlack;
    // One light colour among dark ones: black reads better over the worst of them.
    QTest::newRow("worst one decides") << QList<RenderColor>{bytes(118, 118, 118), bytes(255, 255, 255)} << nearBlack;
}

void tst_RenderColor::textColorForBackgrounds()
{
    QFETCH(QList<RenderColor>, colors);
    QFETCH(RenderColor, expected);
    QCOMPARE(vesko::textColorForBackgrounds(colors), expected);
}

void tst_RenderColor::paletteOfAWorkedBrand()
{
    // Pins every derived value for one fixed style, so a change in any derivation rule shows up
    // here.
    const VisualPalette palette(test::warmStyle(QString()));
    QVERIFY(palette.isDark);
    QCOMPARE(palette.blobAlpha, 0.55);
    QCOMPARE(palette.text, nearWhite);
    // muted is the text colour at 90% alpha: its alpha is 0.90, and making it opaque yields
    // nearWhite.
    QVERIFY(near(palette.muted.a, 0.90, 1e-9));
    QCOMPARE(palette.muted.withAlpha(1), nearWhite);
    QCOMPARE(palette.accentText, bytes(0xFF, 0xD1, 0x66));
    QCOMPARE(palette.ctaFill, bytes(0xFF, 0x7A, 0x59));
    QCOMPARE(palette.ctaText, nearBlack);
    QCOMPARE(palette.samples.size(), 4);
    QCOMPARE(palette.samples.first(), bytes(20, 18, 16));
    // The second sample is the background tinted toward the primary by blobAlpha × 0.8, here 0.55
    // × 0.8 = 0.44.
    QCOMPARE(palette.samples[1], bytes(20, 18, 16).mixedTowards(palette.primary, palette.blobAlpha * 0.8));
}

void tst_RenderColor::paletteFallbacks_data()
{
    QTest::addColumn<QString>("background");
    QTest::addColumn<bool>("isDark");
    QTest::addColumn<double>("blobAlpha");
    QTest::addColumn<RenderColor>("text");
    QTest::addColumn<RenderColor>("storedBackground");
    // An empty style yields a dark palette with this fixed background; a white background turns it
    // light, with a smaller blobAlpha of 0.34 and nearBlack text.
    QTest::newRow("all empty") << QString() << true << 0.55 << nearWhite << RenderColor{0.05, 0.05, 0.075, 1};
    QTest::newRow("white") << u"FFFFFF"_s << false << 0.34 << nearBlack << bytes(255, 255, 255);
    // Alpha 0x80 in the background hex is dropped, so the stored background is opaque black.
    QTest::newRow("background alpha dropped") << u"00000080"_s << true << 0.55 << nearWhite << bytes(0, 0, 0);
}

void tst_RenderColor::paletteFallbacks()
{
    QFETCH(QString, background);
    QFETCH(bool, isDark);
    QFETCH(double, blobAlpha);
    QFETCH(RenderColor, text);
    QFETCH(RenderColor, storedBackground);
    // Only the background is set; every other hex stays as VisualStyle default-constructs it.
    VisualStyle style;
    style.backgroundHex = background;
    const VisualPalette palette(style);
    QCOMPARE(palette.isDark, isDark);
    QCOMPARE(palette.blobAlpha, blobAlpha);
    QCOMPARE(palette.text, text);
    QCOMPARE(palette.background, storedBackground);
    // Secondary and accent fall back to the primary, which falls back to its own colour.
    QCOMPARE(palette.primary, (RenderColor{0.36, 0.36, 0.96, 1}));
    QCOMPARE(palette.secondary, palette.primary);
    QCOMPARE(palette.accent, palette.primary);
    // In each row the first sample is the stored background itself.
    QCOMPARE(palette.samples.first(), palette.background);
}

void tst_RenderColor::paletteTextsReadOnEverySample_data()
{
    QTest::addColumn<QStringList>("hexes"); // primary, secondary, accent, background
    QTest::newRow("warm dark") << QStringList{u"FF7A59"_s, u"FFD166"_s, u"0F0F14"_s, u"141210"_s};
    QTest::newRow("pastel light") << QStringList{u"A0C4FF"_s, u"FFADAD"_s, u"CAFFBF"_s, u"FFFDF7"_s};
    QTest::newRow("saturated mid") << QStringList{u"00B4D8"_s, u"F72585"_s, u"FFBE0B"_s, u"3A86FF"_s};
    QTest::newRow("same colour everywhere") << QStringList{u"777777"_s, u"777777"_s, u"777777"_s, u"777777"_s};
}

void tst_RenderColor::paletteTextsReadOnEverySample()
{
    QFETCH(QStringList, hexes);
    VisualStyle style;
    style.primaryHex = hexes[0];
    style.secondaryHex = hexes[1];
    style.accentHex = hexes[2];
    style.backgroundHex = hexes[3];
    const VisualPalette palette(style);
    QCOMPARE(palette.samples.size(), 4);
    QVERIFY(palette.text == nearWhite || palette.text == nearBlack);
    // blobAlpha must lie in (0, 0.55]; 0.55 is the value seen for dark palettes above.
    QVERIFY(palette.blobAlpha > 0 && palette.blobAlpha <= 0.55);
    for (const RenderColor &sample : palette.samples) {
        // Whatever the brand, the derived colours reach their thresholds unless they fell back to the text colour.
        if (palette.accentText != palette.text)
            QVERIFY2(contrastRatio(palette.accentText, sample) >= 3.2, qPrintable(sample.toString()));
        if (palette.headlineBottom != palette.text)
            QVERIFY2(contrastRatio(palette.headlineBottom, sample) >= 5.0, qPrintable(sample.toString()));
        // Translucent muted text is checked by compositing the text over the sample at the muted
        // alpha, which is how it appears on that sample; the floor there is 4.6.
        if (palette.muted.a < 1)
            QVERIFY(contrastRatio(sample.mixedTowards(palette.text, palette.muted.a), sample) >= 4.6);
    }
    // ctaText is only checked to be one of the two text colours, not measured against ctaFill.
    QVERIFY(palette.ctaText == nearWhite || palette.ctaText == nearBlack);
}

// Runs the private slots in declaration order; the .moc include after it is needed because the
// Q_OBJECT class is declared in this .cpp.
VESKO_TEST_MAIN(tst_RenderColor)
#include "tst_RenderColor.moc"
