// LinkedIn media uploads: inclusive byte ranges sent as LinkedIn assigns them, ETags collected in order and
// finalised, invalid instructions and replies, the image token kept from unsafe addresses, and the processing
// wait (AVAILABLE, PROCESSING_FAILED, 401/403, other refusals, the 900 s monotonic deadline) on a fake clock.
#include "PlatformFixture.h"

#include "model/social/SocialError.h"
#include "publishing/platforms/LinkedInAPIClient.h"
#include "support/FakeLinkedInApi.h"
#include "support/StartedTask.h"

#include "support/TestMain.h"
#include <QJsonArray>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The fake's member token, the one it accepts, is passed wherever the client needs the member's
// access token.
const QString kUploadToken = FakeLinkedInApi::memberToken;
const QString kMember = u"urn:li:person:abc123"_s;

// Builds the initializeUpload reply the client reads: a video URN and the given instructions under
// value, plus uploadToken unless token is nullopt.
QJsonObject videoInit(const QJsonArray &instructions, std::optional<QString> token = u"t"_s)
{
    QJsonObject value{{u"video"_s, u"urn:li:video:V1"_s}, {u"uploadInstructions"_s, instructions}};
    if (token)
        value.insert(u"uploadToken"_s, *token);
    return {{u"value"_s, value}};
}

// One upload instruction, with first and last as raw JSON values so tests can send wrong types; an
// Undefined value leaves its key out of the object, as QJsonObject does.
QJsonObject instruction(const QUrl &url, const QJsonValue &first, const QJsonValue &last)
{
    return {{u"uploadUrl"_s, url.toString()}, {u"firstByte"_s, first}, {u"lastByte"_s, last}};
}

} // namespace

class tst_LinkedInMediaUpload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // init and cleanup run around every test function, giving each one a fresh fake, network
    // manager and clock.
    void init();
    void cleanup();

    void rangesAndEtagsInOrder();
    void instructionsAsGiven();
    void invalidInstruction_data();
    void invalidInstruction();
    void missingEtag();
    void refusedPart();
    void initializationReplies_data();
    void initializationReplies();
    void imageTokenOnlyWhereSafe();
    void processingWait_data();
    void processingWait();
    void deadlinePassesDuringAPause();

private:
    // Runs a whole video upload on the per-test fake and returns the URN the client reports.
    QString uploadVideo(const QByteArray &data)
    {
        return finish(m_api->client.uploadVideo({data, u"video/mp4"_s, MediaKind::video}, kMember, kUploadToken));
    }

    // Rebuilt for each test function, so queued answers, recorded requests and the fake clock
    // never carry over between tests.
    std::unique_ptr<FakePlatform<FakeLinkedInApi, LinkedInAPIClient>> m_api;
};

void tst_LinkedInMediaUpload::init()
{
    // The endpoints lambda receives the fake after it is built, so the client points at that
    // fake's own REST base and port.
    m_api = std::make_unique<FakePlatform<FakeLinkedInApi, LinkedInAPIClient>>(
        [](const FakeLinkedInApi &fake) { return LinkedInEndpoints{fake.restBase()}; });
}

void tst_LinkedInMediaUpload::cleanup()
{
    m_api.reset();
}

void tst_LinkedInMediaUpload::rangesAndEtagsInOrder()
{
    // A part size of 4 makes the fake cut 10 bytes into the inclusive ranges 0-3, 4-7 and 8-9, so
    // the last part is shorter.
    m_api->fake.setVideoPartSize(4);
    const QByteArray data = "0123456789"_ba;
    const QString urn = uploadVideo(data);
    const FakeLinkedInApi::VideoUpload video = m_api->fake.videos().first();
    QCOMPARE(urn, video.urn);
    QCOMPARE(video.size, 10);
    QCOMPARE(video.parts, (QList<QByteArray>{"0123"_ba, "4567"_ba, "89"_ba}));
    // The ETags the fake returned go back in finalizeUpload in the same order, with their quotes
    // kept.
    QCOMPARE(video.finalizedIds, video.etags);
    QVERIFY(video.etags.first().startsWith(u'"'));
    QVERIFY(video.finalized);
    // The first four calls are the initialization and the three PUTs; after them come the
    // finalisation and one status check.
    QCOMPARE(m_api->fake.calls().mid(4),
             (QStringList{u"POST /rest/videos?action=finalizeUpload"_s, u"GET /rest/videos/%1"_s.arg(urn)}));
}

