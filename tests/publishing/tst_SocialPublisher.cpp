// The dispatcher: outcomes per variant and per post, what is sent where (and never twice), the Instagram upload
// step, the automatic visual drawn away from the main thread, tokens missing or a keyring that cannot be read,
// deletions during a publication, and the recovery of posts a quit interrupted.
#include "PublishingFixture.h"

#include "model/KeychainError.h"
#include "model/PostStatusRule.h"
#include "model/Settings.h"
#include "model/store/StoreError.h"
#include "publishing/AutoVisual.h"
#include "support/StartedTask.h"

#include "support/TestMain.h"
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

// Each test drives one or more publications through publish() or a StartedTask, then reads back
// the post's status and last error, each variant's state and what the fake services and the
// fixture recorded; no test looks at the publisher's internals.
class tst_SocialPublisher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this before every test function, so each test starts from a new fixture and a
    // publisher built from that fixture's clients.
    void init();
    // QtTest runs this after every test function; the publisher goes first because it was built
    // from the fixture's clients.
    void cleanup();

    void everyPlatformSucceeds();
    void oneFailureGivesPartialWithOneLine();
    void everyFailureGivesFailedWithOneLineEach();
    void noEnabledVariantFailsWithNothingSent();
    void publishedVariantsAreNeverSentAgain();
    // QtTest runs each test once for every row that its _data function adds; the columns are read
    // back with QFETCH in the same order.
    void refusals_data();
    void refusals();
    void tiktokLineFollowsTheCloudSwitch_data();
    void tiktokLineFollowsTheCloudSwitch();
    void keyringThatCannotBeReadFailsWithItsOwnMessage_data();
    void keyringThatCannotBeReadFailsWithItsOwnMessage();
    void postWithoutProjectIsLeftAlone();
    void emptyVariantTextSendsTheBody();
    void instagramUploadsTheFirstTenDecodableImages();
    void instagramWithOnlyUndecodableImagesFails();
    void automaticVisual_data();
    void automaticVisual();
    void emptyMediumIsNeverSent();
    void leftOutPlatformsKeepThePostScheduled();
    void postDeletedDuringItsPublicationGetsNothingWritten();
    void inFlightMarkIsSavedBeforeTheFirstSendAndClearedAfter();
    void eachVariantIsSavedPublishingBeforeItsRequestLeaves();
    void stateThatCannotBeSavedSendsNothing();
    void interruptedPublicationsAreSettledAtStart();

private:
    // Runs one publication of the post to its end. With withBackend false, no backend client is
    // given, which is what the backend rows of refusals test. Platforms in excluded are left out
    // of this run. A failed check here returns from this helper; QtTest still records the failure
    // against the running test.
    void publish(Post *post, bool withBackend = true, QSet<SocialPlatform> excluded = {});
    // Rebuilt for every test: the store context, the project and its accounts, the keychain, the
    // fake services, the configured failures, and the recorded calls and uploads.
    std::unique_ptr<PublishingFixture> f;
    // Usually built from f->clients(); a few tests rebuild it from a changed copy of the Clients
    // (cloudEnabled, autoVisual, uploadMedia).
    std::unique_ptr<SocialPublisher> publisher;
};

void tst_SocialPublisher::init()
{
    f = std::make_unique<PublishingFixture>();
    publisher = std::make_unique<SocialPublisher>(f->clients());
}

void tst_SocialPublisher::cleanup()
{
    publisher.reset();
    f.reset();
}

void tst_SocialPublisher::publish(Post *post, bool withBackend, QSet<SocialPlatform> excluded)
{
    // The publisher is given the post's persistent ID rather than the object.
    StartedTask<> task(publisher->publish(*f->context, post->persistentModelID(),
                                          withBackend ? f->backend.client.get() : nullptr, std::move(excluded)));
    QVERIFY(task.wait());
    // Success here only means the task ran to its end. Refusals and service failures are written
    // on the post and its variants, as refusals and the failure tests show, and not reported as a
    // failed task.
    QVERIFY(task.succeeded());
}

