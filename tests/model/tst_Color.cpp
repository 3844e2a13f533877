/*
 * Tests colour parsing and formatting and the per-platform table. Color::fromHex turns loosely
 * formatted text into an opaque colour, and Color::hexString turns any QColor into six uppercase
 * hex digits, so most rows pass through both and compare the resulting text. The platform tests
 * tie each SocialPlatform to its raw string, display name, symbol name, character limit and
 * colour. They also check the full and selectable lists and that fromRaw matches only exact
 * strings.
 */
#include "model/Color.h"
#include "model/SocialPlatform.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_Color : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromHex_data();
    void fromHex();
    void hexString_data();
    void hexString();
    void roundTripUppercases();
    void platformTable_data();
    void platformTable();
    void platformLists();
};

void tst_Color::fromHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"FF8800"_s << u"FF8800"_s;
    QTest::newRow("hash") << u"#FF8800"_s << u"FF8800"_s;
    // Surrounding whitespace is ignored and lowercase digits are accepted, while the output is
    // uppercase.
    QTest::newRow("lower with spaces and newline") << u"  ff8800 \n"_s << u"FF8800"_s;
    QTest::newRow("0x prefix") << u"0xFF8800"_s << u"FF8800"_s;
    // Text without a leading hex digit yields black rather than an invalid colour.
    QTest::newRow("empty") << QString() << u"000000"_s;
    QTest::newRow("lone hash") << u"#"_s << u"000000"_s;
    QTest::newRow("no digit") << u"zz"_s << u"000000"_s;
    QTest::newRow("hash then non digit") << u"#GG0000"_s << u"000000"_s;
    // Only one hash is skipped; the second one is a non-digit, so parsing ends with nothing read.
    QTest::newRow("two hashes") << u"##FF8800"_s << u"000000"_s;
    // Parsing stops at G, so 0x12 is read and padded to 000012.
    QTest::newRow("stops at first non digit") << u"12G456"_s << u"000012"_s;
    // Three digits are read as a number, not as CSS shorthand: FFF becomes 0x000FFF.
    QTest::newRow("no shorthand") << u"FFF"_s << u"000FFF"_s;
    // 0xFF000080 keeps only its low 24 bits, 0x000080, so the leading byte is not taken as alpha.
    QTest::newRow("eight digits keep low 24 bits") << u"FF000080"_s << u"000080"_s;
    // Eighteen digits overflow, and the expected result is white rather than the low bits of a
    // wrapped value.
    QTest::newRow("overflow saturates") << u"123456789ABCDEF012"_s << u"FFFFFF"_s;
    // Sixteen digits still fit in 64 bits, so the low 24 bits come through intact.
    QTest::newRow("sixteen digits") << u"00000000001877F2"_s << u"1877F2"_s;
}

void tst_Color::fromHex()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QColor c = Color::fromHex(text);
    // Every parsed colour is fully opaque, including the black fallback.
    QCOMPARE(c.alphaF(), 1.0f);
    QCOMPARE(Color::hexString(c), expected);
}

void tst_Color::hexString_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("expected");
    // Green 0.5 scales to 127.5, and the expected 80 shows it is rounded up to 128.
    QTest::newRow("half rounds up") << QColor::fromRgbF(1, 0.5f, 0) << u"FF8000"_s;
    // 0.0015 × 255 is about 0.38, which rounds to 0.
    QTest::newRow("tiny components") << QColor::fromRgbF(0.001f, 0.0015f, 0) << u"000000"_s;
    QTest::newRow("alpha dropped") << QColor::fromRgbF(0, 0, 1, 0.2f) << u"0000FF"_s;
    // An invalid QColor is formatted as black rather than as an empty string.
    QTest::newRow("invalid") << QColor() << u"000000"_s;
    // Hue 0 at full saturation and value is pure red once it is converted to RGB.
    QTest::newRow("hsv converted") << QColor::fromHsv(0, 255, 255) << u"FF0000"_s;
}

void tst_Color::hexString()
{
    QFETCH(QColor, color);
    QFETCH(QString, expected);
    QCOMPARE(Color::hexString(color), expected);
}

