// LinkedIn's request layer: resource addresses, the three common headers on a JSON request, and the reading of
// refusals (message, error_description, error, the body's start with a cut character, "HTTP n").
#include "PlatformFixture.h"

#include "model/social/SocialError.h"
#include "publishing/platforms/LinkedInAPIClient.h"
#include "support/FakeLinkedInApi.h"
#include "support/StartedTask.h"

#include "support/TestMain.h"
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

using Query = QMap<QString, QString>;
// Registers the map type so that QTest can carry it as a data column.
Q_DECLARE_METATYPE(Query)

class tst_LinkedInAPIClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void makeURL_data();
    void makeURL();
    void jsonRequestHeaders();
    void checkResponse_data();
    void checkResponse();
    void refusedRequestIsAGraphError();
    void tokenOnlyWhereSafe_data();
    void tokenOnlyWhereSafe();
};

void tst_LinkedInAPIClient::makeURL_data()
{
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<Query>("query");
    QTest::addColumn<QString>("expected");

    // Each path segment is percent-encoded as a whole, so the colons in a URN come out as %3A.
    QTest::newRow("video urn") << QStringList{u"videos"_s, u"urn:li:video:D4E10AQ"_s} << Query()
                               << u"https://api.linkedin.com/rest/videos/urn%3Ali%3Avideo%3AD4E10AQ"_s;
    QTest::newRow("action") << QStringList{u"images"_s} << Query{{u"action"_s, u"initializeUpload"_s}}
                            << u"https://api.linkedin.com/rest/images?action=initializeUpload"_s;
    QTest::newRow("no query") << QStringList{u"posts"_s} << Query() << u"https://api.linkedin.com/rest/posts"_s;
    // QMap iterates by key, so z=1, though written first, still comes after a=2.
    QTest::newRow("sorted query") << QStringList{u"posts"_s} << Query{{u"z"_s, u"1"_s}, {u"a"_s, u"2"_s}}
                                  << u"https://api.linkedin.com/rest/posts?a=2&z=1"_s;
    // Space, slash and é are encoded byte by byte in UTF-8 (é becomes %C3%A9), while ~ stays as an
    // unreserved character.
    QTest::newRow("byte by byte") << QStringList{u"a b/é~"_s} << Query()
                                  << u"https://api.linkedin.com/rest/a%20b%2F%C3%A9~"_s;
}

void tst_LinkedInAPIClient::makeURL()
{
    QFETCH(QStringList, segments);
    QFETCH(Query, query);
    QFETCH(QString, expected);
    NetworkFixture net;
    const LinkedInAPIClient client(net.http);
    // No request is made here: a client built without endpoints only formats addresses on the
    // public api.linkedin.com REST base.
    QCOMPARE(client.makeURL(segments, query).toString(QUrl::FullyEncoded), expected);
}

void tst_LinkedInAPIClient::jsonRequestHeaders()
{
    FakeLinkedInApi fake;
    NetworkFixture net;
    const LinkedInAPIClient client(net.http, LinkedInEndpoints{fake.restBase()});
    QJsonObject body{{u"author"_s, u"urn:li:person:1"_s}, {u"commentary"_s, u"Bonjour"_s}};
    // The request goes to the fake's REST base, which answers this post with 201 and records every
    // request for the header checks.
    const HttpResponse response = finish(
        client.sendJSON(client.makeURL({u"posts"_s}), "POST"_ba, FakeLinkedInApi::memberToken, body));
    QCOMPARE(response.status, 201);
    const FakeRequest request = fake.server().requests().last();
    // The bearer value is the token given to sendJSON, as UTF-8.
    QCOMPARE(request.header("Authorization"), "Bearer "_ba + FakeLinkedInApi::memberToken.toUtf8());
    QCOMPARE(request.header("LinkedIn-Version"), "202608"_ba);
    QCOMPARE(request.header("X-Restli-Protocol-Version"), "2.0.0"_ba);
    QCOMPARE(request.header("Content-Type"), "application/json"_ba);
    QCOMPARE(request.json().object(), body);
}