void tst_SocialPublisher::everyPlatformSucceeds()
{
    Post *post = f->makePost(
        {SocialPlatform::facebook, SocialPlatform::instagram, SocialPlatform::linkedin, SocialPlatform::x});
    // Instagram refuses a post without an image or video, so the image lets all four platforms go
    // out.
    f->addImage(post);
    publish(post);

    // A post reads "published" only when every enabled variant did; a single failure gives
    // "partial" instead.
    QCOMPARE(post->statusRaw(), u"published"_s);
    QVERIFY(!post->lastError());
    for (const PostVariant *v : post->variants()) {
        QCOMPARE(v->publishStateRaw(), u"published"_s);
        QVERIFY2(v->externalID() && !v->externalID()->isEmpty(), qPrintable(rawValue(v->platform())));
        QVERIFY(v->publishedAt());
        QVERIFY(!v->errorMessage());
    }
    const PostVariant *linkedIn = PublishingFixture::variant(post, SocialPlatform::linkedin);
    // Each permalink is compared against the external ID the service returned rather than a fixed
    // string, since that ID is not known in advance.
    QCOMPARE(linkedIn->permalink(), u"https://www.linkedin.com/feed/update/"_s + *linkedIn->externalID() + u"/"_s);
    const PostVariant *x = PublishingFixture::variant(post, SocialPlatform::x);
    QCOMPARE(x->permalink(), u"https://x.com/nova_cafe/status/"_s + *x->externalID());
    // Each service received exactly one publication, with the post's image.
    QCOMPARE(f->linkedIn.posts().size(), 1);
    QCOMPARE(f->linkedIn.images().size(), 1);
    QCOMPARE(f->x.posts().size(), 1);
    QCOMPARE(f->x.media().size(), 1);
    QVERIFY(PublishingFixture::variant(post, SocialPlatform::facebook)->permalink());
    QVERIFY(PublishingFixture::variant(post, SocialPlatform::instagram)->permalink());
    // The stand-ins got the stored token and the same media as everyone.
    QCOMPARE(f->calls.size(), 2);
    QCOMPARE(f->calls.at(0).token, FakeLinkedInApi::memberToken);
    QCOMPARE(f->calls.at(0).account, u"urn:li:person:abc"_s);
    QCOMPARE(f->calls.at(1).token, FakeXApi::userToken);
    QCOMPARE(f->calls.at(1).media, 1);
    QVERIFY(!post->publishingSince());
}

void tst_SocialPublisher::oneFailureGivesPartialWithOneLine()
{
    // Failures are keyed by the platform's raw value. The text is wrapped in the refusal sentence
    // with a final period, and the post's line is prefixed with "LinkedIn : ".
    f->failures.insert(u"linkedin"_s, u"quota dépassé"_s);
    Post *post = f->makePost({SocialPlatform::facebook, SocialPlatform::linkedin});
    publish(post);

    QCOMPARE(post->statusRaw(), u"partial"_s);
    QCOMPARE(post->lastError(), u"LinkedIn : Le réseau a refusé la publication : quota dépassé."_s);
    const PostVariant *linkedIn = PublishingFixture::variant(post, SocialPlatform::linkedin);
    QCOMPARE(linkedIn->publishStateRaw(), u"failed"_s);
    QCOMPARE(linkedIn->errorMessage(), u"Le réseau a refusé la publication : quota dépassé."_s);
    QVERIFY(!linkedIn->publishedAt());
}

void tst_SocialPublisher::everyFailureGivesFailedWithOneLineEach()
{
    // The lines come out in variant order (X, then LinkedIn, as in makePost), not in the order the
    // failures were inserted.
    f->failures.insert(u"linkedin"_s, u"non"_s);
    f->failures.insert(u"x"_s, u"jamais"_s);
    Post *post = f->makePost({SocialPlatform::x, SocialPlatform::linkedin});
    publish(post);

    QCOMPARE(post->statusRaw(), u"failed"_s);
    QCOMPARE(post->lastError(), u"X : Le réseau a refusé la publication : jamais.\n"
                                u"LinkedIn : Le réseau a refusé la publication : non."_s);
}

