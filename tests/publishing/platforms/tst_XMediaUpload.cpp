// X media uploads: 4 MiB chunks with segment_index and their own boundaries, initialize and finalize, the image
// form (GIF or not), and the processing wait (check_after_secs kept within 1 to 30 s, failed states, the 900 s
// monotonic deadline, cancellation) on a fake clock.
#include "PlatformFixture.h"

#include "model/social/SocialError.h"
#include "publishing/platforms/XAPIClient.h"
#include "support/FakeXApi.h"
#include "support/StartedTask.h"

#include "support/TestMain.h"
#include <QTest>
#include <QTimer>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The token the fake accepts for upload calls; append requests are checked against it.
const QString kXUploadToken = FakeXApi::userToken;
// The size at which the client must split videos: 4 × 1024 × 1024 = 4,194,304 bytes.
constexpr qsizetype kChunk = 4 * 1024 * 1024;

// Builds a processing_info object whose state defaults to pending. check_after_secs is left out
// when checkAfter is Undefined, which lets a row test a missing value.
QJsonObject pending(const QJsonValue &checkAfter = QJsonValue::Undefined, const QString &state = u"pending"_s)
{
    QJsonObject info{{u"state"_s, state}};
    if (!checkAfter.isUndefined())
        info.insert(u"check_after_secs"_s, checkAfter);
    return info;
}

// The finished processing state, with progress at 100.
QJsonObject succeeded()
{
    return {{u"state"_s, u"succeeded"_s}, {u"progress_percent"_s, 100}};
}

} // namespace

// Tests XAPIClient's upload paths. Waits use the fixture's fake clock: tests read the recorded
// pauses instead of sleeping, and the deadline passes without real time elapsing.
class tst_XMediaUpload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void chunking_data();
    void chunking();
    void emptyVideo();
    void finalizeWithoutProcessingNeedsNoWait();
    void invalidSession();
    void rateLimitedAppendStopsTheUpload();
    void imageForm_data();
    void imageForm();
    void nullProcessingInfoStillWaits();
    void checkAfter_data();
    void checkAfter();
    void processingOutcome_data();
    void processingOutcome();
    void deadlineComparedBeforeEachRequest();
    void cancelledDuringAPause();

private:
    // Uploads data as an MP4 with the tweet_video category and returns the media id once the task
    // finishes.
    QString uploadVideo(const QByteArray &data)
    {
        return finish(
            m_api->client.uploadVideo({data, u"video/mp4"_s, MediaKind::video}, kXUploadToken, u"tweet_video"_s));
    }

    std::unique_ptr<FakePlatform<FakeXApi, XAPIClient>> m_api;
};

void tst_XMediaUpload::init()
{
    m_api = std::make_unique<FakePlatform<FakeXApi, XAPIClient>>(
        [](const FakeXApi &fake) { return XEndpoints{fake.apiBase()}; });
}

void tst_XMediaUpload::cleanup()
{
    m_api.reset();
}

// Boundary rows: exactly one chunk's worth must not create an empty second append, and one byte
// more must give a 4 MiB chunk followed by a 1-byte chunk.
void tst_XMediaUpload::chunking_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QList<qsizetype>>("chunks");

    QTest::newRow("exactly 4 MiB") << kChunk << QList<qsizetype>{kChunk};
    QTest::newRow("one byte more") << kChunk + 1 << QList<qsizetype>{kChunk, 1};
    QTest::newRow("small") << qsizetype(10) << QList<qsizetype>{10};
}

