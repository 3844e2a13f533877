// The write-ahead log goes back into the store file on a thread of the context's, never inside a save: the save
// that takes the log past SQLite's threshold returns with the log still whole, the thread copies it afterwards, a
// log far past the threshold is checkpointed in the save itself rather than left to grow, and no thread outlives
// the context.
#include "ModelContextTest.h"
#include "model/store/StoreCheckpointer.h"
#include "model/store/ThreadStart.h"
#include "support/TemporaryStore.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kTimeoutMs = 60000;

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

qsizetype threadCount()
{
    return QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Holds the checkpointing thread right before its checkpoint until released, and says where it was called.
class HeldCheckpoints {
public:
    void install(ModelContext &ctx)
    {
        ctx.setCheckpointHookForTesting([this] {
            std::unique_lock lock(m_mutex);
            ++m_calls;
            if (std::this_thread::get_id() == m_main) {
                m_onMain = true;
                return;
            }
            m_released.wait(lock, [this] { return m_open; });
        });
    }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_released.notify_all();
    }
    int calls()
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    bool calledOnMain()
    {
        const std::lock_guard lock(m_mutex);
        return m_onMain;
    }

private:
    const std::thread::id m_main = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
    bool m_onMain = false;
    int m_calls = 0;
};

} // namespace

class tst_StoreCheckpointer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveLeavesTheCheckpointToItsThread();
    void logFarPastTheThresholdIsCheckpointedInTheSave();
    void withoutAThreadTheSaveCheckpoints();
};

void tst_StoreCheckpointer::saveLeavesTheCheckpointToItsThread()
{
    const qsizetype threadsBefore = threadCount();
    HeldCheckpoints held;
    test::TemporaryStore store;
    const auto unblock = qScopeGuard([&] { held.release(); }); // a failed check never leaves the thread held
    const QString wal = store.path() + u"-wal"_s;
    ModelContext &ctx = store.open();
    ctx.setAutosaveEnabled(false);
    held.install(ctx);
    const qint64 pageSize = querySql(store.path(), u"PRAGMA page_size"_s).toLongLong();
    QVERIFY(pageSize > 0);
    // About 1,500 pages of media in one save: past the threshold.
    const qsizetype mediaSize = qsizetype(StoreCheckpointer::kThreshold) * pageSize * 3 / 2;
    {
        makeProject(ctx, u"P"_s, 1, 1, mediaSize);
        const qint64 fileBefore = fileSize(store.path());
        ctx.save();

        // The save is back while the checkpoint waits on its own thread: the log holds the media, the file does not.
        QTRY_VERIFY_WITH_TIMEOUT(held.calls() == 1, kTimeoutMs);
        QVERIFY(!held.calledOnMain());
        QVERIFY2(fileSize(wal) > qint64(StoreCheckpointer::kThreshold) * pageSize,
                 qPrintable(QString::number(fileSize(wal))));
        QCOMPARE(fileSize(store.path()), fileBefore);

        // Released, the thread copies the log into the file.
        held.release();
        QTRY_VERIFY_WITH_TIMEOUT(fileSize(store.path()) > fileBefore + mediaSize, kTimeoutMs);

        // Saves go on as before.
        ctx.fetch<Post>().first()->setTitle(u"Après"_s);
        ctx.save();
    }
    store.close();
    // The context's thread went with it.
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threadsBefore, kTimeoutMs);

    ModelContext &again = store.reopen();
    QCOMPARE(again.fetch<Post>().first()->title(), u"Après"_s);
    const QList<PostMedia *> media = again.fetch<PostMedia>();
    QCOMPARE(media.size(), 1);
    QCOMPARE(media.first()->readableData(), std::optional(randomBytes(mediaSize, 0)));
}

void tst_StoreCheckpointer::logFarPastTheThresholdIsCheckpointedInTheSave()
{
    // The thread is held: a log that reaches the ceiling is not left to grow on, the save checkpoints it.
    HeldCheckpoints held;
    test::TemporaryStore store;
    const auto unblock = qScopeGuard([&] { held.release(); });
    ModelContext &ctx = store.open();
    ctx.setAutosaveEnabled(false);
    held.install(ctx);
    const qint64 pageSize = querySql(store.path(), u"PRAGMA page_size"_s).toLongLong();
    const qsizetype half = qsizetype(StoreCheckpointer::kThreshold) * pageSize;
    makeProject(ctx, u"P"_s, 1, 1, half);
    const qint64 fileBefore = fileSize(store.path());
    ctx.save();
    QTRY_VERIFY_WITH_TIMEOUT(held.calls() == 1, kTimeoutMs);
    QCOMPARE(fileSize(store.path()), fileBefore);

    makeProject(ctx, u"Q"_s, 1, 1, qsizetype(StoreCheckpointer::kCeiling) * pageSize);
    ctx.save();
    QVERIFY2(fileSize(store.path()) > fileBefore + qsizetype(StoreCheckpointer::kCeiling) * pageSize,
             qPrintable(QString::number(fileSize(store.path()))));
    held.release();
    store.close();
    ModelContext &again = store.reopen();
    QCOMPARE(again.fetch<PostMedia>().size(), 2);
    for (PostMedia *medium : again.fetch<PostMedia>())
        QVERIFY(medium->readableData().has_value());
}

void tst_StoreCheckpointer::withoutAThreadTheSaveCheckpoints()
{
    // The system gives no thread when the store opens: the store opens all the same, and the save that takes the
    // log past the threshold checkpoints it itself, as SQLite would.
    ThreadStart::refuseForTesting(true);
    const auto allow = qScopeGuard([] { ThreadStart::refuseForTesting(false); });
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    ctx.setAutosaveEnabled(false);
    const qint64 pageSize = querySql(store.path(), u"PRAGMA page_size"_s).toLongLong();
    const qsizetype mediaSize = qsizetype(StoreCheckpointer::kThreshold) * pageSize * 3 / 2;
    makeProject(ctx, u"P"_s, 1, 1, mediaSize);
    const qint64 fileBefore = fileSize(store.path());
    ctx.save();
    QVERIFY2(fileSize(store.path()) > fileBefore + mediaSize, qPrintable(QString::number(fileSize(store.path()))));
    store.close();
    QCOMPARE(store.reopen().fetch<PostMedia>().first()->readableData(), std::optional(randomBytes(mediaSize, 0)));
}

VESKO_TEST_MAIN(tst_StoreCheckpointer)
#include "tst_StoreCheckpointer.moc"
