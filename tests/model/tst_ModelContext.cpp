// The store's object graph from the caller's side: saving and reading back, relations and their inverses, deletion
// and its cascade, change notifications, automatic saving, raw values the schema does not know, identifiers, bytes
// read only when asked for, fetches with filters, sorts and the status index, and rows read in the background after
// the opening. What happens when the file or the disk fails is in tst_ModelContextFailures.
#include "ModelContextTest.h"
#include "model/VeskoSchema.h"
#include "model/social/PublishableMedia.h"
#include "model/social/SocialError.h"
#include "model/store/StoreError.h"
#include "support/TemporaryStore.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_ModelContext : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void roundTripAndCascadeDelete();
    void inversesStayInStep();
    void deletedObjectsNeverDangle();
    void notificationsOncePerBatch();
    void autosaveWritesShortlyAfterChanges();
    void unknownRawValuesAndStoreDefaults();
    void persistentIdentifiers();
    void externalBytesLoadOnlyWhenRead();
    void fetchFiltersAndSorts();
    void indexedFetchFollowsEveryChange();
    void deletedObjectsBytesNeverReadSilentlyEmpty();
    void rowsReadInBackgroundAreWholeAtFirstUse_data();
    void rowsReadInBackgroundAreWholeAtFirstUse();
};

void tst_ModelContext::roundTripAndCascadeDelete()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    const qsizetype mediaSize = 3 * 1024 * 1024 + 7;
    makeProject(ctx, u"Café Lumière"_s, 3, 2, mediaSize);
    Project *other = makeProject(ctx, u"Autre"_s, 1, 0, 0);
    ctx.save();
    QVERIFY(!ctx.hasChanges());

    ModelContext &again = store.reopen();
    const auto projects = again.fetch<Project>();
    QCOMPARE(projects.size(), 2);
    Project *project = projects.first();
    QCOMPARE(project->name(), u"Café Lumière"_s);
    QCOMPARE(project->emoji(), u"🚀"_s);
    QCOMPARE(project->summary(), u"Une marque de café torréfié à Lyon"_s);
    QCOMPARE(project->accounts().size(), 1);
    QCOMPARE(project->accounts().first()->keychainTokenKey(), u"social.linkedin.1"_s);
    QCOMPARE(project->posts().size(), 3);
    for (int p = 0; p < 3; ++p) {
        Post *post = project->posts().at(p);
        QCOMPARE(post->title(), u"Titre %1"_s.arg(p));
        QCOMPARE(post->scheduledAt(), QDateTime(QDate(2026, 12, 1 + p), QTime(9, 30), Qt::UTC));
        QCOMPARE(post->status(), PostStatus::scheduled);
        QCOMPARE(post->project(), project);
        QCOMPARE(post->variants().size(), 5);
        for (int v = 0; v < 5; ++v) {
            PostVariant *variant = post->variants().at(v);
            QCOMPARE(variant->platform(), SocialPlatforms::selectable().at(v));
            QCOMPARE(variant->isEnabled(), variant->platform() != SocialPlatform::tiktok);
            QCOMPARE(variant->post(), post);
        }
        QCOMPARE(post->media().size(), 2);
        for (int m = 0; m < 2; ++m) {
            QCOMPARE(post->media().at(m)->data(), randomBytes(mediaSize, quint32(p * 10 + m)));
            QCOMPARE(post->media().at(m)->kind(), MediaKind::video);
        }
    }

    again.deleteObject(project);
    again.save();
    store.close();
    QCOMPARE(querySql(store.path(), u"SELECT count(*) FROM PostMedia__data"_s), u"0"_s);

    ModelContext &last = store.reopen();
    QCOMPARE(last.fetchCount<Project>(), 1);
    QCOMPARE(last.fetch<Project>().first()->name(), u"Autre"_s);
    QCOMPARE(last.fetchCount<Post>(), 1);
    QCOMPARE(last.fetchCount<PostVariant>(), 5);
    QCOMPARE(last.fetchCount<PostMedia>(), 0);
    QCOMPARE(last.fetchCount<SocialAccount>(), 1);
    Q_UNUSED(other);
}

