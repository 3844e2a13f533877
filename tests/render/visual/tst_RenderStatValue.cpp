/*
 * Checks RenderStatValue, which splits a statistic such as "+1.234,56 €" into prefix, digits and
 * suffix, and derives an integer scaled value, a decimal count and the separators. countUpText
 * then rebuilds the text for an animation progress in [0, 1], keeping prefix, suffix and
 * separators while scaling the number. The same file covers parseStarRating, which turns a rating
 * text into a value on a five-point scale and a label, and splitFeatureTexts, which cuts a list of
 * features at their separators.
 */
#include "render/visual/RenderStatValue.h"
#include "support/TestMain.h"

#include <QTest>

#include "support/TestMain.h"
#include <cmath>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_RenderStatValue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void countUp_data();
    void countUp();
    void countUpOfManyDecimalsKeepsItsMagnitude();
    void starRating_data();
    void starRating();
    void featureTexts_data();
    void featureTexts();
};

void tst_RenderStatValue::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<qint64>("scaled");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("decimalSeparator");
    // An empty string in this column means the parsed group separator is unset.
    QTest::addColumn<QString>("groupSeparator"); // empty: none
    QTest::addColumn<bool>("animatable");
    // Without a fractional part the decimal separator is ",", as in every row here except "12.5".
    QTest::newRow("+25%") << u" +25% "_s << u"+"_s << u"%"_s << qint64(25) << 0 << u","_s << QString() << true;
    // A comma followed by a single digit is a decimal separator: 3,5 becomes scaled value 35 with
    // one decimal.
    QTest::newRow("3,5 M") << u"3,5 M"_s << QString() << u" M"_s << qint64(35) << 1 << u","_s << QString() << true;
    // A comma followed by exactly three digits is taken as a group separator, so 10,000 is scaled
    // value 10000 with no decimals.
    QTest::newRow("10,000+") << u"10,000+"_s << QString() << u"+"_s << qint64(10000) << 0 << u","_s << u","_s << true;
    QTest::newRow("1.000.000") << u"1.000.000"_s << QString() << QString() << qint64(1000000) << 0 << u","_s << u"."_s
                               << true;
    // With both "." and "," present, the last one is the decimal mark: 1.234,56 becomes 123456
    // with two decimals.
    QTest::newRow("1.234,56 €") << u"1.234,56 €"_s << QString() << u" €"_s << qint64(123456) << 2 << u","_s << u"."_s
                                << true;
    QTest::newRow("2 500") << u"2 500"_s << QString() << QString() << qint64(2500) << 0 << u","_s << u" "_s << true;
    QTest::newRow("2'500") << u"2'500"_s << QString() << QString() << qint64(2500) << 0 << u","_s << u"'"_s << true;
    QTest::newRow("narrow no-break space")
        << u"2\u202F500"_s << QString() << QString() << qint64(2500) << 0 << u","_s << u"\u202F"_s << true;
    QTest::newRow("12.5") << u"12.5"_s << QString() << QString() << qint64(125) << 1 << u"."_s << QString() << true;
    // A digit in the suffix stops the value from counting up.
    QTest::newRow("24/7 holds a digit after")
        << u"24/7"_s << QString() << u"/7"_s << qint64(24) << 0 << u","_s << QString() << false;
    // A value of 0 has nothing to count up to, so it is not animatable.
    QTest::newRow("0% is no count") << u"0%"_s << QString() << u"%"_s << qint64(0) << 0 << u","_s << QString() << false;
    QTest::newRow("Top 3") << u"Top 3"_s << u"Top "_s << QString() << qint64(3) << 0 << u","_s << QString() << true;
    QTest::newRow("no digit") << u" Gratuit "_s << u"Gratuit"_s << QString() << qint64(0) << 0 << u","_s << QString()
                              << false;
    // Only the first 15 digits are kept as the scaled value, and such a value is not animatable.
    QTest::newRow("17 digits keep 15") << u"12345678901234567"_s << QString() << QString() << qint64(123456789012345)
                                       << 0 << u","_s << QString() << false;
}

void tst_RenderStatValue::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, groupSeparator);
    const RenderStatValue v(text);
    // The original keeps the text with its outer white space trimmed, as countUpText returns it
    // once finished.
    QCOMPARE(v.original, text.trimmed());
    QTEST(v.prefix, "prefix");
    QTEST(v.suffix, "suffix");
    QTEST(v.scaledValue, "scaled");
    QTEST(v.decimals, "decimals");
    QTEST(v.decimalSeparator, "decimalSeparator");
    QCOMPARE(v.groupSeparator.value_or(QString()), groupSeparator);
    QTEST(v.isAnimatable, "animatable");
}

