// LinkedIn posts: validation order (author, 3000 graphemes, one video alone, 20 images), commentary escaping, the
// single-medium and multi-image bodies, the post URN from the header or the body, and a failed upload that stops
// the post.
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

namespace {

const QString kMemberToken = FakeLinkedInApi::memberToken;
const QString kMember = u"urn:li:person:abc123"_s;

// Each image is 32 copies of its tag byte, so images with different tags have different data;
// tests that compare `data` per index rely on this to check order. The MIME type does not affect
// the bytes, so `oneImageBody` can compare a PNG upload with `linkedInImage('p')`.
PublishableMedia linkedInImage(char tag, const QString &type = u"image/jpeg"_s)
{
    return {QByteArray(32, tag), type, MediaKind::image};
}

// A video is 100 bytes, which is more than the part size of 40 that `oneVideo` sets, so that
// upload cannot be sent in a single part of that size.
PublishableMedia linkedInVideo(char tag)
{
    return {QByteArray(100, tag), u"video/mp4"_s, MediaKind::video};
}

// Tags run from 'a' upward: `images(21)` uses 'a' to 'u'. Every list built here therefore holds
// images with distinct data.
QList<PublishableMedia> images(int count)
{
    QList<PublishableMedia> list;
    for (int i = 0; i < count; ++i)
        list.append(linkedInImage(char('a' + i)));
    return list;
}

} // namespace

class tst_LinkedInPost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void refusedBeforeAnyRequest_data();
    void refusedBeforeAnyRequest();
    void lengthCountsGraphemes();
    void escapeCommentary_data();
    void escapeCommentary();
    void textOnlyBody();
    void oneImageBody();
    void twentyImagesInOrder();
    void oneVideo();
    void postURN_data();
    void postURN();
    void failedUploadStopsThePost();

private:
    // Rebuilt in `init` and dropped in `cleanup`, so recorded requests, posts, uploads and queued
    // answers never carry over from one test or data row to the next.
    std::unique_ptr<FakePlatform<FakeLinkedInApi, LinkedInAPIClient>> m_api;
};

void tst_LinkedInPost::init()
{
    // The endpoints come from the fake's `restBase`, so every request the client makes goes to the
    // fake server.
    m_api = std::make_unique<FakePlatform<FakeLinkedInApi, LinkedInAPIClient>>(
        [](const FakeLinkedInApi &fake) { return LinkedInEndpoints{fake.restBase()}; });
}

void tst_LinkedInPost::cleanup()
{
    m_api.reset();
}

// Rows that break several rules at once fix the order of the checks. "author before length" has a
// bad author, 3001 characters and 21 images, yet reports the author. "3001 characters" has a good
// author and 21 images, yet reports the length. So the author is checked first, then the length,
// then the media.
void tst_LinkedInPost::refusedBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<PublishableMedia>>("media");
    QTest::addColumn<QString>("message");

    const QString tooLong(3001, u'a');
    // A company URN is refused, and the message quotes it. An empty author gets the same message
    // without the quoted part.
    QTest::newRow("company urn")
        << u"urn:li:company:5"_s << u"Bonjour"_s << QList<PublishableMedia>()
        << u"Le réseau a refusé la publication : Auteur LinkedIn invalide : urn:li:company:5."_s;
    QTest::newRow("empty author") << QString() << u"Bonjour"_s << QList<PublishableMedia>()
                                  << u"Le réseau a refusé la publication : Auteur LinkedIn invalide."_s;
    // This author differs from an accepted person URN only in the case of its prefix, and it is
    // refused.
    QTest::newRow("author before length") << u"URN:li:person:1"_s << tooLong << images(21)
                                          << u"Le réseau a refusé la publication : Auteur LinkedIn invalide : "
                                             "URN:li:person:1."_s;
    QTest::newRow("3001 characters") << kMember << tooLong << images(21)
                                     << u"Le réseau a refusé la publication : Le texte dépasse 3000 caractères."_s;
    QTest::newRow("video and image") << kMember << u"x"_s
                                     << QList<PublishableMedia>{linkedInImage('a'), linkedInVideo('v')}
                                     << u"Envoi du média impossible : LinkedIn accepte une seule vidéo, sans image."_s;
    // The author here is an organization URN. It passes the author check, because the failure
    // reported is about the media.
    QTest::newRow("two videos") << u"urn:li:organization:42"_s << u"x"_s
                                << QList<PublishableMedia>{linkedInVideo('v'), linkedInVideo('w')}
                                << u"Envoi du média impossible : LinkedIn accepte une seule vidéo, sans image."_s;
    QTest::newRow("21 images") << kMember << u"x"_s << images(21)
                               << u"Envoi du média impossible : LinkedIn accepte au plus 20 images."_s;
}