void tst_ModelContext::inversesStayInStep()
{
    auto ctx = ModelContext::openInMemory(veskoSchema());
    Project *project = ctx->insert(std::make_unique<Project>(u"P"_s, u""_s, u""_s, u"000000"_s));
    Post *a = ctx->insert(std::make_unique<Post>(u"a"_s, u""_s, std::nullopt, PostStatus::draft));
    Post *b = ctx->insert(std::make_unique<Post>(u"b"_s, u""_s, std::nullopt, PostStatus::draft));
    auto *v1 = ctx->insert(std::make_unique<PostVariant>(SocialPlatform::x, u""_s, true));
    auto *v2 = ctx->insert(std::make_unique<PostVariant>(SocialPlatform::facebook, u""_s, true));

    a->setProject(project);
    b->setProject(project);
    QCOMPARE(project->posts(), (QList<Post *>{a, b}));

    v1->setPost(a);
    QCOMPARE(a->variants(), QList<PostVariant *>{v1});
    v1->setPost(b); // moving a variant takes it out of its first post
    QVERIFY(a->variants().isEmpty());
    QCOMPARE(b->variants(), QList<PostVariant *>{v1});

    a->setVariants({v2, v1});
    QCOMPARE(a->variants(), (QList<PostVariant *>{v2, v1}));
    QVERIFY(b->variants().isEmpty());
    QCOMPARE(v1->post(), a);

    a->setVariants({v2}); // a variant left out of the list loses its post
    QCOMPARE(v1->post(), nullptr);

    ctx->deleteObject(v2);
    QVERIFY(a->variants().isEmpty());
    ctx->deleteObject(a);
    QCOMPARE(project->posts(), QList<Post *>{b});
    QVERIFY(!project->isDeleted());

    Post unmanaged(u"x"_s, u""_s, std::nullopt, PostStatus::draft);
    QVERIFY_THROWS_EXCEPTION(std::logic_error, unmanaged.setProject(project));
}

void tst_ModelContext::deletedObjectsNeverDangle()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    Project *project = makeProject(ctx, u"P"_s, 2, 1, 1000);
    ctx.save();
    Post *kept = project->posts().first();
    PostMedia *keptMedium = kept->media().first();
    const PersistentIdentifier id = kept->persistentModelID();

    ctx.deleteObject(project);
    QVERIFY(kept->isDeleted());
    QVERIFY(keptMedium->isDeleted());
    QCOMPARE(ctx.object(id), nullptr);
    kept->setTitle(u"écrit après la suppression"_s); // ignored
    QCOMPARE(kept->title(), u"Titre 0"_s);
    ctx.deleteObject(kept); // twice is harmless
    ctx.save();

    ModelContext &again = store.reopen();
    QCOMPARE(again.fetchCount<Post>(), 0);
    QCOMPARE(again.fetchCount<PostMedia>(), 0);
    QCOMPARE(querySql(store.path(), u"SELECT count(*) FROM Post WHERE title LIKE 'écrit%'"_s), u"0"_s);
}