void tst_SocialPublisher::noEnabledVariantFailsWithNothingSent()
{
    // The second list names variants that exist but are disabled. With nothing enabled, the post
    // fails while every variant stays pending and nothing is sent.
    Post *post = f->makePost({}, {SocialPlatform::facebook, SocialPlatform::x});
    publish(post);
    QCOMPARE(post->statusRaw(), u"failed"_s);
    QCOMPARE(post->lastError(), u"Aucun réseau n'est activé pour ce post : rien n'a été publié."_s);
    QVERIFY(!post->publishingSince());
    for (const PostVariant *v : post->variants())
        QCOMPARE(v->publishStateRaw(), u"pending"_s);
    QVERIFY(f->calls.isEmpty());
    QVERIFY(f->graph.submissions().isEmpty());
}

void tst_SocialPublisher::publishedVariantsAreNeverSentAgain()
{
    // The first run publishes Facebook and gets a refusal from X, giving "partial" with one graph
    // submission.
    f->failures.insert(u"x"_s, u"plus tard"_s);
    Post *post = f->makePost({SocialPlatform::facebook, SocialPlatform::x});
    publish(post);
    QCOMPARE(post->statusRaw(), u"partial"_s);
    const qsizetype graphPosts = f->graph.submissions().size();
    QCOMPARE(graphPosts, 1);

    // The retry sends only what did not go out.
    f->failures.clear();
    // The second run must leave the published Facebook variant alone: the graph count does not
    // move. Calls grows to 2 because the refused X attempt was recorded too, yet X shows one post,
    // the one that succeeded.
    publish(post);
    QCOMPARE(post->statusRaw(), u"published"_s);
    QCOMPARE(f->graph.submissions().size(), graphPosts);
    QCOMPARE(f->calls.size(), 2);
    QCOMPARE(f->calls.at(1).platform, u"x"_s);
    QCOMPARE(f->x.posts().size(), 1);
}

void tst_SocialPublisher::refusals_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<bool>("removeAccount");
    QTest::addColumn<bool>("removeToken");
    QTest::addColumn<bool>("withBackend");
    QTest::addColumn<QString>("message");

    // The refusal a TikTok variant gets from this publisher when the cloud switch is off, which is
    // the default in these clients.
    const QString cloudOnly = u"Envoi du média impossible : TikTok est publié par le cloud VeskoDesk : active la "
                              u"publication dans le cloud dans Réglages › Publication."_s;
    // The platform column is an int, so each enum value is cast here and cast back with
    // SocialPlatform(platform) in refusals.
    const int fb = int(SocialPlatform::facebook), x = int(SocialPlatform::x), tt = int(SocialPlatform::tiktok),
              th = int(SocialPlatform::threads), ig = int(SocialPlatform::instagram);
    // Removing the account and removing only its token give the same message for Facebook.
    QTest::newRow("no Facebook account") << fb << true << false << true
                                         << u"Aucun compte Facebook n'est relié à ce projet."_s;
    QTest::newRow("no Facebook token") << fb << false << true << true
                                       << u"Aucun compte Facebook n'est relié à ce projet."_s;
    // Even with no backend, a missing X token is reported as a missing account; the backend
    // message below appears only when the token is present.
    QTest::newRow("no X token, even without backend")
        << x << false << true << false << u"Aucun compte X n'est relié à ce projet."_s;
    QTest::newRow("X without backend") << x << false << false << false
                                       << u"La connexion aux réseaux nécessite le serveur VeskoDesk et un compte "
                                          u"connecté."_s;
    QTest::newRow("Instagram without media")
        << ig << false << false << true << u"Instagram exige une image ou une vidéo."_s;
    // TikTok has an account and a token here (added in refusals) and is still refused with the
    // cloud message.
    QTest::newRow("TikTok is the cloud's") << tt << false << false << true << cloudOnly;
    QTest::newRow("Threads without account")
        << th << true << false << true << u"Aucun compte Threads n'est relié à ce projet."_s;
}

