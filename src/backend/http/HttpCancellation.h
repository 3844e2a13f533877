#pragma once
// A cancellation handle for requests and waits. Copies share one state: cancel() on any copy ends every request
// and wait that was given one of them, and stays in force (a later request with it fails at once). A default-made
// handle is a fresh one nobody else holds. Main thread only.
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace vesko {

class HttpCancellation {
public:
    using Callback = std::function<void()>;

    HttpCancellation();

    void cancel() const;
    bool isCancelled() const;

    // Runs `callback` once when cancel() is called, from inside cancel(). Returns an id for unsubscribe(); 0 and
    // nothing registered when already cancelled.
    quint64 subscribe(Callback callback) const;
    void unsubscribe(quint64 id) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// A fresh handle that cancels itself once `duration` has passed: a deadline for the requests given it.
HttpCancellation cancelledAfter(std::chrono::milliseconds duration);

// Waits `duration` on the event loop; throws NetworkError (cancelled) when `cancellation` is or becomes cancelled.
// For pollers: their sleeps end with the requests they pace.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration, HttpCancellation cancellation);

} // namespace vesko
