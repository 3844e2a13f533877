// X posts: the reading of refusals (detail, first error's message, title, error_description, 429, the body's
// start), validation order, the create-post body with and without media, and the post identifier.
#include "PlatformFixture.h"

#include "model/social/SocialError.h"
#include "publishing/platforms/XAPIClient.h"
#include "support/FakeXApi.h"
#include "support/StartedTask.h"

#include "support/TestMain.h"
#include <QJsonArray>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// The token the fake X API accepts, so authorised calls go through and the Authorization header
// can be compared with it.
const QString kXToken = FakeXApi::userToken;

// Builds a 16-byte image in which every byte is the tag, so an uploaded payload can be matched to
// the image it came from. The MIME type can be overridden.
PublishableMedia xImage(char tag, const QString &type = u"image/jpeg"_s)
{
    return {QByteArray(16, tag), type, MediaKind::image};
}

// Builds a 64-byte MP4 whose bytes are all the tag, in the same way as xImage.
PublishableMedia xVideo(char tag)
{
    return {QByteArray(64, tag), u"video/mp4"_s, MediaKind::video};
}

} // namespace

// Tests XAPIClient against the fake X API. Response parsing is called statically; the other tests
// go through post() and then inspect what the fake recorded.
class tst_XAPIClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void checkResponse_data();
    void checkResponse();
    void refusedBeforeAnyRequest_data();
    void refusedBeforeAnyRequest();
    void textAt280IsSent();
    void whitespaceWithAnImageIsSentTrimmed();
    void imagesThenPost();
    void videoThenPost();
    void postReply_data();
    void postReply();

private:
    // init rebuilds this for every test function and row, so each one starts with an empty request
    // log and no stored posts or media.
    std::unique_ptr<FakePlatform<FakeXApi, XAPIClient>> m_api;
};

void tst_XAPIClient::init()
{
    // The lambda gets the fixture's fake and points the client's endpoints at the fake's base URL.
    m_api = std::make_unique<FakePlatform<FakeXApi, XAPIClient>>(
        [](const FakeXApi &fake) { return XEndpoints{fake.apiBase()}; });
}

void tst_XAPIClient::cleanup()
{
    m_api.reset();
}

// The rows set the order of sources for the refusal text: detail, then the first errors[].message,
// then title, then error_description. A value that is not a string, such as errors holding strings
// or a numeric detail, is skipped and the next source is used. A 429 ignores the body. 5xx
// statuses put the internal-error sentence first and add any message found. An empty object falls
// back to a generic refusal.
void tst_XAPIClient::checkResponse_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text"); // empty: accepted

    QTest::newRow("201") << 201 << QByteArray() << QString();
    QTest::newRow("detail first") << 403 << R"({"detail":"D","errors":[{"message":"M"}],"title":"T"})"_ba
                                  << u"D (HTTP 403)"_s;
    QTest::newRow("first error message") << 403 << R"({"errors":[{"message":"M"},{"message":"N"}],"title":"T"})"_ba
                                         << u"M (HTTP 403)"_s;
    QTest::newRow("errors not objects") << 400 << R"({"errors":["x"],"title":"T"})"_ba << u"T (HTTP 400)"_s;
    QTest::newRow("title before description")
        << 401 << R"({"title":"T","error_description":"E"})"_ba << u"T (HTTP 401)"_s;
    QTest::newRow("description") << 400 << R"({"error_description":"E","detail":5})"_ba << u"E (HTTP 400)"_s;
    QTest::newRow("429 whatever the body")
        << 429 << R"({"detail":"Too Many Requests"})"_ba << u"Limite d'appels X atteinte, réessaie plus tard."_s;
    QTest::newRow("a %1 in the message stays")
        << 400 << R"({"detail":"Invalid value %1F"})"_ba << u"Invalid value %1F (HTTP 400)"_s;
    const QString internal = u"Le service a rencontré une erreur interne"_s;
    QTest::newRow("500 empty") << 500 << QByteArray() << internal + u" (HTTP 500)"_s;
    QTest::newRow("500 nested JSON message")
        << 500 << R"({"error":{"message":"Internal error"}})"_ba << internal + u" : Internal error (HTTP 500)"_s;
    QTest::newRow("503 detail") << 503 << R"({"detail":"Over capacity"})"_ba
                                << internal + u" : Over capacity (HTTP 503)"_s;
    // Status 0 with no body gives "HTTP 0" both as the text and in the suffix.
    QTest::newRow("no status") << 0 << QByteArray() << u"HTTP 0 (HTTP 0)"_s;
    // 1000 bytes of 'p' show the cut: only the first 300 bytes follow the colon.
    const QByteArray plain(1000, 'p');
    QTest::newRow("502 plain text") << 502 << plain
                                    << internal + u" : "_s + QString::fromLatin1(plain.first(300)) + u" (HTTP 502)"_s;
    QTest::newRow("empty object") << 400 << "{}"_ba << u"Le service a refusé la demande (HTTP 400)"_s;
}

