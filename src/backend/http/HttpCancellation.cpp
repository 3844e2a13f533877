/*
 * Gives every copy of a handle one shared State: a cancelled flag, a counter for subscription ids,
 * and callbacks keyed by id. cancel sets the flag once and drains the callbacks. subscribe refuses
 * once the flag is set, so no callback is registered after it could have run. sleepFor races a
 * single-shot timer against a subscription through a SleepState whose first end wins and resumes
 * the waiting coroutine through resumeLater.
 */
#include "backend/http/HttpCancellation.h"

#include "backend/NetworkError.h"
#include "backend/http/ResumeLater.h"

#include <QMap>
#include <QTimer>

namespace vesko {

struct HttpCancellation::State {
    bool cancelled = false;
    // Ids start at 1, so the 0 that subscribe returns when already cancelled names no callback,
    // and unsubscribe(0) removes nothing.
    quint64 nextId = 1;
    QMap<quint64, Callback> callbacks;
};

HttpCancellation::HttpCancellation()
    : m_state(std::make_shared<State>())
{
}

void HttpCancellation::cancel() const
{
    // A second cancel() returns here, so each callback runs at most once.
    if (std::exchange(m_state->cancelled, true))
        return;
    // A callback may unsubscribe others; run from a copy.
    const QMap<quint64, Callback> callbacks = std::exchange(m_state->callbacks, {});
    for (const Callback &callback : callbacks)
        callback();
}

bool HttpCancellation::isCancelled() const
{
    return m_state->cancelled;
}

quint64 HttpCancellation::subscribe(Callback callback) const
{
    if (m_state->cancelled)
        return 0;
    const quint64 id = m_state->nextId++;
    m_state->callbacks.insert(id, std::move(callback));
    return id;
}

void HttpCancellation::unsubscribe(quint64 id) const
{
    m_state->callbacks.remove(id);
}

HttpCancellation cancelledAfter(std::chrono::milliseconds duration)
{
    HttpCancellation cancellation;
    // The lambda holds its own copy of the handle, which keeps the shared state alive until the
    // timer fires even if the caller drops the returned handle.
    QTimer::singleShot(duration, QCoreApplication::instance(), [cancellation] { cancellation.cancel(); });
    return cancellation;
}

namespace {

// Ends once, on the timer or on cancellation, whichever comes first.
struct SleepState {
    bool ended = false;
    bool cancelled = false;
    std::coroutine_handle<> waiting;

    void end(bool byCancellation)
    {
        if (std::exchange(ended, true))
            return;
        cancelled = byCancellation;
        if (waiting)
            detail::resumeLater(waiting);
    }
};

// Trivially destructible: g++ 12 may destroy a co_await temporary twice when the coroutine then throws.
struct SleepAwaiter {
    SleepState *state;
    bool await_ready() const { return state->ended; }
    void await_suspend(std::coroutine_handle<> waiting) { state->waiting = waiting; }
    void await_resume() const {}
};

} // namespace

QCoro::Task<> sleepFor(std::chrono::milliseconds duration, HttpCancellation cancellation)
{
    if (cancellation.isCancelled())
        throw NetworkError::cancelled();
    // The timer lambda and the subscription both hold the state, so whichever runs after the
    // coroutine is gone still finds it alive.
    auto state = std::make_shared<SleepState>();
    const quint64 subscription = cancellation.subscribe([state] { state->end(true); });
    QTimer::singleShot(duration, QCoreApplication::instance(), [state] { state->end(false); });
    co_await SleepAwaiter{state.get()};
    // This drops the callback so that a later cancel() no longer reaches the finished sleep; if
    // the timer ended it, the ended flag already makes a late end a no-op.
    cancellation.unsubscribe(subscription);
    if (state->cancelled)
        throw NetworkError::cancelled();
}

} // namespace vesko
