#pragma once
// Runs a QCoro task to its end from a test, inside a local event loop, and keeps its value or its exception.
// The loop gives up after a time-out so a task that never finishes fails the test instead of hanging it.
#include "model/store/Error.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <exception>
#include <optional>

namespace vesko::test {

template <typename T>
struct Outcome {
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;

    bool failed() const { return finished && error; }
    // The French text of a vesko::Error, the what() of anything else, empty without an error.
    QString errorMessage() const
    {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const Error &e) {
            return e.message();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    // The exception as E, or nothing when there is none or it is of another type.
    template <typename E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, Outcome<T> *out, QEventLoop *loop)
{
    try {
        out->value.emplace(co_await task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->finished = true;
    loop->quit();
}
} // namespace detail

template <typename T>
Outcome<T> runTask(QCoro::Task<T> task, int timeoutMs = 15000)
{
    Outcome<T> out;
    QEventLoop loop;
    detail::capture(std::move(task), &out, &loop);
    if (!out.finished) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return out;
}

} // namespace vesko::test