// Each row runs twice. The upload flag only switches the error kind between upload and graph; the
// detail text must be identical both times. A row with empty text must not throw at all.
void tst_XAPIClient::checkResponse()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    for (const bool upload : {false, true}) {
        try {
            XAPIClient::checkResponse(status, body, upload);
            // This is reached only when nothing was thrown, which a row allows only when its
            // expected text is empty.
            QVERIFY(text.isEmpty());
        } catch (const SocialError &error) {
            QCOMPARE(error.kind(), upload ? SocialError::Kind::upload : SocialError::Kind::graph);
            QCOMPARE(error.detail(), text);
        }
    }
}

// The "length before images" row breaks both the 280 limit and the four-image limit and expects
// the length message, so text length is checked first. Text refusals carry the publication prefix
// and media refusals carry the media prefix.
void tst_XAPIClient::refusedBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<PublishableMedia>>("media");
    QTest::addColumn<QString>("message");

    const QList<PublishableMedia> five{xImage('a'), xImage('b'), xImage('c'), xImage('d'), xImage('e')};
    QTest::newRow("281") << QString(281, u'a') << QList<PublishableMedia>()
                         << u"Le réseau a refusé la publication : Le texte fait 281 caractères pour X (maximum 280)."_s;
    QTest::newRow("length before images") << QString(300, u'a') << five
                                          << u"Le réseau a refusé la publication : Le texte fait 300 caractères pour "
                                             "X (maximum 280)."_s;
    QTest::newRow("video and image") << u"x"_s << QList<PublishableMedia>{xVideo('v'), xImage('a')}
                                     << u"Envoi du média impossible : X accepte une seule vidéo, sans image."_s;
    QTest::newRow("two videos") << u"x"_s << QList<PublishableMedia>{xVideo('v'), xVideo('w')}
                                << u"Envoi du média impossible : X accepte une seule vidéo, sans image."_s;
    QTest::newRow("five images") << u"x"_s << five << u"Envoi du média impossible : X accepte au plus 4 images."_s;
    // Spaces, a line break and a tab are blank once trimmed, and with no media there is nothing
    // left to post.
    QTest::newRow("blank") << u"  \n\t "_s << QList<PublishableMedia>()
                           << u"Le réseau a refusé la publication : Le post X est vide."_s;
}

// The empty request log at the end shows that each refusal happens before any upload or post
// request is sent.
void tst_XAPIClient::refusedBeforeAnyRequest()
{
    QFETCH(QString, text);
    QFETCH(QList<PublishableMedia>, media);
    QFETCH(QString, message);
    auto task = start(m_api->client.post(kXToken, text, media));
    QVERIFY(task.wait());
    const std::optional<SocialError> error = task.errorAs<SocialError>();
    QVERIFY(error);
    QCOMPARE(error->message(), message);
    QVERIFY(m_api->fake.server().requests().isEmpty());
}

// Worked example: the 100 x's run on from the link with no space, so link and x's weigh as one
// link. That gives 256 + 1 space + 23 = 280, exactly the limit, so the post must be sent.
void tst_XAPIClient::textAt280IsSent()
{
    const QString text = QString(256, u'a') + u" https://vesko.fr/"_s + QString(100, u'x');
    QCOMPARE(XAPIClient::weightedLength(text), 280);
    finish(m_api->client.post(kXToken, text, {}));
    QCOMPARE(m_api->fake.posts().first(), (QJsonObject{{u"text"_s, text}}));
    const FakeRequest request = m_api->fake.server().requests().first();
    // The create-post request must carry the user token as bearer and a JSON body type.
    QCOMPARE(request.header("Authorization"), "Bearer "_ba + kXToken.toUtf8());
    QCOMPARE(request.header("Content-Type"), "application/json"_ba);

    // A line break after the 280th character is not counted, so it is not sent either.
    finish(m_api->client.post(kXToken, u"\n"_s + text + u"\n"_s, {}));
    // The leading line break is dropped as well, so the stored body is exactly the 280-weight
    // text.
    QCOMPARE(m_api->fake.posts().last(), (QJsonObject{{u"text"_s, text}}));
}

