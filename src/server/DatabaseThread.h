#pragma once
// A second connection to the server's database, used from a thread of its own. Work handed to it runs there one
// piece at a time, in the order it was handed over: a long series of short transactions then never holds the Qt
// thread, and requests go on reading beside it (SQLite readers in WAL mode do not wait for a writer; PostgreSQL
// readers never do). Writers still take turns through the database's own locks. The connection opens with the first
// piece of work and closes on its thread when the object goes, once the work already handed over has run.
//
// Its result (or what it threw) comes back either as a QFuture (run) or to the coroutine that awaits it (call). A
// call is made for a request's path: the thread waits on a condition rather than an event loop, and the results
// that come back together wake the object's own thread once, where their coroutines resume one after the other.
// Those still waiting when the object goes resume in its destructor, once all the work handed over has run: what
// they use afterwards must outlive it.
//
// A private in-memory SQLite database has no second connection: there each piece runs at once, on the given
// connection and the caller's thread.
#include "server/Database.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace vesko {

class DatabaseThread;

// What a call hands back, awaited once by a coroutine on the thread that made the DatabaseThread. The work runs
// whether or not it is awaited.
template <typename Result>
class DatabaseCall {
public:
    // A call already done resumes at once, unless results that came back earlier still wait for their coroutines:
    // it then takes its turn behind them, so coroutines resume in the order their work was handed over.
    bool await_ready() const;
    bool await_suspend(std::coroutine_handle<> waiter);
    Result await_resume()
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*m_state->value);
    }

private:
    friend class DatabaseThread;
    struct Empty {};
    struct State {
        std::mutex mutex;
        bool done = false;
        std::coroutine_handle<> waiter;
        std::optional<std::conditional_t<std::is_void_v<Result>, Empty, Result>> value;
        std::exception_ptr error;
    };
    DatabaseCall(DatabaseThread *owner, std::shared_ptr<State> state)
        : m_owner(owner)
        , m_state(std::move(state))
    {
    }
    DatabaseThread *m_owner;
    std::shared_ptr<State> m_state;
};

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

    // The same, awaited by a coroutine of this object's thread, which resumes on it.
    template <typename Work>
    auto call(Work work) -> DatabaseCall<std::invoke_result_t<Work &, Database &>>
    {
        using Result = std::invoke_result_t<Work &, Database &>;
        using Call = DatabaseCall<Result>;
        auto state = std::make_shared<typename Call::State>();
        post([this, state, work = std::move(work)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work(connection());
                    state->value.emplace();
                } else {
                    state->value.emplace(work(connection()));
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            std::coroutine_handle<> waiter;
            {
                const std::lock_guard lock(state->mutex);
                state->done = true;
                waiter = state->waiter;
            }
            if (waiter)
                resumeLater(waiter);
        });
        return Call(this, std::move(state));
    }

private:
    template <typename>
    friend class DatabaseCall;
    // Runs `task` on the thread (at once where there is no second connection).
    void post(std::function<void()> task);
    // The thread's loop: the tasks in order until the object goes and none is left.
    void serve();
    // Resumes `waiter` on this object's thread (at once where there is no second connection).
    void resumeLater(std::coroutine_handle<> waiter);
    void resumeWaiters();
    bool hasWaiters();
    // The connection the work uses, opened on first use; throws DatabaseError when it cannot open.
    Database &connection();

    Database &m_shared;
    const bool m_separate;
    std::unique_ptr<Database> m_own; // opened, used and closed on the thread only

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;

    std::mutex m_waitersMutex;
    std::vector<std::coroutine_handle<>> m_waiters;
    QObject m_home; // lives on the object's thread: the waiters resume there
    std::unique_ptr<QThread> m_thread;
};

template <typename Result>
bool DatabaseCall<Result>::await_ready() const
{
    {
        const std::lock_guard lock(m_state->mutex);
        if (!m_state->done)
            return false;
    }
    return !m_owner->hasWaiters();
}

template <typename Result>
bool DatabaseCall<Result>::await_suspend(std::coroutine_handle<> waiter)
{
    {
        const std::lock_guard lock(m_state->mutex);
        if (!m_state->done) {
            m_state->waiter = waiter;
            return true;
        }
    }
    if (!m_owner->hasWaiters())
        return false;
    m_owner->resumeLater(waiter);
    return true;
}

} // namespace vesko