void tst_LinkedInMediaUpload::instructionsAsGiven()
{
    // One instruction for the whole medium, and no upload token: one PUT, finalised with "".
    const QUrl part = m_api->fake.server().url(u"/upload/video/0/0"_s);
    m_api->fake.setVideoPartSize(1000);
    m_api->fake.queueAnswer("POST"_ba, u"/videos"_s, FakeResponse::json(videoInit({instruction(part, 0, 9)}, {})));
    m_api->fake.queueAnswer("PUT"_ba, u"/upload/video"_s, FakeResponse::withStatus(200).withHeader("etag", "\"e1\""));
    m_api->fake.queueAnswer("POST"_ba, u"/videos"_s, FakeResponse::withStatus(200));
    m_api->fake.queueAnswer("GET"_ba, u"/videos/"_s, FakeResponse::json(QJsonObject{{u"status"_s, u"AVAILABLE"_s}}));
    QCOMPARE(uploadVideo("0123456789"_ba), u"urn:li:video:V1"_s);
    const QList<FakeRequest> requests = m_api->fake.server().requests();
    QCOMPARE(requests.size(), 4);
    // The part is sent as raw octet-stream bytes, and the upload address gets no Authorization
    // header.
    QCOMPARE(requests[1].body, "0123456789"_ba);
    QCOMPARE(requests[1].header("Content-Type"), "application/octet-stream"_ba);
    QVERIFY(!requests[1].hasHeader("Authorization"));
    const QJsonObject finalize = requests[2].json().object().value(u"finalizeUploadRequest"_s).toObject();
    QCOMPARE(finalize, (QJsonObject{{u"video"_s, u"urn:li:video:V1"_s},
                                    {u"uploadToken"_s, QString()},
                                    {u"uploadedPartIds"_s, QJsonArray{u"\"e1\""_s}}}));
    const QJsonObject initialize = requests[0].json().object().value(u"initializeUploadRequest"_s).toObject();
    // The initialization states the size as 10 bytes and asks for no captions or thumbnail.
    QCOMPARE(initialize, (QJsonObject{{u"owner"_s, kMember},
                                      {u"fileSizeBytes"_s, 10},
                                      {u"uploadCaptions"_s, false},
                                      {u"uploadThumbnail"_s, false}}));
}

void tst_LinkedInMediaUpload::invalidInstruction_data()
{
    QTest::addColumn<QJsonValue>("first");
    QTest::addColumn<QJsonValue>("last");

    // Ten bytes have indexes 0 to 9, so a last byte of 10 overruns the medium.
    QTest::newRow("last is the size") << QJsonValue(5) << QJsonValue(10);
    QTest::newRow("negative first") << QJsonValue(-1) << QJsonValue(9);
    QTest::newRow("last below first") << QJsonValue(5) << QJsonValue(4);
    // Offsets must be JSON numbers; a numeric string or a missing key is as invalid as a bad
    // range.
    QTest::newRow("first as text") << QJsonValue(u"5"_s) << QJsonValue(9);
    QTest::newRow("last missing") << QJsonValue(5) << QJsonValue(QJsonValue::Undefined);
}

void tst_LinkedInMediaUpload::invalidInstruction()
{
    QFETCH(QJsonValue, first);
    QFETCH(QJsonValue, last);
    // The first part is valid and is sent; the faulty second one stops the upload before its own PUT.
    const QUrl part = m_api->fake.server().url(u"/upload/video/0/0"_s);
    m_api->fake.queueAnswer("POST"_ba, u"/videos"_s,
                            FakeResponse::json(videoInit({instruction(part, 0, 4), instruction(part, first, last)})));
    m_api->fake.queueAnswer("PUT"_ba, u"/upload/video"_s, FakeResponse::withStatus(200).withHeader("ETag", "e"));
    auto task = start(
        m_api->client.uploadVideo({"0123456789"_ba, u"video/mp4"_s, MediaKind::video}, kMember, kUploadToken));
    QVERIFY(task.wait());
    QCOMPARE(errorText(task.error()), u"upload: instructions d'envoi vidéo invalides"_s);
    // Only the initialization and one PUT reach the server, and no finalisation follows.
    QCOMPARE(m_api->fake.server().requests().size(), 2);
}