void tst_ModelContext::notificationsOncePerBatch()
{
    auto ctx = ModelContext::openInMemory(veskoSchema());
    ctx->setAutosaveEnabled(false);
    Post *post = ctx->insert(std::make_unique<Post>(u"a"_s, u""_s, std::nullopt, PostStatus::draft));
    Post *gone = ctx->insert(std::make_unique<Post>(u"b"_s, u""_s, std::nullopt, PostStatus::draft));
    ctx->save();
    QSignalSpy spy(ctx.get(), &ModelContext::didChange);
    ctx->processPendingChanges();
    spy.clear();

    post->setTitle(u"nouveau"_s);
    post->setBody(u"corps"_s);
    post->setTitle(u"nouveau encore"_s);
    Post *added = ctx->insert(std::make_unique<Post>(u"c"_s, u""_s, std::nullopt, PostStatus::draft));
    added->setTitle(u"c2"_s);
    Post *transient = ctx->insert(std::make_unique<Post>(u"d"_s, u""_s, std::nullopt, PostStatus::draft));
    ctx->deleteObject(transient);
    ctx->deleteObject(gone);
    post->setStatus(PostStatus::draft); // same value: no change

    QCOMPARE(spy.count(), 0); // told at the next turn of the event loop, once
    QVERIFY(spy.wait(60000));
    QCOMPARE(spy.count(), 1);
    const auto changes = spy.first().first().value<ChangeSet>();
    QCOMPARE(changes.inserted, QList<PersistentIdentifier>{added->persistentModelID()});
    QCOMPARE(changes.updated, QList<PersistentIdentifier>{post->persistentModelID()});
    QCOMPARE(changes.changedFields.value(post->persistentModelID()), (QSet<QString>{u"title"_s, u"body"_s}));
    QCOMPARE(changes.deleted, QList<PersistentIdentifier>{gone->persistentModelID()});
    QVERIFY(changes.touches(u"Post"_s) && !changes.touches(u"Project"_s));
    QTest::qWait(20);
    QCOMPARE(spy.count(), 1);
}