void tst_RenderStatValue::countUp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("expected");
    QTest::newRow("12 500 at half") << u"12 500"_s << 0.5 << u"6 250"_s;
    QTest::newRow("4,8 at half") << u"4,8"_s << 0.5 << u"2,4"_s;
    // The count is truncated, not rounded: 48 × 0.02 = 0.96 gives 0, shown as "0,0" with the
    // decimal kept.
    QTest::newRow("4,8 at 0.02") << u"4,8"_s << 0.02 << u"0,0"_s;
    // 5 × 0.99 = 4.95 truncates to 4, shown as "0,04".
    QTest::newRow("0,05 at 0.99") << u"0,05"_s << 0.99 << u"0,04"_s;
    // At a progress of 1 or more the text is returned exactly as written, spaces and all.
    QTest::newRow("finished is the text as written") << u"+ 1 200 €"_s << 1.0 << u"+ 1 200 €"_s;
    QTest::newRow("beyond the end") << u"+25%"_s << 1.5 << u"+25%"_s;
    QTest::newRow("not animatable") << u"24/7"_s << 0.5 << u"24/7"_s;
    // A negative progress counts as 0 but keeps prefix, suffix and the two decimals.
    QTest::newRow("negative progress") << u"+1.234,56 €"_s << -0.3 << u"+0,00 €"_s;
    // NaN counts as 0: "12.5x" has suffix "x" and one decimal, giving "0.0x".
    QTest::newRow("not a number") << u"12.5x"_s << std::nan("") << u"0.0x"_s;
    // 1000 × 0.999 = 999, below a thousand, so no group separator appears.
    QTest::newRow("999 has no separator") << u"1 000"_s << 0.999 << u"999"_s;
    QTest::newRow("12 000 at half") << u"12 000"_s << 0.5 << u"6 000"_s;
    // 2 000 000 × 0.75 = 1 500 000, written with the parsed "." group separator twice.
    QTest::newRow("millions get two separators") << u"2.000.000"_s << 0.75 << u"1.500.000"_s;
}

void tst_RenderStatValue::countUp()
{
    QFETCH(QString, text);
    QFETCH(double, progress);
    QTEST(RenderStatValue(text).countUpText(progress), "expected");
}

void tst_RenderStatValue::countUpOfManyDecimalsKeepsItsMagnitude()
{
    // Seven decimals are shown as six while counting: the count must end near the written value, not ten times it.
    const RenderStatValue v(u"0.1234567"_s);
    // Seven written decimals are kept as six while counting, so the scaled value is 123456 and not
    // a number ten times larger.
    QCOMPARE(v.decimals, 6);
    QCOMPARE(v.scaledValue, qint64(123456));
    // 123456 × 0.999 = 123332.544, truncated to 123332 and shown with six decimals.
    QCOMPARE(v.countUpText(0.999), u"0.123332"_s);
    QCOMPARE(v.countUpText(1), u"0.1234567"_s);
}

void tst_RenderStatValue::starRating_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isRating");
    QTest::addColumn<double>("rating");
    QTest::addColumn<QString>("label");
    QTest::newRow("4,8/5") << u"4,8/5"_s << true << 4.8 << u"4,8"_s;
    // A rating out of 10 is halved onto the five-point scale (9.2 becomes 4.6), while the label
    // keeps the number as written.
    QTest::newRow("9.2/10") << u"9.2/10"_s << true << 4.6 << u"9.2"_s;
    // A star glyph marks the text as a rating, and the label keeps the whole text with its star.
    QTest::newRow("star") << u"★ 4.7"_s << true << 4.7 << u"★ 4.7"_s;
    QTest::newRow("emoji star") << u"4.9 ⭐"_s << true << 4.9 << u"4.9 ⭐"_s;
    QTest::newRow("bare decimal") << u"4.6"_s << true << 4.6 << u"4.6"_s;
    // Ratings above their scale are rejected.
    QTest::newRow("6/5") << u"6/5"_s << false << 0.0 << QString();
    QTest::newRow("12/10") << u"12/10"_s << false << 0.0 << QString();
    // A bare integer is not taken as a rating, though a bare decimal is.
    QTest::newRow("bare integer") << u"4"_s << false << 0.0 << QString();
    QTest::newRow("words around") << u"4.6 stars"_s << false << 0.0 << QString();
    QTest::newRow("no number") << u"Excellent"_s << false << 0.0 << QString();
}

void tst_RenderStatValue::starRating()
{
    QFETCH(QString, text);
    QFETCH(bool, isRating);
    const auto parsed = parseStarRating(text);
    QCOMPARE(parsed.has_value(), isRating);
    if (!parsed)
        return;
    QFETCH(double, rating);
    // The rating is compared with a tolerance because of the floating-point division for ratings
    // out of 10.
    QVERIFY(std::abs(parsed->first - rating) < 1e-9);
    QTEST(parsed->second, "label");
}

void tst_RenderStatValue::featureTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("three") << u"Fast · Secure · Private"_s << QStringList{u"Fast"_s, u"Secure"_s, u"Private"_s};
    // At most three items come out: from the third on, the remaining items are joined with " · "
    // into the last one.
    QTest::newRow("five") << u"A; B; C; D; E"_s << QStringList{u"A"_s, u"B"_s, u"C · D · E"_s};
    // The separators are "·", ";", "|", "•" and line breaks; empty items and white space around
    // each item are dropped.
    QTest::newRow("mixed separators") << u"• Un\n• Deux | Trois"_s << QStringList{u"Un"_s, u"Deux"_s, u"Trois"_s};
    QTest::newRow("only separators") << u" · ; | \n • "_s << QStringList{};
    QTest::newRow("empty") << QString() << QStringList{};
}

void tst_RenderStatValue::featureTexts()
{
    QFETCH(QString, text);
    QTEST(splitFeatureTexts(text), "expected");
}

VESKO_GUI_TEST_MAIN(tst_RenderStatValue)
#include "tst_RenderStatValue.moc"
