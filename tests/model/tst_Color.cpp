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
    void platformTable();
};

void tst_Color::fromHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"FF8800"_s << u"FF8800"_s;
    QTest::newRow("hash") << u"#FF8800"_s << u"FF8800"_s;
    QTest::newRow("lower with spaces and newline") << u"  ff8800 \n"_s << u"FF8800"_s;
    QTest::newRow("0x prefix") << u"0xFF8800"_s << u"FF8800"_s;
    QTest::newRow("empty") << QString() << u"000000"_s;
    QTest::newRow("lone hash") << u"#"_s << u"000000"_s;
    QTest::newRow("no digit") << u"zz"_s << u"000000"_s;
    QTest::newRow("hash then non digit") << u"#GG0000"_s << u"000000"_s;
    QTest::newRow("two hashes") << u"##FF8800"_s << u"000000"_s;
    QTest::newRow("stops at first non digit") << u"12G456"_s << u"000012"_s;
    QTest::newRow("no shorthand") << u"FFF"_s << u"000FFF"_s;
    QTest::newRow("eight digits keep low 24 bits") << u"FF000080"_s << u"000080"_s;
    QTest::newRow("overflow saturates") << u"123456789ABCDEF012"_s << u"FFFFFF"_s;
    QTest::newRow("sixteen digits") << u"00000000001877F2"_s << u"1877F2"_s;
}

void tst_Color::fromHex()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QColor c = Color::fromHex(text);
    QCOMPARE(c.alphaF(), 1.0f);
    QCOMPARE(Color::hexString(c), expected);
}

void tst_Color::hexString_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half rounds up") << QColor::fromRgbF(1, 0.5f, 0) << u"FF8000"_s;
    QTest::newRow("tiny components") << QColor::fromRgbF(0.001f, 0.0015f, 0) << u"000000"_s;
    QTest::newRow("alpha dropped") << QColor::fromRgbF(0, 0, 1, 0.2f) << u"0000FF"_s;
    QTest::newRow("invalid") << QColor() << u"000000"_s;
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
    QCOMPARE(c.green(), 136);
    QCOMPARE(c.blue(), 0);
}

void tst_Color::platformTable()
{
    QCOMPARE(SocialPlatforms::allCases().size(), 7);
    const auto selectable = SocialPlatforms::selectable();
    QCOMPARE(selectable.size(), 5);
    QCOMPARE(selectable.at(2), SocialPlatform::linkedin);
    QVERIFY(!selectable.contains(SocialPlatform::threads) && !selectable.contains(SocialPlatform::youtube));
    QCOMPARE(characterLimit(SocialPlatform::x), 280);
    QCOMPARE(characterLimit(SocialPlatform::facebook), 63206);
    QCOMPARE(characterLimit(SocialPlatform::instagram), characterLimit(SocialPlatform::tiktok));
    QCOMPARE(SocialPlatforms::fromRaw(u"X"_s), std::nullopt);
    QCOMPARE(SocialPlatforms::fromRaw(u"x"_s), SocialPlatform::x);
    QCOMPARE(SocialPlatforms::fromRaw(u"instagram "_s), std::nullopt);
    for (SocialPlatform p : SocialPlatforms::allCases()) {
        QCOMPARE(SocialPlatforms::fromRaw(rawValue(p)), p);
        QCOMPARE(Color::hexString(color(p)), colorHex(p));
    }
    QCOMPARE(displayName(SocialPlatform::linkedin), u"LinkedIn"_s);
}

VESKO_TEST_MAIN(tst_Color)
#include "tst_Color.moc"
