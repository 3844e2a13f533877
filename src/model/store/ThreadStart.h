#pragma once
// Starting work on a thread of its own without depending on getting one. The system may refuse a thread (a limit on
// a user's processes, a container's cap on tasks): the standard library then throws std::system_error, which would
// otherwise end the application. Here that refusal is logged and the work goes on without the thread: run on the
// caller's thread at once, or left out by a caller that can do without it.
#include <functional>
#include <future>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace vesko {

class ThreadStart {
public:
    // `work` on a thread of its own; when none can be started, run here and now, its future then ready (holding the
    // work's result or exception either way). `work` must be copyable: the copy is what a thread would run, the
    // original what runs here.
    template <typename Work>
    static std::future<std::invoke_result_t<Work &>> inBackgroundOrHere(Work work, const char *what)
    {
        try {
            throwWhileRefused();
            return std::async(std::launch::async, work);
        } catch (const std::system_error &e) {
            logRefusal(what, e, "runs on the caller's thread");
        }
        std::packaged_task<std::invoke_result_t<Work &>()> here(std::move(work));
        auto done = here.get_future();
        here();
        return done;
    }

    // A thread running `work`, or an empty (not joinable) one when none can be started: the caller does without.
    template <typename Thread = std::thread>
    static Thread threadOrNone(std::function<void()> work, const char *what)
    {
        try {
            throwWhileRefused();
            return Thread(std::move(work));
        } catch (const std::system_error &e) {
            logRefusal(what, e, "goes without it");
        }
        return Thread();
    }

    // Tests: while set, no thread is started here, as when the system gives none.
    static void refuseForTesting(bool refuse);

private:
    static void throwWhileRefused();
    static void logRefusal(const char *what, const std::system_error &e, const char *then);
};

} // namespace vesko