void tst_SocialPublisher::refusals()
{
    QFETCH(int, platform);
    QFETCH(bool, removeAccount);
    QFETCH(bool, removeToken);
    QFETCH(bool, withBackend);
    QFETCH(QString, message);
    const auto target = SocialPlatform(platform);
    // The fixture's project has no TikTok or Threads account, so one is added with a token unless
    // the row removes the account. For the Threads row, removeAccount is true, so Threads is left
    // with no account at all.
    if (!removeAccount && (target == SocialPlatform::tiktok || target == SocialPlatform::threads)) {
        f->addAccount(target, u"nova"_s, u"tt-1"_s, u"social.other"_s);
        f->keychain().save(u"token"_s, u"social.other"_s);
    }
    for (SocialAccount *account : f->project->accounts()) {
        if (account->platform() != target)
            continue;
        if (removeAccount)
            f->context->deleteObject(account);
        // The token is removed through the account's own key, so the account stays and only the
        // token is missing.
        if (removeToken)
            QVERIFY(f->keychain().remove(account->keychainTokenKey()).succeeded());
    }
    Post *post = f->makePost({target});
    publish(post, withBackend);
    const PostVariant *variant = PublishingFixture::variant(post, target);
    QCOMPARE(variant->publishStateRaw(), u"failed"_s);
    QCOMPARE(variant->errorMessage(), message);
    QCOMPARE(post->statusRaw(), u"failed"_s);
    // Every refusal happens before any request reaches a service.
    QVERIFY(f->calls.isEmpty());
}

void tst_SocialPublisher::tiktokLineFollowsTheCloudSwitch_data()
{
    QTest::addColumn<bool>("cloudOn");
    QTest::newRow("cloud off: turn it on") << false;
    QTest::newRow("cloud on: never asks to turn it on") << true;
}

// TikTok reaches this computer's publisher only when the cloud did not take the post; with the switch on, asking
// the user to turn it on would send them looking for a switch that is already on.
void tst_SocialPublisher::tiktokLineFollowsTheCloudSwitch()
{
    QFETCH(bool, cloudOn);
    SocialPublisher::Clients clients = f->clients();
    // The Clients are given at construction, so the publisher is rebuilt after cloudEnabled is
    // replaced.
    clients.cloudEnabled = [cloudOn] { return cloudOn; };
    publisher = std::make_unique<SocialPublisher>(clients);
    f->addAccount(SocialPlatform::tiktok, u"nova"_s, u"tt-1"_s, u"social.tiktok.tt-1"_s);
    f->keychain().save(u"token"_s, u"social.tiktok.tt-1"_s);
    Post *post = f->makePost({SocialPlatform::tiktok});
    publish(post);
    const QString message =
        PublishingFixture::variant(post, SocialPlatform::tiktok)->errorMessage().value_or(QString());
    QVERIFY2(message.contains(u"Réglages › Publication"_s), qPrintable(message));
    // The "turn it on" advice is present exactly when the switch is off; the settings path appears
    // in both rows.
    QCOMPARE(message.contains(u"active la publication dans le cloud"_s), !cloudOn);
    QVERIFY(f->calls.isEmpty());
}

void tst_SocialPublisher::keyringThatCannotBeReadFailsWithItsOwnMessage_data()
{
    QTest::addColumn<int>("platform");
    QTest::newRow("Facebook") << int(SocialPlatform::facebook);
    QTest::newRow("X") << int(SocialPlatform::x);
}

void tst_SocialPublisher::keyringThatCannotBeReadFailsWithItsOwnMessage()
{
    QFETCH(int, platform);
    Post *post = f->makePost({SocialPlatform(platform)});
    // Set after makePost so that only the publication's token read fails. The message carries the
    // error's text after "Erreur Keychain : " and not its code.
    f->keychain().setFailure(KeychainError(2, u"le trousseau est verrouillé"_s));
    publish(post);
    f->keychain().setFailure(std::nullopt);
    QCOMPARE(PublishingFixture::variant(post, SocialPlatform(platform))->errorMessage(),
             u"Erreur Keychain : le trousseau est verrouillé"_s);
}