void tst_LinkedInPost::refusedBeforeAnyRequest()
{
    QFETCH(QString, author);
    QFETCH(QString, text);
    QFETCH(QList<PublishableMedia>, media);
    QFETCH(QString, message);
    auto task = start(m_api->client.post(author, kMemberToken, text, media));
    QVERIFY(task.wait());
    const std::optional<SocialError> error = task.errorAs<SocialError>();
    QVERIFY(error);
    QCOMPARE(error->message(), message);
    // No request reached the fake, so every refusal happens before any upload is initialised or
    // any post is sent.
    QVERIFY(m_api->fake.server().requests().isEmpty());
}

void tst_LinkedInPost::lengthCountsGraphemes()
{
    // 2999 letters and a family emoji (seven code points) are 3000 characters; a flag more makes 3001.
    const QString family = u"👨‍👩‍👧‍👦"_s;
    const QString text = QString(2999, u'a') + family;
    // The family emoji is 11 UTF-16 units, so `text.size()` is 3010. A limit counted in code units
    // would refuse this text; the post succeeds because the limit counts graphemes.
    QVERIFY(!finish(m_api->client.post(kMember, kMemberToken, text, {})).isEmpty());
    // Escaping may make the commentary longer than 3000: it is still sent.
    const QString escaped = QString(3000, u'_');
    finish(m_api->client.post(kMember, kMemberToken, escaped, {}));
    // 3000 underscores each become "\_", giving 6000 units. The limit therefore applies to the
    // text before escaping.
    QCOMPARE(m_api->fake.posts().last().value(u"commentary"_s).toString().size(), 6000);

    // A flag is two code points that form a single grapheme, so this text is 3001 graphemes and is
    // refused.
    auto tooLong = start(m_api->client.post(kMember, kMemberToken, text + u"🇫🇷"_s, {}));
    QVERIFY(tooLong.wait());
    QVERIFY(tooLong.errorAs<SocialError>());
    // Still two posts: the refused post never reached the fake.
    QCOMPARE(m_api->fake.posts().size(), 2);

    // Surrounding white space is neither counted nor sent.
    finish(m_api->client.post(kMember, kMemberToken, u" \n"_s + text + u"\n\n"_s, {}));
    QCOMPARE(m_api->fake.posts().size(), 3);
    // The commentary sent equals `text` exactly. The surrounding whitespace was trimmed, and
    // letters and emoji are left unescaped.
    QCOMPARE(m_api->fake.posts().last().value(u"commentary"_s).toString(), text);
}