void tst_XMediaUpload::chunking()
{
    QFETCH(qsizetype, size);
    QFETCH(QList<qsizetype>, chunks);
    // Left uninitialized because the loop below writes every byte.
    QByteArray data(size, Qt::Uninitialized);
    // Byte i is i*7 + i/4096, kept modulo 256, so the pattern shifts every 4096 bytes and a
    // reordered, repeated or dropped region would not compare equal. For example, i = 4096 gives
    // 28672 + 1 = 28673, stored as 1.
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(i * 7 + i / 4096);
    const QString id = uploadVideo(data);

    const FakeXApi::Media media = m_api->fake.media().first();
    QCOMPARE(id, media.id);
    QCOMPARE(media.totalBytes, size);
    QCOMPARE(media.mediaType, u"video/mp4"_s);
    QCOMPARE(media.category, u"tweet_video"_s);
    QCOMPARE(media.chunks.size(), chunks.size());
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        QCOMPARE(media.chunks[i].data.size(), chunks[i]);
        // Each append is a multipart part named chunkN, and its matching form field carries the
        // segment index N as decimal text.
        QCOMPARE(*media.chunks[i].fileName, u"chunk%1"_s.arg(i));
        QCOMPARE(media.fields[i].data, QByteArray::number(i));
    }
    // The fake joins the chunks it received, so this shows nothing was lost or reordered across
    // segments.
    QVERIFY(media.data == data);
    QVERIFY(media.finalized);
    // Every append has a boundary of its own.
    QStringList types;
    // Only append requests are collected, and each must carry the user's bearer token.
    for (const FakeRequest &request : m_api->fake.server().requests()) {
        if (request.path.endsWith(u"/append"_s)) {
            types.append(QString::fromLatin1(request.header("Content-Type")));
            QCOMPARE(request.header("Authorization"), "Bearer "_ba + kXUploadToken.toUtf8());
        }
    }
    // After duplicates are removed, one distinct Content-Type per chunk means each append's
    // multipart boundary differs from every other's.
    types.removeDuplicates();
    QCOMPARE(types.size(), chunks.size());
}

// Zero bytes produce no append at all: only initialize, then finalize on the returned id, with a
// total size of 0.
void tst_XMediaUpload::emptyVideo()
{
    uploadVideo(QByteArray());
    QCOMPARE(m_api->fake.calls(),
             (QStringList{u"POST /media/upload/initialize"_s,
                          u"POST /media/upload/%1/finalize"_s.arg(m_api->fake.media().first().id)}));
    QCOMPARE(m_api->fake.media().first().totalBytes, 0);
}

void tst_XMediaUpload::finalizeWithoutProcessingNeedsNoWait()
{
    // By default the fake finalizes without processing info, so no status request follows.
    uploadVideo("abc"_ba);
    QCOMPARE(m_api->fake.statusRequests(), 0);
    // With processing asked for, the first status request follows at once.
    m_api->fake.setProcessing({pending(5), succeeded()});
    uploadVideo("abc"_ba);
    // One status request and no pause, even though the pending state asked for 5 s.
    QCOMPARE(m_api->fake.statusRequests(), 1);
    QVERIFY(m_api->time.pauses().isEmpty());
}

// An initialize reply whose data.id is a number instead of a string is rejected as an invalid
// session.
void tst_XMediaUpload::invalidSession()
{
    m_api->fake.queueAnswer("POST"_ba, u"/media/upload/initialize"_s, FakeResponse::rawJson(R"({"data":{"id":5}})"_ba));
    auto task = start(
        m_api->client.uploadVideo({"abc"_ba, u"video/mp4"_s, MediaKind::video}, kXUploadToken, u"tweet_video"_s));
    QVERIFY(task.wait());
    QCOMPARE(errorText(task.error()), u"upload: session d'envoi X invalide"_s);
}

void tst_XMediaUpload::rateLimitedAppendStopsTheUpload()
{
    // The fake answers initialize itself, so the 429 lands on the first append.
    m_api->fake.queueOwnAnswer("POST"_ba, u"/media/upload/"_s); // initialize
    m_api->fake.queueAnswer("POST"_ba, u"/media/upload/"_s, FakeResponse::rawJson("{}"_ba, 429));
    auto task = start(m_api->client.uploadVideo({QByteArray(kChunk + 5, 'v'), u"video/mp4"_s, MediaKind::video},
                                                kXUploadToken, u"tweet_video"_s));
    QVERIFY(task.wait());
    QCOMPARE(errorText(task.error()), u"upload: Limite d'appels X atteinte, réessaie plus tard."_s);
    // Two requests in all: the second chunk and the finalize are never sent. The error keeps the
    // upload kind, hence the "upload:" prefix.
    QCOMPARE(m_api->fake.server().requests().size(), 2);
}