void tst_LinkedInMediaUpload::missingEtag()
{
    // The PUT succeeds but carries no ETag header, which leaves no part id to finalise with.
    m_api->fake.queueAnswer("PUT"_ba, u"/upload/video"_s, FakeResponse::withStatus(200));
    auto task = start(m_api->client.uploadVideo({"abc"_ba, u"video/mp4"_s, MediaKind::video}, kMember, kUploadToken));
    QVERIFY(task.wait());
    QCOMPARE(errorText(task.error()), u"upload: ETag manquant après l'envoi d'une partie vidéo"_s);
    // The fake still records the video from its initialization, but the video was never finalised.
    QVERIFY(!m_api->fake.videos().first().finalized);
}

void tst_LinkedInMediaUpload::refusedPart()
{
    // A refused part is reported as an upload error built from the body's message and the status.
    m_api->fake.queueAnswer("PUT"_ba, u"/upload/video"_s,
                            FakeResponse::json(QJsonObject{{u"message"_s, u"Partie refusée"_s}}, 400));
    auto task = start(m_api->client.uploadVideo({"abc"_ba, u"video/mp4"_s, MediaKind::video}, kMember, kUploadToken));
    QVERIFY(task.wait());
    QCOMPARE(errorText(task.error()), u"upload: Partie refusée (HTTP 400)"_s);
}

void tst_LinkedInMediaUpload::initializationReplies_data()
{
    QTest::addColumn<bool>("isVideo");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");

    QTest::newRow("image url empty") << false << R"({"value":{"uploadUrl":"","image":"urn:li:image:1"}})"_ba
                                     << u"upload: réponse d'initialisation LinkedIn inattendue"_s;
    QTest::newRow("image urn missing") << false << R"({"value":{"uploadUrl":"https://x.linkedin.com/u"}})"_ba
                                       << u"upload: réponse d'initialisation LinkedIn inattendue"_s;
    QTest::newRow("image not json") << false << "<html>"_ba
                                    << u"upload: réponse d'initialisation LinkedIn inattendue"_s;
    // An empty instruction list is as unusable as a reply without a URN.
    QTest::newRow("video without instructions") << true
                                                << R"({"value":{"video":"urn:li:video:1",)"
                                                   R"("uploadInstructions":[]}})"_ba
                                                << u"upload: réponse d'initialisation vidéo LinkedIn inattendue"_s;
    QTest::newRow("video urn missing") << true << R"({"value":{"uploadInstructions":[{}]}})"_ba
                                       << u"upload: réponse d'initialisation vidéo LinkedIn inattendue"_s;
}

void tst_LinkedInMediaUpload::initializationReplies()
{
    QFETCH(bool, isVideo);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    m_api->fake.queueAnswer("POST"_ba, isVideo ? u"/videos"_s : u"/images"_s, FakeResponse::rawJson(reply));
    const PublishableMedia media{"abc"_ba, isVideo ? u"video/mp4"_s : u"image/png"_s,
                                 isVideo ? MediaKind::video : MediaKind::image};
    auto task = start(isVideo ? m_api->client.uploadVideo(media, kMember, kUploadToken)
                              : m_api->client.uploadImage(media, kMember, kUploadToken));
    QVERIFY(task.wait());
    QCOMPARE(errorText(task.error()), error);
    // Each malformed reply is refused after the single initialization request, before any byte of
    // the medium is sent.
    QCOMPARE(m_api->fake.server().requests().size(), 1);
}

void tst_LinkedInMediaUpload::imageTokenOnlyWhereSafe()
{
    // A plain-http address on another host never receives the member's token.
    FakeServer elsewhere;
    // The image upload address now points to another local server over plain http, which is not
    // the REST base's origin.
    m_api->fake.setImageUploadBase(QUrl(u"http://localhost:%1/upload/image"_s.arg(elsewhere.port())));
    auto task = start(m_api->client.uploadImage({"png"_ba, u"image/png"_s, MediaKind::image}, kMember, kUploadToken));
    QVERIFY(task.wait());
    // The client treats the unsafe address like a bad reply and stops before any upload.
    QCOMPARE(errorText(task.error()), u"upload: réponse d'initialisation LinkedIn inattendue"_s);
    QVERIFY(elsewhere.requests().isEmpty());
    QCOMPARE(m_api->fake.server().requests().size(), 1);
}

