// The cloud mirror against the backend's fake functions: when it is active, which posts a run pushes, counts or
// withdraws, what a failure leaves behind, the withdrawals it owes (kept across failures, restarts and users, and on
// disk before any request that needs them leaves), and the races with deletions and sign-out, each proved by the
// requests the backend received.
#include "CloudFixture.h"

#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudPostFormat.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_CloudPublishingService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void inactiveCloudSendsNothing_data();
    void inactiveCloudSendsNothing();
    void connectionsAreRegisteredOnce();
    void projectsAreSentWhenTheyChange();
    void eligiblePostsArePushed_data();
    void eligiblePostsArePushed();
    void unchangedPostIsCountedAndOnlyTheStatesAreAsked();
    void failedPushEndsTheRun();
    void failedUploadKeepsEarlierAddresses();
    void pushThatMayHaveReachedTheBackendHoldsThePost_data();
    void pushThatMayHaveReachedTheBackendHoldsThePost();
    void draftWithdrawalIsKeptUntilTheBackendConfirms();
    void postWithoutCloudVariantIsWithdrawn();
    void withdrawalOwedSurvivesARestart();
    void pushWaitsUntilItsPostCanBeKept();
    void withdrawalWaitsUntilItsPostCanBeKept();
    void nothingLeavesWhileTheStoreCannotSave();
    void postPushedJustBeforeAKillIsTheBackendsAfterTheDate();
    void withdrawalsStopWhenTheStoreCannotSaveTheirMarks();
    void postDeletedDuringItsPushIsNeverSent();
    void accountUnlinkedDuringARunIsNeverRegistered();
    void signOutDuringARunFailsTheRest();
    void anotherUserLeavesTheFirstUsersCopiesAlone();
    void withdrawMirroredTakesBackWhatTheBackendWouldPublish();
    void eachAnswerAfterAnOutageConfirmsItsOwnPost();
    void reclaimBeforeLocalPublishing_data();
    void reclaimBeforeLocalPublishing();
    void accountDeletionForgetsTheMirror();
    void postThatCameInMirroredIsTakenBackWhenDeleted();
    void pullLeavesTheLedgerOnDiskHoldingWhatIsLeft_data();
    void pullLeavesTheLedgerOnDiskHoldingWhatIsLeft();
    void deletionTakesBackWhatItDeleted_data();
    void deletionTakesBackWhatItDeleted();

private:
    std::unique_ptr<CloudFixture> f;
};

void tst_CloudPublishingService::init()
{
    f = std::make_unique<CloudFixture>();
}

void tst_CloudPublishingService::cleanup()
{
    f.reset();
}

void tst_CloudPublishingService::inactiveCloudSendsNothing_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QVariant>("enabled");
    QTest::addColumn<bool>("active");
    QTest::newRow("signed out") << false << QVariant() << false;
    QTest::newRow("switched off") << true << QVariant(false) << false;
    QTest::newRow("switch missing") << true << QVariant() << true;
    QTest::newRow("switch holding a text") << true << QVariant(u"oui"_s) << true;
}

void tst_CloudPublishingService::inactiveCloudSendsNothing()
{
    QFETCH(bool, signedIn);
    QFETCH(QVariant, enabled);
    QFETCH(bool, active);
    if (signedIn)
        QVERIFY(f->signIn());
    if (enabled.isValid())
        f->settings.setValue(CloudPublishingService::enabledKey, enabled);
    QCOMPARE(f->cloud->isActive(), active);
    if (active)
        return;
    f->makePost({SocialPlatform::facebook});
    f->clearRequests();
    f->sync();
    finish(f->cloud->syncConnection(f->project->accounts().at(0)->persistentModelID()));
    QVERIFY(f->calls().isEmpty());
    // Unlinking is the exception: whatever the switch says, the signed-in user's backend forgets the connection.
    finish(f->cloud->removeConnection(SocialPlatform::x, u"x-9"_s, u"@ancien_compte"_s));
    QCOMPARE(f->calls(), signedIn ? QStringList{u"DELETE cloud-sync/connections"_s} : QStringList());
    QVERIFY(!f->cloud->lastSync());
    QVERIFY(!f->cloud->lastError());
}

void tst_CloudPublishingService::connectionsAreRegisteredOnce()
{
    QVERIFY(f->signIn());
    f->keychain.save(QString(), u"social.instagram.ig-1"_s); // an empty token is no token
    f->sync();
    const QList<QJsonObject> registered = f->functions.connections(f->userA);
    QCOMPARE(registered.size(), 3);
    const QJsonObject x = f->requests("POST", u"cloud-sync/connections"_s).constLast().json().object();
    QCOMPARE(x.value(u"platform"_s).toString(), u"x"_s);
    const QJsonObject record = QJsonDocument::fromJson(x.value(u"token"_s).toString().toUtf8()).object();
    QCOMPARE(record.value(u"username"_s).toString(), u"nova_cafe"_s);
    QCOMPARE(record.value(u"accessToken"_s).toString(), u"x-access"_s);
    const QList<SocialAccount *> accounts = f->project->accounts();
    QVERIFY(accounts.at(0)->cloudSyncedAt());
    QVERIFY(!accounts.at(1)->cloudSyncedAt());

    // Registered accounts are not sent again; the one without a token is tried at every run.
    f->clearRequests();
    f->sync();
    QCOMPARE(f->requests("POST", u"cloud-sync/connections"_s).size(), 0);
    f->keychain.save(u"ig-token"_s, u"social.instagram.ig-1"_s);
    f->sync();
    QCOMPARE(f->requests("POST", u"cloud-sync/connections"_s).size(), 1);
    QVERIFY(accounts.at(1)->cloudSyncedAt());

    // A failed registration shows its text; a later success leaves it until a whole run succeeds.
    auto &route = f->backend.server().route("POST", u"/functions/v1/cloud-sync/connections"_s);
    route.queue(FakeResponse::json(QJsonObject{{u"error"_s, u"Jeton refusé"_s}}, 400));
    finish(f->cloud->syncConnection(accounts.at(0)->persistentModelID()));
    QCOMPARE(f->cloud->lastError(), std::optional<QString>(u"Jeton refusé"_s));
    finish(f->cloud->syncConnection(accounts.at(0)->persistentModelID()));
    QCOMPARE(f->cloud->lastError(), std::optional<QString>(u"Jeton refusé"_s));
    f->sync();
    QVERIFY(!f->cloud->lastError());

    // Unlinked here: the backend forgets it.
    for (SocialAccount *account : f->project->accounts()) {
        if (account->platform() == SocialPlatform::linkedin)
            f->context->deleteObject(account);
    }
    finish(f->cloud->removeConnection(SocialPlatform::linkedin, u"urn:li:person:abc"_s, u"Léa"_s));
    QCOMPARE(f->functions.connections(f->userA).size(), 3);
}

