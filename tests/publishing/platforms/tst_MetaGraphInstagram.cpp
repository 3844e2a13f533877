// Instagram publishing: one image, a reel, carousels (ten items at most, children waited for one by one), the
// container status poll (ready, failed, still processing after 60 requests) on a sleeper that takes no time, and
// a failure part way that stops everything after it.
#include "PlatformFixture.h"

#include "model/social/SocialError.h"
#include "publishing/platforms/MetaGraphClient.h"
#include "support/FakeGraphApi.h"
#include "support/StartedTask.h"

#include "support/TestMain.h"
#include <QTest>
#include <QTimer>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kInstagramToken = FakeGraphApi::pageToken;
const QString kInstagramUser = u"17841400000000001"_s;
using Media = MetaGraphClient::InstagramMedia;

// Builds image media whose URL number follows n. The query "?sig=a+b" holds a plus sign, so the
// tests can check that the client sends the URL in its fully encoded form.
Media imageAt(int n)
{
    return Media::image(QUrl(u"https://cdn.example.com/img-%1.jpg?sig=a+b"_s.arg(n)));
}

// Video counterpart of imageAt. Its URL has no characters that encoding would change, so tests can
// compare it with the plain toString form.
Media videoAt(int n)
{
    return Media::video(QUrl(u"https://cdn.example.com/vid-%1.mp4"_s.arg(n)));
}

} // namespace

// Each slot runs against a fresh fake Graph server, network fixture, recording sleeper and client
// built by init and destroyed by cleanup, so no queued answer or recorded pause carries over
// between tests.
class tst_MetaGraphInstagram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void noMediaSendsNothing();
    void oneImage();
    void reelWaitsForProcessing();
    void statusPoll_data();
    void statusPoll();
    void carouselOfMixedItems();
    void carouselKeepsTheFirstTen();
    void failedChildStopsTheCarousel();
    void cancelledDuringAPause();

private:
    std::unique_ptr<FakeGraphApi> m_fake;
    std::unique_ptr<NetworkFixture> m_net;
    // Records every pause the client asks for without waiting, so the polling tests run instantly
    // and can check both the count and the length of the pauses.
    RecordingSleeper m_sleeper;
    std::unique_ptr<MetaGraphClient> m_client;
};

// The fake is created first because the client's endpoints come from its base URLs. The sleeper is
// reset before the client takes sleeper(), so each test starts with an empty pause list.
void tst_MetaGraphInstagram::init()
{
    m_fake = std::make_unique<FakeGraphApi>();
    m_net = std::make_unique<NetworkFixture>();
    m_sleeper = RecordingSleeper();
    m_client = std::make_unique<MetaGraphClient>(
        m_net->http, MetaGraphEndpoints{m_fake->graphBase(), m_fake->videoBase()}, m_sleeper.sleeper());
}

// Destroys in the reverse order of creation, so the client goes before the network fixture whose
// http it was given, and that fixture goes before the fake server it talks to.
void tst_MetaGraphInstagram::cleanup()
{
    m_client.reset();
    m_net.reset();
    m_fake.reset();
}

void tst_MetaGraphInstagram::noMediaSendsNothing()
{
    // start returns a handle that is waited on and inspected for an error; finish is used
    // elsewhere when success is expected.
    auto task = start(m_client->publishInstagram(kInstagramUser, kInstagramToken, u"Légende"_s, {}));
    QVERIFY(task.wait());
    const std::optional<SocialError> error = task.errorAs<SocialError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), SocialError::Kind::instagramNeedsMedia);
    // The missing-media error is raised before any request, so the fake's request log stays empty.
    QVERIFY(m_fake->server().requests().isEmpty());
}

