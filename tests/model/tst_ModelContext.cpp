#include "support/ChildAnswer.h"
#include "support/TemporaryStore.h"

#include "model/BrandKit.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/social/PublishableMedia.h"
#include "model/social/SocialError.h"
#include "model/store/StoreError.h"
#include "model/store/StoreLock.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// Direct access to the file, to check or tamper with what the store wrote.
QString querySql(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *st = nullptr;
    QString result;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            result = sqlite3_column_type(st, 0) == SQLITE_NULL
                         ? u"<null>"_s
                         : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        else if (rc != SQLITE_DONE)
            result = u"<error %1>"_s.arg(rc);
    } else {
        result = u"<error %1>"_s.arg(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Overwrites the root page of a table with garbage, as a failing disk would.
bool damageTable(const QString &path, const QString &table)
{
    const qint64 page = querySql(path, u"PRAGMA page_size"_s).toLongLong();
    const qint64 root =
        querySql(path, u"SELECT rootpage FROM sqlite_master WHERE name = '%1'"_s.arg(table)).toLongLong();
    QFile f(path);
    return page > 0 && root > 1 && f.open(QIODevice::ReadWrite) && f.seek((root - 1) * page)
           && f.write(QByteArray(page, '\xff')) == page;
}

// A project with posts that each carry the five variants and some media.
Project *makeProject(ModelContext &ctx, const QString &name, int posts, int mediaPerPost, qsizetype mediaSize)
{
    Project *project = ctx.insert(std::make_unique<Project>(name, u"Slogan"_s, u"🚀"_s, u"1877F2"_s));
    project->setSummary(u"Une marque de café torréfié à Lyon"_s);
    auto *account = ctx.insert(
        std::make_unique<SocialAccount>(SocialPlatform::linkedin, u"Page"_s, u"urn:li:1"_s, u"social.linkedin.1"_s));
    account->setProject(project);
    for (int p = 0; p < posts; ++p) {
        Post *post = ctx.insert(std::make_unique<Post>(u"Titre %1"_s.arg(p), u"Corps"_s,
                                                       QDateTime(QDate(2026, 12, 1 + p), QTime(9, 30), Qt::UTC),
                                                       PostStatus::scheduled));
        post->setProject(project);
        QList<PostVariant *> variants;
        for (SocialPlatform platform : SocialPlatforms::selectable())
            variants.append(ctx.insert(std::make_unique<PostVariant>(platform, rawValue(platform) + u" texte"_s,
                                                                     platform != SocialPlatform::tiktok)));
        post->setVariants(variants);
        for (int m = 0; m < mediaPerPost; ++m) {
            post->addMedia(ctx.insert(std::make_unique<PostMedia>(randomBytes(mediaSize, quint32(p * 10 + m)),
                                                                  u"video/mp4"_s, MediaKind::video, QString())));
        }
    }
    return project;
}

} // namespace

class tst_ModelContext : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void roundTripAndCascadeDelete();
    void inversesStayInStep();
    void deletedObjectsNeverDangle();
    void notificationsOncePerBatch();
    void autosaveWritesShortlyAfterChanges();
    void failedSaveLeavesFileAndKeepsChanges();
    void stoppedSaveLosesNothingSaved();
    void refusesNewerVersion();
    void failedCreationGivesItsReason();
    void refusesWhatIsNoStore_data();
    void refusesWhatIsNoStore();
    void unknownRawValuesAndStoreDefaults();
    void unreadableStoreIsNotWritten();
    void persistentIdentifiers();
    void externalBytesLoadOnlyWhenRead();
    void fetchFiltersAndSorts();
    void indexedFetchFollowsEveryChange();
    void rowChangedBehindTheStoreIsAConflict_data();
    void rowChangedBehindTheStoreIsAConflict();
    void readOnlyStoreIsRefused_data();
    void readOnlyStoreIsRefused();
    void oversizeValuesNeverBlockOtherSaves();
    void failedBindIsNeverWrittenAsNull();
    void damagedBytesNeverThrowIntoCallers();
    void damagedStoreIsNamedDamaged();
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
    ctx.setAutosaveDelay(std::chrono::milliseconds(30));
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
    QVERIFY(saved.wait(500));
    QCOMPARE(querySql(store.path(), u"SELECT name FROM Project"_s), u"Court"_s);
}

