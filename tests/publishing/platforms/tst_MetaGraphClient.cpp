// The Graph request layer: form encoding, multipart bodies, the reply check (error objects whatever the status),
// required identifiers, permalinks that never fail, and tokens kept out of addresses.
#include "PlatformFixture.h"

#include "model/social/SocialError.h"
#include "publishing/platforms/MetaGraphClient.h"
#include "support/FakeGraphApi.h"
#include "support/StartedTask.h"

#include "support/TestMain.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// `MediaKind` must be a registered metatype to serve as a column in `multipartFile_data`.
Q_DECLARE_METATYPE(vesko::MediaKind)

namespace {

const QString kPageToken = FakeGraphApi::pageToken;

// Rethrows the task's exception to inspect it. A graph-kind `SocialError` yields its detail. Any
// other `SocialError` or `Error` yields its text in angle brackets, so a failure of the wrong kind
// never compares equal to a Graph message. Exceptions of other types propagate.
QString graphMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocialError &social) {
        return social.kind() == SocialError::Kind::graph ? social.detail() : u"<%1>"_s.arg(social.toString());
    } catch (const Error &other) {
        return u"<%1>"_s.arg(other.message());
    }
}

} // namespace

class tst_MetaGraphClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void formBodyKeepsEveryCharacter();
    void multipartFile_data();
    void multipartFile();
    void everyUploadHasItsOwnBoundary();
    void checkResponse_data();
    void checkResponse();
    void errorObjectWithStatus200Fails();
    void requireString_data();
    void requireString();
    void permalink_data();
    void permalink();
    void permalinkNeverThrows_data();
    void permalinkNeverThrows();
    void lookupsCarryTheTokenInAHeader();
    void stalledLookupTimesOut();

private:
    // Rebuilds the client with a 150 ms look-up time-out. Only tests whose fake answer is held
    // back call it.
    void shortenLookups();

    std::unique_ptr<FakeGraphApi> m_fake;
    std::unique_ptr<NetworkFixture> m_net;
    // Built with `m_net->http`; `cleanup` resets it before `m_net` and resets `m_fake` last.
    std::unique_ptr<MetaGraphClient> m_client;
};

void tst_MetaGraphClient::init()
{
    m_fake = std::make_unique<FakeGraphApi>();
    m_net = std::make_unique<NetworkFixture>();
    // The product's time-outs: a busy machine answers within them as a slow network would.
    m_client = std::make_unique<MetaGraphClient>(
        m_net->http, MetaGraphEndpoints{m_fake->graphBase(), m_fake->videoBase()}, RecordingSleeper().sleeper());
}

void tst_MetaGraphClient::shortenLookups()
{
    // Only where the fake never answers: the look-up then ends at once instead of after the product's silence.
    MetaGraphEndpoints endpoints{m_fake->graphBase(), m_fake->videoBase()};
    endpoints.lookupTimeout = 150ms;
    m_client = std::make_unique<MetaGraphClient>(m_net->http, endpoints, RecordingSleeper().sleeper());
}

void tst_MetaGraphClient::cleanup()
{
    m_client.reset();
    m_net.reset();
    m_fake.reset();
}

// The '+' must reach the server as %2B, or it would be read as a space. The body holds no '+' at
// all, so spaces are not encoded as '+' either. The token travels only as the last form field,
// never in the address query, and the fields arrive in the order message, then access_token.
void tst_MetaGraphClient::formBodyKeepsEveryCharacter()
{
    const QString message = u"1+1 = 2 & c'est « vrai » ? #promo 50%"_s;
    const QJsonObject reply = finish(
        m_client->postForm(m_client->graphAddress(u"p1/feed"_s), kPageToken, formField(u"message"_s, message)));
    QVERIFY(reply.value(u"id"_s).isString());

    const FakeRequest request = m_fake->server().requests().last();
    QCOMPARE(request.header("Content-Type"), "application/x-www-form-urlencoded"_ba);
    QVERIFY(!request.body.contains('+'));
    QVERIFY(request.body.contains("1%2B1"));
    QVERIFY(request.body.endsWith("&access_token=" + QUrl::toPercentEncoding(kPageToken)));
    QVERIFY(!request.url.hasQuery());
    const FakeGraphApi::Submission sent = m_fake->submissions().last();
    QCOMPARE(sent.fieldNames(), (QStringList{u"message"_s, u"access_token"_s}));
    QCOMPARE(sent.field(u"message"_s), message);
}

