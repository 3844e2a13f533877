// X's weighted length: web addresses, emoji (presentation, variation selector, keycap, flag, family), the light
// code point ranges, NFC, whitespace characters, and a text at exactly 280.
#include "publishing/platforms/XWeightedLength.h"

#include "support/TestMain.h"
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_XWeightedLength : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void weightedLength_data();
    void weightedLength();
};

void tst_XWeightedLength::weightedLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");

    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("three spaces") << u"   "_s << 3;
    QTest::newRow("crlf is one character") << u"a\r\nb"_s << 3;
    QTest::newRow("latin") << u"Bonjour à tous !"_s << 16;
    // A 208-character address still weighs 23, the same as the short ones in the two-address row
    // below (23 + 1 + 23 = 47).
    QTest::newRow("long url") << u"https://"_s + QString(200, u'x') << 23;
    // The sum counts "Voir " as 5, the address together with its comma as 23 and " merci" as 6, so
    // 34 in all.
    QTest::newRow("url with trailing punctuation") << u"Voir http://vesko.fr/a, merci"_s << 5 + 23 + 6;
    // Here and in the next two rows the expected value is the plain character count (12, 13 and
    // 14), so none of these texts is weighted as an address.
    QTest::newRow("scheme in capitals") << u"HTTPS://x.fr"_s << 12;
    QTest::newRow("no scheme") << u"vesko.fr/prix"_s << 13;
    QTest::newRow("url in parentheses") << u"(https://x.fr)"_s << 14;
    QTest::newRow("two urls") << u"https://a.fr https://b.fr"_s << 47;
    QTest::newRow("combining accent") << u"e\u0301"_s << 1;
    QTest::newRow("precomposed") << u"é"_s << 1;
    QTest::newRow("curly quote") << u"\u201C"_s << 1;
    QTest::newRow("em dash") << u"\u2014"_s << 1;
    // The ellipsis and the euro sign weigh 2, while U+201C and U+2014 above weigh 1.
    QTest::newRow("ellipsis") << u"\u2026"_s << 2;
    QTest::newRow("euro") << u"€"_s << 2;
    QTest::newRow("cjk") << u"日本語"_s << 6;
    QTest::newRow("hangul") << u"한국"_s << 4;
    QTest::newRow("thumbs up") << u"👍"_s << 2;
    QTest::newRow("thumbs up with skin tone") << u"👍🏽"_s << 2;
    QTest::newRow("heart with selector") << u"\u2764\uFE0F"_s << 2;
    QTest::newRow("bare heart") << u"\u2764"_s << 2;
    QTest::newRow("digit") << u"7"_s << 1;
    // A digit alone weighs 1, but followed by U+FE0F and the keycap mark U+20E3 it becomes one
    // emoji weighing 2.
    QTest::newRow("keycap") << u"1\uFE0F\u20E3"_s << 2;
    QTest::newRow("flag") << u"🇫🇷"_s << 2;
    QTest::newRow("family") << u"👨‍👩‍👧‍👦"_s << 2;
    QTest::newRow("emoji in a word") << u"Top🎉!"_s << 6;
    QTest::newRow("no-break space is whitespace") << u"a\u00A0b"_s << 3;
    // 140 × 1 + 70 × 2 = 280; the next row reaches 279 + 2 = 281 through the euro sign.
    QTest::newRow("exactly 280") << QString(140, u'a') + QString(70, u'日') << 280;
    QTest::newRow("281") << QString(279, u'a') + u"€"_s << 281;
}

void tst_XWeightedLength::weightedLength()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QCOMPARE(vesko::weightedLength(text), length);
}

VESKO_TEST_MAIN(tst_XWeightedLength)
#include "tst_XWeightedLength.moc"
