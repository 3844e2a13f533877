// Request bodies: URL-encoded forms that keep "+", "&", "=" and spaces intact, and multipart bodies laid out byte
// for byte, read whole or streamed from their pieces.
#include "backend/http/FormBody.h"
#include "support/TestMain.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

using namespace vesko;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(vesko::FormFields)

class tst_FormBody : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formEncoding_data();
    void formEncoding();
    void multipartLayout();
    void deviceStreamsTheSameBytes();
    void boundaries();
};

void tst_FormBody::formEncoding_data()
{
    QTest::addColumn<FormFields>("fields");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("plain") << FormFields{{u"message"_s, u"hello"_s}, {u"access_token"_s, u"t"_s}}
                           << "message=hello&access_token=t"_ba;
    QTest::newRow("plus, ampersand, equals, space")
        << FormFields{{u"message"_s, u"1+1 = 2 & more"_s}} << "message=1%2B1%20%3D%202%20%26%20more"_ba;
    QTest::newRow("accents and emoji") << FormFields{{u"caption"_s, u"été ☀️"_s}}
                                       << "caption=%C3%A9t%C3%A9%20%E2%98%80%EF%B8%8F"_ba;
    QTest::newRow("bracketed name") << FormFields{{u"attached_media[0]"_s, u"{\"media_fbid\":\"1\"}"_s}}
                                    << "attached_media%5B0%5D=%7B%22media_fbid%22%3A%221%22%7D"_ba;
    QTest::newRow("empty value") << FormFields{{u"message"_s, QString()}} << "message="_ba;
}

void tst_FormBody::formEncoding()
{
    QFETCH(FormFields, fields);
    QFETCH(QByteArray, encoded);
    const QByteArray body = formEncoded(fields);
    QCOMPARE(body, encoded);
    // What a form decoder on the other side reads ("+" would read as a space there).
    QVERIFY(!body.contains('+'));
    QUrlQuery decoded(QString::fromLatin1(body));
    const auto items = decoded.queryItems(QUrl::FullyDecoded);
    QCOMPARE(items.size(), fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QCOMPARE(items[i].first, fields[i].first);
        QCOMPARE(items[i].second, fields[i].second);
    }
}

void tst_FormBody::multipartLayout()
{
    MultipartBody body("vesko-B"_ba);
    body.addField(u"description"_s, u"Été"_s);
    body.addField(u"access_token"_s, u"tok"_s);
    body.addFile(u"source"_s, u"media.mp4"_s, u"video/mp4"_s, QByteArray("\x00\x01\r\n--", 6));
    const QByteArray expected = "--vesko-B\r\n"
                                "Content-Disposition: form-data; name=\"description\"\r\n\r\n"
                                "\xC3\x89t\xC3\xA9\r\n"
                                "--vesko-B\r\n"
                                "Content-Disposition: form-data; name=\"access_token\"\r\n\r\n"
                                "tok\r\n"
                                "--vesko-B\r\n"
                                "Content-Disposition: form-data; name=\"source\"; filename=\"media.mp4\"\r\n"
                                "Content-Type: video/mp4\r\n\r\n"
                                + QByteArray("\x00\x01\r\n--", 6) + "\r\n--vesko-B--\r\n"_ba;
    QCOMPARE(body.toByteArray(), expected);
    QCOMPARE(body.size(), expected.size());
    QCOMPARE(body.contentType(), "multipart/form-data; boundary=vesko-B"_ba);
}

void tst_FormBody::deviceStreamsTheSameBytes()
{
    QByteArray file(100'003, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 7);
    MultipartBody body;
    body.addField(u"message"_s, u"m"_s);
    body.addFile(u"source"_s, u"media.jpg"_s, u"image/jpeg"_s, file);
    const QByteArray whole = body.toByteArray();

    const std::unique_ptr<QIODevice> device = body.device();
    QVERIFY(device->isOpen());
    QVERIFY(!device->isSequential());
    QCOMPARE(device->size(), whole.size());
    // Odd-sized reads cross the piece boundaries.
    QByteArray streamed;
    while (!device->atEnd())
        streamed += device->read(4093);
    QCOMPARE(streamed, whole);
    QCOMPARE(device->read(10), QByteArray());
    // A resent request starts over.
    QVERIFY(device->seek(whole.size() - 20));
    QCOMPARE(device->readAll(), whole.right(20));
    QVERIFY(device->reset());
    QCOMPARE(device->readAll(), whole);
}

void tst_FormBody::boundaries()
{
    const QByteArray first = MultipartBody::newBoundary();
    const QByteArray second = MultipartBody::newBoundary();
    const QRegularExpression shape(u"^vesko-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    QVERIFY2(shape.match(QString::fromLatin1(first)).hasMatch(), first.constData());
    QCOMPARE(first.size(), 6 + 36);
    QVERIFY(first != second);
}

VESKO_TEST_MAIN(tst_FormBody)
#include "tst_FormBody.moc"