// The rows set the escaping rules. A '#' stays bare only when a letter or digit follows it,
// accented letters included. It is escaped when followed by a space, the end of the text, another
// '#' or an emoji; in "##tag" only the first '#' is escaped. Every other reserved character gets a
// backslash, the backslash itself included. Newlines and URL characters such as '/', '?', '=' and
// '-' pass through unchanged.
void tst_LinkedInPost::escapeCommentary_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("hashtag and parentheses") << u"Nouveau #produit (bêta)"_s << u"Nouveau #produit \\(bêta\\)"_s;
    QTest::newRow("lone hash") << u"# titre"_s << u"\\# titre"_s;
    QTest::newRow("hash at the end") << u"Top#"_s << u"Top\\#"_s;
    QTest::newRow("number tag") << u"#2025"_s << u"#2025"_s;
    QTest::newRow("double hash") << u"##tag"_s << u"\\##tag"_s;
    QTest::newRow("accented tag") << u"#été"_s << u"#été"_s;
    QTest::newRow("backslash") << u"a\\b"_s << u"a\\\\b"_s;
    QTest::newRow("snake case") << u"snake_case"_s << u"snake\\_case"_s;
    QTest::newRow("mention") << u"@vesko"_s << u"\\@vesko"_s;
    QTest::newRow("all reserved") << u"|{}@[]()<>\\*_~"_s << u"\\|\\{\\}\\@\\[\\]\\(\\)\\<\\>\\\\\\*\\_\\~"_s;
    QTest::newRow("untouched") << u"Ligne 1\nhttps://vesko.fr/a-b?x=1 🎉 é"_s
                               << u"Ligne 1\nhttps://vesko.fr/a-b?x=1 🎉 é"_s;
    QTest::newRow("hash before emoji") << u"#🎉"_s << u"\\#🎉"_s;
}

void tst_LinkedInPost::escapeCommentary()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    // `escapeCommentary` is static, so these rows need no fake and no request.
    QCOMPARE(LinkedInAPIClient::escapeCommentary(text), escaped);
}

// Empty text is accepted and sent as an empty commentary. With no media the body has no "content"
// key. The comparison is of whole objects, so any extra or missing key fails the test.
void tst_LinkedInPost::textOnlyBody()
{
    const QString urn = finish(m_api->client.post(u"urn:li:organization:42"_s, kMemberToken, QString(), {}));
    QVERIFY(urn.startsWith(u"urn:li:share:"_s));
    const QJsonObject body = m_api->fake.posts().first();
    const QJsonObject expected{
        {u"author"_s, u"urn:li:organization:42"_s},
        {u"commentary"_s, QString()},
        {u"visibility"_s, u"PUBLIC"_s},
        {u"distribution"_s, QJsonObject{{u"feedDistribution"_s, u"MAIN_FEED"_s},
                                        {u"targetEntities"_s, QJsonArray()},
                                        {u"thirdPartyDistributionChannels"_s, QJsonArray()}}},
        {u"lifecycleState"_s, u"PUBLISHED"_s},
        {u"isReshareDisabledByAuthor"_s, false},
    };
    QCOMPARE(body, expected);
}

// One image takes three requests: initialisation, the PUT of the bytes, then the post. That order
// is why request 1 is the PUT. A single medium is referenced under "media" by the URN the fake
// gave its upload.
void tst_LinkedInPost::oneImageBody()
{
    finish(m_api->client.post(kMember, kMemberToken, u"Une image"_s, {linkedInImage('p', u"image/png"_s)}));
    QCOMPARE(m_api->fake.images().size(), 1);
    const FakeLinkedInApi::ImageUpload uploaded = m_api->fake.images().first();
    QVERIFY(uploaded.uploaded);
    QCOMPARE(uploaded.contentType, "image/png"_ba);
    QCOMPARE(uploaded.data, linkedInImage('p').data);
    const QJsonObject content = m_api->fake.posts().first().value(u"content"_s).toObject();
    QCOMPARE(content, (QJsonObject{{u"media"_s, QJsonObject{{u"id"_s, uploaded.urn}}}}));
    // Initialisation, PUT, post: nothing else.
    QCOMPARE(m_api->fake.server().requests().size(), 3);
    const FakeRequest put = m_api->fake.server().requests().at(1);
    // The upload PUT carries neither of these headers.
    QVERIFY(!put.hasHeader("LinkedIn-Version"));
    QVERIFY(!put.hasHeader("X-Restli-Protocol-Version"));
}