void tst_ModelContext::failedSaveLeavesFileAndKeepsChanges()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    makeProject(ctx, u"Avant"_s, 1, 1, 10'000);
    ctx.save();

    ctx.limitFileSizeForTesting(1); // the file cannot grow: the disk is full
    Post *post = ctx.fetch<Post>().first();
    post->setTitle(u"Modifié"_s);
    post->addMedia(ctx.insert(
        std::make_unique<PostMedia>(randomBytes(2'000'000, 7), u"image/png"_s, MediaKind::image, QString())));
    try {
        ctx.save();
        QFAIL("the save should have failed");
    } catch (const StoreError &e) {
        QCOMPARE(e.kind(), StoreError::Kind::saveFailed);
        QVERIFY2(e.message().contains(u"le disque est plein"_s), qPrintable(e.message()));
    }
    QVERIFY(ctx.hasChanges());
    QCOMPARE(querySql(store.path(), u"SELECT title FROM Post"_s), u"Titre 0"_s);
    QCOMPARE(querySql(store.path(), u"SELECT count(*) FROM PostMedia"_s), u"1"_s);

    // Once there is room again, the same changes go through.
    ctx.limitFileSizeForTesting(1'000'000);
    ctx.save();
    ModelContext &again = store.reopen();
    QCOMPARE(again.fetch<Post>().first()->title(), u"Modifié"_s);
    QCOMPARE(again.fetch<Post>().first()->media().last()->data(), randomBytes(2'000'000, 7));
}

