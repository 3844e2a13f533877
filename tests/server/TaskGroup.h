#pragma once
// Coroutines a test starts together and lets run on the event loop until the last one ends. wait() blocks in the
// event dispatcher and wakes when the last task ends, where QTest's polling waits (and StartedTask's) sleep 10 ms
// after each pass over the events: a test made of thousands of local round trips in a row spent most of its
// minutes in those pauses.
#include "model/store/Error.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace vesko::test {

class TaskGroup {
public:
    // Starts `task` at once; its value once it ended (nothing for a task of no value, or one that threw).
    template <typename T>
    std::shared_ptr<std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>>> start(QCoro::Task<T> task)
    {
        auto value = std::make_shared<std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>>>();
        ++m_state->running;
        drive(m_state, value, std::move(task));
        return value;
    }

    // Processes events until every task started so far ended (true) or `timeoutMs` passed (false).
    bool wait(int timeoutMs) const
    {
        if (m_state->running == 0)
            return true;
        QEventLoop loop;
        m_state->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_state->loop = nullptr;
        return m_state->running == 0;
    }

    // What the tasks that threw said, in the order they ended.
    QStringList errors() const
    {
        QStringList texts;
        for (const std::exception_ptr &error : std::as_const(m_state->errors)) {
            try {
                std::rethrow_exception(error);
            } catch (const Error &thrown) {
                texts.append(thrown.message());
            } catch (const std::exception &thrown) {
                texts.append(QString::fromUtf8(thrown.what()));
            } catch (...) {
                texts.append(QStringLiteral("unknown exception"));
            }
        }
        return texts;
    }
    // The first exception a task threw; nothing when none did.
    std::exception_ptr firstError() const { return m_state->errors.isEmpty() ? nullptr : m_state->errors.first(); }

private:
    struct State {
        int running = 0;
        QPointer<QEventLoop> loop;
        QList<std::exception_ptr> errors;
    };

    template <typename Value, typename T>
    static QCoro::Task<> drive(std::shared_ptr<State> state, std::shared_ptr<Value> value, QCoro::Task<T> task)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                value->emplace();
            } else {
                T result = co_await task;
                value->emplace(std::move(result));
            }
        } catch (...) {
            state->errors.append(std::current_exception());
        }
        if (--state->running == 0 && state->loop)
            state->loop->quit();
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Runs `task` alone to its end and returns its value, or rethrows its exception; throws when it never ends.
template <typename T>
T settle(QCoro::Task<T> task, int timeoutMs = 15000)
{
    TaskGroup group;
    const auto value = group.start(std::move(task));
    if (!group.wait(timeoutMs))
        throw std::runtime_error("task did not end");
    if (group.firstError())
        std::rethrow_exception(group.firstError());
    if constexpr (!std::is_void_v<T>)
        return std::move(**value);
}

} // namespace vesko::test
