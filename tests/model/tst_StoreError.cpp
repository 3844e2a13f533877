// What the user reads when the store fails: French reasons a person can act on, never SQLite's or Qt's English
// texts (those go to the log), and a full disk named as such even when SQLite only says "write error".
#include "support/TemporaryStore.h"

#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/StoreError.h"
#include "support/TestMain.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include "support/TestMain.h"
#include <cerrno>
#include <sqlite3.h>
#include <unistd.h>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// Runs sql on its own SQLite connection, separate from the store's, and returns SQLite's error
// text or an empty string on success. The file is opened read-write without the create flag, so it
// must already exist.
QString execSql(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char *error = nullptr;
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString message = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    return message;
}

// Log lines of the store's category, caught while a test needs them.
QStringList g_log;
// The handler that was in place before catchStoreLog; every message is passed on to it so the
// usual output goes on.
QtMessageHandler g_previousHandler = nullptr;
// Keeps messages of the vesko.store category in g_log and forwards every message, kept or not.
void catchStoreLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "vesko.store") == 0)
        g_log.append(message);
    g_previousHandler(type, context, message);
}

// Writes to the shared-memory index fail as on a full disk; every other write goes through.
using PwriteFunction = ssize_t (*)(int, const void *, size_t, off_t);
// The VFS's own functions, saved before the replacements go in, so writes to other files still
// reach the disk.
PwriteFunction g_realPwrite = nullptr;
PwriteFunction g_realPwrite64 = nullptr;
using WriteFunction = ssize_t (*)(int, const void *, size_t);
WriteFunction g_realWrite = nullptr;

// Reads from /proc, on Linux, the path that the descriptor points to and tells whether it ends
// with -shm. readlink adds no terminating zero, so only its n bytes are used, and a failed
// readlink returns -1 and gives false.
bool isSharedMemoryFile(int fd)
{
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
    return n > 4 && QByteArray(target, n).endsWith("-shm");
}