void tst_Color::roundTripUppercases()
{
    QCOMPARE(Color::hexString(Color::fromHex(u"ff8800")), u"FF8800"_s);
    const QColor c = Color::fromHex(u"FF8800");
    QCOMPARE(c.red(), 255);
    // 0x88 is 136.
    QCOMPARE(c.green(), 136);
    QCOMPARE(c.blue(), 0);
}

void tst_Color::platformTable_data()
{
    QTest::addColumn<SocialPlatform>("platform");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QColor>("rgb");
    QTest::newRow("facebook") << SocialPlatform::facebook << u"facebook"_s << u"Facebook"_s << u"f.circle.fill"_s
                              << 63206 << u"1877F2"_s << QColor(0x18, 0x77, 0xF2);
    QTest::newRow("instagram") << SocialPlatform::instagram << u"instagram"_s << u"Instagram"_s
                               << u"camera.circle.fill"_s << 2200 << u"E1306C"_s << QColor(0xE1, 0x30, 0x6C);
    QTest::newRow("x") << SocialPlatform::x << u"x"_s << u"X"_s << u"x.circle.fill"_s << 280 << u"111111"_s
                       << QColor(0x11, 0x11, 0x11);
    QTest::newRow("linkedin") << SocialPlatform::linkedin << u"linkedin"_s << u"LinkedIn"_s
                              << u"briefcase.circle.fill"_s << 3000 << u"0A66C2"_s << QColor(0x0A, 0x66, 0xC2);
    QTest::newRow("tiktok") << SocialPlatform::tiktok << u"tiktok"_s << u"TikTok"_s << u"music.note.tv.fill"_s << 2200
                            << u"FE2C55"_s << QColor(0xFE, 0x2C, 0x55);
    QTest::newRow("threads") << SocialPlatform::threads << u"threads"_s << u"Threads"_s << u"at.circle.fill"_s << 500
                             << u"222222"_s << QColor(0x22, 0x22, 0x22);
    QTest::newRow("youtube") << SocialPlatform::youtube << u"youtube"_s << u"YouTube"_s << u"play.rectangle.fill"_s
                             << 5000 << u"FF0000"_s << QColor(0xFF, 0x00, 0x00);
}

void tst_Color::platformTable()
{
    QFETCH(SocialPlatform, platform);
    QFETCH(QString, raw);
    QFETCH(QString, name);
    QFETCH(QString, symbol);
    QFETCH(int, limit);
    QFETCH(QString, hex);
    QFETCH(QColor, rgb);
    // Each row is checked both ways: rawValue gives the string, fromRaw maps it back to the same
    // platform, and color agrees with colorHex.
    QCOMPARE(rawValue(platform), raw);
    QCOMPARE(SocialPlatforms::fromRaw(raw), platform);
    QCOMPARE(displayName(platform), name);
    QCOMPARE(symbolName(platform), symbol);
    QCOMPARE(characterLimit(platform), limit);
    QCOMPARE(colorHex(platform), hex);
    QCOMPARE(color(platform), rgb);
}

void tst_Color::platformLists()
{
    // allCases lists every platform in declaration order.
    QCOMPARE(SocialPlatforms::allCases(),
             (QList<SocialPlatform>{SocialPlatform::facebook, SocialPlatform::instagram, SocialPlatform::x,
                                    SocialPlatform::linkedin, SocialPlatform::tiktok, SocialPlatform::threads,
                                    SocialPlatform::youtube}));
    // selectable is a subset in its own order: linkedin comes before x, and threads and youtube
    // are left out.
    QCOMPARE(SocialPlatforms::selectable(),
             (QList<SocialPlatform>{SocialPlatform::facebook, SocialPlatform::instagram, SocialPlatform::linkedin,
                                    SocialPlatform::x, SocialPlatform::tiktok}));
    // Raw values match exactly: no case folding, no trimming.
    QCOMPARE(SocialPlatforms::fromRaw(u"X"_s), std::nullopt);
    QCOMPARE(SocialPlatforms::fromRaw(u"instagram "_s), std::nullopt);
    QCOMPARE(SocialPlatforms::fromRaw(QString()), std::nullopt);
}

VESKO_TEST_MAIN(tst_Color)
#include "tst_Color.moc"