void tst_CloudPublishingService::projectsAreSentWhenTheyChange()
{
    QVERIFY(f->signIn());
    auto *copy = f->context->insert(std::make_unique<Project>(u"Copie"_s, QString(), QString(), u"00AA00"_s));
    copy->setCloudID(f->project->cloudID());
    const QString original = f->project->cloudID();
    f->sync();
    // The older project keeps its identifier; the copy gets a new one before the body is built.
    QCOMPARE(f->project->cloudID(), original);
    QVERIFY(copy->cloudID() != original);
    QCOMPARE(copy->cloudID(), copy->cloudID().toLower());
    const QJsonArray sent = f->functions.projects(f->userA).value(u"projects"_s).toArray();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(1).toObject().value(u"id"_s).toString(), copy->cloudID());
    QCOMPARE(sent.at(0).toObject().value(u"market"_s).toString(), currentMarketRegion());

    f->sync();
    QCOMPARE(f->requests("POST", u"project-sync"_s).size(), 1);
    // A refused sync is sent again at the next run.
    f->project->setTagline(u"Torréfié ici"_s);
    f->backend.server().route("POST", u"/functions/v1/project-sync"_s).queue(FakeResponse::withStatus(500));
    f->sync();
    f->sync();
    QCOMPARE(f->requests("POST", u"project-sync"_s).size(), 3);
    QCOMPARE(f->requests("POST", u"project-sync"_s).at(1).body, f->requests("POST", u"project-sync"_s).at(2).body);
}

void tst_CloudPublishingService::eligiblePostsArePushed_data()
{
    QTest::addColumn<int>("secondsAhead");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("proposal");
    QTest::addColumn<bool>("cloudVariant");
    QTest::addColumn<bool>("project");
    QTest::addColumn<bool>("pushed");
    QTest::newRow("46 s ahead") << 46 << u"scheduled"_s << false << true << true << true;
    QTest::newRow("30 s ahead") << 30 << u"scheduled"_s << false << true << true << false;
    QTest::newRow("past") << -60 << u"scheduled"_s << false << true << true << false;
    QTest::newRow("proposal") << 600 << u"scheduled"_s << true << true << true << false;
    QTest::newRow("draft") << 600 << u"draft"_s << false << true << true << false;
    QTest::newRow("no enabled variant") << 600 << u"scheduled"_s << false << false << true << false;
    QTest::newRow("no project") << 600 << u"scheduled"_s << false << true << false << true;
}

void tst_CloudPublishingService::eligiblePostsArePushed()
{
    QFETCH(int, secondsAhead);
    QFETCH(QString, status);
    QFETCH(bool, proposal);
    QFETCH(bool, cloudVariant);
    QFETCH(bool, project);
    QFETCH(bool, pushed);
    QVERIFY(f->signIn());
    Post *post = f->makePost(cloudVariant ? QList<SocialPlatform>{SocialPlatform::instagram, SocialPlatform::linkedin}
                                          : QList<SocialPlatform>{},
                             secondsAhead);
    // The 45 s boundary is tested against a clock that does not move while the run registers the connections.
    const QDateTime base = QDateTime::currentDateTimeUtc();
    f->cloud->setClock([base] { return base; });
    post->setScheduledAt(base.addSecs(secondsAhead));
    post->setStatusRaw(status);
    post->setIsProposal(proposal);
    if (!project)
        post->setProject(nullptr);
    f->addImage(post);
    f->sync();

    const QList<FakeRequest> posts = f->requests("POST", u"cloud-sync/posts"_s);
    QCOMPARE(posts.size(), pushed ? 1 : 0);
    QCOMPARE(post->cloudSyncedAt().has_value(), pushed);
    QCOMPARE(f->cloud->syncedPostCount(), pushed ? 1 : 0);
    QVERIFY(!f->cloud->lastError());
    if (!pushed)
        return;
    const QJsonObject body = posts.constFirst().json().object();
    QCOMPARE(body.value(u"id"_s).toString(), *post->cloudID());
    QCOMPARE(body.value(u"variants"_s).toArray().size(), project ? 2 : 0);
    QCOMPARE(post->cloudFingerprint(), std::optional<QString>(makeCloudFingerprint(*post)));
    // Re-encoded to JPEG before leaving, and uploaded once for the life of the post.
    const QJsonObject medium = body.value(u"media"_s).toArray().at(0).toObject();
    QCOMPARE(medium.value(u"mimeType"_s).toString(), u"image/jpeg"_s);
    QCOMPARE(f->backend.requestsTo("POST", u"/functions/v1/media-upload"_s).constFirst().header("Content-Type"),
             "image/jpeg"_ba);
    QVERIFY(post->media().at(0)->remoteURL());
}

void tst_CloudPublishingService::unchangedPostIsCountedAndOnlyTheStatesAreAsked()
{
    QVERIFY(f->signIn());
    Post *post = f->makePost({SocialPlatform::facebook});
    f->sync();
    f->clearRequests();
    f->sync();
    QCOMPARE(f->calls(), QStringList{u"GET cloud-sync/posts"_s});
    QCOMPARE(f->cloud->syncedPostCount(), 1);
    // An edit is pushed again under the same id.
    post->variants().at(0)->setText(u"Texte Facebook"_s);
    f->sync();
    QCOMPARE(f->requests("POST", u"cloud-sync/posts"_s).constLast().json().object().value(u"id"_s).toString(),
             *post->cloudID());
}

