// What the cloud mirror sends, against checked-in references: the connection record and its removal, the project
// profiles and their hash, the post payload and its withdrawal, and the change fingerprint under a fixed hash key.
#include "CloudFixture.h"

#include "backend/LocalAccountService.h"
#include "model/BrandKit.h"
#include "publishing/cloud/CloudPostFormat.h"
#include "support/Golden.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

// Checks what the cloud format functions produce against checked-in references. init builds a
// fresh CloudFixture and fixes the hash key before every test, and cleanup drops the fixture after
// it. Each test sets up projects, accounts, posts and media in the fixture's context, then calls a
// format function. It compares the result with a reference under "cloud/", either as JSON or as
// exact text, or against literal bytes and prefixes.
class tst_CloudPostFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void connectionBodies();
    void projectSyncBody();
    void postPayloadAndWithdrawal();
    void fingerprints();
    void fingerprintFollowsWhatThePostSends();

private:
    // Rebuilt by init and destroyed by cleanup, so no test sees the objects or settings another
    // one created.
    std::unique_ptr<CloudFixture> f;
};

// The name is looked up under "cloud/"; on a mismatch matchesGoldenJson fills why, and the failure
// message shows it.
static void checkGolden(const QString &name, const QByteArray &json)
{
    QString why;
    QVERIFY2(matchesGoldenJson(u"cloud/"_s + name, json, &why), qPrintable(why));
}

void tst_CloudPostFormat::init()
{
    f = std::make_unique<CloudFixture>();
    // A fixed key keeps the fingerprints the same from one run to the next, so they can match
    // cloud/fingerprints.txt.
    setCloudHashKey(QByteArray("0123456789abcdef"));
}

void tst_CloudPostFormat::cleanup()
{
    f.reset();
}

void tst_CloudPostFormat::connectionBodies()
{
    SocialAccount *page = f->project->accounts().at(0);
    // With a linked page set, the reference record carries that key; the second record below shows
    // its absence.
    page->setLinkedPageID(u"ig-1"_s);
    checkGolden(u"connection-record.json"_s, connectionRecordBody(*page, u"page-token"_s));
    // An unknown stored platform is registered as Facebook; without a linked page the key is absent, not null.
    SocialAccount *odd = f->addAccount(SocialPlatform::facebook, u"Old"_s, u"old-1"_s, u"social.old"_s);
    // A raw platform string no SocialPlatform stands for, to check what the record falls back to.
    odd->setPlatformRaw(u"myspace"_s);
    QCOMPARE(connectionRecordBody(*odd, u"t"_s),
             R"({"displayName":"Old","externalId":"old-1","platform":"facebook","token":"t"})"_ba);
    checkGolden(u"connection-removal.json"_s, connectionRemovalBody(SocialPlatform::linkedin, u"urn:li:person:abc"_s));
}

void tst_CloudPostFormat::projectSyncBody()
{
    // Fixed cloud ids and texts keep the body's bytes, and so its hash, the same on every run.
    f->project->setCloudID(u"11111111-2222-4333-8444-555555555555"_s);
    f->project->setSummary(u"Un café de quartier."_s);
    auto *kit = f->context->insert(std::make_unique<BrandKit>(u"5B5CF6"_s, u"111111"_s, u"FF0000"_s, u"FFFFFF"_s,
                                                              u"Inter"_s, u"Inter"_s, u"chaleureux"_s, u"voisins"_s,
                                                              QStringList{u"#café"_s, u"#lyon"_s}));
    f->project->setBrandKit(kit);
    auto *second = f->context->insert(std::make_unique<Project>(u"Atelier"_s, QString(), QString(), u"FF8800"_s));
    second->setCloudID(u"66666666-7777-4888-8999-000000000000"_s);
    second->setMarket(u"BE"_s);
    f->context->model<SocialAccount>(f->project->accounts().at(3)->persistentModelID())->setPlatformRaw(u"x"_s);

    // Two projects in this order with market "FR"; the reference fixes both the order of the array
    // and where the market goes.
    const QByteArray body = vesko::projectSyncBody({f->project, second}, u"FR"_s);
    checkGolden(u"project-sync.json"_s, body);
    // The bytes are the hash's input: the same content always gives the same hash.
    QString why;
    QVERIFY2(matchesGolden(u"cloud/project-sync.sha256"_s, sha256Hex(body), &why), qPrintable(why));
    // The same projects and market must give byte-identical output. Changing only the market must
    // not, so the market is part of the hashed bytes.
    QCOMPARE(vesko::projectSyncBody({f->project, second}, u"FR"_s), body);
    QVERIFY(vesko::projectSyncBody({f->project, second}, u"US"_s) != body);
}