// For the shared-memory index, fails as a full disk does, with errno ENOSPC and -1; every other
// write goes to the saved pwrite.
ssize_t fullDiskPwrite(int fd, const void *data, size_t size, off_t offset)
{
    if (isSharedMemoryFile(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return g_realPwrite(fd, data, size, offset);
}

ssize_t fullDiskPwrite64(int fd, const void *data, size_t size, off_t offset)
{
    if (isSharedMemoryFile(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return g_realPwrite64(fd, data, size, offset);
}

ssize_t fullDiskWrite(int fd, const void *data, size_t size)
{
    if (isSharedMemoryFile(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return g_realWrite(fd, data, size);
}

} // namespace

class tst_StoreError : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void sqliteCodesGiveFrenchReasons_data();
    void sqliteCodesGiveFrenchReasons();
    void failedWriteReasons_data();
    void failedWriteReasons();
    void fullDiskAtOpening();
    void directoryInsteadOfFile();
    void constraintFailureIsFrenchAndLogged();
};

void tst_StoreError::sqliteCodesGiveFrenchReasons_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("systemError");
    QTest::addColumn<QString>("reason");
    // Plain SQLITE_FULL is read as a full disk without a system error.
    QTest::newRow("full") << SQLITE_FULL << 0 << u"le disque est plein"_s;
    // For I/O errors the system error decides: ENOSPC or EDQUOT name a full disk, while EIO on the
    // same code gives the general write error.
    QTest::newRow("shared memory on a full disk") << SQLITE_IOERR_SHMSIZE << ENOSPC << u"le disque est plein"_s;
    QTest::newRow("write on a full quota") << SQLITE_IOERR_WRITE << EDQUOT << u"le disque est plein"_s;
    QTest::newRow("other write error") << SQLITE_IOERR_WRITE << EIO << u"erreur d'écriture sur le disque"_s;
    QTest::newRow("directory") << SQLITE_CANTOPEN_ISDIR << 0 << u"le chemin désigne un dossier, pas un fichier"_s;
    QTest::newRow("corrupt") << SQLITE_CORRUPT << 0 << u"le fichier est endommagé"_s;
    QTest::newRow("too big") << SQLITE_TOOBIG << 0
                             << u"une valeur dépasse la taille maximale que la base de données peut garder"_s;
    // A code with no reason of its own gives a general sentence with its number; SQLITE_MISMATCH
    // is 20.
    QTest::newRow("unknown code") << SQLITE_MISMATCH << 0 << u"erreur interne de la base de données (code 20)"_s;
}

// Only the code and the system error shape the result; the English text passed in never shows in
// it.
void tst_StoreError::sqliteCodesGiveFrenchReasons()
{
    QFETCH(int, code);
    QFETCH(int, systemError);
    QFETCH(QString, reason);
    QCOMPARE(StoreError::reasonForSqliteCode(code, u"some English text from SQLite"_s, systemError), reason);
}

void tst_StoreError::failedWriteReasons_data()
{
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<QString>("reason");
    const QString full = u"le disque est plein"_s;
    const QString readOnly = u"le dossier ou le fichier est en lecture seule"_s;
    // Every row needs 70,000 bytes: 1000 available in a writable place gives the full disk.
    QTest::newRow("full") << false << true << false << qint64(1000) << full;
    QTest::newRow("read-only with room") << false << true << true << qint64(1'000'000'000) << readOnly;
    // A read-only volume is often nearly full: it is its being read-only that stopped the write.
    QTest::newRow("read-only with little room") << false << true << true << qint64(1000) << readOnly;
    QTest::newRow("read-only, room unknown") << false << true << true << qint64(-1) << readOnly;
    // A folder in the file's place gives its own reason, even though the row also says read-only
    // and no room.
    QTest::newRow("folder in the file's place") << true << true << true << qint64(0)
                                                << u"le chemin désigne un dossier, "
                                                   u"pas un fichier"_s;
    // With the folder missing, that is the reason given, even with 0 bytes available.
    QTest::newRow("no folder") << false << false << false << qint64(0)
                               << u"le fichier ne peut pas être ouvert ou créé (dossier absent ou en lecture seule)"_s;
    // Room and write access with no other cause leave only the general write error.
    QTest::newRow("room, writable") << false << true << false << qint64(1'000'000'000)
                                    << u"erreur d'écriture sur le disque"_s;
}

void tst_StoreError::failedWriteReasons()
{
    QFETCH(bool, isDirectory);
    QFETCH(bool, folderExists);
    QFETCH(bool, readOnly);
    QFETCH(qint64, available);
    QFETCH(QString, reason);
    StoreError::FailedWriteFacts facts;
    facts.isDirectory = isDirectory;
    facts.folderExists = folderExists;
    facts.readOnly = readOnly;
    facts.bytesAvailable = available;
    facts.bytesNeeded = 70'000;
    QCOMPARE(StoreError::reasonForFailedWrite(facts), reason);
}

void tst_StoreError::fullDiskAtOpening()
{
    test::TemporaryStore store;
    // The store is made and closed first, so the failing open below works on a file that already
    // exists.
    store.open().insert(std::make_unique<Project>(u"P"_s, u""_s, u""_s, u"000000"_s));
    store.close();

    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    QVERIFY(vfs && vfs->xSetSystemCall);
    // The real functions are saved before they are replaced, since the replacements call them for
    // every file other than -shm.
    g_realPwrite = reinterpret_cast<PwriteFunction>(vfs->xGetSystemCall(vfs, "pwrite"));
    g_realPwrite64 = reinterpret_cast<PwriteFunction>(vfs->xGetSystemCall(vfs, "pwrite64"));
    g_realWrite = reinterpret_cast<WriteFunction>(vfs->xGetSystemCall(vfs, "write"));
    vfs->xSetSystemCall(vfs, "pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&fullDiskPwrite));
    vfs->xSetSystemCall(vfs, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&fullDiskPwrite64));
    vfs->xSetSystemCall(vfs, "write", reinterpret_cast<sqlite3_syscall_ptr>(&fullDiskWrite));
    QString message;
    // A success is recorded as <opened>, so a failing check prints that instead of an empty
    // message.
    try {
        store.open();
        message = u"<opened>"_s;
    } catch (const StoreError &e) {
        message = e.message();
    }
    // Closed and the calls restored before the check, since a failed QVERIFY returns at once and
    // would leave writes failing for the rest of the run.
    store.close();
    vfs->xSetSystemCall(vfs, nullptr, nullptr); // every system call back to its default
    QVERIFY2(message.contains(u"le disque est plein"_s), qPrintable(message));

    // With room again the same store opens.
    QCOMPARE(store.open().fetchCount<Project>(), 1);
}

void tst_StoreError::directoryInsteadOfFile()
{
    test::TemporaryStore store;
    QVERIFY(QDir().mkpath(store.path()));
    try {
        ModelContext::open(store.path(), veskoSchema());
        // Reached only if opening a folder did not throw.
        QFAIL("a folder is no store");
    } catch (const StoreError &e) {
        QCOMPARE(e.kind(), StoreError::Kind::cannotOpen);
        QVERIFY2(e.message().contains(u"dossier"_s), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(u"directory"_s), qPrintable(e.message()));
    }
}

void tst_StoreError::constraintFailureIsFrenchAndLogged()
{
    // Another program writes the row the store would insert next: the save fails, in French, and the
    // technical text is kept in the log.
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    ctx.insert(std::make_unique<Project>(u"Un"_s, u""_s, u""_s, u"000000"_s));
    ctx.save();
    // Written under pk 2 through a separate connection that the context does not see; an empty
    // result means SQLite accepted it.
    QCOMPARE(execSql(store.path(), u"INSERT INTO Project (pk, name) VALUES (2, 'Intrus')"_s), QString());
    ctx.insert(std::make_unique<Project>(u"Deux"_s, u""_s, u""_s, u"000000"_s));

    g_log.clear();
    // Installed only around the save and removed before the checks, so a failing check does not
    // leave it in place.
    g_previousHandler = qInstallMessageHandler(catchStoreLog);
    QString message;
    try {
        ctx.save();
    } catch (const StoreError &e) {
        message = e.message();
    }
    qInstallMessageHandler(g_previousHandler);
    QVERIFY2(message.contains(u"Impossible d'enregistrer"_s), qPrintable(message));
    QVERIFY2(!message.contains(u"constraint"_s, Qt::CaseInsensitive), qPrintable(message));
    // The English constraint text shows up only in the log.
    QVERIFY2(g_log.join(u'\n').contains(u"UNIQUE constraint failed"_s), qPrintable(g_log.join(u'\n')));
    // The failed save leaves the insert pending, so the change is not lost.
    QVERIFY(ctx.hasChanges());
}

VESKO_TEST_MAIN(tst_StoreError)
#include "tst_StoreError.moc"