void tst_CloudPublishingService::failedPushEndsTheRun()
{
    QVERIFY(f->signIn());
    Post *first = f->makePost({SocialPlatform::facebook}, 600, nullptr, u"Un"_s);
    Post *second = f->makePost({SocialPlatform::facebook}, 600, nullptr, u"Deux"_s);
    Post *third = f->makePost({SocialPlatform::facebook}, 600, nullptr, u"Trois"_s);
    auto &route = f->backend.server().route("POST", u"/functions/v1/cloud-sync/posts"_s);
    route.queue(FakeResponse::json(QJsonObject{{u"ok"_s, true}}));
    route.queue(FakeResponse::json(QJsonObject{{u"error"_s, u"Quota dépassé"_s}}, 500));
    QSignalSpy lastSync(f->cloud.get(), &CloudPublishingService::lastSyncChanged);
    f->sync();

    QVERIFY(first->cloudSyncedAt());
    QVERIFY(!second->cloudSyncedAt());
    QVERIFY(second->cloudID()); // given before the request and kept
    QVERIFY(!third->cloudID());
    QCOMPARE(f->requests("POST", u"cloud-sync/posts"_s).size(), 2);
    QCOMPARE(f->requests("GET", u"cloud-sync/posts"_s).size(), 0);
    QCOMPARE(f->cloud->syncedPostCount(), 0);
    QCOMPARE(f->cloud->lastError(), std::optional<QString>(u"Quota dépassé"_s));
    // A failed run is no sync: the last one stays the last that went through.
    QCOMPARE(lastSync.count(), 0);
    QVERIFY(!f->cloud->lastSync());
    QVERIFY(!f->cloud->isSyncing());
}

void tst_CloudPublishingService::failedUploadKeepsEarlierAddresses()
{
    QVERIFY(f->signIn());
    Post *post = f->makePost({SocialPlatform::instagram});
    PostMedia *one = f->addImage(post);
    PostMedia *two = f->addImage(post);
    PostMedia *three = f->addImage(post);
    auto &upload = f->backend.server().route("POST", u"/functions/v1/media-upload"_s);
    upload.queue(
        FakeResponse::json(QJsonObject{{u"path"_s, u"u/1.jpeg"_s}, {u"publicUrl"_s, u"https://cdn.example/1.jpeg"_s}}));
    upload.queue(FakeResponse::json(QJsonObject{{u"error"_s, u"Stockage indisponible"_s}}, 503));
    f->sync();
    QCOMPARE(one->remoteURL(), std::optional<QString>(u"https://cdn.example/1.jpeg"_s));
    QVERIFY(!two->remoteURL());
    QVERIFY(!three->remoteURL());
    QCOMPARE(f->requests("POST", u"cloud-sync/posts"_s).size(), 0);
    QVERIFY(f->cloud->lastError());

    f->clearRequests();
    f->sync();
    QCOMPARE(f->backend.requestsTo("POST", u"/functions/v1/media-upload"_s).size(), 2);
    const QJsonArray media = f->requests("POST", u"cloud-sync/posts"_s).constFirst().json()[u"media"_s].toArray();
    QCOMPARE(media.size(), 3);
    QCOMPARE(media.at(0)[u"url"_s].toString(), u"https://cdn.example/1.jpeg"_s);
}

void tst_CloudPublishingService::pushThatMayHaveReachedTheBackendHoldsThePost_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("held");
    QTest::newRow("refused") << 400 << false;
    QTest::newRow("server error") << 503 << true;
}

void tst_CloudPublishingService::pushThatMayHaveReachedTheBackendHoldsThePost()
{
    QFETCH(int, status);
    QFETCH(bool, held);
    QVERIFY(f->signIn());
    Post *post = f->makePost({SocialPlatform::facebook});
    f->backend.server().route("POST", u"/functions/v1/cloud-sync/posts"_s).queue(FakeResponse::withStatus(status));
    f->sync();
    QVERIFY(!post->cloudSyncedAt());
    // A copy the backend may hold is never published from here as well.
    QCOMPARE(f->cloud->isLeftToBackend(*post), held);
}

void tst_CloudPublishingService::draftWithdrawalIsKeptUntilTheBackendConfirms()
{
    QVERIFY(f->signIn());
    Post *post = f->makePost({SocialPlatform::facebook});
    f->sync();
    const QString id = *post->cloudID();
    post->setStatus(PostStatus::draft);
    f->backend.server().route("DELETE", u"/functions/v1/cloud-sync/posts"_s).queue(FakeResponse::withStatus(502));
    f->sync();
    // Unmarked even though the backend did not confirm; the withdrawal stays owed.
    QVERIFY(!post->cloudSyncedAt());
    QVERIFY(!post->cloudFingerprint());
    QCOMPARE(post->cloudID(), std::optional<QString>(id));
    QCOMPARE(f->cloud->heldPosts().holder(id), std::optional<QString>(f->userA));
    QTRY_VERIFY(!f->cloud->isTakingBack());

    // Sent again beside the next run, it may be answered after that run's pull: the pull of the run after confirms it.
    f->sync();
    QTRY_VERIFY(!f->cloud->isTakingBack());
    const QList<FakeRequest> deletes = f->requests("DELETE", u"cloud-sync/posts"_s);
    QCOMPARE(deletes.size(), 2);
    QCOMPARE(deletes.at(1).json().object().value(u"id"_s).toString(), id);
    f->sync();
    QVERIFY(!f->cloud->heldPosts().holder(id));
    QVERIFY(f->functions.posts(f->userA).isEmpty());
    // Confirmed, it is asked no more.
    const qsizetype sent = f->requests("DELETE", u"cloud-sync/posts"_s).size();
    f->sync();
    QCOMPARE(f->requests("DELETE", u"cloud-sync/posts"_s).size(), sent);

    // Scheduled again, it goes up under the same id.
    post->setStatus(PostStatus::scheduled);
    f->sync();
    const QStringList held = f->functions.posts(f->userA).keys();
    QCOMPARE(held, QStringList{id});
}

void tst_CloudPublishingService::postWithoutCloudVariantIsWithdrawn()
{
    QVERIFY(f->signIn());
    Post *post = f->makePost({SocialPlatform::linkedin});
    f->sync();
    post->variants().at(2)->setIsEnabled(false);
    f->sync();
    QCOMPARE(f->requests("DELETE", u"cloud-sync/posts"_s).size(), 1);
    QVERIFY(!post->cloudSyncedAt());
    QVERIFY(f->functions.posts(f->userA).isEmpty());
    // This computer's again once the withdrawal's answer is read, which goes beside the run.
    QTRY_VERIFY(!f->cloud->isLeftToBackend(*post));
}

