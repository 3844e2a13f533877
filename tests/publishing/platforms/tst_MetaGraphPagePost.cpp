// Facebook Page publishing: the form chosen from the media (video alone, one photo, 2 to 10 photos then the feed,
// text), the identifier each form returns, and a failure part way that stops everything after it.
#include "PlatformFixture.h"

#include "model/social/SocialError.h"
#include "publishing/platforms/MetaGraphClient.h"
#include "support/FakeGraphApi.h"
#include "support/StartedTask.h"

#include "support/TestMain.h"
#include <QJsonDocument>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// The page id appears in every path, for example /v23.0/1001/photos.
const QString kPagePostToken = FakeGraphApi::pageToken;
const QString kPage = u"1001"_s;

// 64 bytes all set to tag, so each image can be told apart by its content when upload order is
// checked.
PublishableMedia pageImage(char tag)
{
    return {QByteArray(64, tag), u"image/jpeg"_s, MediaKind::image};
}

// 256 bytes filled with tag, so the uploaded file can be matched against the video that was
// chosen.
PublishableMedia pageVideo(char tag)
{
    return {QByteArray(256, tag), u"video/mp4"_s, MediaKind::video};
}

} // namespace

// Unlike the Instagram tests, the client here is built with no sleeper, because page posts do not
// poll.
class tst_MetaGraphPagePost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void videoGoesAlone();
    void firstVideoOnly();
    void singlePhotoReturnsItsPost_data();
    void singlePhotoReturnsItsPost();
    void photosThenFeed_data();
    void photosThenFeed();
    void attachedMediaIsValidJson();
    void textOnly();
    void failedPhotoStopsThePost();

private:
    // Expects success and returns the identifier that the chosen form produced.
    QString publish(const QString &message, const QList<PublishableMedia> &media)
    {
        return finish(m_client->publishPagePost(kPage, kPagePostToken, message, media));
    }

    std::unique_ptr<FakeGraphApi> m_fake;
    std::unique_ptr<NetworkFixture> m_net;
    std::unique_ptr<MetaGraphClient> m_client;
};

void tst_MetaGraphPagePost::init()
{
    m_fake = std::make_unique<FakeGraphApi>();
    m_net = std::make_unique<NetworkFixture>();
    m_client = std::make_unique<MetaGraphClient>(m_net->http,
                                                 MetaGraphEndpoints{m_fake->graphBase(), m_fake->videoBase()});
}

void tst_MetaGraphPagePost::cleanup()
{
    m_client.reset();
    m_net.reset();
    m_fake.reset();
}

void tst_MetaGraphPagePost::videoGoesAlone()
{
    // One video anywhere in the list wins. It goes alone to the video base with description
    // instead of message, as a file named media.mp4, and the images are never sent.
    const QString id = publish(u"Notre nouveauté"_s, {pageImage('a'), pageVideo('v'), pageImage('b')});
    QCOMPARE(m_fake->submissions().size(), 1);
    const FakeGraphApi::Submission sent = m_fake->submissions().first();
    QCOMPARE(sent.path, u"/video/v23.0/1001/videos"_s);
    QCOMPARE(sent.field(u"description"_s), u"Notre nouveauté"_s);
    QVERIFY(!sent.fieldNames().contains(u"message"_s));
    QCOMPARE(*sent.file->fileName, u"media.mp4"_s);
    QVERIFY(sent.file->data == pageVideo('v').data);
    QVERIFY(id.startsWith(u"video_"_s));
}

void tst_MetaGraphPagePost::firstVideoOnly()
{
    // With two videos, only the first is uploaded.
    publish(u"Deux vidéos"_s, {pageVideo('A'), pageVideo('B')});
    QCOMPARE(m_fake->submissions().size(), 1);
    QVERIFY(m_fake->submissions().first().file->data == pageVideo('A').data);
}

void tst_MetaGraphPagePost::singlePhotoReturnsItsPost_data()
{
    // Each row sets the photos reply and the identifier expected from it: post_id when it is text,
    // otherwise id, and an unknownOutcome error when neither is present.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("expected"); // empty: accepted without an identifier, the outcome is unknown

    QTest::newRow("post_id and id") << R"({"id":"77","post_id":"1001_77"})"_ba << u"1001_77"_s;
    QTest::newRow("id only") << R"({"id":"77"})"_ba << u"77"_s;
    // A numeric post_id is ignored, so id is used instead.
    QTest::newRow("post_id not text") << R"({"id":"77","post_id":5})"_ba << u"77"_s;
    QTest::newRow("neither") << R"({"success":true})"_ba << QString();
}

void tst_MetaGraphPagePost::singlePhotoReturnsItsPost()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, expected);
    m_fake->queueAnswer("POST"_ba, u"/1001/photos"_s, FakeResponse::rawJson(reply));
    auto task = start(m_client->publishPagePost(kPage, kPagePostToken, u"Une photo"_s, {pageImage('a')}));
    QVERIFY(task.wait());
    if (expected.isEmpty()) {
        const std::optional<SocialError> error = task.errorAs<SocialError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), SocialError::Kind::unknownOutcome);
    } else {
        QVERIFY(task.succeeded());
        QCOMPARE(task.value(), expected);
    }
    const FakeGraphApi::Submission sent = m_fake->submissions().first();
    QCOMPARE(sent.path, u"/v23.0/1001/photos"_s);
    QCOMPARE(sent.field(u"message"_s), u"Une photo"_s);
    // A single photo is published directly, so the published field that album uploads carry is
    // absent.
    QVERIFY(!sent.fieldNames().contains(u"published"_s));
}

