#pragma once
// A second connection to the server's database, used from a thread of its own. Work handed to it runs there one
// piece at a time, in the order it was handed over, and its result (or what it threw) comes back as a QFuture that
// a coroutine awaits: a long series of short transactions then never holds the Qt thread, and requests go on
// reading beside it (SQLite readers in WAL mode do not wait for a writer; PostgreSQL readers never do). Writers
// still take turns through the database's own locks. The connection opens with the first piece of work and closes
// on its thread when the object goes, once the work already handed over has run.
//
// A private in-memory SQLite database has no second connection: there each piece runs at once, on the given
// connection and the caller's thread.
#include "server/Database.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace vesko {

class DatabaseThread {
public:
    // `database` must outlive this object; its configuration is opened again.
    explicit DatabaseThread(Database &database);
    ~DatabaseThread();
    DatabaseThread(const DatabaseThread &) = delete;
    DatabaseThread &operator=(const DatabaseThread &) = delete;

    // Runs `work(Database &)` on the thread's connection. `work` gets copies of what it needs: it runs on another
    // thread, possibly after the caller moved on.
    template <typename Work>
    auto run(Work work) -> QFuture<std::invoke_result_t<Work &, Database &>>
    {
        using Result = std::invoke_result_t<Work &, Database &>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        post([this, promise, work = std::move(work)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>)
                    work(connection());
                else
                    promise->addResult(work(connection()));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

private:
    // Runs `task` on the thread (at once where there is no second connection).
    void post(std::function<void()> task);
    // The connection the work uses, opened on first use; throws DatabaseError when it cannot open.
    Database &connection();

    Database &m_shared;
    const bool m_separate;
    QThread m_thread;
    QObject m_context;               // lives on m_thread: what is posted to it runs there
    std::unique_ptr<Database> m_own; // opened, used and closed on m_thread only
};

} // namespace vesko
