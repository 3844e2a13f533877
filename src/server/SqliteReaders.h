#pragma once
// Read-only connections of SQLite's own interface to the server's database file, for reads that run off the Qt
// thread: readers of a WAL database neither wait for the writer nor for one another, and each sees what was
// committed when its read began. A connection serves one task at a time and keeps its prepared statements; idle
// ones wait for the next task and close with the object, which must outlive every task using it.
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vesko {

class SqliteReader {
public:
    explicit SqliteReader(sqlite3 *db)
        : m_db(db)
    {
    }
    ~SqliteReader();
    SqliteReader(const SqliteReader &) = delete;
    SqliteReader &operator=(const SqliteReader &) = delete;

    sqlite3 *db() const { return m_db; }
    // `sql` (a text that lives as long as the program) prepared on this connection once; the caller resets it and
    // clears its bindings when done. Throws DatabaseError.
    sqlite3_stmt *statement(const char *sql);

private:
    sqlite3 *m_db;
    QHash<const char *, sqlite3_stmt *> m_statements;
};

class SqliteReaders {
public:
    explicit SqliteReaders(QString path);
    ~SqliteReaders();
    SqliteReaders(const SqliteReaders &) = delete;
    SqliteReaders &operator=(const SqliteReaders &) = delete;

    // Runs `work(SqliteReader &)` on a connection of its own (opened when none is idle), from any thread; throws
    // DatabaseError when none opens, and what `work` throws.
    template <typename Work>
    auto read(Work work)
    {
        std::unique_ptr<SqliteReader> reader = acquire();
        const Release release{this, reader};
        return work(*reader);
    }

    // Awaited on `context`'s thread: read(work) runs on one of `threads`, and the awaiting coroutine goes on on
    // `context`'s thread with its result (or what it threw). One task in the pool and one event back, nothing more:
    // this is the path of every large read. Should `context` go first, the coroutine is not resumed.
    template <typename Work>
    auto readOn(QThreadPool &threads, QObject &context, Work work)
    {
        return ReadOn<Work>{this, &threads, &context, std::move(work)};
    }

private:
    struct Release {
        SqliteReaders *readers;
        std::unique_ptr<SqliteReader> &reader;
        ~Release() { readers->release(std::move(reader)); }
    };
    // What readOn() gives: lives in the awaiting coroutine until it goes on, so the pool's task may fill it.
    template <typename Work>
    struct ReadOn {
        using Result = std::invoke_result_t<Work &, SqliteReader &>;
        SqliteReaders *readers;
        QThreadPool *threads;
        QObject *context;
        Work work;
        std::optional<Result> result;
        std::exception_ptr failure;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            threads->start([this, awaiting] {
                try {
                    result.emplace(readers->read(work));
                } catch (...) {
                    failure = std::current_exception();
                }
                QMetaObject::invokeMethod(
                    context, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
            });
        }
        Result await_resume()
        {
            if (failure)
                std::rethrow_exception(failure);
            return std::move(*result);
        }
    };

    std::unique_ptr<SqliteReader> acquire();
    void release(std::unique_ptr<SqliteReader> reader);

    const QString m_path;
    QMutex m_mutex;
    std::vector<std::unique_ptr<SqliteReader>> m_idle;
};

} // namespace vesko