void tst_MetaGraphInstagram::oneImage()
{
    // A single image takes three requests: create the container, check its status once, then
    // publish. The caption mixes accents, "#" and "+" to check that it arrives unchanged.
    const QString id = finish(
        m_client->publishInstagram(kInstagramUser, kInstagramToken, u"Légende #été + 1"_s, {imageAt(1)}));
    const QList<FakeRequest> requests = m_fake->server().requests();
    QCOMPARE(requests.size(), 3);
    const QList<FakeGraphApi::Submission> posts = m_fake->submissions();
    QCOMPARE(posts[0].path, u"/v23.0/%1/media"_s.arg(kInstagramUser));
    // The field order is checked as well: caption first, then image_url, with access_token last.
    QCOMPARE(posts[0].fieldNames(), (QStringList{u"caption"_s, u"image_url"_s, u"access_token"_s}));
    QCOMPARE(posts[0].field(u"caption"_s), u"Légende #été + 1"_s);
    QCOMPARE(posts[0].field(u"image_url"_s), imageAt(1).url.toString(QUrl::FullyEncoded));
    QCOMPARE(requests[1].method, "GET"_ba);
    QCOMPARE(requests[1].path, u"/v23.0/container_1"_s);
    // The status check asks for status_code only.
    QCOMPARE(requests[1].query.queryItemValue(u"fields"_s), u"status_code"_s);
    QCOMPARE(posts[1].path, u"/v23.0/%1/media_publish"_s.arg(kInstagramUser));
    // The publish step names the container by the id the fake returned for the first creation.
    QCOMPARE(posts[1].field(u"creation_id"_s), u"container_1"_s);
    QVERIFY(id.startsWith(u"ig_media_"_s));
    // No pause is recorded, because the container was ready at the first check.
    QVERIFY(m_sleeper.pauses->isEmpty());
}

void tst_MetaGraphInstagram::reelWaitsForProcessing()
{
    // Two unfinished answers followed by FINISHED give three status requests. There is a 5 s pause
    // after each unfinished answer, so two pauses in all.
    m_fake->setContainerStatuses({u"IN_PROGRESS"_s, u"IN_PROGRESS"_s, u"FINISHED"_s});
    finish(m_client->publishInstagram(kInstagramUser, kInstagramToken, u"Reel"_s, {videoAt(1)}));
    const FakeGraphApi::Submission creation = m_fake->submissions().first();
    // A lone video is created as REELS with video_url, and never as an image.
    QCOMPARE(creation.field(u"media_type"_s), u"REELS"_s);
    QCOMPARE(creation.field(u"video_url"_s), videoAt(1).url.toString());
    QVERIFY(!creation.fieldNames().contains(u"image_url"_s));
    QCOMPARE(m_fake->statusRequests(u"container_1"_s), 3);
    QCOMPARE(*m_sleeper.pauses, (QList<std::chrono::milliseconds>{5s, 5s}));
}

void tst_MetaGraphInstagram::statusPoll_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("error"); // "graph:…", "timeout:…" or empty

    QTest::newRow("published") << QStringList{u"PUBLISHED"_s} << 1 << QString();
    // ERROR ends the poll at once with a graph-kind error, so nothing is published.
    QTest::newRow("error") << QStringList{u"IN_PROGRESS"_s, u"ERROR"_s} << 2
                           << u"graph:Instagram n'a pas pu traiter le média."_s;
    // EXPIRED is handled like ERROR.
    QTest::newRow("expired") << QStringList{u"EXPIRED"_s} << 1 << u"graph:Instagram n'a pas pu traiter le média."_s;
    // The status comparison is case-sensitive: "finished" counts as still processing, so a second
    // request is made.
    QTest::newRow("lower case is still processing") << QStringList{u"finished"_s, u"FINISHED"_s} << 2 << QString();
    // The single IN_PROGRESS must last for all 60 requests; the poll then gives up with a timeout
    // and publishes nothing.
    QTest::newRow("never done") << QStringList{u"IN_PROGRESS"_s} << 60
                                << u"timeout:Instagram met trop de temps à traiter la vidéo."_s;
    // 59 IN_PROGRESS answers followed by FINISHED: the 60th request is still allowed, so
    // publishing happens after 60 requests and 59 pauses.
    QTest::newRow("done at the 60th") << (QStringList(59, u"IN_PROGRESS"_s) << u"FINISHED"_s) << 60 << QString();
}

