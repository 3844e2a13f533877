#pragma once
// One running coroutine whose outcome several callers wait for at once. A QCoro::Task has a single awaiter; a
// SharedTask runs the task to its end by itself and hands each waiter its own task giving the same value or
// rethrowing the same exception. Copies share the run. Main-thread only.
#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>

namespace vesko {

// Tells the waiters that a shared run has ended. Internal to SharedTask.
class SharedTaskNotifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

template <typename T>
class SharedTask {
public:
    // Starts nothing; `task` must be the already running coroutine to share.
    explicit SharedTask(QCoro::Task<T> task)
        : m_state(std::make_shared<State>())
    {
        drive(m_state, std::move(task));
    }

    bool isFinished() const { return m_state->finished; }
    // A new task per caller: waits for the run's end, then gives its value or throws its exception. A waiter that
    // goes away does not stop the run.
    QCoro::Task<T> result() const { return waitFor(m_state); }

    friend bool operator==(const SharedTask &a, const SharedTask &b) { return a.m_state == b.m_state; }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool finished = false;
        SharedTaskNotifier notifier;
    };

    static QCoro::Task<> drive(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        try {
            T value = co_await task;
            state->value.emplace(std::move(value));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finished = true;
        Q_EMIT state->notifier.finished();
    }

    static QCoro::Task<T> waitFor(std::shared_ptr<State> state)
    {
        if (!state->finished)
            co_await qCoro(&state->notifier, &SharedTaskNotifier::finished);
        if (state->error)
            std::rethrow_exception(state->error);
        // A copy: co_return of a non-const lvalue would be moved from by QCoro, emptying it for the other waiters.
        T copy = *state->value;
        co_return copy;
    }

    std::shared_ptr<State> m_state;
};

} // namespace vesko
