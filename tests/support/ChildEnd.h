#pragma once
// Runs a piece of a test in a forked child process and tells how that process ended (a signal, or its exit status)
// and what it wrote to standard error on the way: for what ends a whole process, which the test's own must survive.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesko::test {

struct ChildEnd {
    bool ready = false;     // the child said it was ready within the bound
    bool ended = false;     // it ended by itself within the bound (else it was killed)
    int signal = 0;         // the signal it died of; 0 when it exited
    int status = -1;        // its exit status when it exited
    qint64 actToEndMs = -1; // from the parent's act to the child's end
    QByteArray standardError;
};

// Forks; the child runs `work(ready)` with its standard error sent to the parent, calls `ready()` once the parent may
// act on it, and exits with status 0 if `work` returns. The parent, once the child is ready, calls `act(child)`, then
// waits for the child's end: everything within `bound` from the fork, after which the child is killed.
inline ChildEnd endOfChild(const std::function<void(const std::function<void()> &ready)> &work,
                           const std::function<void(pid_t child)> &act, std::chrono::milliseconds bound)
{
    ChildEnd end;
    int errors[2];
    int readiness[2];
    if (pipe(errors) != 0 || pipe(readiness) != 0)
        return end;
    const pid_t child = fork();
    if (child == 0) {
        close(errors[0]);
        close(readiness[0]);
        dup2(errors[1], STDERR_FILENO);
        const auto ready = [fd = readiness[1]] {
            const char byte = 'r';
            [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
        };
        work(ready);
        _exit(0);
    }
    close(errors[1]);
    close(readiness[1]);
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return int(std::max<qint64>(0, bound.count() - clock.elapsed())); };
    pollfd readyPoll{readiness[0], POLLIN, 0};
    char byte = 0;
    while (!end.ready && left() > 0 && poll(&readyPoll, 1, left()) >= 0) {
        const ssize_t count = read(readiness[0], &byte, 1);
        end.ready = count == 1;
        if (count == 0)
            break; // it ended before it was ready
    }
    close(readiness[0]);
    QElapsedTimer fromAct;
    fromAct.start();
    if (end.ready)
        act(child);
    // Its standard error is read until the child and whatever shares the pipe have closed it.
    pollfd errorPoll{errors[0], POLLIN, 0};
    char buffer[512];
    while (left() > 0 && poll(&errorPoll, 1, left()) > 0) {
        const ssize_t count = read(errors[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        end.standardError.append(buffer, qsizetype(count));
    }
    close(errors[0]);
    int status = 0;
    pid_t waited = waitpid(child, &status, WNOHANG);
    while (waited == 0 && left() > 0) {
        pollfd none{-1, 0, 0};
        poll(&none, 0, 20);
        waited = waitpid(child, &status, WNOHANG);
    }
    end.ended = waited == child;
    if (!end.ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return end;
    }
    end.actToEndMs = fromAct.elapsed();
    if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    else if (WIFEXITED(status))
        end.status = WEXITSTATUS(status);
    return end;
}

// Waits until `child` has no signal pending: the one sent is handled. Two of one kind sent before it ran would be one.
inline bool waitUntilSignalsHandled(pid_t child)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(child));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        if (!status.open(QIODevice::ReadOnly))
            return false;
        const QByteArray lines = status.readAll();
        status.close();
        const QRegularExpression pending(QStringLiteral("^(SigPnd|ShdPnd):\\s*0*$"),
                                         QRegularExpression::MultilineOption);
        if (lines.count("Pnd:") == 2 && QString::fromLatin1(lines).count(pending) == 2)
            return true;
        QTest::qWait(20);
    }
    return false;
}

} // namespace vesko::test