void tst_SocialPublisher::postWithoutProjectIsLeftAlone()
{
    Post *post = f->makePost({SocialPlatform::facebook});
    // A post with no project is neither published nor failed: it stays scheduled, its variant
    // stays pending and nothing is sent.
    post->setProject(nullptr);
    publish(post);
    QCOMPARE(post->statusRaw(), u"scheduled"_s);
    QCOMPARE(PublishingFixture::variant(post, SocialPlatform::facebook)->publishStateRaw(), u"pending"_s);
    QVERIFY(f->graph.submissions().isEmpty());
}

void tst_SocialPublisher::emptyVariantTextSendsTheBody()
{
    Post *post = f->makePost({SocialPlatform::linkedin, SocialPlatform::x});
    // LinkedIn keeps the empty text from makePost and gets the post body. The single space on X is
    // sent as is, so only a text that is truly empty falls back to the body.
    PublishingFixture::variant(post, SocialPlatform::x)->setText(u" "_s);
    publish(post);
    QCOMPARE(f->calls.at(0).text, u"Le nouveau café ouvre."_s);
    QCOMPARE(f->calls.at(1).text, u" "_s);
}

void tst_SocialPublisher::instagramUploadsTheFirstTenDecodableImages()
{
    Post *post = f->makePost({SocialPlatform::instagram});
    f->addImage(post, "not an image");
    // Twelve media in all: the undecodable one first, then eleven images. Only the first ten are
    // looked at, so 9 images are uploaded and the last two are never read.
    for (int i = 0; i < 11; ++i)
        f->addImage(post);
    publish(post);
    QCOMPARE(post->statusRaw(), u"published"_s);
    // Twelve media: the first ten are looked at, the undecodable one is skipped.
    QCOMPARE(f->uploads.size(), 9);
    for (const PublishableMedia &upload : std::as_const(f->uploads)) {
        QCOMPARE(upload.mimeType, u"image/jpeg"_s);
        // Each upload is a JPEG, checked by its start-of-image marker 0xFF 0xD8.
        QVERIFY(upload.data.startsWith("\xFF\xD8"));
    }
}

void tst_SocialPublisher::automaticVisual_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("drawn, attached, saved before the upload, sent") << u"nothing"_s;
    // Each row names what happens while the visual is being drawn off the main thread: nothing,
    // the post deleted, the publisher destroyed, or both the publisher and the AutoVisual
    // destroyed.
    QTest::newRow("post deleted while drawn: nothing attached, nothing sent") << u"deleted"_s;
    // The engine torn down while the visual is drawn (a sign-out, the end of the application): nothing has left,
    // so the post is left as it was, to go out once at the next start.
    QTest::newRow("publisher gone while drawn: attached, nothing sent, post as before") << u"publisher gone"_s;
    QTest::newRow("publisher and visual gone while drawn: nothing attached or sent, post as before")
        << u"engine gone"_s;
}