// File name rules from the rows: an image is called media.png only when its type is exactly
// "image/png" in lower case. Every other image type, including an empty one, gives media.jpg. A
// video is always media.mp4, whatever its type. The content type is sent exactly as given, even
// when empty.
void tst_MetaGraphClient::multipartFile_data()
{
    QTest::addColumn<MediaKind>("kind");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("png") << MediaKind::image << u"image/png"_s << u"media.png"_s;
    QTest::newRow("jpeg") << MediaKind::image << u"image/jpeg"_s << u"media.jpg"_s;
    QTest::newRow("heic") << MediaKind::image << u"image/heic"_s << u"media.jpg"_s;
    QTest::newRow("empty type") << MediaKind::image << QString() << u"media.jpg"_s;
    QTest::newRow("PNG in capitals") << MediaKind::image << u"image/PNG"_s << u"media.jpg"_s;
    QTest::newRow("video named png") << MediaKind::video << u"video/png"_s << u"media.mp4"_s;
    QTest::newRow("video") << MediaKind::video << u"video/mp4"_s << u"media.mp4"_s;
}

void tst_MetaGraphClient::multipartFile()
{
    QFETCH(MediaKind, kind);
    QFETCH(QString, mimeType);
    QFETCH(QString, fileName);

    // Bytes that look like multipart syntax must travel untouched.
    QByteArray data = "\r\n--vesko-\r\n\r\n"_ba;
    // Because 31 is odd, `i*31` modulo 256 runs through every byte value every 256 steps. Over
    // 70000 bytes this repeats CR, LF and '-' many times after the boundary-like prefix.
    for (int i = 0; i < 70000; ++i)
        data.append(char(i * 31));
    const PublishableMedia media{data, mimeType, kind};
    const bool video = kind == MediaKind::video;
    // Videos go to the video base and images to the Graph base.
    const QUrl address = video ? m_client->videoAddress(u"p1/videos"_s) : m_client->graphAddress(u"p1/photos"_s);
    finish(m_client->uploadMultipart(address, kPageToken, formField(u"message"_s, u"Légende + accents"_s), media,
                                     u"source"_s));

    const FakeGraphApi::Submission sent = m_fake->submissions().last();
    QVERIFY(sent.file);
    QCOMPARE(sent.file->name, u"source"_s);
    QCOMPARE(*sent.file->fileName, fileName);
    QCOMPARE(sent.file->contentType, mimeType.toUtf8());
    QVERIFY(sent.file->data == data);
    QCOMPARE(sent.field(u"message"_s), u"Légende + accents"_s);
    QCOMPARE(sent.field(u"access_token"_s), kPageToken);
}

// Both uploads go to the same fake, so exactly two requests are recorded. Each must announce a
// boundary of "vesko-" followed by an upper-case UUID, and the two must differ, so a fixed
// boundary fails the test.
void tst_MetaGraphClient::everyUploadHasItsOwnBoundary()
{
    const PublishableMedia image{"jpeg bytes"_ba, u"image/jpeg"_s, MediaKind::image};
    for (int i = 0; i < 2; ++i)
        finish(m_client->uploadMultipart(m_client->graphAddress(u"p1/photos"_s), kPageToken, {}, image, u"source"_s));
    const QRegularExpression shape(u"^multipart/form-data; boundary=(vesko-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                   "[0-9A-F]{4}-[0-9A-F]{12})$"_s);
    QStringList boundaries;
    for (const FakeRequest &request : m_fake->server().requests()) {
        const QRegularExpressionMatch match = shape.match(QString::fromLatin1(request.header("Content-Type")));
        QVERIFY2(match.hasMatch(), request.header("Content-Type").constData());
        boundaries.append(match.captured(1));
    }
    QCOMPARE(boundaries.size(), 2);
    QVERIFY(boundaries[0] != boundaries[1]);
}