// GIF detection ignores case and switches both the category to tweet_gif and the part's file name
// to image.gif. Other images go as tweet_image in a part named image.
void tst_XMediaUpload::imageForm_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("gif in capitals") << u"IMAGE/GIF"_s << u"tweet_gif"_s << u"image.gif"_s;
    QTest::newRow("png") << u"image/png"_s << u"tweet_image"_s << u"image"_s;
    QTest::newRow("jpeg") << u"image/jpeg"_s << u"tweet_image"_s << u"image"_s;
}

void tst_XMediaUpload::imageForm()
{
    QFETCH(QString, mimeType);
    QFETCH(QString, category);
    QFETCH(QString, fileName);
    // The payload opens with a line shaped like a multipart delimiter, which checks that the
    // client's boundary is not confused with the data and the bytes arrive intact.
    const QByteArray bytes = "\r\n--not a boundary\r\n"_ba + QByteArray(5000, 'i');
    const QString id = finish(m_api->client.uploadImage({bytes, mimeType, MediaKind::image}, kXUploadToken));
    const FakeXApi::Media media = m_api->fake.media().first();
    QCOMPARE(id, media.id);
    QCOMPARE(media.category, category);
    QCOMPARE(*media.chunks.first().fileName, fileName);
    // The MIME type reaches the server exactly as given, capitals included.
    QCOMPARE(media.mediaType, mimeType);
    QVERIFY(media.data == bytes);
    // The image form here leads to no status request at all.
    QCOMPARE(m_api->fake.statusRequests(), 0);
}

// With the fake's null image processing switched on, a GIF upload still leads to exactly one
// status request.
void tst_XMediaUpload::nullProcessingInfoStillWaits()
{
    m_api->fake.setNullImageProcessing(true);
    finish(m_api->client.uploadImage({"gif"_ba, u"image/gif"_s, MediaKind::image}, kXUploadToken));
    QCOMPARE(m_api->fake.statusRequests(), 1);
}

// The pause comes from the in_progress state's check_after_secs, held within 1 to 30 s: 0 becomes
// 1 s, 120 becomes 30 s, and 7 stays 7 s. A missing value or the string "5" falls back to 3 s.
void tst_XMediaUpload::checkAfter_data()
{
    QTest::addColumn<QJsonValue>("checkAfter");
    QTest::addColumn<std::chrono::milliseconds>("pause");

    QTest::newRow("zero") << QJsonValue(0) << std::chrono::milliseconds(1s);
    QTest::newRow("120") << QJsonValue(120) << std::chrono::milliseconds(30s);
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << std::chrono::milliseconds(3s);
    QTest::newRow("text") << QJsonValue(u"5"_s) << std::chrono::milliseconds(3s);
    QTest::newRow("seven") << QJsonValue(7) << std::chrono::milliseconds(7s);
}

void tst_XMediaUpload::checkAfter()
{
    QFETCH(QJsonValue, checkAfter);
    QFETCH(std::chrono::milliseconds, pause);
    // The first pending state is followed by an immediate status request with no pause, so the
    // only recorded pause comes from the in_progress state.
    m_api->fake.setProcessing({pending(1), pending(checkAfter, u"in_progress"_s), succeeded()});
    uploadVideo("abc"_ba);
    QCOMPARE(m_api->fake.statusRequests(), 2);
    QCOMPARE(m_api->time.pauses(), (QList<std::chrono::milliseconds>{pause}));
}