void tst_SocialPublisher::automaticVisual()
{
    QFETCH(QString, meanwhile);
    QTemporaryDir dir;
    QSettings backing(dir.filePath(u"s.ini"_s), QSettings::IniFormat);
    Settings settings(backing);
    // Held in a unique_ptr so that the "engine gone" row can destroy it mid-draw.
    auto visual = std::make_unique<AutoVisual>(settings);
    SocialPublisher::Clients clients = f->clients();
    clients.autoVisual = [drawer = visual.get()](ModelContext &context, PersistentIdentifier postID) {
        return drawer->drawOffThreadAndAttach(context, std::move(postID));
    };
    std::optional<bool> savedAtUpload;
    // At upload time this records whether the context had no unsaved changes, that is, whether the
    // drawn visual and the variant's state were already saved.
    clients.uploadMedia = [this, &savedAtUpload](SupabaseClient &, PublishableMedia medium) {
        savedAtUpload = !f->context->hasChanges();
        return f->recordUpload(std::move(medium));
    };
    publisher = std::make_unique<SocialPublisher>(clients);
    Post *post = f->makePost({SocialPlatform::instagram});
    // Set beforehand so the rows that end with the post "as before" can check that this error
    // survived untouched.
    post->setLastError(u"Instagram : délai dépassé"_s);
    // A StartedTask is used directly rather than publish(), because the test has to act while the
    // task is still pending.
    StartedTask<> task(publisher->publish(*f->context, post->persistentModelID(), f->backend.client.get(), {}));
    // The main thread is back while the visual is drawn.
    QVERIFY(!task.isDone());
    QCOMPARE(post->statusRaw(), u"publishing"_s);
    if (meanwhile == u"deleted")
        f->context->deleteObject(post);
    // Both "gone" rows destroy the publisher while the draw is pending; only "engine gone" also
    // destroys the AutoVisual.
    if (meanwhile.endsWith(u"gone"_s))
        publisher.reset();
    if (meanwhile == u"engine gone")
        visual.reset();
    QVERIFY(task.wait(60000));
    QVERIFY(task.succeeded());

    const QList<PostMedia *> automatic = f->context->fetch<PostMedia>(
        [](const PostMedia &medium) { return medium.prompt() == AutoVisual::autoPrompt; });
    if (meanwhile != u"nothing") {
        // Only "publisher gone" keeps the attached visual (1). A deleted post or a destroyed
        // AutoVisual leaves none. In every one of these rows nothing is uploaded or published.
        QCOMPARE(automatic.size(), meanwhile == u"publisher gone" ? 1 : 0);
        QVERIFY(f->uploads.isEmpty());
        QVERIFY(f->graph.publications().isEmpty());
        if (meanwhile == u"deleted")
            return;
        // With the publisher gone, the post goes back to scheduled with its mark cleared, its old
        // error kept and its variant pending, so it can go out once later.
        QCOMPARE(post->statusRaw(), u"scheduled"_s);
        QCOMPARE(post->lastError(), std::optional<QString>(u"Instagram : délai dépassé"_s));
        QVERIFY(!post->publishingSince());
        QCOMPARE(PublishingFixture::variant(post, SocialPlatform::instagram)->publishStateRaw(), u"pending"_s);
        return;
    }
    QCOMPARE(automatic.size(), 1);
    // The drawn medium is the post's only medium.
    QCOMPARE(post->media(), automatic);
    QCOMPARE(post->statusRaw(), u"published"_s);
    QCOMPARE(f->uploads.size(), 1);
    QCOMPARE(f->uploads.first().mimeType, u"image/jpeg"_s);
    // The visual reached the disk with the variant's state, before the upload left.
    QCOMPARE(savedAtUpload, std::optional<bool>(true));
}

void tst_SocialPublisher::instagramWithOnlyUndecodableImagesFails()
{
    Post *post = f->makePost({SocialPlatform::instagram, SocialPlatform::facebook});
    // Bytes that begin like a GIF header but do not decode count as no medium, so Instagram fails
    // with the same message as a post with no media and nothing is uploaded.
    f->addImage(post, "GIF89a but no");
    publish(post);
    QCOMPARE(PublishingFixture::variant(post, SocialPlatform::instagram)->errorMessage(),
             u"Instagram exige une image ou une vidéo."_s);
    QVERIFY(f->uploads.isEmpty());
}

void tst_SocialPublisher::emptyMediumIsNeverSent()
{
    Post *post = f->makePost({SocialPlatform::facebook, SocialPlatform::linkedin});
    // An empty medium fails both variants with the empty-file message before anything is sent to
    // the graph fake or recorded in calls.
    f->addImage(post, QByteArray());
    publish(post);
    for (const PostVariant *v : post->variants()) {
        QCOMPARE(v->publishStateRaw(), u"failed"_s);
        QCOMPARE(v->errorMessage(), u"Envoi du média impossible : le fichier du média est vide."_s);
    }
    QVERIFY(f->graph.submissions().isEmpty());
    QVERIFY(f->calls.isEmpty());
}

