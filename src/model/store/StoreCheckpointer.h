#pragma once
// Copies a store's write-ahead log back into the store file on a thread of its own. SQLite would do it inside the
// commit that takes the log past its threshold, on the thread that saves, where the flush of the file it ends with
// stops the caller for a tenth of a second to a second when the disk has writes pending. Here that commit only
// asks, and the thread checkpoints on a connection of its own (a passive checkpoint, as SQLite's own).
// - The log stays bounded: every commit that leaves it past kThreshold pages asks again, and one that finds it past
//   kCeiling pages (the thread far behind) checkpoints itself, as SQLite would have.
// - Made by the context for its connection, and destroyed before that connection closes: the destructor waits for
//   a checkpoint under way and ends the thread. The last connection's close checkpoints what is left.
// - A checkpoint that fails is logged and asked for again at the next commit past the threshold.
// - The thread starts with the checkpointer; when the system gives none, each commit past the threshold checkpoints
//   itself, as SQLite would.
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace vesko {

class SqliteDatabase;

class StoreCheckpointer {
public:
    // SQLite's own threshold, in pages of the log.
    static constexpr int kThreshold = 1000;
    static constexpr int kCeiling = 16 * kThreshold;

    // Takes over the checkpoints of `db`, the connection to the store file at `path`.
    StoreCheckpointer(SqliteDatabase &db, QString path);
    ~StoreCheckpointer();
    StoreCheckpointer(const StoreCheckpointer &) = delete;
    StoreCheckpointer &operator=(const StoreCheckpointer &) = delete;

    // Called on the thread that checkpoints, right before each checkpoint.
    void setHookForTesting(std::function<void()> hook);

private:
    static int walHook(void *self, sqlite3 *db, const char *name, int pages);
    void ask();
    void run();

    SqliteDatabase &m_db;
    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_asked = false;
    bool m_stopping = false;
    std::function<void()> m_hook;
    std::thread m_thread; // none when it could not be started: the commits checkpoint themselves
};

} // namespace vesko