// The failure text comes from error.message, else error.name, else a fixed sentence. A status
// reply without processing_info counts as ready. State matching is case-sensitive, so "SUCCEEDED"
// keeps the wait going until the deadline.
void tst_XMediaUpload::processingOutcome_data()
{
    QTest::addColumn<QList<QJsonObject>>("states");
    QTest::addColumn<QString>("error"); // empty: ready

    const auto failed = [](const QJsonValue &error) {
        QJsonObject info{{u"state"_s, u"failed"_s}};
        if (!error.isUndefined())
            info.insert(u"error"_s, error);
        return info;
    };
    QTest::newRow("message") << QList<QJsonObject>{pending(1),
                                                   failed(QJsonObject{{u"code"_s, 1},
                                                                      {u"name"_s, u"InvalidMedia"_s},
                                                                      {u"message"_s, u"Vidéo trop longue"_s}})}
                             << u"upload: Vidéo trop longue"_s;
    QTest::newRow("name only") << QList<QJsonObject>{pending(1), failed(QJsonObject{{u"name"_s, u"InvalidMedia"_s}})}
                               << u"upload: InvalidMedia"_s;
    QTest::newRow("no error object") << QList<QJsonObject>{pending(1), failed(QJsonValue::Undefined)}
                                     << u"upload: traitement échoué"_s;
    QTest::newRow("status without processing_info") << QList<QJsonObject>{pending(1), QJsonObject()} << QString();
    QTest::newRow("capitals keep the wait going") << QList<QJsonObject>{pending(30), pending(30, u"SUCCEEDED"_s)}
                                                  << u"timeout: X n'a pas terminé le traitement de la vidéo à temps."_s;
}

void tst_XMediaUpload::processingOutcome()
{
    QFETCH(QList<QJsonObject>, states);
    QFETCH(QString, error);
    m_api->fake.setProcessing(states);
    auto task = start(
        m_api->client.uploadVideo({"abc"_ba, u"video/mp4"_s, MediaKind::video}, kXUploadToken, u"tweet_video"_s));
    // The 60 s bound is real time; the 900 s deadline passes on the fake clock.
    QVERIFY(task.wait(60000));
    if (error.isEmpty())
        QVERIFY2(task.succeeded(), qPrintable(errorText(task.error())));
    else
        QCOMPARE(errorText(task.error()), error);
}

void tst_XMediaUpload::deadlineComparedBeforeEachRequest()
{
    // 30 s pauses from a start at 0: requests at 0, 30, …, 870 s are sent (30 of them); at 900 s the wait ends.
    m_api->fake.setProcessing({pending(30)});
    auto task = start(
        m_api->client.uploadVideo({"abc"_ba, u"video/mp4"_s, MediaKind::video}, kXUploadToken, u"tweet_video"_s));
    QVERIFY(task.wait(60000));
    QCOMPARE(errorText(task.error()), u"timeout: X n'a pas terminé le traitement de la vidéo à temps."_s);
    QCOMPARE(m_api->fake.statusRequests(), 30);
    // The pause count equals the request count, since each pending answer is followed by a pause
    // before the deadline is checked again.
    QCOMPARE(m_api->time.pauses().size(), 30);
}

// The sleeper cancels on the next event-loop turn and then sleeps, so the cancel arrives while the
// client is inside its first pause. The client is built by hand so that it takes this sleeper
// together with the fixture's network and clock.
void tst_XMediaUpload::cancelledDuringAPause()
{
    HttpCancellation cancellation;
    // The test relies on the copy captured here and the one passed to uploadVideo reaching the
    // same cancellation.
    const Sleeper sleeper = [cancellation](std::chrono::milliseconds duration, HttpCancellation given) {
        QTimer::singleShot(0, [cancellation] { cancellation.cancel(); });
        return sleepFor(duration, std::move(given));
    };
    const XAPIClient client(m_api->net.http, XEndpoints{m_api->fake.apiBase()}, sleeper, m_api->time.clock());
    m_api->fake.setProcessing({pending(30)});
    auto task = start(client.uploadVideo({"abc"_ba, u"video/mp4"_s, MediaKind::video}, kXUploadToken, u"tweet_video"_s,
                                         cancellation));
    QVERIFY(task.wait(60000));
    // Cancellation surfaces as a NetworkError of kind cancelled, not as a SocialError.
    const std::optional<NetworkError> error = task.errorAs<NetworkError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), NetworkError::Kind::cancelled);
    // Only the immediate first status request went out; the cancelled pause stops the second.
    QCOMPARE(m_api->fake.statusRequests(), 1);
}

VESKO_TEST_MAIN(tst_XMediaUpload)
#include "tst_XMediaUpload.moc"