void tst_CloudPublishingService::withdrawalOwedSurvivesARestart()
{
    QVERIFY(f->signIn());
    Post *post = f->makePost({SocialPlatform::facebook});
    f->sync();
    const QString id = *post->cloudID();
    // Deleted from the store while the backend is unreachable, then the application quits.
    f->context->deleteObject(post);
    f->backend.server().route("DELETE", u"/functions/v1/cloud-sync/posts"_s).queue(FakeResponse::withStatus(500));
    f->sync();
    f->makeServices();
    finish(f->account->restore());
    QVERIFY(f->account->session());
    f->sync();
    const QList<FakeRequest> deletes = f->requests("DELETE", u"cloud-sync/posts"_s);
    QCOMPARE(deletes.size(), 2);
    QCOMPARE(deletes.at(1).json().object().value(u"id"_s).toString(), id);
    QVERIFY(f->functions.posts(f->userA).isEmpty());
}

// What the user reads when a record that must precede a request could not be written to the settings file, whose
// path a folder took (see TemporarySettings::blockWrites()).
static QString notKept(const QString &settingsFile)
{
    return u"Rien n'a été publié : l'envoi n'a pas pu être noté avant de partir. Impossible d'enregistrer les "
           u"réglages dans le fichier « %1 » : le chemin désigne un dossier, pas un fichier. Les réglages déjà "
           u"enregistrés sont intacts."_s.arg(settingsFile);
}

void tst_CloudPublishingService::pushWaitsUntilItsPostCanBeKept()
{
    QVERIFY(f->signIn());
    QList<Post *> posts;
    for (int i = 0; i < 3; ++i)
        posts.append(f->makePost({SocialPlatform::facebook, SocialPlatform::linkedin}, 600 + i));
    f->settingsFile.blockWrites();
    f->sync();
    // A copy sent without its entry on disk would be known to nobody after a restart, and published twice.
    QCOMPARE(f->requests("POST", u"cloud-sync/posts"_s).size(), 0);
    QCOMPARE(f->cloud->lastError(), std::optional<QString>(notKept(f->settingsFile.fileName())));
    QVERIFY(f->cloud->heldPosts().entries().isEmpty());
    for (const Post *post : std::as_const(posts))
        QVERIFY(!post->cloudSyncedAt() && !f->cloud->isLeftToBackend(*post));

    // With the file writable again, one copy of each goes up, under the id the file holds.
    f->settingsFile.allowWrites();
    f->sync();
    f->sync();
    QVERIFY(!f->cloud->lastError());
    QCOMPARE(f->requests("POST", u"cloud-sync/posts"_s).size(), 3);
    QCOMPARE(f->functions.posts(f->userA).size(), 3);
    const QByteArray onDisk = f->settingsFile.fileText();
    for (const Post *post : std::as_const(posts)) {
        QVERIFY(post->cloudSyncedAt());
        QVERIFY(f->functions.posts(f->userA).contains(*post->cloudID()));
        QVERIFY2(onDisk.contains(post->cloudID()->toUtf8()), onDisk.constData());
    }
}

void tst_CloudPublishingService::withdrawalWaitsUntilItsPostCanBeKept()
{
    QVERIFY(f->signIn());
    Post *post = f->makePost({SocialPlatform::facebook});
    f->sync();
    // Mirrored by a version that kept no ids, then a launch: nothing here holds it yet.
    f->settings.remove(CloudHeldPosts::settingsKey);
    f->makeServices();
    finish(f->account->restore());
    QVERIFY(f->cloud->heldPosts().entries().isEmpty());
    f->clearRequests();

    // Should their answers be lost, nothing would know to send these withdrawals again: they are not sent.
    f->settingsFile.blockWrites();
    QVERIFY(!finish(f->cloud->reclaimForLocalPublishing(*f->context, post->persistentModelID())));
    QCOMPARE(post->lastError(), std::optional<QString>(notKept(f->settingsFile.fileName())));
    QCOMPARE(finish(f->cloud->withdrawMirrored(*f->context)), 1);
    QCOMPARE(f->requests("DELETE", u"cloud-sync/posts"_s).size(), 0);
    QVERIFY(post->cloudSyncedAt());
    QCOMPARE(f->functions.posts(f->userA).size(), 1);

    f->settingsFile.allowWrites();
    QCOMPARE(finish(f->cloud->withdrawMirrored(*f->context)), 0);
    QCOMPARE(f->requests("DELETE", u"cloud-sync/posts"_s).size(), 1);
    QVERIFY(!post->cloudSyncedAt());
    QVERIFY(f->functions.posts(f->userA).isEmpty());
}

void tst_CloudPublishingService::nothingLeavesWhileTheStoreCannotSave()
{
    QVERIFY(f->signIn());
    QList<Post *> posts;
    for (int i = 0; i < 3; ++i)
        posts.append(f->makePost({SocialPlatform::linkedin, SocialPlatform::x}, 600 + i));
    const StoreError full(StoreError::Kind::saveFailed, u"le disque est plein"_s);
    f->context->setBeforeWriteHook([full] { throw full; });
    f->sync();
    // A copy whose id the store could not keep would be unknown to the next start, which would publish it too.
    QCOMPARE(f->requests("POST", u"cloud-sync/posts"_s).size(), 0);
    QCOMPARE(f->cloud->lastError(), std::optional(SocialPublisher::notSavedMessage(full.message())));
    QVERIFY(f->cloud->heldPosts().entries().isEmpty());

    f->context->setBeforeWriteHook({});
    f->sync();
    QVERIFY(!f->cloud->lastError());
    QCOMPARE(f->requests("POST", u"cloud-sync/posts"_s).size(), 3);
    for (const Post *post : std::as_const(posts))
        QVERIFY(post->cloudSyncedAt() && f->functions.posts(f->userA).contains(*post->cloudID()));
}