void tst_SocialPublisher::leftOutPlatformsKeepThePostScheduled()
{
    Post *post = f->makePost({SocialPlatform::facebook, SocialPlatform::linkedin});
    // An excluded platform is not a failure: its variant stays pending, the post stays scheduled
    // and no error is written.
    publish(post, true, {SocialPlatform::linkedin});
    QCOMPARE(PublishingFixture::variant(post, SocialPlatform::facebook)->publishStateRaw(), u"published"_s);
    QCOMPARE(PublishingFixture::variant(post, SocialPlatform::linkedin)->publishStateRaw(), u"pending"_s);
    QCOMPARE(post->statusRaw(), u"scheduled"_s);
    QVERIFY(!post->lastError());
}

void tst_SocialPublisher::postDeletedDuringItsPublicationGetsNothingWritten()
{
    Post *post = f->makePost({SocialPlatform::linkedin, SocialPlatform::x});
    // The hook runs inside the first call (LinkedIn) and deletes the post; the check expects
    // nothing to be written on the deleted post and X never to be attempted.
    f->duringCall = [&](const QString &) { f->context->deleteObject(post); };
    publish(post);
    QVERIFY(post->isDeleted());
    // The second variant was not attempted once its post was gone.
    QCOMPARE(f->calls.size(), 1);
}

void tst_SocialPublisher::inFlightMarkIsSavedBeforeTheFirstSendAndClearedAfter()
{
    Post *post = f->makePost({SocialPlatform::linkedin});
    bool markedAndSaved = false;
    // Counts the context's saves. At the first send, exactly one save has happened and the mark is
    // already set.
    QSignalSpy saves(f->context.get(), &ModelContext::didSave);
    f->duringCall = [&](const QString &) { markedAndSaved = post->publishingSince().has_value() && saves.size() == 1; };
    publish(post);
    QVERIFY(markedAndSaved);
    QVERIFY(!post->publishingSince());
}

void tst_SocialPublisher::eachVariantIsSavedPublishingBeforeItsRequestLeaves()
{
    Post *post = f->makePost({SocialPlatform::linkedin, SocialPlatform::x});
    QStringList seen;
    // Records each platform's variant state at the moment its request leaves, and whether the
    // context still held unsaved changes.
    f->duringCall = [&](const QString &platform) {
        const PostVariant *v = PublishingFixture::variant(post, platform == u"x"_s ? SocialPlatform::x
                                                                                   : SocialPlatform::linkedin);
        seen.append(platform + u' ' + v->publishStateRaw() + (f->context->hasChanges() ? u" unsaved"_s : u" saved"_s));
    };
    publish(post);
    // Each request left with its own variant marked and nothing pending, the outcome of the one before included.
    QCOMPARE(seen, QStringList({u"linkedin publishing saved"_s, u"x publishing saved"_s}));
    QCOMPARE(post->statusRaw(), u"published"_s);
}

void tst_SocialPublisher::stateThatCannotBeSavedSendsNothing()
{
    Post *post = f->makePost({SocialPlatform::facebook, SocialPlatform::linkedin, SocialPlatform::x});
    const StoreError full(StoreError::Kind::saveFailed, u"le disque est plein"_s);
    // Every write throws, so the first save before sending fails and no request leaves for any of
    // the three variants.
    f->context->setBeforeWriteHook([&] { throw full; });
    publish(post);
    f->context->setBeforeWriteHook({});

    QVERIFY(f->calls.isEmpty());
    QVERIFY(f->graph.submissions().isEmpty());
    // The store's message is wrapped in a sentence that starts "Rien n'a été publié". Every
    // variant gets that sentence, and the post's lines join the three with "\n" in variant order.
    const QString message = SocialPublisher::notSavedMessage(full.message());
    QVERIFY2(message.startsWith(u"Rien n'a été publié"_s) && message.contains(u"le disque est plein"_s),
             qPrintable(message));
    for (const PostVariant *v : post->variants()) {
        QCOMPARE(v->publishStateRaw(), u"failed"_s);
        QCOMPARE(v->errorMessage(), message);
    }
    QCOMPARE(post->statusRaw(), u"failed"_s);
    QCOMPARE(post->lastError(), u"Facebook : "_s + message + u"\nLinkedIn : "_s + message + u"\nX : "_s + message);
    QVERIFY(!post->publishingSince());
}