// An "error" object fails the reply whatever the status, even 200. Its text is error_user_msg when
// that is a string, otherwise message, otherwise "erreur". An "error" that is not an object is
// ignored. With no error object, any status outside 2xx fails as "HTTP n", including 0 and 302. A
// 2xx body that is an array or not JSON is accepted.
void tst_MetaGraphClient::checkResponse_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // empty: accepted

    QTest::newRow("200 with message only")
        << R"({"error":{"message":"(#200) Permissions error"}})"_ba << 200 << u"(#200) Permissions error"_s;
    QTest::newRow("user message first") << R"({"error":{"message":"m","error_user_msg":"Texte trop long"}})"_ba << 400
                                        << u"Texte trop long"_s;
    QTest::newRow("user message not text") << R"({"error":{"message":"m","error_user_msg":12}})"_ba << 400 << u"m"_s;
    QTest::newRow("empty error object") << R"({"error":{}})"_ba << 400 << u"erreur"_s;
    QTest::newRow("error not an object") << R"({"error":"nope","id":"1"})"_ba << 200 << QString();
    QTest::newRow("500 with html") << "<html>Bad gateway</html>"_ba << 500 << u"HTTP 500"_s;
    QTest::newRow("no HTTP status") << QByteArray() << 0 << u"HTTP 0"_s;
    QTest::newRow("302 without error") << R"({"id":"1"})"_ba << 302 << u"HTTP 302"_s;
    QTest::newRow("array with 200") << "[1,2]"_ba << 200 << QString();
    QTest::newRow("not json with 204") << "ok"_ba << 204 << QString();
}

// An accepted reply is correct only for rows whose expected error is empty. A refusal must be of
// graph kind, with the expected detail.
void tst_MetaGraphClient::checkResponse()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    try {
        MetaGraphClient::checkResponse(body, status);
        QVERIFY2(error.isEmpty(), qPrintable(u"accepted, expected "_s + error));
    } catch (const SocialError &social) {
        QCOMPARE(social.kind(), SocialError::Kind::graph);
        QCOMPARE(social.detail(), error);
    }
}

// The same rule, end to end: a 200 reply carrying an error object makes `postForm` fail with the
// object's message.
void tst_MetaGraphClient::errorObjectWithStatus200Fails()
{
    const QJsonObject refusal{{u"error"_s, FakeGraphApi::errorObject(u"(#368) Action bloquée"_s, 368)}};
    m_fake->queueAnswer("POST"_ba, u"/p1/feed"_s, FakeResponse::json(refusal, 200));
    auto task = start(
        m_client->postForm(m_client->graphAddress(u"p1/feed"_s), kPageToken, formField(u"message"_s, u"Bonjour"_s)));
    QVERIFY(task.wait());
    QCOMPARE(graphMessage(task.error()), u"(#368) Action bloquée"_s);
}

// Only a string value is accepted. A number, null or absent key is refused. `checkResponse`
// accepts an array with status 200 but gives back an object without "id", so that row is refused
// as well.
void tst_MetaGraphClient::requireString_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("value"); // empty: refused

    QTest::newRow("text") << R"({"id":"123_456"})"_ba << u"123_456"_s;
    QTest::newRow("number") << R"({"id":12})"_ba << QString();
    QTest::newRow("null") << R"({"id":null})"_ba << QString();
    QTest::newRow("absent") << R"({"post_id":"1"})"_ba << QString();
    QTest::newRow("array reply") << R"(["id"])"_ba << QString();
}

// Every refusal carries the same detail, whatever was wrong with the value.
void tst_MetaGraphClient::requireString()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, value);
    const QJsonObject object = MetaGraphClient::checkResponse(reply, 200);
    try {
        QCOMPARE(MetaGraphClient::requireString(object, u"id"_s), value);
        QVERIFY(!value.isEmpty());
    } catch (const SocialError &error) {
        QVERIFY(value.isEmpty());
        QCOMPARE(error.detail(), u"réponse sans identifiant"_s);
    }
}

// Instagram asks for "permalink" and a page asks for "permalink_url". An Instagram reply carrying
// only "permalink_url" still yields that URL, so both keys are read. A key that is not a string
// gives no permalink.
void tst_MetaGraphClient::permalink_data()
{
    QTest::addColumn<bool>("instagram");
    QTest::addColumn<QString>("askedField");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("permalink");

    QTest::newRow("page") << false << u"permalink_url"_s
                          << R"({"permalink_url":"https://www.facebook.com/1_2","id":"1_2"})"_ba
                          << u"https://www.facebook.com/1_2"_s;
    QTest::newRow("instagram") << true << u"permalink"_s
                               << R"({"permalink":"https://www.instagram.com/p/Ab/","id":"9"})"_ba
                               << u"https://www.instagram.com/p/Ab/"_s;
    QTest::newRow("instagram given the other key")
        << true << u"permalink"_s << R"({"permalink_url":"https://www.instagram.com/p/Cd/"})"_ba
        << u"https://www.instagram.com/p/Cd/"_s;
    QTest::newRow("key not text") << false << u"permalink_url"_s << R"({"permalink_url":7})"_ba << QString();
}