void tst_CloudPublishingService::postPushedJustBeforeAKillIsTheBackendsAfterTheDate()
{
    QTemporaryDir before;
    const QString storePath = before.filePath(u"Vesko.store"_s);
    f = std::make_unique<CloudFixture>(storePath);
    QVERIFY(f->signIn());
    const PersistentIdentifier postID = f->makePost({SocialPlatform::linkedin}, 600)->persistentModelID();
    f->context->save();

    // The push has reached the backend and its answer is on its way when the process dies: the next start finds
    // the disk as it is at this moment.
    FakeServer::Route &pushes = f->backend.server().route("POST", u"/functions/v1/cloud-sync/posts"_s);
    pushes.hold();
    StartedTask<> run(f->cloud->syncAll(*f->context));
    QTRY_COMPARE_WITH_TIMEOUT(f->backend.server().heldCount(), 1, 60000);
    const QString sentID = f->requests("POST", u"cloud-sync/posts"_s).at(0).json().object().value(u"id"_s).toString();
    QTemporaryDir after;
    const QString imagePath = after.filePath(u"Vesko.store"_s);
    for (const QString &suffix : {QString(), u"-wal"_s}) {
        if (QFile::exists(storePath + suffix))
            QVERIFY(QFile::copy(storePath + suffix, imagePath + suffix));
    }
    const QString iniPath = after.filePath(u"settings.ini"_s);
    {
        QFile ini(iniPath);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(f->settingsFile.fileText());
    }
    pushes.hold(false);
    f->backend.server().release();
    QVERIFY(run.wait());

    // The backend publishes it at its date, while this computer is off; asked to give it back, it keeps it.
    f->functions.setRemoteState(f->userA, sentID, u"published"_s,
                                {QJsonObject{{u"platform"_s, u"linkedin"_s},
                                             {u"state"_s, u"published"_s},
                                             {u"postId"_s, u"urn:li:share:7"_s}}});
    f->backend.server()
        .route("DELETE", u"/functions/v1/cloud-sync/posts"_s)
        .queue(FakeResponse::json(QJsonObject{{u"error"_s, u"post_kept"_s}}, 409));

    // The next start comes an hour after the date.
    std::unique_ptr<ModelContext> image = ModelContext::open(imagePath, veskoSchema());
    QSettings backing(iniPath, QSettings::IniFormat);
    Settings settings(backing);
    CloudPublishingService restarted(settings, f->keychain);
    restarted.setAccount(f->account.get());
    restarted.setContext(image.get());
    restarted.setClock([] { return QDateTime::currentDateTimeUtc().addSecs(3600); });
    Post *post = image->model<Post>(postID);
    QVERIFY(post);
    QCOMPARE(post->cloudID(), std::optional(sentID));
    // Left to the backend: the scheduler does not publish it from here.
    QVERIFY(restarted.isLeftToBackend(*post));
    finish(restarted.syncAll(*image));
    // The backend's publication comes back to it, and nothing is left for this computer to send.
    QCOMPARE(post->statusRaw(), u"published"_s);
    const QList<PostVariant *> variants = post->variants();
    const auto linkedIn = std::find_if(variants.cbegin(), variants.cend(), [](const PostVariant *variant) {
        return variant->platform() == SocialPlatform::linkedin;
    });
    QVERIFY(linkedIn != variants.cend());
    QCOMPARE((*linkedIn)->externalID(), std::optional(u"urn:li:share:7"_s));
    QCOMPARE(f->requests("POST", u"cloud-sync/posts"_s).size(), 1);
}

void tst_CloudPublishingService::withdrawalsStopWhenTheStoreCannotSaveTheirMarks()
{
    QVERIFY(f->signIn());
    Post *first = f->makePost({SocialPlatform::facebook}, 900);
    Post *second = f->makePost({SocialPlatform::facebook}, 901);
    f->sync();
    QVERIFY(first->cloudSyncedAt() && second->cloudSyncedAt());
    f->clearRequests();

    // The first post cannot be unmarked on disk: its withdrawal does not leave, nor anything after it. Both stay
    // marked here as on disk, the backend's to publish.
    f->context->setBeforeWriteHook([] { throw StoreError(StoreError::Kind::saveFailed, u"le disque est plein"_s); });
    QCOMPARE(finish(f->cloud->withdrawMirrored(*f->context)), 2);
    QCOMPARE(f->cloud->unconfirmedWithdrawals(), QStringList({u"« Lancement »"_s, u"« Lancement »"_s}));
    QCOMPARE(f->requests("DELETE", u"cloud-sync/posts"_s).size(), 0);
    QVERIFY(first->cloudSyncedAt() && second->cloudSyncedAt());
    QVERIFY(f->cloud->isLeftToBackend(*first) && f->cloud->isLeftToBackend(*second));

    // Writing again: both are taken back, and both are this computer's.
    f->context->setBeforeWriteHook({});
    QCOMPARE(finish(f->cloud->withdrawMirrored(*f->context)), 0);
    QCOMPARE(f->requests("DELETE", u"cloud-sync/posts"_s).size(), 2);
    QVERIFY(!first->cloudSyncedAt() && !second->cloudSyncedAt());
    QVERIFY(f->functions.posts(f->userA).isEmpty());
}

void tst_CloudPublishingService::postDeletedDuringItsPushIsNeverSent()
{
    QVERIFY(f->signIn());
    Post *post = f->makePost({SocialPlatform::instagram});
    f->addImage(post);
    auto &upload = f->backend.server().route("POST", u"/functions/v1/media-upload"_s);
    upload.queue(
        FakeResponse::json(QJsonObject{{u"path"_s, u"u/1.jpeg"_s}, {u"publicUrl"_s, u"https://cdn.example/1.jpeg"_s}})
            .heldBack());
    QSignalSpy held(&f->backend.server(), &FakeServer::answerHeld);
    StartedTask<> run(f->cloud->syncAll(*f->context));
    QVERIFY(held.wait(60000));
    f->context->deleteObject(post);
    f->backend.server().release();
    QVERIFY(run.wait());
    QCOMPARE(f->requests("POST", u"cloud-sync/posts"_s).size(), 0);
    QVERIFY(!f->cloud->lastError());
}

void tst_CloudPublishingService::accountUnlinkedDuringARunIsNeverRegistered()
{
    QVERIFY(f->signIn());
    auto &route = f->backend.server().route("POST", u"/functions/v1/cloud-sync/connections"_s);
    route.queue(FakeResponse::json(QJsonObject{{u"ok"_s, true}}).heldBack());
    QSignalSpy held(&f->backend.server(), &FakeServer::answerHeld);
    StartedTask<> run(f->cloud->syncAll(*f->context));
    QVERIFY(held.wait(60000));
    SocialAccount *linkedIn = f->project->accounts().at(2);
    f->context->deleteObject(linkedIn);
    f->backend.server().release();
    QVERIFY(run.wait());
    const QList<FakeRequest> sent = f->requests("POST", u"cloud-sync/connections"_s);
    QCOMPARE(sent.size(), 3);
    for (const FakeRequest &request : sent)
        QVERIFY(request.json()[u"platform"_s].toString() != u"linkedin"_s);
}

