// Work handed to a second connection on a thread of its own: it runs away from the caller's thread, one piece after
// the other in the order given, with its value or its failure handed back; while it holds a write transaction the
// caller's connection still reads what was committed; what was handed over before the object goes still runs; a
// private in-memory database, which has no second connection, runs the work in place. Awaited calls resume their
// coroutines on the caller's thread, in the order they were handed over.
#include "server/DatabaseThread.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <QDir>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <numeric>
#include <vector>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_DatabaseThread : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void workRunsElsewhereInOrder();
    void readsGoOnWhileItsTransactionIsOpen();
    void failuresComeBackAsThrown();
    void workHandedOverBeforeTheEndStillRuns();
    void inMemoryDatabaseRunsInPlace();
    void awaitedCallsResumeOnTheCallersThread();
    void aCallDoneBeforeItIsAwaitedWaitsForEarlierResults();

private:
    int rows(Database &db) { return db.scalar(u"SELECT COUNT(*) FROM samples"_s)->toInt(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

void tst_DatabaseThread::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    DatabaseConfig config;
    config.path = m_dir->filePath(u"thread.db"_s);
    m_db = std::make_unique<Database>(config);
    m_db->exec(u"CREATE TABLE samples (value INTEGER NOT NULL)"_s);
}

void tst_DatabaseThread::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

void tst_DatabaseThread::workRunsElsewhereInOrder()
{
    DatabaseThread thread(*m_db);
    std::vector<int> order;
    QList<QFuture<QThread *>> runs;
    for (int i = 0; i < 20; ++i)
        runs.append(thread.run([this, i, &order](Database &db) {
            if (&db == m_db.get())
                throw std::logic_error("ran on the caller's connection");
            db.run(u"INSERT INTO samples (value) VALUES (?)"_s, {i});
            order.push_back(i);
            return QThread::currentThread();
        }));
    QThread *const worker = runs.first().result();
    QVERIFY(worker != QThread::currentThread());
    for (const QFuture<QThread *> &run : std::as_const(runs))
        QCOMPARE(run.result(), worker);
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(order, expected);
    QCOMPARE(rows(*m_db), 20);
}

void tst_DatabaseThread::readsGoOnWhileItsTransactionIsOpen()
{
    m_db->run(u"INSERT INTO samples (value) VALUES (1)"_s);
    DatabaseThread thread(*m_db);
    QSemaphore inside;
    QSemaphore release;
    QFuture<void> held = thread.run([&](Database &db) {
        db.transaction([&] {
            db.run(u"INSERT INTO samples (value) VALUES (2)"_s);
            inside.release();
            release.tryAcquire(1, 10'000);
        });
    });
    QVERIFY(inside.tryAcquire(1, 10'000));
    // The caller's connection reads beside the open transaction and sees only what was committed.
    QCOMPARE(rows(*m_db), 1);
    release.release();
    held.waitForFinished();
    QCOMPARE(rows(*m_db), 2);
}

void tst_DatabaseThread::failuresComeBackAsThrown()
{
    DatabaseThread thread(*m_db);
    const QFuture<int> failed = thread.run([](Database &db) {
        db.transaction([&] {
            db.run(u"INSERT INTO samples (value) VALUES (1)"_s);
            db.run(u"INSERT INTO missing (value) VALUES (1)"_s);
        });
        return 1;
    });
    QVERIFY_THROWS_EXCEPTION(DatabaseError, failed.result());
    QCOMPARE(rows(*m_db), 0); // rolled back
    // The connection serves the next piece of work.
    QCOMPARE(thread.run([this](Database &db) { return rows(db); }).result(), 0);

    // A connection that cannot open is the failure of the work that needed it.
    DatabaseConfig unreachable;
    unreachable.path = m_dir->filePath(u"gone/thread.db"_s);
    QVERIFY(QDir().mkpath(m_dir->filePath(u"gone"_s)));
    Database vanishing(unreachable);
    QVERIFY(QDir(m_dir->filePath(u"gone"_s)).removeRecursively());
    DatabaseThread orphan(vanishing);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, orphan.run([](Database &) { return 1; }).result());
}

void tst_DatabaseThread::workHandedOverBeforeTheEndStillRuns()
{
    {
        DatabaseThread thread(*m_db);
        for (int i = 0; i < 50; ++i)
            thread.run([i](Database &db) { db.run(u"INSERT INTO samples (value) VALUES (?)"_s, {i}); });
    }
    QCOMPARE(rows(*m_db), 50);
}

void tst_DatabaseThread::inMemoryDatabaseRunsInPlace()
{
    DatabaseConfig config;
    config.path = u":memory:"_s;
    Database memory(config);
    memory.exec(u"CREATE TABLE samples (value INTEGER NOT NULL)"_s);
    DatabaseThread thread(memory);
    const QFuture<QThread *> ran = thread.run([&memory](Database &db) {
        if (&db != &memory)
            throw std::logic_error("another connection sees another database");
        db.run(u"INSERT INTO samples (value) VALUES (1)"_s);
        return QThread::currentThread();
    });
    QVERIFY(ran.isFinished());
    QCOMPARE(ran.result(), QThread::currentThread());
    QCOMPARE(rows(memory), 1);
}

namespace {

struct Resumed {
    int value = 0;
    QThread *ranOn = nullptr;
    QThread *resumedOn = nullptr;
};

// Awaits a call that inserts `value` and hands back the thread it ran on. The work releases `ran` once done; with
// `awaitOnceRun`, the coroutine waits for that before it awaits, so the call is already done when awaited.
QCoro::Task<Resumed> insertAndAwait(DatabaseThread &thread, int value, std::vector<int> &resumedOrder,
                                    QSemaphore *ran = nullptr, bool awaitOnceRun = false)
{
    DatabaseCall<QThread *> call = thread.call([value, ran](Database &db) {
        db.run(u"INSERT INTO samples (value) VALUES (?)"_s, {value});
        if (ran)
            ran->release();
        return QThread::currentThread();
    });
    if (awaitOnceRun)
        ran->acquire();
    QThread *const ranOn = co_await call;
    resumedOrder.push_back(value);
    co_return Resumed{value, ranOn, QThread::currentThread()};
}

QCoro::Task<int> awaitFailure(DatabaseThread &thread)
{
    DatabaseCall<int> call = thread.call([](Database &db) {
        db.run(u"INSERT INTO missing (value) VALUES (1)"_s);
        return 1;
    });
    co_return co_await call;
}

} // namespace

void tst_DatabaseThread::awaitedCallsResumeOnTheCallersThread()
{
    DatabaseThread thread(*m_db);
    // Many calls at once: their results come back together and resume each coroutine, in the order handed over,
    // on this thread.
    std::vector<int> resumedOrder;
    std::vector<StartedTask<Resumed>> tasks;
    for (int i = 0; i < 40; ++i)
        tasks.push_back(start(insertAndAwait(thread, i, resumedOrder)));
    for (int i = 0; i < 40; ++i) {
        QVERIFY(tasks[size_t(i)].wait());
        QVERIFY(tasks[size_t(i)].succeeded());
        const Resumed &resumed = tasks[size_t(i)].value();
        QCOMPARE(resumed.value, i);
        QVERIFY(resumed.ranOn != QThread::currentThread());
        QCOMPARE(resumed.resumedOn, QThread::currentThread());
    }
    std::vector<int> expected(40);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(resumedOrder, expected);
    QCOMPARE(rows(*m_db), 40);

    const StartedTask<int> failed = runToEnd(awaitFailure(thread));
    QVERIFY(failed.failed());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, std::rethrow_exception(failed.error()));

    // A call still waited for when the object goes runs to its end, and its coroutine resumes before the object is
    // gone.
    std::vector<int> late;
    std::optional<StartedTask<Resumed>> lastCall;
    {
        DatabaseThread ending(*m_db);
        lastCall.emplace(start(insertAndAwait(ending, 100, late)));
    }
    QVERIFY(lastCall->isDone());
    QCOMPARE(lastCall->value().value, 100);
    QCOMPARE(late, std::vector<int>{100});
    QCOMPARE(rows(*m_db), 41);

    // Without a second connection the call has run before it is awaited: the coroutine goes straight on.
    DatabaseConfig config;
    config.path = u":memory:"_s;
    Database memory(config);
    memory.exec(u"CREATE TABLE samples (value INTEGER NOT NULL)"_s);
    DatabaseThread inPlace(memory);
    std::vector<int> order;
    const StartedTask<Resumed> atOnce = start(insertAndAwait(inPlace, 7, order));
    QVERIFY(atOnce.isDone());
    QCOMPARE(atOnce.value().ranOn, QThread::currentThread());
    QCOMPARE(rows(memory), 1);
}

void tst_DatabaseThread::aCallDoneBeforeItIsAwaitedWaitsForEarlierResults()
{
    DatabaseThread thread(*m_db);
    std::vector<int> resumedOrder;
    QSemaphore earlier;
    std::vector<StartedTask<Resumed>> tasks;
    tasks.push_back(start(insertAndAwait(thread, 0, resumedOrder, &earlier)));
    tasks.push_back(start(insertAndAwait(thread, 1, resumedOrder, &earlier)));
    // Both have run and wait to resume on this thread, which has not gone back to its event loop yet.
    earlier.acquire(2);
    QSemaphore later;
    tasks.push_back(start(insertAndAwait(thread, 2, resumedOrder, &later, true)));
    for (StartedTask<Resumed> &task : tasks)
        QVERIFY(task.wait());
    QCOMPARE(resumedOrder, (std::vector<int>{0, 1, 2}));
}

VESKO_TEST_MAIN(tst_DatabaseThread)
#include "tst_DatabaseThread.moc"