void tst_LinkedInAPIClient::checkResponse_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message"); // empty: accepted

    QTest::newRow("201 empty") << 201 << QByteArray() << QString();
    QTest::newRow("message") << 403 << R"({"status":403,"message":"Access denied"})"_ba
                             << u"Access denied (HTTP 403)"_s;
    // error_description wins over error when both are present.
    QTest::newRow("error_description before error")
        << 401 << R"({"error":"invalid_token","error_description":"Jeton expiré"})"_ba << u"Jeton expiré (HTTP 401)"_s;
    // A message that is not a string is skipped, and the next key is used.
    QTest::newRow("message not text") << 401 << R"({"message":12,"error":"invalid_token"})"_ba
                                      << u"invalid_token (HTTP 401)"_s;
    // With no body, the text falls back to "HTTP n", so the status appears twice.
    QTest::newRow("empty body") << 404 << QByteArray() << u"HTTP 404 (HTTP 404)"_s;
    QTest::newRow("no status") << 0 << QByteArray() << u"HTTP 0 (HTTP 0)"_s;
    // Placeholders such as %1 in LinkedIn's text reach the detail unchanged.
    QTest::newRow("a %1 in the message stays")
        << 422 << R"({"message":"Invalid value %1F for %2"})"_ba << u"Invalid value %1F for %2 (HTTP 422)"_s;
    const QString internal = u"Le service a rencontré une erreur interne"_s;
    // These 500 and 502 replies get a fixed French lead-in. A JSON body with none of the read keys
    // adds nothing after it, while a nested error.message is appended after " : ".
    QTest::newRow("json without keys") << 500 << R"({"status":500})"_ba << internal + u" (HTTP 500)"_s;
    QTest::newRow("nested JSON message") << 500 << R"({"error":{"message":"Internal error"}})"_ba
                                         << internal + u" : Internal error (HTTP 500)"_s;
    // An HTML page on a 502 adds nothing after the lead-in, yet the same kind of page on a 404 is
    // kept, cut to its first 300 bytes.
    const QByteArray html = "<html>" + QByteArray(2000, 'x') + "</html>";
    QTest::newRow("long html") << 502 << html << internal + u" (HTTP 502)"_s;
    const QByteArray html404 = "<html>" + QByteArray(2000, 'x') + "</html>";
    QTest::newRow("404 html") << 404 << html404 << QString::fromLatin1(html404.first(300)) + u" (HTTP 404)"_s;
    // "é" is two bytes; byte 300 is its first one.
    const QByteArray cut = QByteArray(299, 'a') + "é and more"_ba;
    // Cutting at 300 bytes splits é, and the orphan lead byte decodes to U+FFFD, the replacement
    // character.
    QTest::newRow("cut character") << 502 << cut
                                   << internal + u" : "_s + QString(299, u'a') + QChar(0xFFFD) + u" (HTTP 502)"_s;
}

void tst_LinkedInAPIClient::checkResponse()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // Each row is checked both as an upload and as a graph call; only the error kind differs,
    // never the detail.
    for (const bool upload : {false, true}) {
        try {
            LinkedInAPIClient::checkResponse(status, body, upload);
            // Reaching this line means nothing was thrown, which only rows with an empty message
            // allow.
            QVERIFY(message.isEmpty());
        } catch (const SocialError &error) {
            QCOMPARE(error.kind(), upload ? SocialError::Kind::upload : SocialError::Kind::graph);
            QCOMPARE(error.detail(), message);
        }
    }
}

void tst_LinkedInAPIClient::refusedRequestIsAGraphError()
{
    FakeLinkedInApi fake;
    NetworkFixture net;
    const LinkedInAPIClient client(net.http, LinkedInEndpoints{fake.restBase()});
    auto task = start(client.sendJSON(client.makeURL({u"posts"_s}), "POST"_ba, u"wrong"_s, QJsonObject()));
    QVERIFY(task.wait());
    const std::optional<SocialError> error = task.errorAs<SocialError>();
    QVERIFY(error);
    // The user-facing message wraps the fake's refusal text in a French sentence ending with a
    // full stop.
    QCOMPARE(error->message(), u"Le réseau a refusé la publication : Invalid access token (HTTP 401)."_s);
}

void tst_LinkedInAPIClient::tokenOnlyWhereSafe_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("safe");

    QTest::newRow("https elsewhere") << u"https://www.linkedin.com/dms-uploads/abc"_s << true;
    QTest::newRow("http elsewhere") << u"http://www.linkedin.com/dms-uploads/abc"_s << false;
    // Plain http is accepted only for the exact scheme, host and port of the configured base,
    // while https is accepted on any host that is present.
    QTest::newRow("same origin as the base") << u"http://127.0.0.1:8123/upload/image/0"_s << true;
    QTest::newRow("other port") << u"http://127.0.0.1:8124/upload/image/0"_s << false;
    QTest::newRow("ftp") << u"ftp://127.0.0.1:8123/x"_s << false;
    QTest::newRow("no host") << u"https:///x"_s << false;
}

void tst_LinkedInAPIClient::tokenOnlyWhereSafe()
{
    QFETCH(QString, address);
    QFETCH(bool, safe);
    NetworkFixture net;
    const LinkedInAPIClient client(net.http, LinkedInEndpoints{QUrl(u"http://127.0.0.1:8123/rest"_s)});
    QCOMPARE(client.mayCarryToken(QUrl(address)), safe);
}

VESKO_TEST_MAIN(tst_LinkedInAPIClient)
#include "tst_LinkedInAPIClient.moc"