void tst_MetaGraphInstagram::statusPoll()
{
    QFETCH(QStringList, statuses);
    QFETCH(int, requests);
    QFETCH(QString, error);
    m_fake->setContainerStatuses(statuses);
    // The fake only publishes finished containers; the poll itself is what is under test here.
    m_fake->queueAnswer("POST"_ba, u"/%1/media_publish"_s.arg(kInstagramUser),
                        FakeResponse::rawJson(R"({"id":"m1"})"_ba));
    auto task = start(m_client->publishInstagram(kInstagramUser, kInstagramToken, u"Photo"_s, {imageAt(1)}));
    QVERIFY(task.wait());
    QCOMPARE(m_fake->statusRequests(u"container_1"_s), requests);
    const bool failed = !error.isEmpty();
    // Any failed poll must leave media_publish untouched; a successful poll publishes exactly
    // once.
    QCOMPARE(m_fake->submissionsTo(u"/media_publish"_s).size(), failed ? 0 : 1);
    if (!failed) {
        QVERIFY(task.succeeded());
        QCOMPARE(task.value(), u"m1"_s);
        // A pause falls only between two checks. For example, 2 requests give 1 pause.
        QCOMPARE(m_sleeper.pauses->size(), requests - 1);
        return;
    }
    const std::optional<SocialError> social = task.errorAs<SocialError>();
    QVERIFY(social);
    // Any kind other than timeout is labelled "graph", so the comparison of the detail text
    // decides each failing row.
    const QString kind = social->kind() == SocialError::Kind::timeout ? u"timeout"_s : u"graph"_s;
    QCOMPARE(kind + u':' + social->detail(), error);
    if (social->kind() == SocialError::Kind::timeout) {
        // 60 requests and 60 pauses: the last pause comes before giving up.
        QCOMPARE(m_sleeper.pauses->size(), 60);
        // The message the user sees is the detail alone, without any prefix.
        QCOMPARE(social->message(), u"Instagram met trop de temps à traiter la vidéo."_s);
    }
}

void tst_MetaGraphInstagram::carouselOfMixedItems()
{
    // Two items give four POSTs: one child container per item, the CAROUSEL container carrying the
    // caption, then the publish request.
    const QString id = finish(
        m_client->publishInstagram(kInstagramUser, kInstagramToken, u"Carrousel"_s, {imageAt(1), videoAt(2)}));
    const QList<FakeGraphApi::Submission> posts = m_fake->submissions();
    QCOMPARE(posts.size(), 4);
    // Children carry is_carousel_item and never the caption; a video child also gets media_type
    // VIDEO.
    QCOMPARE(posts[0].fieldNames(), (QStringList{u"is_carousel_item"_s, u"image_url"_s, u"access_token"_s}));
    QCOMPARE(posts[1].fieldNames(),
             (QStringList{u"is_carousel_item"_s, u"media_type"_s, u"video_url"_s, u"access_token"_s}));
    QCOMPARE(posts[1].field(u"media_type"_s), u"VIDEO"_s);
    QCOMPARE(posts[2].field(u"media_type"_s), u"CAROUSEL"_s);
    // children joins the child container ids in item order, separated by commas.
    QCOMPARE(posts[2].field(u"children"_s), u"container_1,container_2"_s);
    QCOMPARE(posts[2].field(u"caption"_s), u"Carrousel"_s);
    // The carousel container is container_3 because the fake numbers containers in the order it
    // creates them.
    QCOMPARE(posts[3].field(u"creation_id"_s), u"container_3"_s);
    // Each child is ready before the next is made, and the carousel container is waited for too.
    const QList<FakeRequest> requests = m_fake->server().requests();
    QStringList order;
    for (const FakeRequest &request : requests)
        order.append(QString::fromLatin1(request.method) + u' ' + request.path.section(u'/', 2));
    QCOMPARE(order, (QStringList{u"POST %1/media"_s.arg(kInstagramUser), u"GET container_1"_s,
                                 u"POST %1/media"_s.arg(kInstagramUser), u"GET container_2"_s,
                                 u"POST %1/media"_s.arg(kInstagramUser), u"GET container_3"_s,
                                 u"POST %1/media_publish"_s.arg(kInstagramUser)}));
    QVERIFY(!id.isEmpty());
}