void tst_CloudPublishingService::signOutDuringARunFailsTheRest()
{
    QVERIFY(f->signIn());
    Post *first = f->makePost({SocialPlatform::facebook});
    Post *second = f->makePost({SocialPlatform::facebook});
    f->sync();
    first->setTitle(u"Modifié"_s);
    second->setTitle(u"Modifié aussi"_s);
    auto &route = f->backend.server().route("POST", u"/functions/v1/cloud-sync/posts"_s);
    route.queue(FakeResponse::json(QJsonObject{{u"ok"_s, true}}).heldBack());
    QSignalSpy held(&f->backend.server(), &FakeServer::answerHeld);
    f->clearRequests();
    StartedTask<> run(f->cloud->syncAll(*f->context));
    QVERIFY(held.wait(60000));
    f->signOut();
    f->backend.server().release();
    QVERIFY(run.wait());
    QCOMPARE(f->requests("POST", u"cloud-sync/posts"_s).size(), 1);
    QCOMPARE(f->requests("GET", u"cloud-sync/posts"_s).size(), 0);
    QCOMPARE(f->cloud->lastError(), std::optional<QString>(u"Connecte-toi à ton compte VeskoDesk pour continuer."_s));
    QVERIFY(!f->cloud->isSyncing());
}

void tst_CloudPublishingService::anotherUserLeavesTheFirstUsersCopiesAlone()
{
    QVERIFY(f->signIn());
    Post *withdrawn = f->makePost({SocialPlatform::instagram}, 900);
    f->addImage(withdrawn);
    Post *kept = f->makePost({SocialPlatform::facebook}, 900);
    f->sync();
    auto &deletes = f->backend.server().route("DELETE", u"/functions/v1/cloud-sync/posts"_s);
    deletes.queue(FakeResponse::json(QJsonObject{{u"deleted"_s, true}}));
    deletes.queue(FakeResponse::withStatus(500));
    // The backend then lists only the post it kept.
    f->backend.server()
        .route("GET", u"/functions/v1/cloud-sync/posts"_s)
        .queue(FakeResponse::json(QJsonObject{{u"posts"_s, QJsonArray{QJsonObject{{u"id"_s, *kept->cloudID()},
                                                                                  {u"status"_s, u"scheduled"_s},
                                                                                  {u"variants"_s, QJsonArray()}}}}}));
    QCOMPARE(finish(f->cloud->withdrawMirrored(*f->context)), 1);
    QVERIFY(!withdrawn->cloudSyncedAt());
    // Its withdrawal unanswered, the other is unmarked but still A's backend's until it confirms.
    QVERIFY(!kept->cloudSyncedAt() && f->cloud->isLeftToBackend(*kept));
    f->signOut();
    kept->setStatus(PostStatus::draft); // A's backend still holds it

    QVERIFY(f->signIn(u"marc@example.fr"_s));
    f->clearRequests();
    f->sync();
    // B's backend gets the free post, its medium uploaded anew for B; A's copy is neither withdrawn nor reset.
    QCOMPARE(f->backend.requestsTo("POST", u"/functions/v1/media-upload"_s).size(), 1);
    const QStringList mirroredForB = f->functions.posts(f->userB).keys();
    QCOMPARE(mirroredForB, QStringList{*withdrawn->cloudID()});
    QVERIFY(f->functions.posts(f->userB).value(*withdrawn->cloudID())[u"media"_s][0][u"url"_s].toString().contains(
        f->userB));
    QCOMPARE(f->requests("DELETE", u"cloud-sync/posts"_s).size(), 0);
    QVERIFY(f->cloud->isLeftToBackend(*kept));
    QCOMPARE(f->functions.connections(f->userB).size(), 4);

    // Back to A: the owed withdrawal goes out.
    f->signOut();
    QVERIFY(f->signIn());
    f->sync();
    QCOMPARE(f->requests("DELETE", u"cloud-sync/posts"_s).size(), 1);
    QVERIFY(!kept->cloudSyncedAt());
}

void tst_CloudPublishingService::withdrawMirroredTakesBackWhatTheBackendWouldPublish()
{
    QVERIFY(f->signIn());
    Post *later = f->makePost({SocialPlatform::facebook}, 900);
    Post *soon = f->makePost({SocialPlatform::facebook}, 900);
    Post *failing = f->makePost({SocialPlatform::facebook}, 900);
    f->sync();
    soon->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(30));
    f->clearRequests();
    // The backend already lost one (404 counts as withdrawn); another cannot be reached.
    auto &deletes = f->backend.server().route("DELETE", u"/functions/v1/cloud-sync/posts"_s);
    deletes.queue(FakeResponse::json(QJsonObject{{u"error"_s, u"not_found"_s}}, 404));
    deletes.queue(FakeResponse::withStatus(503));
    QJsonArray listed;
    for (const Post *post : {soon, failing})
        listed.append(
            QJsonObject{{u"id"_s, *post->cloudID()}, {u"status"_s, u"scheduled"_s}, {u"variants"_s, QJsonArray()}});
    f->backend.server()
        .route("GET", u"/functions/v1/cloud-sync/posts"_s)
        .queue(FakeResponse::json(QJsonObject{{u"posts"_s, listed}}));
    QCOMPARE(finish(f->cloud->withdrawMirrored(*f->context)), 1);
    QCOMPARE(f->cloud->unconfirmedWithdrawals(), QStringList{u"« Lancement »"_s});
    QCOMPARE(f->requests("DELETE", u"cloud-sync/posts"_s).size(), 2);
    QVERIFY(!later->cloudSyncedAt() && !f->cloud->isLeftToBackend(*later));
    QVERIFY(soon->cloudSyncedAt()); // already the server's to publish
    // Unanswered: unmarked, and nobody's here until the backend confirms it holds it no more.
    QVERIFY(!failing->cloudSyncedAt());
    QVERIFY(f->cloud->isLeftToBackend(*failing));
}