void tst_CloudPostFormat::postPayloadAndWithdrawal()
{
    Post *post = f->makePost({SocialPlatform::instagram, SocialPlatform::linkedin, SocialPlatform::tiktok});
    // A time with 750 ms, so the reference pins how the sent date handles a fraction of a second.
    post->setScheduledAt(QDateTime(QDate(2026, 5, 4), QTime(16, 0, 0, 750), Qt::UTC));
    post->setCloudID(u"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"_s);
    const QList<PostVariant *> variants = post->variants();
    variants.at(1)->setText(u"Texte Instagram"_s);
    variants.at(2)->setPublishStateRaw(u"published"_s); // linkedin, already out from here
    auto *video = f->context->insert(
        std::make_unique<PostMedia>(QByteArray(10, 'v'), u"video/mp4"_s, MediaKind::video, QString()));
    video->setRemoteURL(u"https://cdn.example/v.mp4"_s);
    auto *image = f->context->insert(
        std::make_unique<PostMedia>(cloudPng(), u"image/png"_s, MediaKind::image, QString()));
    image->setRemoteURL(u"https://cdn.example/i.jpg"_s);
    // Each medium has a remote address, so the entries carry those addresses.
    QJsonArray media{cloudMediaEntry(*video), cloudMediaEntry(*image)};

    // TikTok has no account in the project: no entry for it.
    const QJsonObject payload = cloudPostPayload(*post, cloudVariants(*post), media, QDateTime());
    checkGolden(u"post-payload.json"_s, cloudPostBody(payload));
    checkGolden(u"post-withdrawal.json"_s, cloudWithdrawBody(*post->cloudID()));

    // Without a project and without a date, the payload keeps no variants and takes the given time
    // as scheduledAt, written to the second with a "Z".
    post->setProject(nullptr);
    post->setScheduledAt(std::nullopt);
    const QJsonObject orphan = cloudPostPayload(*post, cloudVariants(*post), {},
                                                QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QCOMPARE(orphan.value(u"variants"_s).toArray().size(), 0);
    QCOMPARE(orphan.value(u"scheduledAt"_s).toString(), u"2026-01-02T03:04:05Z"_s);
}

void tst_CloudPostFormat::fingerprints()
{
    Post *dated = f->makePost({SocialPlatform::facebook, SocialPlatform::x});
    dated->setScheduledAt(QDateTime(QDate(2026, 5, 4), QTime(16, 0), Qt::UTC));
    dated->variants().at(3)->setText(u"Bonjour X"_s);
    f->addImage(dated, QByteArray(1234, 'i'));
    // The video is attached through setPost rather than addImage, so the fingerprint covers both
    // kinds of media.
    f->context->insert(std::make_unique<PostMedia>(QByteArray(99, 'v'), u"video/mp4"_s, MediaKind::video, QString()))
        ->setPost(dated);

    auto *dateless = f->context->insert(
        std::make_unique<Post>(u"Sans date"_s, QString(), std::nullopt, PostStatus::draft));
    // The date is 1500 ms before the epoch. The test expects "-1|", so the first field drops the
    // fraction toward zero and does not round down to -2.
    auto *early = f->context->insert(std::make_unique<Post>(
        u"Avant"_s, QString(), QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC), PostStatus::draft));

    const QString all = makeCloudFingerprint(*dated) + u'\n' + makeCloudFingerprint(*dateless) + u'\n'
                        + makeCloudFingerprint(*early);
    QString why;
    QVERIFY2(matchesGolden(u"cloud/fingerprints.txt"_s, all, &why), qPrintable(why));
    // A post with no date starts with 0, and its last three fields are empty.
    QVERIFY(makeCloudFingerprint(*dateless).startsWith(u"0|"_s));
    QVERIFY(makeCloudFingerprint(*dateless).endsWith(u"|||"_s));
    QVERIFY(makeCloudFingerprint(*early).startsWith(u"-1|"_s));
}

void tst_CloudPostFormat::fingerprintFollowsWhatThePostSends()
{
    Post *post = f->makePost({SocialPlatform::facebook});
    const QString before = makeCloudFingerprint(*post);
    post->setBody(u"Autre texte commun"_s);
    // The test expects the shared body to leave this fingerprint unchanged.
    QCOMPARE(makeCloudFingerprint(*post), before);

    // Each edit is compared with the state right before it, so every step must change the
    // fingerprint on its own. Adding an account to the project counts even though the post itself
    // is untouched.
    const QList<std::function<void()>> edits{
        [&] { post->variants().at(1)->setIsEnabled(true); },
        [&] { post->variants().at(0)->setText(u"Nouveau"_s); },
        [&] { f->addImage(post); },
        [&] { f->addAccount(SocialPlatform::tiktok, u"nova"_s, u"tt-1"_s, u"social.tiktok.tt-1"_s); },
        [&] { post->setTitle(u"Autre titre"_s); },
    };
    QString previous = before;
    for (const auto &edit : edits) {
        edit();
        const QString now = makeCloudFingerprint(*post);
        QVERIFY(now != previous);
        previous = now;
    }
    // Accounts are listed sorted whatever their order in the project.
    QVERIFY(previous.endsWith(u"facebook=page-1,instagram=ig-1,linkedin=urn:li:person:abc,tiktok=tt-1,x=x-1"_s));
}

VESKO_TEST_MAIN(tst_CloudPostFormat)
#include "tst_CloudPostFormat.moc"
