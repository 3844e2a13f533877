// One store, one process: a second opening is refused with a French message, from another process as from this
// one, and a holder that dies (even killed) frees the store at once.
#include "support/ChildAnswer.h"
#include "support/TemporaryStore.h"

#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/StoreError.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestMain.h"
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// What an opening attempt in this process gives: "opened", or the error's kind number and message.
QString tryOpen(const QString &path)
{
    try {
        auto ctx = ModelContext::open(path, veskoSchema());
        ctx->setAutosaveEnabled(false);
        return u"opened"_s;
    } catch (const StoreError &e) {
        return u"%1 %2"_s.arg(int(e.kind())).arg(e.message());
    }
}

// Runs tryOpen in a forked process and gives its answer. `asUser`: as an ordinary user when the test runs as root,
// who writes anywhere.
QString tryOpenInChild(const QString &path, bool asUser = false)
{
    return test::answerOfChild([&] { return tryOpen(path); }, asUser);
}

QString refusal(const QString &path)
{
    return u"%1 %2"_s.arg(int(StoreError::Kind::alreadyOpen))
        .arg(StoreError(StoreError::Kind::alreadyOpen, path).message());
}

} // namespace

class tst_StoreLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void secondOpeningIsRefused();
    void killedHolderFreesTheStore();
    void newStoreInReadOnlyFolderNamesTheFolder();
};

void tst_StoreLock::secondOpeningIsRefused()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    ctx.insert(std::make_unique<Project>(u"Premier"_s, u""_s, u""_s, u"000000"_s));
    ctx.save();

    // Another process, and another context of this one, are both turned away while the store is open.
    const QString expected = refusal(store.path());
    QVERIFY2(expected.contains(u"déjà ouverte"_s), qPrintable(expected));
    QCOMPARE(tryOpenInChild(store.path()), expected);
    QCOMPARE(tryOpen(store.path()), expected);
    try {
        ModelContext::open(store.path(), veskoSchema());
        QFAIL("a second opening must be refused");
    } catch (const StoreError &e) {
        QCOMPARE(e.kind(), StoreError::Kind::alreadyOpen);
        QCOMPARE(e.detail(), store.path());
    }
    // Another path to the same file meets the same lock.
    const QString link = store.folder() + u"/lien.store"_s;
    QVERIFY(QFile::link(store.path(), link));
    QCOMPARE(tryOpen(link), expected);
    // So does a second name of the file itself, in another folder, from this process as from another.
    QTemporaryDir elsewhere;
    const QString hardLink = elsewhere.filePath(u"autre-nom.store"_s);
    QCOMPARE(::link(QFile::encodeName(store.path()).constData(), QFile::encodeName(hardLink).constData()), 0);
    const QString refusedThere = refusal(hardLink);
    QVERIFY2(refusedThere.contains(u"Utilise cette fenêtre ou ferme-la"_s), qPrintable(refusedThere));
    QCOMPARE(tryOpen(hardLink), refusedThere);
    QCOMPARE(tryOpenInChild(hardLink), refusedThere);

    // The refused attempts changed nothing: the first context still saves.
    ctx.fetch<Project>().first()->setName(u"Toujours là"_s);
    ctx.save();

    // Once closed, the store opens elsewhere, and the other process sees what was saved.
    store.close();
    QCOMPARE(tryOpenInChild(store.path()), u"opened"_s);
    QCOMPARE(store.open().fetch<Project>().first()->name(), u"Toujours là"_s);
}

void tst_StoreLock::killedHolderFreesTheStore()
{
    test::TemporaryStore store;
    store.open();
    store.close();

    int ready[2];
    QCOMPARE(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        auto ctx = ModelContext::open(store.path(), veskoSchema());
        ctx->insert(std::make_unique<Project>(u"Enfant"_s, u""_s, u""_s, u"000000"_s));
        ctx->save();
        const bool told = write(ready[1], "1", 1) == 1;
        close(ready[1]);
        if (!told)
            _exit(1);
        for (;;)
            pause(); // holds the store until killed
    }
    // Whatever the test's outcome, the holder does not outlive it.
    auto reap = qScopeGuard([child] {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    });
    close(ready[1]);
    char byte = 0;
    QCOMPARE(read(ready[0], &byte, 1), ssize_t(1));
    close(ready[0]);

    QCOMPARE(tryOpen(store.path()), refusal(store.path()));
    reap.dismiss();
    QCOMPARE(kill(child, SIGKILL), 0);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));

    // No stale lock: the store opens at once, with what the killed process had saved.
    ModelContext &ctx = store.open();
    QCOMPARE(ctx.fetchCount<Project>(), 1);
    QCOMPARE(ctx.fetch<Project>().first()->name(), u"Enfant"_s);
}

void tst_StoreLock::newStoreInReadOnlyFolderNamesTheFolder()
{
    QTemporaryDir dir;
    QCOMPARE(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0); // the ordinary user may look inside
    const QString folder = dir.filePath(u"verrouille"_s);
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0555), 0);
    auto restore = qScopeGuard([&] { chmod(QFile::encodeName(folder).constData(), 0700); });

    const QString answer = tryOpenInChild(folder + u"/vesko.store"_s, true);
    QCOMPARE(answer, u"%1 %2"_s.arg(int(StoreError::Kind::readOnlyFolder))
                         .arg(StoreError(StoreError::Kind::readOnlyFolder, folder).message()));
    QVERIFY2(answer.contains(u"Le dossier « "_s + folder + u" » est en lecture seule"_s), qPrintable(answer));
    QVERIFY(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

VESKO_TEST_MAIN(tst_StoreLock)
#include "tst_StoreLock.moc"
