#pragma once
// Checkpoints of a WAL database taken on a thread of their own. Left to SQLite, the commit that finds the log past
// its threshold copies the whole log into the database file and syncs it, on the committing thread: with every
// write on the Qt thread, every request waits behind those milliseconds. Here each commit of the watched connection
// only reports the log's size, and past `thresholdPages` a thread with its own connection runs a passive checkpoint
// (it never waits for writers or readers, nor makes them wait); the log starts over as SQLite's own checkpoints
// let it.
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace vesko {

class SqliteCheckpoints {
public:
    static constexpr int thresholdPages = 1000; // SQLite's own default

    // Watches `writer` (a connection to the database file at `path`) from now on, in place of its automatic
    // checkpoints. Throws DatabaseError when the checkpoint connection does not open.
    SqliteCheckpoints(sqlite3 *writer, const QString &path);
    // Stops watching and waits for a running checkpoint.
    ~SqliteCheckpoints();
    SqliteCheckpoints(const SqliteCheckpoints &) = delete;
    SqliteCheckpoints &operator=(const SqliteCheckpoints &) = delete;

private:
    static int committed(void *self, sqlite3 *, const char *, int pages);
    void run();

    sqlite3 *m_writer;
    sqlite3 *m_own = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_wanted = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace vesko