// Twelve images give eleven creations: ten children for images 1 to 10, then the carousel. Images
// 11 and 12 are never requested.
void tst_MetaGraphInstagram::carouselKeepsTheFirstTen()
{
    QList<Media> media;
    for (int i = 1; i <= 12; ++i)
        media.append(imageAt(i));
    finish(m_client->publishInstagram(kInstagramUser, kInstagramToken, u"Douze"_s, media));
    const QList<FakeGraphApi::Submission> creations = m_fake->submissionsTo(u"/media"_s);
    QCOMPARE(creations.size(), 11);
    QStringList children;
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(creations[i].field(u"image_url"_s), imageAt(i + 1).url.toString(QUrl::FullyEncoded));
        children.append(u"container_%1"_s.arg(i + 1));
    }
    // The carousel lists exactly container_1 through container_10.
    QCOMPARE(creations[10].field(u"children"_s), children.join(u','));
}

void tst_MetaGraphInstagram::failedChildStopsTheCarousel()
{
    // The first creation keeps the fake's normal reply, so the error queued next applies to the
    // second item.
    m_fake->queueOwnAnswer("POST"_ba, u"/%1/media"_s.arg(kInstagramUser));
    m_fake->queueAnswer(
        "POST"_ba, u"/%1/media"_s.arg(kInstagramUser),
        FakeResponse::json(QJsonObject{{u"error"_s, FakeGraphApi::errorObject(u"Only photo or video"_s, 9004)}}));
    auto task = start(
        m_client->publishInstagram(kInstagramUser, kInstagramToken, u"Trois"_s, {imageAt(1), imageAt(2), imageAt(3)}));
    QVERIFY(task.wait());
    const std::optional<SocialError> error = task.errorAs<SocialError>();
    QVERIFY(error);
    QCOMPARE(error->detail(), u"Only photo or video"_s);
    // Only two creations are sent: the third item is never created and nothing is published.
    QCOMPARE(m_fake->submissions().size(), 2);
    QVERIFY(m_fake->submissionsTo(u"/media_publish"_s).isEmpty());
}

void tst_MetaGraphInstagram::cancelledDuringAPause()
{
    // A sleeper that waits on the real timer, cancelled as soon as the first pause starts.
    HttpCancellation cancellation;
    // Counts the sleeper's calls from inside the lambda, because the client holds its own copy of
    // the sleeper.
    auto pauses = std::make_shared<int>(0);
    const Sleeper sleeper = [pauses, cancellation](std::chrono::milliseconds duration, HttpCancellation given) {
        ++*pauses;
        // A zero-delay timer fires only once the event loop runs, which happens while sleepFor is
        // waiting. The cancellation therefore lands inside the first pause.
        QTimer::singleShot(0, [cancellation] { cancellation.cancel(); });
        return sleepFor(duration, std::move(given));
    };
    MetaGraphClient client(m_net->http, MetaGraphEndpoints{m_fake->graphBase(), m_fake->videoBase()}, sleeper);
    m_fake->setContainerStatuses({u"IN_PROGRESS"_s});
    auto task = start(client.publishInstagram(kInstagramUser, kInstagramToken, u"Reel"_s, {videoAt(1)}, cancellation));
    // The long bound allows for a real sleep if the cancellation were not honoured.
    QVERIFY(task.wait(60000));
    const std::optional<NetworkError> error = task.errorAs<NetworkError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), NetworkError::Kind::cancelled);
    QCOMPARE(*pauses, 1);
    // Cancelled during the first pause, so the container is checked only once.
    QCOMPARE(m_fake->statusRequests(u"container_1"_s), 1);
}

VESKO_TEST_MAIN(tst_MetaGraphInstagram)
#include "tst_MetaGraphInstagram.moc"