void tst_SocialPublisher::interruptedPublicationsAreSettledAtStart()
{
    // A post the application was sending when it quit: Facebook went out, LinkedIn was on its way.
    Post *interrupted = f->makePost({SocialPlatform::facebook, SocialPlatform::linkedin});
    // Marked with publishingSince: the kind of post recovery settles.
    interrupted->setStatus(PostStatus::publishing);
    interrupted->setPublishingSince(QDateTime::currentDateTimeUtc());
    PublishingFixture::variant(interrupted, SocialPlatform::facebook)->setPublishStateRaw(u"published"_s);
    PublishingFixture::variant(interrupted, SocialPlatform::linkedin)->setPublishStateRaw(u"publishing"_s);
    // A post the cloud is publishing carries no mark and is left alone.
    Post *mirrored = f->makePost({SocialPlatform::facebook});
    // No publishingSince, so recovery leaves it publishing.
    mirrored->setStatus(PostStatus::publishing);
    PublishingFixture::variant(mirrored, SocialPlatform::facebook)->setPublishStateRaw(u"publishing"_s);
    // Marked, but nothing had started yet.
    Post *unstarted = f->makePost({SocialPlatform::x});
    unstarted->setStatus(PostStatus::publishing);
    unstarted->setPublishingSince(QDateTime::currentDateTimeUtc());

    // Returns 2 because only the two marked posts are settled; the unmarked one is not counted.
    QCOMPARE(SocialPublisher::recoverInterruptedPublications(*f->context), 2);

    // Facebook stays published. LinkedIn, caught mid-request, becomes failed with the
    // unknown-outcome message, which makes the post partial and clears its mark.
    QCOMPARE(interrupted->statusRaw(), u"partial"_s);
    QCOMPARE(PublishingFixture::variant(interrupted, SocialPlatform::facebook)->publishStateRaw(), u"published"_s);
    const PostVariant *linkedIn = PublishingFixture::variant(interrupted, SocialPlatform::linkedin);
    QCOMPARE(linkedIn->publishStateRaw(), u"failed"_s);
    QCOMPARE(linkedIn->errorMessage(), SocialPublisher::unknownOutcomeMessage());
    QCOMPARE(interrupted->lastError(), u"LinkedIn : "_s + SocialPublisher::unknownOutcomeMessage());
    QVERIFY(!interrupted->publishingSince());

    QCOMPARE(mirrored->statusRaw(), u"publishing"_s);
    // With no variant started, the post fails, and its last error is the unknown-outcome message
    // alone, without a platform prefix.
    QCOMPARE(unstarted->statusRaw(), u"failed"_s);
    QCOMPARE(unstarted->lastError(), SocialPublisher::unknownOutcomeMessage());

    // "Publier maintenant" leaves the unknown outcome to the user; "Publier à nouveau" then sends only LinkedIn.
    QVERIFY(linkedIn->isOutcomeUnknown());
    // A variant whose outcome is unknown is not resent, so this run sends nothing and the post
    // stays partial.
    publish(interrupted);
    QCOMPARE(interrupted->statusRaw(), u"partial"_s);
    QVERIFY(f->calls.isEmpty());
    // Releasing the variant marks it for retry. The next run then sends LinkedIn once and leaves
    // the published Facebook variant alone, so the graph fake receives nothing.
    SocialPublisher::releaseForRetry(*PublishingFixture::variant(interrupted, SocialPlatform::linkedin));
    publish(interrupted);
    QCOMPARE(interrupted->statusRaw(), u"published"_s);
    QVERIFY(f->graph.submissions().isEmpty());
    QCOMPARE(f->calls.size(), 1);
}

VESKO_GUI_TEST_MAIN(tst_SocialPublisher)
#include "tst_SocialPublisher.moc"