void tst_ModelContext::autosaveWritesShortlyAfterChanges()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    // Short, and far enough from the slower pace of a retry for the last check below to tell them apart on a busy
    // machine.
    ctx.setAutosaveDelay(std::chrono::milliseconds(100));
    ctx.setAutosaveEnabled(true);
    QSignalSpy saved(&ctx, &ModelContext::didSave);
    ctx.insert(std::make_unique<Project>(u"Auto"_s, u""_s, u""_s, u"FFFFFF"_s));
    QVERIFY(saved.wait(60000));
    QVERIFY(!ctx.hasChanges());
    QCOMPARE(querySql(store.path(), u"SELECT name FROM Project"_s), u"Auto"_s);

    // A failed automatic save keeps the change and tries again by itself once the disk has room.
    QSignalSpy failed(&ctx, &ModelContext::saveFailed);
    ctx.limitFileSizeForTesting(1);
    ctx.fetch<Project>().first()->setName(QString(200'000, u'x'));
    QVERIFY(failed.wait(60000));
    QVERIFY(ctx.hasChanges());
    QVERIFY(ctx.lastSaveError().contains(u"le disque est plein"_s));
    ctx.limitFileSizeForTesting(1'000'000);
    QVERIFY(saved.wait(60000));
    QVERIFY(!ctx.hasChanges());
    QVERIFY(ctx.lastSaveError().isEmpty());
    QCOMPARE(querySql(store.path(), u"SELECT length(name) FROM Project"_s), u"200000"_s);

    // A failed explicit save leaves its changes to the automatic save, which tries again by itself.
    Project *project = ctx.fetch<Project>().first();
    ctx.limitFileSizeForTesting(1);
    project->setName(QString(400'000, u'y'));
    QVERIFY_THROWS_EXCEPTION(StoreError, ctx.save());
    ctx.limitFileSizeForTesting(1'000'000);
    QVERIFY(saved.wait(60000));
    QVERIFY(!ctx.hasChanges());
    QCOMPARE(querySql(store.path(), u"SELECT length(name) FROM Project"_s), u"400000"_s);

    // Once a save succeeds, changes are saved after the usual short delay again, not at the slower retry pace.
    ctx.limitFileSizeForTesting(1);
    project->setName(QString(600'000, u'z'));
    QVERIFY(failed.wait(60000));
    ctx.limitFileSizeForTesting(1'000'000);
    ctx.save();
    project->setName(u"Court"_s);
    QVERIFY(saved.wait(1500));
    QCOMPARE(querySql(store.path(), u"SELECT name FROM Project"_s), u"Court"_s);
}

void tst_ModelContext::unknownRawValuesAndStoreDefaults()
{
    test::TemporaryStore store;
    makeProject(store.open(), u"P"_s, 1, 1, 10);
    store.close();
    for (const QString &sql :
         {u"UPDATE Post SET statusRaw = 'Archived', isProposal = NULL"_s,
          u"UPDATE PostVariant SET platformRaw = 'myspace' WHERE pk = (SELECT min(pk) FROM PostVariant)"_s,
          u"UPDATE PostVariant SET publishStateRaw = NULL"_s, u"UPDATE PostMedia SET kindRaw = 'VIDEO'"_s,
          u"UPDATE Project SET cloudID = NULL, summary = NULL"_s})
        QCOMPARE(querySql(store.path(), sql), QString());

    ModelContext &ctx = store.open();
    Post *post = ctx.fetch<Post>().first();
    QCOMPARE(post->status(), PostStatus::draft);
    QCOMPARE(post->statusRaw(), u"Archived"_s);
    QCOMPARE(post->isProposal(), false);
    QCOMPARE(post->variants().first()->platform(), SocialPlatform::facebook);
    QCOMPARE(post->variants().first()->publishState(), PublishState::pending);
    QCOMPARE(post->media().first()->kind(), MediaKind::image);
    Project *project = ctx.fetch<Project>().first();
    QCOMPARE(project->summary(), QString());
    const QString cloudID = project->cloudID();
    QCOMPARE(cloudID.size(), 36);
    post->setTitle(u"autre chose"_s);
    ctx.save();
    store.close();

    QCOMPARE(querySql(store.path(), u"SELECT statusRaw FROM Post"_s), u"Archived"_s);
    QCOMPARE(querySql(store.path(), u"SELECT platformRaw FROM PostVariant ORDER BY pk"_s), u"myspace"_s);
    QCOMPARE(querySql(store.path(), u"SELECT kindRaw FROM PostMedia"_s), u"VIDEO"_s);
    // A generated default is written back, so the project keeps one identity.
    QCOMPARE(querySql(store.path(), u"SELECT cloudID FROM Project"_s), cloudID);
    QCOMPARE(store.open().fetch<Project>().first()->cloudID(), cloudID);
    store.close();

    // With automatic saving on, the defaults reach the file soon after opening, with no other change needed.
    QCOMPARE(querySql(store.path(), u"UPDATE Project SET cloudID = NULL"_s), QString());
    auto autosaving = ModelContext::open(store.path(), veskoSchema());
    autosaving->setAutosaveDelay(std::chrono::milliseconds(20));
    QSignalSpy saved(autosaving.get(), &ModelContext::didSave);
    const QString generated = autosaving->fetch<Project>().first()->cloudID();
    QVERIFY(saved.wait(60000));
    QCOMPARE(querySql(store.path(), u"SELECT cloudID FROM Project"_s), generated);
}

void tst_ModelContext::persistentIdentifiers()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    Post *post = ctx.insert(std::make_unique<Post>(u"a"_s, u""_s, std::nullopt, PostStatus::draft));
    const PersistentIdentifier id = post->persistentModelID();
    QVERIFY(id.isValid());
    ctx.save();

    ModelContext &again = store.reopen();
    const auto decoded = PersistentIdentifier::decode(id.encoded());
    QVERIFY(decoded);
    QCOMPARE(*decoded, id);
    QCOMPARE(qHash(*decoded), qHash(id));
    Post *found = again.model<Post>(*decoded);
    QVERIFY(found);
    QCOMPARE(found->title(), u"a"_s);
    QCOMPARE(found->persistentModelID(), id);
    QCOMPARE(again.model<Project>(id), nullptr);

    for (const QByteArray &bad : {QByteArray(), QByteArray("vesko-id/1/x/Post/1"), id.encoded() + "/9",
                                  QByteArray(id.encoded()).replace("/Post/", "/Po st/"), QByteArray("🙂")})
        QVERIFY2(!PersistentIdentifier::decode(bad), bad.constData());

    auto otherStore = ModelContext::openInMemory(veskoSchema());
    QCOMPARE(otherStore->object(id), nullptr);
    QVERIFY(!Post(u"u"_s, u""_s, std::nullopt, PostStatus::draft).persistentModelID().isValid());
}

void tst_ModelContext::externalBytesLoadOnlyWhenRead()
{
    test::TemporaryStore store;
    makeProject(store.open(), u"P"_s, 1, 1, 100);
    store.close();

    ModelContext &ctx = store.open();
    PostMedia *medium = ctx.fetch<PostMedia>().first();
    QCOMPARE(medium->mimeType(), u"video/mp4"_s);
    // Changed behind the store's back after it was opened: the first read still sees it, so nothing was loaded.
    QCOMPARE(querySql(store.path(), u"UPDATE PostMedia__data SET data = x'0102'"_s), QString());
    QCOMPARE(medium->data(), QByteArray("\x01\x02", 2));

    medium->setData(QByteArray());
    ctx.save();
    QCOMPARE(store.reopen().fetch<PostMedia>().first()->data(), QByteArray());
}

void tst_ModelContext::fetchFiltersAndSorts()
{
    auto ctx = ModelContext::openInMemory(veskoSchema());
    Project *p1 = makeProject(*ctx, u"Un"_s, 4, 0, 0);
    Project *p2 = makeProject(*ctx, u"Deux"_s, 2, 0, 0);
    p1->posts().at(1)->setStatus(PostStatus::draft);
    p2->posts().at(0)->setScheduledAt(QDateTime(QDate(2026, 11, 30), QTime(8, 0), Qt::UTC));

    const auto scheduled = ctx->fetch<Post>([](const Post &p) { return p.statusRaw() == u"scheduled"; });
    QCOMPARE(scheduled.size(), 5);
    const auto ofP2 = ctx->fetch<Post>([&](const Post &p) { return p.project() == p2; });
    QCOMPARE(ofP2.size(), 2);
    const QDateTime from(QDate(2026, 12, 2), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(2026, 12, 4), QTime(0, 0), Qt::UTC);
    const auto inRange = ctx->fetch<Post>(
        [&](const Post &p) { return p.scheduledAt() && *p.scheduledAt() >= from && *p.scheduledAt() < to; },
        [](const Post &a, const Post &b) { return a.title() > b.title(); });
    QCOMPARE(inRange.size(), 3);
    QCOMPARE(inRange.first()->title(), u"Titre 2"_s);
    const auto byDate = ctx->fetch<Post>({}, [](const Post &a, const Post &b) {
        return a.scheduledAt().value_or(QDateTime()) < b.scheduledAt().value_or(QDateTime());
    });
    QCOMPARE(byDate.first(), p2->posts().at(0));
    QCOMPARE(ctx->fetchCount<Post>([](const Post &p) { return p.status() == PostStatus::draft; }), 1);
}

// The status index must answer exactly what a full scan answers, in the same order, after any mix of status
// changes, insertions and deletions (cascaded ones included), and again once the store is reopened.
void tst_ModelContext::indexedFetchFollowsEveryChange()
{
    const QStringList statuses{u"scheduled"_s, u"draft"_s, u"published"_s, u"failed"_s};
    auto checkAgainstScan = [&](ModelContext &ctx, const char *when) {
        for (const QString &status : statuses) {
            const auto indexed = ctx.fetchMatching<Post>(Post::StatusRaw, status);
            const auto scanned = ctx.fetch<Post>([&](const Post &p) { return p.statusRaw() == status; });
            if (indexed != scanned)
                QFAIL(qPrintable(u"%1: %2 indexed %3, scanned %4"_s.arg(QString::fromLatin1(when), status)
                                     .arg(indexed.size())
                                     .arg(scanned.size())));
        }
    };
    test::TemporaryStore store;
    {
        auto ctx = ModelContext::open(store.path(), veskoSchema());
        Project *kept = makeProject(*ctx, u"Gardé"_s, 6, 0, 0);
        Project *dropped = makeProject(*ctx, u"Supprimé"_s, 4, 0, 0);
        checkAgainstScan(*ctx, "before any index");
        QCOMPARE(ctx->fetchMatching<Post>(Post::StatusRaw, u"scheduled"_s).size(), 10);

        QRandomGenerator random(7);
        for (int step = 0; step < 200; ++step) {
            const QList<Post *> posts = ctx->fetch<Post>();
            switch (random.bounded(4)) {
            case 0: // several changes of one post, back and forth
            case 1:
                if (!posts.isEmpty())
                    posts.at(random.bounded(int(posts.size())))
                        ->setStatusRaw(statuses.at(random.bounded(int(statuses.size()))));
                break;
            case 2: {
                Post *post = ctx->insert(
                    std::make_unique<Post>(u"Nouveau"_s, QString(), std::nullopt, PostStatus::scheduled));
                post->setProject(kept);
                break;
            }
            default:
                if (!posts.isEmpty())
                    ctx->deleteObject(posts.at(random.bounded(int(posts.size()))));
            }
            checkAgainstScan(*ctx, "after a change");
        }
        // A project with enough posts that the cascade removes them, and their variants, in one pass, between
        // objects that stay.
        Project *bulk = makeProject(*ctx, u"En masse"_s, 12, 0, 0);
        makeProject(*ctx, u"Après"_s, 2, 0, 0);
        QList<PersistentIdentifier> gone;
        for (const Post *post : bulk->posts()) {
            gone.append(post->persistentModelID());
            for (const PostVariant *variant : post->variants())
                gone.append(variant->persistentModelID());
        }
        ctx->deleteObject(dropped); // its posts go with it
        checkAgainstScan(*ctx, "after a cascade");
        ctx->deleteObject(bulk);
        checkAgainstScan(*ctx, "after a large cascade");
        for (const PersistentIdentifier &id : std::as_const(gone))
            QVERIFY(!ctx->object(id));
        // What stays, before and after the removed ones, is found by its identifier, in key order.
        const auto checkFound = [&](const auto &objects) {
            QVERIFY(!objects.isEmpty());
            for (qsizetype i = 0; i < objects.size(); ++i) {
                QCOMPARE(ctx->object(objects[i]->persistentModelID()), objects[i]);
                if (i > 0)
                    QVERIFY(objects[i - 1]->persistentModelID().primaryKey()
                            < objects[i]->persistentModelID().primaryKey());
            }
        };
        checkFound(ctx->fetch<Post>());
        checkFound(ctx->fetch<PostVariant>());
        // A status set to what it already is, and a post filed under the empty status, stay consistent.
        if (Post *first = ctx->fetch<Post>().value(0)) {
            first->setStatusRaw(first->statusRaw());
            first->setStatusRaw(QString());
            QCOMPARE(ctx->fetchMatching<Post>(Post::StatusRaw, QString()), QList<Post *>{first});
            first->setStatusRaw(u"draft"_s);
        }
        checkAgainstScan(*ctx, "after an empty status");
        ctx->save();
    }
    auto reopened = ModelContext::open(store.path(), veskoSchema());
    checkAgainstScan(*reopened, "after reopening");
}

void tst_ModelContext::deletedObjectsBytesNeverReadSilentlyEmpty()
{
    test::TemporaryStore store;
    makeProject(store.open(), u"P"_s, 1, 2, 10'000);
    store.close();
    ModelContext &ctx = store.open();
    const auto media = ctx.fetch<PostMedia>();
    QCOMPARE(media.first()->data(), randomBytes(10'000, 0)); // read before the deletion
    ctx.deleteObject(media.first()->post());
    ctx.save();

    // Bytes read before the deletion was saved stay readable, and can still be sent.
    QCOMPARE(media[0]->data(), randomBytes(10'000, 0));
    QCOMPARE(media[0]->bytesState(PostMedia::Data), ModelObject::BytesState::readable);
    QCOMPARE(PublishableMedia::of(*media[0]).data, randomBytes(10'000, 0));

    // Bytes never read are gone with their row: they say so, and are never sent as an empty file.
    QCOMPARE(media[1]->bytesState(PostMedia::Data), ModelObject::BytesState::deleted);
    QCOMPARE(media[1]->readableData(), std::nullopt);
    try {
        PublishableMedia::of(*media[1]);
        QFAIL("bytes of a deleted medium must not be uploaded as empty");
    } catch (const SocialError &e) {
        QCOMPARE(e.detail(), u"le média a été supprimé"_s);
    }
}

// Posts, variants and media are read on threads of their own after the opening: whatever uses them first gets all
// of them, linked in their order, and what waits for them runs once, first.
void tst_ModelContext::rowsReadInBackgroundAreWholeAtFirstUse_data()
{
    QTest::addColumn<QString>("firstUse");
    for (const char *use :
         {"fetch of variants", "post's variants", "project's posts", "lookup of a variant", "insert of a variant",
          "deletion of a post", "save", "count of media", "none, the reading ends"})
        QTest::newRow(use) << QString::fromLatin1(use);
}

void tst_ModelContext::rowsReadInBackgroundAreWholeAtFirstUse()
{
    QFETCH(QString, firstUse);
    test::TemporaryStore store;
    PersistentIdentifier lastVariant;
    {
        ModelContext &ctx = store.open();
        makeProject(ctx, u"Café"_s, 3, 2, 64);
        makeProject(ctx, u"Autre"_s, 1, 0, 0);
        ctx.save();
        lastVariant = ctx.fetch<PostVariant>().last()->persistentModelID();
    }
    ModelContext &ctx = store.reopen();
    QStringList ran;
    ctx.whenRowsLoaded(Post::entityDescriptor(),
                       [&] { ran << u"posts loaded: %1 variants"_s.arg(ctx.fetchCount<PostVariant>()); });
    QVERIFY2(ran.isEmpty(), "nothing used the posts yet");
    const QList<Project *> projects = ctx.fetch<Project>();
    QCOMPARE(projects.size(), 2);

    qsizetype expectedVariants = 20;
    if (firstUse == u"fetch of variants") {
        QCOMPARE(ctx.fetch<PostVariant>().size(), 20);
    } else if (firstUse == u"post's variants") {
        QCOMPARE(projects.first()->posts().first()->variants().size(), 5);
    } else if (firstUse == u"project's posts") {
        QCOMPARE(projects.first()->posts().size(), 3);
    } else if (firstUse == u"lookup of a variant") {
        QVERIFY(ctx.model<PostVariant>(lastVariant));
    } else if (firstUse == u"insert of a variant") {
        auto *added = ctx.insert(std::make_unique<PostVariant>(SocialPlatform::x, u"nouveau"_s, true));
        QVERIFY(added->persistentModelID().primaryKey() > lastVariant.primaryKey());
        added->setPost(projects.last()->posts().first());
        ++expectedVariants;
    } else if (firstUse == u"deletion of a post") {
        ctx.deleteObject(projects.first()->posts().first());
        expectedVariants -= 5;
    } else if (firstUse == u"save") {
        projects.first()->setName(u"Café Lumière"_s);
        ctx.save();
    } else if (firstUse == u"count of media") {
        QCOMPARE(ctx.fetchCount<PostMedia>(), 6);
    } else {
        // Rows an action waits for are taken in once read, at a turn of the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(!ran.isEmpty(), 30000);
    }
    // Ran once, before the use went on (its count reads the store as it was then).
    QCOMPARE(ran, QStringList{u"posts loaded: %1 variants"_s.arg(20)});

    // Whole, linked and in order, and so after a save and a reopening.
    for (int pass = 0; pass < 2; ++pass) {
        ModelContext &current = pass == 0 ? ctx : store.reopen();
        current.save();
        QCOMPARE(current.fetchCount<PostVariant>(), expectedVariants);
        for (const Post *post : current.fetch<Post>()) {
            const QList<PostVariant *> variants = post->variants();
            QVERIFY(variants.size() >= 5);
            for (int v = 0; v < 5; ++v) {
                QCOMPARE(variants.at(v)->platform(), SocialPlatforms::selectable().at(v));
                QCOMPARE(variants.at(v)->post(), post);
            }
            QCOMPARE(post->media().size(), post->project()->name().startsWith(u"Café") ? 2 : 0);
            QVERIFY(post->project()->posts().contains(post));
        }
        QCOMPARE(current.fetchCount<PostMedia>(), firstUse == u"deletion of a post" ? 4 : 6);
    }
}

VESKO_TEST_MAIN(tst_ModelContext)
#include "tst_ModelContext.moc"