void tst_MetaGraphClient::permalink()
{
    QFETCH(bool, instagram);
    QFETCH(QString, askedField);
    QFETCH(QByteArray, reply);
    QFETCH(QString, permalink);

    m_fake->queueAnswer("GET"_ba, u"/obj_1"_s, FakeResponse::rawJson(reply));
    const std::optional<QString> found = finish(m_client->permalink(u"obj_1"_s, kPageToken, instagram));
    QCOMPARE(found.value_or(QString()), permalink);
    // A permalink is returned exactly when the row expects a non-empty one.
    QCOMPARE(found.has_value(), !permalink.isEmpty());
    const FakeRequest request = m_fake->getRequests().last();
    QCOMPARE(request.query.queryItemValue(u"fields"_s), askedField);
}

// Each row is a failed look-up: an error status, an error object under status 200, a dropped
// connection, a stalled reply and a body that is not JSON. Every one must end with a successful
// task that holds no permalink.
void tst_MetaGraphClient::permalinkNeverThrows_data()
{
    QTest::addColumn<FakeResponse>("answer");

    QTest::newRow("404") << FakeResponse::json(QJsonObject{{u"error"_s, FakeGraphApi::errorObject(u"x"_s)}}, 404);
    QTest::newRow("error with 200") << FakeResponse::json(QJsonObject{{u"error"_s, QJsonObject()}}, 200);
    QTest::newRow("dropped connection") << FakeResponse::rawJson(R"({"permalink_url":"https://x"})"_ba).droppedAfter(5);
    QTest::newRow("stalled") << FakeResponse::rawJson("{}"_ba).heldBack();
    QTest::newRow("not json") << FakeResponse::text("<html/>"_ba);
}

void tst_MetaGraphClient::permalinkNeverThrows()
{
    QFETCH(FakeResponse, answer);
    // A held answer never arrives, so the 150 ms time-out is what ends the look-up.
    if (answer.held)
        shortenLookups();
    m_fake->queueAnswer("GET"_ba, u"/obj_1"_s, answer);
    auto task = start(m_client->permalink(u"obj_1"_s, kPageToken, false));
    QVERIFY(task.wait());
    QVERIFY(task.succeeded());
    QVERIFY(!task.value().has_value());
    // Lets go of the held reply after the task has ended; for the other rows nothing is held.
    m_fake->server().release();
}

// The queued FINISHED status lets `waitForContainer` end on its first look-up, so exactly two GETs
// are recorded. Both must carry the token as a Bearer header, with no access_token query item and
// no copy of the token anywhere in the address. `postForm`, by contrast, sends the token in the
// body.
void tst_MetaGraphClient::lookupsCarryTheTokenInAHeader()
{
    m_fake->queueAnswer("GET"_ba, u"/c1"_s, FakeResponse::rawJson(R"({"status_code":"FINISHED"})"_ba));
    finish(m_client->waitForContainer(u"c1"_s, kPageToken));
    finish(m_client->permalink(u"obj_1"_s, kPageToken, true));
    const QList<FakeRequest> gets = m_fake->getRequests();
    QCOMPARE(gets.size(), 2);
    for (const FakeRequest &request : gets) {
        QCOMPARE(request.header("Authorization"), "Bearer "_ba + kPageToken.toUtf8());
        QVERIFY(!request.query.hasQueryItem(u"access_token"_s));
        QVERIFY(!request.url.toString().contains(kPageToken));
    }
}

void tst_MetaGraphClient::stalledLookupTimesOut()
{
    // A status look-up that never answers ends with the transport's time-out, and its text names no token and no
    // query.
    shortenLookups();
    m_fake->queueAnswer("GET"_ba, u"/container_9"_s, FakeResponse::rawJson("{}"_ba).heldBack());
    auto task = start(m_client->waitForContainer(u"container_9"_s, kPageToken));
    QVERIFY(task.wait());
    // The failure is a `NetworkError` of kind timeout, not a `SocialError`.
    const std::optional<NetworkError> error = task.errorAs<NetworkError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), NetworkError::Kind::timeout);
    QVERIFY(!error->message().contains(kPageToken));
    QVERIFY(!error->message().contains(u"status_code"_s));
    m_fake->server().release();
}

VESKO_TEST_MAIN(tst_MetaGraphClient)
#include "tst_MetaGraphClient.moc"
