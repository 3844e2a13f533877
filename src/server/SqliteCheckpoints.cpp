/*
 * The constructor opens a second read-write connection, reads through it once, starts the
 * checkpoint thread and only then hooks the watched connection's commits; the destructor undoes
 * these steps in reverse order. committed() and run() share m_wanted and m_stopping under m_mutex.
 */
#include "server/SqliteCheckpoints.h"

#include "server/Database.h"
#include "server/SqliteReaders.h"

#include <QLoggingCategory>

#include <sqlite3.h>

namespace vesko {

Q_LOGGING_CATEGORY(lcSqliteCheckpoints, "vesko.server.database")

SqliteCheckpoints::SqliteCheckpoints(sqlite3 *writer, const QString &path)
    : m_writer(writer)
    , m_own(openSqliteConnection(path, SQLITE_OPEN_READWRITE, "checkpoints"))
{
    // A connection finds the log on its first read; a checkpoint before that would have nothing to copy.
    if (sqlite3_exec(m_own, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string reason = sqlite3_errmsg(m_own);
        // A constructor that throws runs no destructor, so the connection is closed here.
        sqlite3_close(m_own);
        throw DatabaseError("cannot read the database for checkpoints: " + reason);
    }
    m_thread = std::thread([this] { run(); });
    // Hooked last, so a failure in an earlier step leaves no hook pointing at an object that was
    // never built.
    sqlite3_wal_hook(m_writer, &SqliteCheckpoints::committed, this);
}

SqliteCheckpoints::~SqliteCheckpoints()
{
    // Unhooked first, so no commit reaches an object that is being torn down.
    sqlite3_wal_hook(m_writer, nullptr, nullptr);
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    sqlite3_close(m_own);
}

// Called by SQLite after each commit of the watched connection, on its thread: nothing slow here.
int SqliteCheckpoints::committed(void *self, sqlite3 *, const char *, int pages)
{
    auto *checkpoints = static_cast<SqliteCheckpoints *>(self);
    // Example: a commit that leaves 1200 pages in the log wakes the thread, while one that leaves
    // 800 does not.
    if (pages >= thresholdPages) {
        {
            const std::lock_guard lock(checkpoints->m_mutex);
            checkpoints->m_wanted = true;
        }
        checkpoints->m_wake.notify_one();
    }
    return SQLITE_OK;
}

void SqliteCheckpoints::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_wanted || m_stopping; });
        if (m_stopping)
            return;
        // Cleared before the checkpoint, so a commit that passes the threshold meanwhile asks for
        // another checkpoint.
        m_wanted = false;
        // Released during the checkpoint, so committed() never waits for one to finish.
        lock.unlock();
        const int status = sqlite3_wal_checkpoint_v2(m_own, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (status != SQLITE_OK)
            qCWarning(lcSqliteCheckpoints) << "a checkpoint failed:" << sqlite3_errmsg(m_own);
        lock.lock();
    }
}

} // namespace vesko