void tst_LinkedInMediaUpload::processingWait_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("pauses");
    QTest::addColumn<QString>("error"); // empty: the video is usable

    // Every status after the first costs one pause: two non-final statuses before AVAILABLE mean
    // three requests and two pauses.
    QTest::newRow("available") << QStringList{u"AVAILABLE"_s} << 1 << 0 << QString();
    QTest::newRow("after two") << QStringList{u"PROCESSING"_s, u"WAITING_UPLOAD"_s, u"AVAILABLE"_s} << 3 << 2
                               << QString();
    // A 401 or 403 on the status check is not fatal: the wait ends successfully after one more
    // pause, without polling again.
    QTest::newRow("403 proceeds after a pause") << QStringList{u"403"_s} << 1 << 1 << QString();
    QTest::newRow("401 proceeds after a pause") << QStringList{u"PROCESSING"_s, u"401"_s} << 2 << 2 << QString();
    // Any other refusal ends the wait at once as a graph error, with no pause.
    QTest::newRow("404 refuses") << QStringList{u"404"_s} << 1 << 0 << u"graph: HTTP 404 (HTTP 404)"_s;
    // A failed processing reports the reason given after the colon, or a fixed French text when
    // none is given.
    QTest::newRow("failed with reason") << QStringList{u"PROCESSING_FAILED:Codec non pris en charge"_s} << 1 << 0
                                        << u"upload: Codec non pris en charge"_s;
    QTest::newRow("failed without reason")
        << QStringList{u"PROCESSING_FAILED"_s} << 1 << 0 << u"upload: traitement échoué"_s;
    // 900 s at 5 s a pause: 180 requests, then the deadline.
    QTest::newRow("never ready") << QStringList{u"PROCESSING"_s} << 180 << 180
                                 << u"timeout: LinkedIn n'a pas terminé le traitement de la vidéo à temps."_s;
}

void tst_LinkedInMediaUpload::processingWait()
{
    QFETCH(QStringList, statuses);
    QFETCH(int, requests);
    QFETCH(int, pauses);
    QFETCH(QString, error);
    m_api->fake.setVideoStatuses(statuses);
    auto task = start(m_api->client.waitForVideo(u"urn:li:video:V9"_s, kUploadToken));
    // The 60 s limit is wall time for the test; the 180 fake pauses of the slowest row take none
    // of it.
    QVERIFY(task.wait(60000));
    QCOMPARE(m_api->fake.statusRequests(), requests);
    QCOMPARE(m_api->time.pauses().size(), pauses);
    // The poll interval stays at 5 s throughout, with no back-off.
    for (const std::chrono::milliseconds pause : m_api->time.pauses())
        QCOMPARE(pause, 5000ms);
    if (error.isEmpty())
        QVERIFY2(task.succeeded(), qPrintable(errorText(task.error())));
    else
        QCOMPARE(errorText(task.error()), error);
    // The first status request shows how the URN is addressed: decoded in the path,
    // percent-encoded on the wire, and sent as a GET with no body type.
    const FakeRequest status = m_api->fake.server().requests().first();
    QCOMPARE(status.path, u"/rest/videos/urn:li:video:V9"_s);
    QVERIFY(status.url.toString(QUrl::FullyEncoded).endsWith(u"/videos/urn%3Ali%3Avideo%3AV9"_s));
    QCOMPARE(status.header("LinkedIn-Version"), "202608"_ba);
    QVERIFY(!status.hasHeader("Content-Type"));
}

void tst_LinkedInMediaUpload::deadlinePassesDuringAPause()
{
    // A sleeper whose one pause outlasts the deadline: the next turn gives up without another request.
    auto now = std::make_shared<std::chrono::milliseconds>(0);
    // This sleeper moves its own clock by 901 s per pause, just past the 900 s deadline, and
    // records nothing.
    const Sleeper longPause = [now](std::chrono::milliseconds, HttpCancellation cancellation) {
        *now += 901s;
        return pausedNoTime(std::move(cancellation));
    };
    const LinkedInAPIClient client(m_api->net.http, LinkedInEndpoints{m_api->fake.restBase()}, longPause,
                                   [now] { return *now; });
    m_api->fake.setVideoStatuses({u"PROCESSING"_s});
    auto task = start(client.waitForVideo(u"urn:li:video:V9"_s, kUploadToken));
    QVERIFY(task.wait());
    QCOMPARE(errorText(task.error()), u"timeout: LinkedIn n'a pas terminé le traitement de la vidéo à temps."_s);
    // Only the first poll happens: the deadline is checked after the pause, before the next
    // request.
    QCOMPARE(m_api->fake.statusRequests(), 1);
}

VESKO_TEST_MAIN(tst_LinkedInMediaUpload)
#include "tst_LinkedInMediaUpload.moc"
