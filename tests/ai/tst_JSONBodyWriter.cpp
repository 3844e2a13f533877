/*
 * Checks the Base64 helpers and JSONBodyWriter. The round-trip rows encode into a buffer sized by
 * base64Size, compare the result with Qt's own toBase64, then decode it again with
 * decodeBase64Strict. The strict-decoding rows show which texts that decoder rejects. The writer
 * tests get placeholder strings from inlineBase64, put them inside a QJsonObject, and check that
 * write() replaces only that writer's own placeholders with Base64 text, plus any prefix, in
 * output that still parses as JSON.
 */
#include "ai/Base64.h"
#include "ai/JSONBodyWriter.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_JSONBodyWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void base64RoundTrip_data();
    void base64RoundTrip();
    void strictDecoding_data();
    void strictDecoding();
    void fillsEverySlotInPlace();
    void userTextNamingAMarkerIsLeftAlone();
};

void tst_JSONBodyWriter::base64RoundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("\xff", 1);
    QTest::newRow("two bytes") << QByteArray("\x00\xfe", 2);
    QTest::newRow("three bytes") << QByteArray("\xfb\xff\xbf", 3);
    // Since 7 is odd, i * 7 wrapped to a byte covers all 256 values in any 256 steps. 769 = 3 *
    // 256 + 1 bytes leaves one byte in the last group, which needs two padding characters.
    QByteArray all;
    for (int i = 0; i < 256 * 3 + 1; ++i)
        all.append(char(i * 7));
    QTest::newRow("every byte value, one left over") << all;
}

void tst_JSONBodyWriter::base64RoundTrip()
{
    QFETCH(QByteArray, data);
    // Comparing with toBase64 checks the size as well as the content. For example, 1 byte must
    // give exactly 4 characters, so a wrong base64Size makes the comparison fail.
    QByteArray out(base64Size(data.size()), Qt::Uninitialized);
    writeBase64(data, out.data());
    QCOMPARE(out, data.toBase64());
    // Empty input is skipped because strict decoding rejects empty text, as the "empty" row of
    // strictDecoding shows.
    if (!data.isEmpty())
        QCOMPARE(decodeBase64Strict(QString::fromLatin1(out)), std::optional(data));
}

void tst_JSONBodyWriter::strictDecoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("decodes");
    // Only the fully padded 8-character text decodes. Each other row breaks one rule: it is empty,
    // has an unpadded length, contains white space or a line break, uses the URL alphabet, has
    // padding before the end, or has a non-ASCII character.
    QTest::newRow("padded") << u"/9j/4A=="_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("missing padding") << u"/9j/4A"_s << false;
    QTest::newRow("white space") << u"/9j/ 4A="_s << false;
    QTest::newRow("line break") << u"/9j/\n4A="_s << false;
    QTest::newRow("URL alphabet") << u"_9j-4AAA"_s << false;
    QTest::newRow("padding in the middle") << u"/9==4AAA"_s << false;
    QTest::newRow("non-ASCII letter") << u"/9j/4AAé"_s << false;
}

void tst_JSONBodyWriter::strictDecoding()
{
    QFETCH(QString, text);
    QFETCH(bool, decodes);
    QCOMPARE(decodeBase64Strict(text).has_value(), decodes);
}

void tst_JSONBodyWriter::fillsEverySlotInPlace()
{
    // Slots in several places, keys that sort differently from the order they were made in, a prefix that needs
    // escaping, and one slot never put in the body.
    const QByteArray a("\xff\xd8\xff\xe0 first image", 16);
    const QByteArray b("second", 6);
    JSONBodyWriter writer;
    // The prefix holds quotes that must be escaped in JSON, so the test also shows that the prefix
    // goes through JSON escaping when the slot is filled.
    const QString first = writer.inlineBase64(a, u"data:image/\"jpeg\";base64,"_s);
    const QString second = writer.inlineBase64(b);
    // This slot is made but never placed in the body, so its bytes must not appear in the output.
    writer.inlineBase64("unused");
    // The first slot is made before the second, but QJsonObject sorts keys, so "a" (holding the
    // second slot) is written before "z". Filling therefore cannot depend on the order the slots
    // were made in.
    const QJsonObject body{{u"z"_s, QJsonArray{first, u"texte « libre »\n"_s}},
                           {u"a"_s, QJsonObject{{u"data"_s, second}}}};

    const QByteArray written = writer.write(body);
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(written, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(parsed.object(),
             (QJsonObject{{u"z"_s, QJsonArray{u"data:image/\"jpeg\";base64,"_s + QString::fromLatin1(a.toBase64()),
                                              u"texte « libre »\n"_s}},
                          {u"a"_s, QJsonObject{{u"data"_s, QString::fromLatin1(b.toBase64())}}}}));
    QVERIFY(!written.contains("unused"));
    QVERIFY(!written.contains("@@"));
}

void tst_JSONBodyWriter::userTextNamingAMarkerIsLeftAlone()
{
    // Another writer's marker in the user's text is just text: only this writer's own slots are filled.
    JSONBodyWriter other;
    // The other writer's placeholder is put into the body as ordinary user text under "prompt".
    const QString foreign = other.inlineBase64("x");
    JSONBodyWriter writer;
    const QString slot = writer.inlineBase64("abc");
    const QJsonObject body{{u"prompt"_s, foreign}, {u"image"_s, slot}};
    const QJsonObject parsed = QJsonDocument::fromJson(writer.write(body)).object();
    QCOMPARE(parsed.value(u"prompt"_s).toString(), foreign);
    // "abc" encodes to "YWJj", while the foreign placeholder comes back exactly as it went in.
    QCOMPARE(parsed.value(u"image"_s).toString(), u"YWJj"_s);
}

VESKO_TEST_MAIN(tst_JSONBodyWriter)
#include "tst_JSONBodyWriter.moc"