// Switched off while the backend is down, then asked again once it is back: each answer names its own post no more,
// and the posts still named are named as they are called now.
void tst_CloudPublishingService::eachAnswerAfterAnOutageConfirmsItsOwnPost()
{
    QVERIFY(f->signIn());
    for (const QString &title : {u"Un"_s, u"Deux"_s, u"Trois"_s})
        f->makePost({SocialPlatform::facebook}, 900, nullptr, title);
    f->sync();
    f->settings.setValue(CloudPublishingService::enabledKey, false);
    auto &deletes = f->backend.server().route("DELETE", u"/functions/v1/cloud-sync/posts"_s);
    for (int i = 0; i < 3; ++i)
        deletes.queue(FakeResponse::withStatus(503));
    f->backend.server().route("GET", u"/functions/v1/cloud-sync/posts"_s).queue(FakeResponse::withStatus(503));
    QCOMPARE(finish(f->cloud->withdrawMirrored(*f->context)), 3);
    const auto named = [this] {
        QStringList titles = f->cloud->unconfirmedWithdrawals();
        titles.sort();
        return titles;
    };
    QCOMPARE(named(), QStringList({u"« Deux »"_s, u"« Trois »"_s, u"« Un »"_s}));
    Post *renamed = f->context->fetch<Post>([](const Post &p) { return p.title() == u"Trois"; }).constFirst();
    renamed->setTitle(u"Trois bis"_s);
    QTRY_COMPARE_WITH_TIMEOUT(named(), QStringList({u"« Deux »"_s, u"« Trois bis »"_s, u"« Un »"_s}), 10000);

    QList<QStringList> seen;
    connect(f->cloud.get(), &CloudPublishingService::unconfirmedWithdrawalsChanged, this,
            [&seen, &named] { seen.append(named()); });
    QCOMPARE(finish(f->cloud->withdrawMirrored(*f->context)), 0);
    // One answer after the other, each taking its own post off the list, the others named as they are called now.
    QCOMPARE(seen.size(), 3);
    QStringList before = {u"« Deux »"_s, u"« Trois bis »"_s, u"« Un »"_s};
    for (const QStringList &after : std::as_const(seen)) {
        QCOMPARE(after.size(), before.size() - 1);
        for (const QString &title : after)
            QVERIFY2(before.contains(title), qPrintable(title));
        before = after;
    }
    QVERIFY(f->functions.posts(f->userA).isEmpty());
}

void tst_CloudPublishingService::reclaimBeforeLocalPublishing_data()
{
    QTest::addColumn<int>("deleteStatus");
    QTest::addColumn<int>("getStatus");
    QTest::addColumn<bool>("restarted");
    QTest::addColumn<bool>("reclaimed");
    QTest::newRow("both succeed") << 200 << 200 << false << true;
    QTest::newRow("withdrawal refused") << 500 << 200 << false << false;
    // Every request that may have left the copy there was answered: the withdrawal's 2xx proves it gone.
    QTest::newRow("states unavailable") << 200 << 500 << false << true;
    // A push of the last run may still have left a copy whatever this withdrawal's answer: only a pull can tell.
    QTest::newRow("states unavailable after a restart") << 200 << 500 << true << false;
}

void tst_CloudPublishingService::reclaimBeforeLocalPublishing()
{
    QFETCH(int, deleteStatus);
    QFETCH(int, getStatus);
    QFETCH(bool, restarted);
    QFETCH(bool, reclaimed);
    QVERIFY(f->signIn());
    Post *post = f->makePost({SocialPlatform::facebook, SocialPlatform::linkedin});
    f->sync();
    if (restarted) {
        f->makeServices();
        finish(f->account->restore());
    }
    f->functions.setRemoteState(f->userA, *post->cloudID(), u"partial"_s,
                                {QJsonObject{{u"platform"_s, u"linkedin"_s}, {u"state"_s, u"published"_s}}});
    if (deleteStatus != 200)
        f->backend.server()
            .route("DELETE", u"/functions/v1/cloud-sync/posts"_s)
            .queue(FakeResponse::withStatus(deleteStatus));
    if (getStatus != 200)
        f->backend.server()
            .route("GET", u"/functions/v1/cloud-sync/posts"_s)
            .queue(FakeResponse::withStatus(getStatus));
    else
        f->backend.server()
            .route("GET", u"/functions/v1/cloud-sync/posts"_s)
            .queue(FakeResponse::json(QJsonObject{{u"posts"_s, QJsonArray()}}));
    f->clearRequests();
    QCOMPARE(finish(f->cloud->reclaimForLocalPublishing(*f->context, post->persistentModelID())), reclaimed);
    QStringList expected{u"DELETE cloud-sync/posts"_s};
    if (deleteStatus == 200)
        expected.append(u"GET cloud-sync/posts"_s);
    QCOMPARE(f->calls(), expected);
    // Unmarked before the withdrawal left, whatever its answer; the backend's until it confirmed.
    QVERIFY(!post->cloudSyncedAt());
    QCOMPARE(f->cloud->isLeftToBackend(*post), !reclaimed);
    if (reclaimed) {
        // The backend no longer lists it: this computer sends it.
        QCOMPARE(post->statusRaw(), u"scheduled"_s);
    } else {
        QCOMPARE(post->lastError(), std::optional<QString>(CloudPublishing::withdrawalUnconfirmedText));
    }
}

void tst_CloudPublishingService::accountDeletionForgetsTheMirror()
{
    QVERIFY(f->signIn());
    Post *post = f->makePost({SocialPlatform::instagram});
    PostMedia *medium = f->addImage(post);
    f->sync();
    QVERIFY(medium->remoteURL());
    QVERIFY(finish(f->account->deleteAccount(u"lea@example.fr"_s)));
    QVERIFY(!post->cloudSyncedAt());
    QVERIFY(!medium->remoteURL());
    QVERIFY(f->cloud->heldPosts().entries().isEmpty());
    QVERIFY(!f->project->accounts().at(0)->cloudSyncedAt());
    QVERIFY(!f->cloud->isLeftToBackend(*post));
}

void tst_CloudPublishingService::postThatCameInMirroredIsTakenBackWhenDeleted()
{
    QVERIFY(f->signIn());
    // Switched off: no run of the mirror comes to hold it.
    f->settings.setValue(CloudPublishingService::enabledKey, false);
    // As a Telegram proposal the backend planned comes in.
    Post *post = f->makePost({SocialPlatform::facebook}, 900);
    post->setCloudID(u"proposition-1"_s);
    post->setCloudSyncedAt(QDateTime::currentDateTimeUtc());
    QTRY_VERIFY(f->cloud->heldPosts().holder(u"proposition-1"_s));

    f->context->deleteObject(post);
    QTRY_COMPARE(f->requests("DELETE", u"cloud-sync/posts"_s).size(), 1);
    QCOMPARE(f->requests("DELETE", u"cloud-sync/posts"_s).at(0).json().object().value(u"id"_s).toString(),
             u"proposition-1"_s);
}