// Blank text is allowed once an image is attached. It is trimmed to an empty string and still sent
// under "text".
void tst_XAPIClient::whitespaceWithAnImageIsSentTrimmed()
{
    finish(m_api->client.post(kXToken, u"  \n "_s, {xImage('a')}));
    QCOMPARE(m_api->fake.posts().first().value(u"text"_s).toString(), QString());
}

// Four images, the most allowed, are each uploaded before the post. media_ids must list the
// returned ids in upload order, a to d, which the loop checks against the fake's media list.
void tst_XAPIClient::imagesThenPost()
{
    const QString id = finish(
        m_api->client.post(kXToken, u"Quatre"_s, {xImage('a'), xImage('b'), xImage('c'), xImage('d')}));
    QVERIFY(!id.isEmpty());
    QCOMPARE(m_api->fake.media().size(), 4);
    QJsonArray ids;
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(m_api->fake.media()[i].data, xImage(char('a' + i)).data);
        ids.append(m_api->fake.media()[i].id);
    }
    QCOMPARE(m_api->fake.posts().first(),
             (QJsonObject{{u"text"_s, u"Quatre"_s}, {u"media"_s, QJsonObject{{u"media_ids"_s, ids}}}}));
}

// A lone video goes up with the tweet_video category. An empty text is accepted because media is
// attached, and the post references the one media id.
void tst_XAPIClient::videoThenPost()
{
    finish(m_api->client.post(kXToken, QString(), {xVideo('v')}));
    QCOMPARE(m_api->fake.media().size(), 1);
    QCOMPARE(m_api->fake.media().first().category, u"tweet_video"_s);
    QCOMPARE(m_api->fake.posts().first().value(u"media"_s).toObject().value(u"media_ids"_s).toArray(),
             QJsonArray{m_api->fake.media().first().id});
    QCOMPARE(m_api->fake.posts().first().value(u"text"_s).toString(), QString());
}

// Each row replaces the fake's answer to POST /tweets. Only a string data.id counts as success;
// any other accepted reply becomes an unknownOutcome error that carries the status.
void tst_XAPIClient::postReply_data()
{
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("result"); // "id:…" or "error:…"

    QTest::newRow("201 with id") << FakeResponse::rawJson(R"({"data":{"id":"123","text":"x"}})"_ba, 201) << u"id:123"_s;
    // X took the post and did not say which it is: it may be online.
    QTest::newRow("id as number") << FakeResponse::rawJson(R"({"data":{"id":123}})"_ba, 201)
                                  << u"error:unknownOutcome: création acceptée sans identifiant lisible (HTTP 201)"_s;
    // A 200 with a non-JSON body still counts as accepted without a readable id.
    QTest::newRow("not json") << FakeResponse::text("ok"_ba, 200)
                              << u"error:unknownOutcome: création acceptée sans identifiant lisible (HTTP 200)"_s;
    // A 429 on the post itself gives the graph kind and the fixed rate-limit sentence, whatever
    // the title says.
    QTest::newRow("429") << FakeResponse::rawJson(R"({"title":"Too Many Requests"})"_ba, 429)
                         << u"error:graph: Limite d'appels X atteinte, réessaie plus tard."_s;
    QTest::newRow("403 detail") << FakeResponse::rawJson(R"({"detail":"You are not permitted"})"_ba, 403)
                                << u"error:graph: You are not permitted (HTTP 403)"_s;
}

// The queued answer overrides only the create-post call. Success and failure are folded into one
// "id:" or "error:" string so that a single column can hold both outcomes.
void tst_XAPIClient::postReply()
{
    QFETCH(FakeResponse, answer);
    QFETCH(QString, result);
    m_api->fake.queueAnswer("POST"_ba, u"/tweets"_s, answer);
    auto task = start(m_api->client.post(kXToken, u"Bonjour"_s, {}));
    QVERIFY(task.wait());
    if (task.succeeded()) {
        QCOMPARE(u"id:"_s + task.value(), result);
    } else {
        const std::optional<SocialError> error = task.errorAs<SocialError>();
        QVERIFY(error);
        QCOMPARE(u"error:"_s + error->toString(), result);
    }
}

VESKO_TEST_MAIN(tst_XAPIClient)
#include "tst_XAPIClient.moc"