void tst_MetaGraphPagePost::photosThenFeed_data()
{
    QTest::addColumn<int>("images");
    QTest::addColumn<int>("sent");

    QTest::newRow("two") << 2 << 2;
    QTest::newRow("ten") << 10 << 10;
    // Twelve images are capped at ten uploads; the last two are dropped.
    QTest::newRow("twelve") << 12 << 10;
}

void tst_MetaGraphPagePost::photosThenFeed()
{
    QFETCH(int, images);
    QFETCH(int, sent);
    QList<PublishableMedia> media;
    for (int i = 0; i < images; ++i)
        media.append(pageImage(char('a' + i)));
    const QString id = publish(u"Album"_s, media);

    const QList<FakeGraphApi::Submission> photos = m_fake->submissionsTo(u"/photos"_s);
    QCOMPARE(photos.size(), sent);
    QStringList photoIds;
    for (int i = 0; i < sent; ++i) {
        // Album photos are uploaded unpublished with only published and access_token as fields;
        // the message goes on the feed post alone.
        QCOMPARE(photos[i].fieldNames(), (QStringList{u"published"_s, u"access_token"_s}));
        QCOMPARE(photos[i].field(u"published"_s), u"false"_s);
        // Uploads follow the order of the media.
        QVERIFY(photos[i].file->data == media[i].data);
    }
    const QList<FakeGraphApi::Submission> feeds = m_fake->submissionsTo(u"/feed"_s);
    QCOMPARE(feeds.size(), 1);
    // The feed post is the last request, made after every photo.
    QCOMPARE(m_fake->submissions().last().path, u"/v23.0/1001/feed"_s);
    QStringList expectedNames{u"message"_s};
    for (int i = 0; i < sent; ++i)
        expectedNames.append(u"attached_media[%1]"_s.arg(i));
    expectedNames.append(u"access_token"_s);
    // One attached_media[i] field per uploaded photo, numbered from 0 and placed between message
    // and access_token.
    QCOMPARE(feeds[0].fieldNames(), expectedNames);
    QCOMPARE(feeds[0].field(u"message"_s), u"Album"_s);
    // The fake numbers its identifiers in the order it made them: photo_1, photo_2, …
    for (int i = 0; i < sent; ++i)
        QCOMPARE(feeds[0].field(u"attached_media[%1]"_s.arg(i)), u"{\"media_fbid\":\"photo_%1\"}"_s.arg(i + 1));
    // The returned id is the feed post's, which the fake prefixes with "1001_post_".
    QVERIFY(id.startsWith(u"1001_post_"_s));
}

void tst_MetaGraphPagePost::attachedMediaIsValidJson()
{
    // An identifier holding a quote and a backslash still gives one JSON object per field.
    m_fake->queueAnswer("POST"_ba, u"/1001/photos"_s, FakeResponse::rawJson(R"({"id":"a\"b\\c"})"_ba));
    publish(u"Deux"_s, {pageImage('a'), pageImage('b')});
    const FakeGraphApi::Submission feed = m_fake->submissionsTo(u"/feed"_s).first();
    QJsonParseError parseError;
    const QJsonDocument first = QJsonDocument::fromJson(feed.field(u"attached_media[0]"_s).toUtf8(), &parseError);
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    // The parsed value must equal the original id, so the field is built by JSON serialisation
    // rather than by pasting text.
    QCOMPARE(first.object().value(u"media_fbid"_s).toString(), u"a\"b\\c"_s);
}

void tst_MetaGraphPagePost::textOnly()
{
    // With no media there is one feed post carrying only message and access_token; the "+" must
    // survive.
    const QString id = publish(u"Rien que du texte + un signe"_s, {});
    QCOMPARE(m_fake->submissions().size(), 1);
    const FakeGraphApi::Submission sent = m_fake->submissions().first();
    QCOMPARE(sent.path, u"/v23.0/1001/feed"_s);
    QCOMPARE(sent.fieldNames(), (QStringList{u"message"_s, u"access_token"_s}));
    QCOMPARE(sent.field(u"message"_s), u"Rien que du texte + un signe"_s);
    QVERIFY(!id.isEmpty());
}

void tst_MetaGraphPagePost::failedPhotoStopsThePost()
{
    // The first upload keeps the fake's normal reply, so the queued error hits the second photo.
    m_fake->queueOwnAnswer("POST"_ba, u"/1001/photos"_s);
    m_fake->queueAnswer(
        "POST"_ba, u"/1001/photos"_s,
        FakeResponse::json(QJsonObject{{u"error"_s, FakeGraphApi::errorObject(u"(#1) Fichier illisible"_s, 1)}}));
    auto task = start(
        m_client->publishPagePost(kPage, kPagePostToken, u"Trois"_s, {pageImage('a'), pageImage('b'), pageImage('c')}));
    QVERIFY(task.wait());
    const std::optional<SocialError> error = task.errorAs<SocialError>();
    QVERIFY(error);
    QCOMPARE(error->detail(), u"(#1) Fichier illisible"_s);
    // Two uploads, no third, and no feed post.
    QCOMPARE(m_fake->submissionsTo(u"/photos"_s).size(), 2);
    QVERIFY(m_fake->submissionsTo(u"/feed"_s).isEmpty());
}

VESKO_TEST_MAIN(tst_MetaGraphPagePost)
#include "tst_MetaGraphPagePost.moc"
