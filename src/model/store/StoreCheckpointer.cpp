#include "model/store/StoreCheckpointer.h"

#include "model/store/SqliteDatabase.h"
#include "model/store/StoreLog.h"
#include "model/store/ThreadStart.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace vesko {

StoreCheckpointer::StoreCheckpointer(SqliteDatabase &db, QString path)
    : m_db(db)
    , m_path(std::move(path))
{
    // Started here rather than at the first request: that comes inside SQLite's commit, which a failure to start
    // a thread must not unwind through. Without a thread, the commits checkpoint themselves, as SQLite would.
    m_thread = ThreadStart::threadOrNone([this] { run(); }, "the store's checkpoints");
    // Takes the place of SQLite's automatic checkpoint, which is itself a hook of this kind.
    sqlite3_wal_hook(m_db.handle(), &StoreCheckpointer::walHook, this);
}

StoreCheckpointer::~StoreCheckpointer()
{
    sqlite3_wal_hook(m_db.handle(), nullptr, nullptr);
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void StoreCheckpointer::setHookForTesting(std::function<void()> hook)
{
    const std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

int StoreCheckpointer::walHook(void *self, sqlite3 *db, const char *name, int pages)
{
    if (pages < kThreshold)
        return SQLITE_OK;
    auto *checkpointer = static_cast<StoreCheckpointer *>(self);
    if (!checkpointer->m_thread.joinable()) {
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    if (pages >= kCeiling) {
        // The thread cannot keep up (or a reader holds the log): the log must not grow without end.
        qCWarning(lcStore) << "the write-ahead log holds" << pages << "pages: checkpointed in the save";
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    checkpointer->ask();
    return SQLITE_OK;
}

void StoreCheckpointer::ask()
{
    {
        const std::lock_guard lock(m_mutex);
        m_asked = true;
    }
    m_wake.notify_one();
}

void StoreCheckpointer::run()
{
    std::unique_ptr<SqliteDatabase> own; // opened at the first checkpoint, closed on this thread
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_asked || m_stopping; });
        if (m_stopping)
            break;
        m_asked = false;
        const std::function<void()> hook = m_hook;
        lock.unlock();
        try {
            if (!own) {
                auto opened = std::make_unique<SqliteDatabase>(m_path, SqliteDatabase::Mode::readWrite);
                // A connection learns that the file is in WAL mode, and opens the log, at its first read: until
                // then a checkpoint does nothing and says it succeeded.
                opened->execute(u"PRAGMA schema_version"_s, StoreError::Kind::cannotOpen);
                own = std::move(opened);
            }
            if (hook)
                hook();
            const int rc = sqlite3_wal_checkpoint_v2(own->handle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                                     nullptr);
            // Busy: another connection is checkpointing (the closing one, or a save past the ceiling).
            if (rc == SQLITE_BUSY)
                qCDebug(lcStore) << "checkpoint left to another connection";
            else if (rc != SQLITE_OK)
                qCWarning(lcStore) << "checkpoint failed:" << sqlite3_errmsg(own->handle());
        } catch (const StoreError &e) {
            qCWarning(lcStore) << "cannot open the store to checkpoint it:" << e.message();
        } catch (const std::exception &e) {
            qCWarning(lcStore) << "checkpoint failed:" << e.what();
        }
        lock.lock();
    }
    lock.unlock();
    own.reset();
}

} // namespace vesko