void tst_ModelContext::stoppedSaveLosesNothingSaved()
{
    test::TemporaryStore store;
    {
        ModelContext &ctx = store.open();
        makeProject(ctx, u"Sauvé"_s, 2, 1, 50'000);
        ctx.save();
        store.close();
    }

    // A failure between two statements rolls the whole save back.
    {
        ModelContext &ctx = store.open();
        int writes = 0;
        ctx.setBeforeWriteHook([&] {
            if (++writes >= 4)
                throw StoreError(StoreError::Kind::saveFailed, u"interrompu"_s);
        });
        ctx.fetch<Post>().first()->setTitle(u"à moitié"_s);
        makeProject(ctx, u"Jamais"_s, 1, 1, 1000);
        QVERIFY_THROWS_EXCEPTION(StoreError, ctx.save());
        QSignalSpy failed(&ctx, &ModelContext::saveFailed);
        store.close(); // the closing save fails the same way and is reported
        QCOMPARE(failed.count(), 1);
    }
    QCOMPARE(querySql(store.path(), u"SELECT count(*) FROM Project WHERE name = 'Jamais'"_s), u"0"_s);

    // The process dies in the middle of a save: what was saved before is intact.
    const pid_t child = fork();
    if (child == 0) {
        auto ctx = ModelContext::open(store.path(), veskoSchema());
        int writes = 0;
        ctx->setBeforeWriteHook([&] {
            if (++writes == 6)
                _exit(0);
        });
        ctx->fetch<Post>().first()->setTitle(u"perdu"_s);
        makeProject(*ctx, u"Perdu"_s, 2, 1, 100'000);
        ctx->deleteObject(ctx->fetch<Project>().first());
        ctx->save();
        _exit(1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    ModelContext &ctx = store.reopen();
    QCOMPARE(querySql(store.path(), u"PRAGMA integrity_check"_s), u"ok"_s);
    const auto projects = ctx.fetch<Project>();
    QCOMPARE(projects.size(), 1);
    QCOMPARE(projects.first()->name(), u"Sauvé"_s);
    QCOMPARE(projects.first()->posts().size(), 2);
    QCOMPARE(projects.first()->posts().first()->title(), u"Titre 0"_s);
    QCOMPARE(projects.first()->posts().first()->media().first()->data(), randomBytes(50'000, 0));
}

void tst_ModelContext::refusesNewerVersion()
{
    test::TemporaryStore store;
    store.open().insert(std::make_unique<Project>(u"P"_s, u""_s, u""_s, u"000000"_s));
    store.close();
    querySql(store.path(), u"UPDATE vesko_store SET value = '1.10.0' WHERE key = 'schemaVersion'"_s);
    const QByteArray before = fileBytes(store.path());
    try {
        store.open();
        QFAIL("a newer store must be refused");
    } catch (const StoreError &e) {
        QCOMPARE(e.kind(), StoreError::Kind::newerVersion);
        QVERIFY(e.message().contains(u"1.10.0"_s));
        QVERIFY(e.message().contains(u"plus récente"_s));
    }
    QCOMPARE(fileBytes(store.path()), before);
}

void tst_ModelContext::failedCreationGivesItsReason()
{
    // The disk fills up while a new store is created: SQLite gives up the transaction by itself, and the error
    // must still name the disk rather than the rollback that found nothing left to undo.
    test::TemporaryStore store;
    QTemporaryFile messageFile;
    QVERIFY(messageFile.open());
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{40'000, 40'000}; // room for the shared-memory index, not for the new tables
        setrlimit(RLIMIT_FSIZE, &limit);
        QString message = u"<opened>"_s;
        try {
            ModelContext::open(store.path(), veskoSchema());
        } catch (const StoreError &e) {
            message = e.message();
        }
        QFile out(messageFile.fileName());
        const bool written = out.open(QIODevice::WriteOnly) && out.write(message.toUtf8()) > 0 && out.flush();
        _exit(written ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    const QString message = QString::fromUtf8(fileBytes(messageFile.fileName()));
    QVERIFY2(message.contains(u"erreur d'écriture sur le disque"_s), qPrintable(message));

    // Nothing half-made stays behind: with room again the store opens and works.
    ModelContext &ctx = store.open();
    ctx.insert(std::make_unique<Project>(u"P"_s, u""_s, u""_s, u"000000"_s));
    ctx.save();
    QCOMPARE(store.reopen().fetchCount<Project>(), 1);
}

void tst_ModelContext::refusesWhatIsNoStore_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("sql");
    QTest::newRow("text file") << QByteArray("mes notes\nligne 2\n") << QString();
    QTest::newRow("random bytes") << randomBytes(8192, 3) << QString();
    QTest::newRow("sqlite header then garbage")
        << QByteArray("SQLite format 3\0", 16) + randomBytes(4096, 4) << QString();
    QTest::newRow("another program's database") << QByteArray() << u"CREATE TABLE notes (t TEXT)"_s;
}

void tst_ModelContext::refusesWhatIsNoStore()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, sql);
    test::TemporaryStore store;
    if (sql.isEmpty()) {
        QFile f(store.path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    } else {
        querySql(store.path(), sql); // creates the file
        sqlite3 *db = nullptr;
        sqlite3_open(store.path().toUtf8().constData(), &db);
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const QByteArray before = fileBytes(store.path());
    QVERIFY(!before.isEmpty());
    try {
        store.open();
        QFAIL("the file must be refused");
    } catch (const StoreError &e) {
        QCOMPARE(e.kind(), StoreError::Kind::notAStore);
        QVERIFY(e.message().contains(u"n'a pas été modifié"_s));
    }
    QCOMPARE(fileBytes(store.path()), before);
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

void tst_ModelContext::unreadableStoreIsNotWritten()
{
    // The posts' table is damaged; the projects before it read fine and one of them lacks its cloudID.
    test::TemporaryStore store;
    makeProject(store.open(), u"P"_s, 3, 0, 0);
    store.close();
    QCOMPARE(querySql(store.path(), u"UPDATE Project SET cloudID = NULL"_s), QString());
    const qint64 page = querySql(store.path(), u"PRAGMA page_size"_s).toLongLong();
    const qint64 root =
        querySql(store.path(), u"SELECT rootpage FROM sqlite_master WHERE name = 'Post'"_s).toLongLong();
    QVERIFY(page > 0 && root > 1);
    {
        QFile f(store.path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek((root - 1) * page));
        QCOMPARE(f.write(QByteArray(page, '\xff')), page);
    }
    const QByteArray before = fileBytes(store.path());
    try {
        store.open();
        QFAIL("a store that cannot be read must not open");
    } catch (const StoreError &e) {
        QCOMPARE(e.kind(), StoreError::Kind::damaged);
        QVERIFY2(e.message().contains(u"endommagé"_s), qPrintable(e.message()));
    }
    QCOMPARE(fileBytes(store.path()), before);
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

void tst_ModelContext::rowChangedBehindTheStoreIsAConflict_data()
{
    QTest::addColumn<QString>("behindTheBack");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("conflict");
    QTest::newRow("update of a removed row") << u"DELETE FROM Post"_s << u"title"_s << true;
    QTest::newRow("delete of a removed row") << u"DELETE FROM Post"_s << u"delete"_s << true;
    QTest::newRow("new bytes of a removed row") << u"DELETE FROM PostMedia"_s << u"bytes"_s << true;
    // Side tables: clearing bytes that were never stored changes no row and is no conflict.
    QTest::newRow("absent logo cleared") << QString() << u"logo"_s << false;
}

void tst_ModelContext::rowChangedBehindTheStoreIsAConflict()
{
    QFETCH(QString, behindTheBack);
    QFETCH(QString, change);
    QFETCH(bool, conflict);
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    Project *project = makeProject(ctx, u"Avant"_s, 1, 1, 100);
    project->setBrandKit(ctx.insert(BrandKit::makeDefault(u"112233"_s)));
    ctx.save();
    if (!behindTheBack.isEmpty())
        QCOMPARE(querySql(store.path(), behindTheBack), QString());

    project->setName(u"Après"_s); // saved with the rest, or not at all
    Post *post = project->posts().first();
    if (change == u"title")
        post->setTitle(u"Nouveau titre"_s);
    else if (change == u"delete")
        ctx.deleteObject(post);
    else if (change == u"bytes")
        post->media().first()->setData(QByteArray("nouveau"));
    else if (change == u"logo") {
        project->brandKit()->setLogoData(QByteArray("logo"));
        project->brandKit()->setLogoData(std::nullopt);
    }
    if (!conflict) {
        ctx.save();
        QCOMPARE(querySql(store.path(), u"SELECT name FROM Project"_s), u"Après"_s);
        return;
    }
    try {
        ctx.save();
        QFAIL("a change that reached no row must not count as saved");
    } catch (const StoreError &e) {
        QCOMPARE(e.kind(), StoreError::Kind::conflict);
        QVERIFY2(e.message().contains(u"un autre programme"_s), qPrintable(e.message()));
    }
    QVERIFY(ctx.hasChanges());
    QCOMPARE(querySql(store.path(), u"SELECT name FROM Project"_s), u"Avant"_s);
}

void tst_ModelContext::readOnlyStoreIsRefused_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("namesTheFolder");
    QTest::newRow("read-only file") << 0444 << 0777 << int(StoreError::Kind::readOnly) << false;
    // A writable file in a folder that is not: the folder is what the user must change.
    QTest::newRow("read-only folder") << 0666 << 0555 << int(StoreError::Kind::readOnlyStoreFolder) << true;
}

void tst_ModelContext::readOnlyStoreIsRefused()
{
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(int, kind);
    QFETCH(bool, namesTheFolder);
    test::TemporaryStore store;
    makeProject(store.open(), u"P"_s, 1, 1, 100);
    store.close();
    const QByteArray before = fileBytes(store.path());
    QCOMPARE(chmod(QFile::encodeName(store.path()).constData(), mode_t(fileMode)), 0);
    QCOMPARE(chmod(QFile::encodeName(store.folder()).constData(), mode_t(folderMode)), 0);

    // Tests may run as root, who writes anywhere: the opening then runs as an ordinary user.
    const QString answer = test::answerOfChild(
        [&] {
            try {
                ModelContext::open(store.path(), veskoSchema());
            } catch (const StoreError &e) {
                return u"%1 %2"_s.arg(int(e.kind())).arg(e.message());
            }
            return u"<opened>"_s;
        },
        true);
    chmod(QFile::encodeName(store.folder()).constData(), 0700);
    chmod(QFile::encodeName(store.path()).constData(), 0600);

    QVERIFY2(answer.startsWith(QString::number(kind) + u' '), qPrintable(answer));
    const QString named = namesTheFolder ? u"Le dossier « "_s + QFileInfo(store.folder()).canonicalFilePath()
                                         : u"Le fichier « "_s + QFileInfo(store.path()).canonicalFilePath();
    QVERIFY2(answer.contains(named + u" » est en lecture seule"_s), qPrintable(answer));
    QCOMPARE(fileBytes(store.path()), before);
}

void tst_ModelContext::oversizeValuesNeverBlockOtherSaves()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    makeProject(ctx, u"P"_s, 1, 1, 1000);
    ctx.save();
    ctx.limitValueSizeForTesting(1'000'000);
    QVERIFY(ctx.maxValueSize() > 900'000 && ctx.maxValueSize() < 1'000'000);
    Post *post = ctx.fetch<Post>().first();
    PostMedia *medium = post->media().first();

    // Refused when set, with the size and the limit; nothing changes.
    try {
        medium->setData(randomBytes(2'000'000, 9));
        QFAIL("bytes above the limit must be refused when set");
    } catch (const StoreError &e) {
        QCOMPARE(e.kind(), StoreError::Kind::tooLarge);
        QVERIFY2(e.message().contains(u"trop volumineuses"_s) && e.message().contains(u"2,0 Mo"_s),
                 qPrintable(e.message()));
    }
    QCOMPARE(medium->data(), randomBytes(1000, 0));
    QVERIFY(!ctx.hasChanges());
    QVERIFY_THROWS_EXCEPTION(StoreError, post->setBody(QString(600'000, u'x')));
    QVERIFY_THROWS_EXCEPTION(StoreError, ctx.insert(std::make_unique<PostMedia>(
                                             randomBytes(2'000'000, 8), u"image/png"_s, MediaKind::image, QString())));
    QCOMPARE(ctx.fetchCount<PostMedia>(), 1);
    QVERIFY(!ctx.hasChanges());

    // Everything else still saves.
    post->setTitle(u"Enregistré"_s);
    medium->setData(randomBytes(900'000, 3));
    ctx.save();
    ModelContext &again = store.reopen();
    QCOMPARE(again.fetch<Post>().first()->title(), u"Enregistré"_s);
    QCOMPARE(again.fetch<PostMedia>().first()->data(), randomBytes(900'000, 3));
}

void tst_ModelContext::failedBindIsNeverWrittenAsNull()
{
    // A value that SQLite refuses at bind time would otherwise be written as NULL and the save reported done.
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    makeProject(ctx, u"P"_s, 1, 0, 0);
    ctx.save();
    Post *post = ctx.fetch<Post>().first();
    post->setBody(QString(300'000, u'é'));
    ctx.limitValueSizeForTesting(100'000);
    try {
        ctx.save();
        QFAIL("a refused bind must fail the save");
    } catch (const StoreError &e) {
        QCOMPARE(e.kind(), StoreError::Kind::saveFailed);
        QVERIFY2(e.message().contains(u"taille maximale"_s), qPrintable(e.message()));
    }
    QCOMPARE(querySql(store.path(), u"SELECT body FROM Post"_s), u"Corps"_s);
    ctx.limitValueSizeForTesting(1'000'000'000);
    ctx.save();
    QCOMPARE(querySql(store.path(), u"SELECT length(body) FROM Post"_s), u"300000"_s);
}

void tst_ModelContext::damagedBytesNeverThrowIntoCallers()
{
    test::TemporaryStore store;
    makeProject(store.open(), u"P"_s, 1, 2, 50'000);
    store.close();
    QVERIFY(damageTable(store.path(), u"PostMedia__data"_s));
    const QByteArray before = fileBytes(store.path());

    ModelContext &ctx = store.open(); // the bytes are not read at opening
    QSignalSpy readFailed(&ctx, &ModelContext::readFailed);
    const auto media = ctx.fetch<PostMedia>();
    QCOMPARE(media.size(), 2);

    // Read from an event handler, where an exception would end the application.
    bool handled = false;
    QByteArray read("unread");
    ModelObject::BytesState state = ModelObject::BytesState::readable;
    QTimer::singleShot(0, &ctx, [&] {
        read = media[0]->data();
        state = media[0]->bytesState(PostMedia::Data);
        handled = true;
    });
    QVERIFY(readFailed.wait(60000));
    QVERIFY(handled);
    QVERIFY(read.isEmpty());
    QCOMPARE(state, ModelObject::BytesState::damaged);
    QVERIFY2(readFailed.first().first().toString().contains(u"endommagé"_s), qPrintable(ctx.lastReadError()));
    QCOMPARE(media[0]->mimeType(), u"video/mp4"_s);

    // The other medium is damaged too: told apart from empty bytes, reported only once.
    QCOMPARE(media[1]->readableData(), std::nullopt);
    QCoreApplication::processEvents();
    QCOMPARE(readFailed.count(), 1);

    // An upload refuses it rather than sending an empty file.
    try {
        PublishableMedia::of(*media[1]);
        QFAIL("damaged bytes must not be uploaded");
    } catch (const SocialError &e) {
        QCOMPARE(e.kind(), SocialError::Kind::upload);
        QVERIFY2(e.message().contains(u"endommagé"_s), qPrintable(e.message()));
    }
    store.close();
    QCOMPARE(fileBytes(store.path()), before);
}

void tst_ModelContext::damagedStoreIsNamedDamaged()
{
    test::TemporaryStore store;
    makeProject(store.open(), u"P"_s, 1, 0, 0);
    store.close();
    QVERIFY(damageTable(store.path(), u"vesko_store"_s));
    const QByteArray before = fileBytes(store.path());
    try {
        store.open();
        QFAIL("a damaged store must not open");
    } catch (const StoreError &e) {
        QCOMPARE(e.kind(), StoreError::Kind::damaged);
        QVERIFY2(e.message().contains(u"endommagé"_s) && e.message().contains(u"n'a pas été modifié"_s),
                 qPrintable(e.message()));
        QVERIFY2(!e.message().contains(u"n'est pas une base"_s), qPrintable(e.message()));
    }
    QCOMPARE(fileBytes(store.path()), before);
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