// Twenty images, the most allowed, are uploaded in list order. More than one image goes under
// "multiImage", with the URNs in that same order.
void tst_LinkedInPost::twentyImagesInOrder()
{
    const QList<PublishableMedia> media = images(20);
    finish(m_api->client.post(kMember, kMemberToken, u"Vingt"_s, media));
    QCOMPARE(m_api->fake.images().size(), 20);
    QJsonArray expected;
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(m_api->fake.images().at(i).data, media.at(i).data);
        expected.append(QJsonObject{{u"id"_s, m_api->fake.images().at(i).urn}});
    }
    const QJsonObject content = m_api->fake.posts().first().value(u"content"_s).toObject();
    QCOMPARE(content, (QJsonObject{{u"multiImage"_s, QJsonObject{{u"images"_s, expected}}}}));
}

// With a part size of 40, the 100-byte video needs more than one part. The upload is finalized
// before the post, which then refers to the video by its URN under "media", the same key a single
// image uses.
void tst_LinkedInPost::oneVideo()
{
    m_api->fake.setVideoPartSize(40);
    finish(m_api->client.post(kMember, kMemberToken, u"Vidéo"_s, {linkedInVideo('v')}));
    QCOMPARE(m_api->fake.videos().size(), 1);
    QVERIFY(m_api->fake.videos().first().finalized);
    QCOMPARE(m_api->fake.posts().first().value(u"content"_s).toObject(),
             (QJsonObject{{u"media"_s, QJsonObject{{u"id"_s, m_api->fake.videos().first().urn}}}}));
}

// Every answer has status 201. When the post is accepted but no URN can be read, the task fails
// with `unknownOutcome` and returns no URN. "header wins" shows that x-restli-id takes precedence
// over the body's id. A numeric id, and an empty header with no body, both count as unreadable.
void tst_LinkedInPost::postURN_data()
{
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("urn"); // empty: accepted without a readable URN, the outcome is unknown

    QTest::newRow("header wins") << FakeResponse::rawJson(R"({"id":"B"})"_ba, 201).withHeader("x-restli-id", "A")
                                 << u"A"_s;
    QTest::newRow("body id") << FakeResponse::rawJson(R"({"id":"B"})"_ba, 201) << u"B"_s;
    QTest::newRow("empty header and body") << FakeResponse::withStatus(201).withHeader("x-restli-id", "") << QString();
    QTest::newRow("id not text") << FakeResponse::rawJson(R"({"id":7})"_ba, 201) << QString();
}

void tst_LinkedInPost::postURN()
{
    QFETCH(FakeResponse, answer);
    QFETCH(QString, urn);
    // This queued answer replaces the fake's own reply to the next POST to /posts.
    m_api->fake.queueAnswer("POST"_ba, u"/posts"_s, answer);
    auto task = start(m_api->client.post(kMember, kMemberToken, u"Texte"_s, {}));
    QVERIFY(task.wait());
    if (urn.isEmpty()) {
        const std::optional<SocialError> error = task.errorAs<SocialError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), SocialError::Kind::unknownOutcome);
    } else {
        QVERIFY(task.succeeded());
        QCOMPARE(task.value(), urn);
    }
}

// The first two PUTs get the fake's own answers and the third gets a 400. The fake then holds
// three image records: uploads run one after another and stop at the failed third, so images four
// and five are never begun and no post is sent. The error detail joins the server's message with
// the HTTP status.
void tst_LinkedInPost::failedUploadStopsThePost()
{
    m_api->fake.queueOwnAnswer("PUT"_ba, u"/upload/image"_s);
    m_api->fake.queueOwnAnswer("PUT"_ba, u"/upload/image"_s);
    m_api->fake.queueAnswer("PUT"_ba, u"/upload/image"_s,
                            FakeResponse::json(QJsonObject{{u"message"_s, u"Image trop lourde"_s}}, 400));
    auto task = start(m_api->client.post(kMember, kMemberToken, u"Cinq"_s, images(5)));
    QVERIFY(task.wait());
    const std::optional<SocialError> error = task.errorAs<SocialError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), SocialError::Kind::upload);
    QCOMPARE(error->detail(), u"Image trop lourde (HTTP 400)"_s);
    QCOMPARE(m_api->fake.images().size(), 3);
    QVERIFY(m_api->fake.posts().isEmpty());
}

VESKO_TEST_MAIN(tst_LinkedInPost)
#include "tst_LinkedInPost.moc"
