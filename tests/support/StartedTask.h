#pragma once
// A coroutine started by a test and driven to its end in the background, its value or exception kept for checks.
// Several can run at once; wait() processes events until this one has ended. (QCoro::waitFor never returns when
// the task throws.) The outcome lives in state shared with the coroutine, so a task that ends after the test gave up
// waiting writes into memory that is still there.
#include "model/store/Error.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTest>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace vesko::test {

template <typename T = void>
class StartedTask {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    explicit StartedTask(QCoro::Task<T> task)
        : m_state(std::make_shared<State>())
    {
        drive(m_state, std::move(task));
    }

    bool isDone() const { return m_state->done; }
    // True once ended; false when `timeoutMs` passed first (by default a limit that fits a machine whose cores are
    // all busy: only a task that never ends waits it out). Blocks in the event dispatcher between events, where
    // QTest's polling wait sleeps 10 ms after each pass: a test of many local round trips spent most of its time
    // asleep. Deferred deletions run as in QTest's wait.
    bool wait(int timeoutMs = 120000) const
    {
        if (m_state->done)
            return true;
        const QDeadlineTimer deadline(timeoutMs);
        QTimer wake; // the dispatcher's last wake-up, at the deadline
        wake.setSingleShot(true);
        wake.start(timeoutMs);
        while (!m_state->done && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return m_state->done;
    }
    bool succeeded() const { return m_state->done && !m_state->error; }
    bool failed() const { return m_state->done && m_state->error; }
    const Stored &value() const { return *m_state->value; }
    // The value, or nothing while running or after a failure.
    const std::optional<Stored> &result() const { return m_state->value; }
    std::exception_ptr error() const { return m_state->error; }
    // The French text of a vesko::Error, the what() of anything else, empty without an error.
    QString errorMessage() const
    {
        if (!m_state->error)
            return {};
        try {
            std::rethrow_exception(m_state->error);
        } catch (const Error &error) {
            return error.message();
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        } catch (...) {
        }
        return {};
    }
    // The exception as E, or nothing when the task did not fail with an E.
    template <typename E>
    std::optional<E> errorAs() const
    {
        if (!m_state->error)
            return std::nullopt;
        try {
            std::rethrow_exception(m_state->error);
        } catch (const E &error) {
            return error;
        } catch (...) {
        }
        return std::nullopt;
    }

private:
    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool done = false;
    };

    static QCoro::Task<> drive(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                state->value.emplace();
            } else {
                T value = co_await task;
                state->value.emplace(std::move(value));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }

    std::shared_ptr<State> m_state;
};

template <typename T>
StartedTask<T> start(QCoro::Task<T> task)
{
    return StartedTask<T>(std::move(task));
}

// Starts the task and processes events until it ends or `timeoutMs` passes; isDone() tells which.
template <typename T>
StartedTask<T> runToEnd(QCoro::Task<T> task, int timeoutMs = 120000)
{
    StartedTask<T> started(std::move(task));
    started.wait(timeoutMs);
    return started;
}

// Runs the task to its end and returns its value, or rethrows its exception; throws when it never ends.
template <typename T>
T finish(QCoro::Task<T> task)
{
    StartedTask<T> started(std::move(task));
    if (!started.wait())
        throw std::runtime_error("task did not end");
    if (started.error())
        std::rethrow_exception(started.error());
    if constexpr (!std::is_void_v<T>)
        return started.value();
}

} // namespace vesko::test
