// The store when the disk, the file or another program fails it: a full disk or a stopped save loses nothing that was
// saved, a file that is no store, is newer, damaged or read-only is refused and left as it was, a row changed behind
// the store's back is a conflict, values too large for SQLite are refused when set, and damaged bytes reach callers
// as a state, never as an exception or an empty file.
#include "ModelContextTest.h"
#include "model/BrandKit.h"
#include "model/VeskoSchema.h"
#include "model/social/PublishableMedia.h"
#include "model/social/SocialError.h"
#include "model/store/StoreError.h"
#include "support/ChildAnswer.h"
#include "support/TemporaryStore.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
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
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_ModelContextFailures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void failedSaveLeavesFileAndKeepsChanges();
    void stoppedSaveLosesNothingSaved();
    void refusesNewerVersion();
    void failedCreationGivesItsReason();
    void refusesWhatIsNoStore_data();
    void refusesWhatIsNoStore();
    void unreadableStoreIsNotWritten();
    void rowChangedBehindTheStoreIsAConflict_data();
    void rowChangedBehindTheStoreIsAConflict();
    void readOnlyStoreIsRefused_data();
    void readOnlyStoreIsRefused();
    void oversizeValuesNeverBlockOtherSaves();
    void failedBindIsNeverWrittenAsNull();
    void damagedBytesNeverThrowIntoCallers();
    void damagedStoreIsNamedDamaged();
};

void tst_ModelContextFailures::failedSaveLeavesFileAndKeepsChanges()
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

void tst_ModelContextFailures::stoppedSaveLosesNothingSaved()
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

void tst_ModelContextFailures::refusesNewerVersion()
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

void tst_ModelContextFailures::failedCreationGivesItsReason()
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

void tst_ModelContextFailures::refusesWhatIsNoStore_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("sql");
    QTest::newRow("text file") << QByteArray("mes notes\nligne 2\n") << QString();
    QTest::newRow("random bytes") << randomBytes(8192, 3) << QString();
    QTest::newRow("sqlite header then garbage")
        << QByteArray("SQLite format 3\0", 16) + randomBytes(4096, 4) << QString();
    QTest::newRow("another program's database") << QByteArray() << u"CREATE TABLE notes (t TEXT)"_s;
}

void tst_ModelContextFailures::refusesWhatIsNoStore()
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

void tst_ModelContextFailures::unreadableStoreIsNotWritten()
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

void tst_ModelContextFailures::rowChangedBehindTheStoreIsAConflict_data()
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

void tst_ModelContextFailures::rowChangedBehindTheStoreIsAConflict()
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

void tst_ModelContextFailures::readOnlyStoreIsRefused_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("namesTheFolder");
    QTest::newRow("read-only file") << 0444 << 0777 << int(StoreError::Kind::readOnly) << false;
    // A writable file in a folder that is not: the folder is what the user must change.
    QTest::newRow("read-only folder") << 0666 << 0555 << int(StoreError::Kind::readOnlyStoreFolder) << true;
}

void tst_ModelContextFailures::readOnlyStoreIsRefused()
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

void tst_ModelContextFailures::oversizeValuesNeverBlockOtherSaves()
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

void tst_ModelContextFailures::failedBindIsNeverWrittenAsNull()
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

void tst_ModelContextFailures::damagedBytesNeverThrowIntoCallers()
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

    // Later saves do write the file; the message says only that they leave the unreadable bytes as they are,
    // which they do: a medium whose other fields changed is saved without its bytes becoming empty.
    ModelContext &edited = store.open();
    QSignalSpy editedReadFailed(&edited, &ModelContext::readFailed);
    PostMedia *medium = edited.fetch<PostMedia>().first();
    QCOMPARE(medium->bytesState(PostMedia::Data), ModelObject::BytesState::damaged);
    QVERIFY(editedReadFailed.wait(60000));
    const QString told = editedReadFailed.first().first().toString();
    QVERIFY2(!told.contains(u"n'a pas été modifié"_s) && told.contains(u"telles quelles"_s), qPrintable(told));
    medium->setMimeType(u"video/quicktime"_s);
    edited.save();
    store.close();
    QVERIFY(fileBytes(store.path()) != before);
    ModelContext &again = store.open();
    PostMedia *reread = again.fetch<PostMedia>().first();
    QCOMPARE(reread->mimeType(), u"video/quicktime"_s);
    QCOMPARE(reread->bytesState(PostMedia::Data), ModelObject::BytesState::damaged);
}

void tst_ModelContextFailures::damagedStoreIsNamedDamaged()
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

VESKO_TEST_MAIN(tst_ModelContextFailures)
#include "tst_ModelContextFailures.moc"