static QStringList heldIDs(const CloudPublishingService &cloud)
{
    QStringList ids = cloud.heldPosts().entries().keys();
    ids.sort();
    return ids;
}

void tst_CloudPublishingService::pullLeavesTheLedgerOnDiskHoldingWhatIsLeft_data()
{
    QTest::addColumn<bool>("fileRefuses");
    QTest::newRow("file writable") << false;
    QTest::newRow("file refusing during the pull") << true;
}

void tst_CloudPublishingService::pullLeavesTheLedgerOnDiskHoldingWhatIsLeft()
{
    QFETCH(bool, fileRefuses);
    QVERIFY(f->signIn());
    QList<Post *> posts;
    for (int i = 0; i < 5; ++i)
        posts.append(f->makePost({SocialPlatform::facebook}, 600 + i));
    f->sync();
    QStringList ids;
    for (const Post *post : std::as_const(posts))
        ids.append(*post->cloudID());
    ids.sort();
    QCOMPARE(heldIDs(*f->cloud), ids);
    // The backend published three of them, which the next pull finds all at once.
    const QStringList finished = ids.mid(0, 3);
    const QStringList left = ids.mid(3);
    for (const QString &id : finished)
        f->functions.setRemoteState(
            f->userA, id, u"published"_s,
            {QJsonObject{{u"platform"_s, u"facebook"_s}, {u"state"_s, u"published"_s}, {u"postId"_s, u"fb-"_s + id}}});
    if (fileRefuses)
        f->settingsFile.blockWrites();
    f->sync();
    QVERIFY(!f->cloud->lastError());
    QCOMPARE(heldIDs(*f->cloud), left);
    f->settings.sync();
    if (fileRefuses) {
        // The file kept the ledger as it was: every id still needed is there, and a launch forgets the same again
        // without asking the backend for anything.
        f->settingsFile.allowWrites();
        const QByteArray kept = f->settingsFile.fileText();
        for (const QString &id : left)
            QVERIFY2(kept.contains(id.toUtf8()), kept.constData());
        f->makeServices();
        finish(f->account->restore());
        f->clearRequests();
        f->sync();
        QVERIFY(!f->cloud->lastError());
        QCOMPARE(heldIDs(*f->cloud), left);
        QCOMPARE(f->requests("DELETE", u"cloud-sync/posts"_s).size(), 0);
        f->settings.sync();
    }
    const QByteArray onDisk = f->settingsFile.fileText();
    for (const QString &id : ids)
        QVERIFY2(onDisk.contains(id.toUtf8()) == left.contains(id), qPrintable(id));
    // A launch reads the same ledger.
    f->makeServices();
    QCOMPARE(heldIDs(*f->cloud), left);
}

void tst_CloudPublishingService::deletionTakesBackWhatItDeleted_data()
{
    QTest::addColumn<QString>("deleted");
    QTest::newRow("post") << u"post"_s;
    QTest::newRow("its only cloud variant") << u"variant"_s;
    QTest::newRow("its project, with another post") << u"project"_s;
    // Mirrored by a version that kept no ids: held as it goes.
    QTest::newRow("post mirrored before its id was kept") << u"post, not held"_s;
    // A change set that names the post without the post: every held id is judged.
    QTest::newRow("post not at hand") << u"post, not at hand"_s;
}

void tst_CloudPublishingService::deletionTakesBackWhatItDeleted()
{
    QFETCH(QString, deleted);
    QVERIFY(f->signIn());
    auto *second = f->context->insert(std::make_unique<Project>(u"Atelier"_s, QString(), QString(), u"F97316"_s));
    f->addAccount(SocialPlatform::facebook, u"Atelier"_s, u"page-2"_s, u"social.facebook.page-2"_s, second);
    f->keychain.save(u"page-2-token"_s, u"social.facebook.page-2"_s);
    Post *kept = f->makePost({SocialPlatform::facebook}, 600);
    Post *gone = f->makePost({SocialPlatform::facebook}, 700, second, u"Atelier ouvert"_s);
    Post *sibling = f->makePost({SocialPlatform::facebook}, 800, second, u"Dégustation"_s);
    f->sync();
    QCOMPARE(f->functions.posts(f->userA).size(), 3);
    QSet<QString> withdrawn{*gone->cloudID()};
    if (deleted == u"post, not held") {
        f->settings.remove(CloudHeldPosts::settingsKey);
        f->makeServices();
        finish(f->account->restore());
        QVERIFY(f->cloud->heldPosts().entries().isEmpty());
    }
    f->clearRequests();

    if (deleted == u"variant") {
        f->context->deleteObject(gone->variants().at(SocialPlatforms::selectable().indexOf(SocialPlatform::facebook)));
    } else if (deleted == u"project") {
        withdrawn.insert(*sibling->cloudID());
        f->context->deleteObject(second);
    } else if (deleted == u"post, not at hand") {
        const PersistentIdentifier id = gone->persistentModelID();
        {
            const QSignalBlocker silent(f->context.get());
            f->context->deleteObject(gone);
            f->context->processPendingChanges();
        }
        ChangeSet changes;
        changes.deleted.append(id);
        Q_EMIT f->context->didChange(changes);
    } else {
        f->context->deleteObject(gone);
    }

    // Sent at once, without a run of the mirror: exactly what the deletion took away.
    QTRY_COMPARE(f->requests("DELETE", u"cloud-sync/posts"_s).size(), withdrawn.size());
    QTRY_VERIFY(!f->cloud->isTakingBack());
    QSet<QString> sent;
    for (const FakeRequest &request : f->requests("DELETE", u"cloud-sync/posts"_s))
        sent.insert(request.json().object().value(u"id"_s).toString());
    QCOMPARE(sent, withdrawn);
    QVERIFY(f->cloud->unconfirmedTakeBacks(*f->context).isEmpty());
    const QStringList onBackend = f->functions.posts(f->userA).keys();
    QCOMPARE(onBackend.contains(*kept->cloudID()), true);
    for (const QString &id : std::as_const(withdrawn))
        QVERIFY(!onBackend.contains(id));
}

VESKO_TEST_MAIN(tst_CloudPublishingService)
#include "tst_CloudPublishingService.moc"
