#include "app/QuitSignals.h"

#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace vesko {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

// The write end of the pipe, read by the handler; -1 while no instance exists.
volatile sig_atomic_t g_writeEnd = -1;
// What each signal, and the alarm, did before, put back when the instance goes.
struct sigaction g_previous[kSignals.size()];
bool g_installed[kSignals.size()] = {};
struct sigaction g_previousAlarm;
bool g_alarmInstalled = false;

// Read by the handlers, which only use what is lock-free.
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free
              && std::atomic<int>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free);
// The signals written to the pipe and those the loop read: the loop does not run while they differ.
std::atomic<unsigned> g_written{0};
std::atomic<unsigned> g_read{0};
// When the oldest unread signal came (CLOCK_MONOTONIC, in nanoseconds), and which it was.
std::atomic<std::int64_t> g_unreadSince{0};
std::atomic<int> g_unreadSignal{0};
std::atomic<unsigned> g_unreadBoundSeconds{60};

// The last words, in two buffers: the one shown is never written, the other is filled and then shown.
char g_words[2][QuitSignals::lastWordsLimit];
std::atomic<std::size_t> g_wordsSize[2] = {0, 0};
std::atomic<int> g_wordsShown{0};

constexpr std::int64_t kSameRequestNanoseconds =
    std::chrono::duration_cast<std::chrono::nanoseconds>(QuitSignals::sameRequestMoment).count();

std::int64_t steadyNow()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Written only as far as standard error takes it at once: on a full pipe nobody reads, a blocking write would hold a
// handler that has every signal masked, and nothing, not even the alarm, would end the process any more. The status
// flags of standard error belong to everyone who shares it, so none is changed here: each piece leaves only once
// poll() finds room, and is no larger than PIPE_BUF, which a pipe with room takes whole.
void writeLastWords()
{
    const int shown = g_wordsShown.load();
    const std::size_t size = g_wordsSize[shown].load();
    std::size_t done = 0;
    while (done < size) {
        pollfd room{STDERR_FILENO, POLLOUT, 0};
        const int ready = ::poll(&room, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 1 || (room.revents & POLLOUT) == 0)
            break;
        const ssize_t count = ::write(STDERR_FILENO, g_words[shown] + done,
                                      std::min<std::size_t>(size - done, PIPE_BUF));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += std::size_t(count);
    }
}

// Async-signal-safe: from a handler as from the main thread.
[[noreturn]] void endNow(int signal)
{
    writeLastWords();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // Inside its own handler the signal is blocked: once unblocked, the one raised is delivered at once.
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    ::raise(signal);
    // Caught by someone else: the shell's convention for a process a signal ended.
    ::_exit(128 + signal);
}

extern "C" void onQuitSignal(int signal)
{
    const int saved = errno;
    const std::int64_t now = steadyNow();
    if (g_written.load() != g_read.load()) {
        // The loop has not read the one before: it may never. The same signal again, or one after the moment, is
        // someone who cannot wait any longer.
        if (signal == g_unreadSignal.load() || now - g_unreadSince.load() > kSameRequestNanoseconds)
            endNow(signal);
    } else {
        g_unreadSince.store(now);
        g_unreadSignal.store(signal);
        ::alarm(g_unreadBoundSeconds.load());
    }
    g_written.fetch_add(1);
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request: this one may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

// The alarm set by the last signal the loop had not read: ends the process if it still has not.
extern "C" void onUnreadAlarm(int)
{
    const int saved = errno;
    if (g_written.load() != g_read.load())
        endNow(g_unreadSignal.load());
    errno = saved;
}

void restoreActions()
{
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (std::exchange(g_installed[i], false))
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    if (std::exchange(g_alarmInstalled, false)) {
        ::alarm(0);
        ::sigaction(SIGALRM, &g_previousAlarm, nullptr);
    }
}

} // namespace

QuitSignals::QuitSignals(Handler handler, std::chrono::milliseconds unreadBound, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    if (::pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    setUnreadBound(unreadBound);
    g_written.store(0);
    g_read.store(0);
    g_writeEnd = m_pipe[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::readPending);

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    sigaddset(&action.sa_mask, SIGALRM);
    struct sigaction alarmAction = action;
    alarmAction.sa_handler = onUnreadAlarm;
    const auto fail = [this](int error, const char *what) {
        restoreActions();
        g_writeEnd = -1;
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
        throw std::system_error(error, std::generic_category(), what);
    };
    // The alarm first: once a signal is caught, its alarm must end the process.
    if (::sigaction(SIGALRM, &alarmAction, &g_previousAlarm) != 0)
        fail(errno, "sigaction");
    g_alarmInstalled = true;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction before = {};
        if (::sigaction(kSignals[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(kSignals[i], &action, &g_previous[i]) != 0)
            fail(errno, "sigaction");
        g_installed[i] = true;
    }
}

QuitSignals::~QuitSignals()
{
    restoreActions();
    g_writeEnd = -1;
    m_notifier.reset();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void QuitSignals::setUnreadBound(std::chrono::milliseconds bound)
{
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(bound).count();
    g_unreadBoundSeconds.store(unsigned(std::max<std::int64_t>(1, seconds)));
}

void QuitSignals::setLastWords(const QByteArray &words)
{
    QByteArray kept = words;
    if (!kept.isEmpty() && !kept.endsWith('\n'))
        kept.append('\n');
    if (std::size_t(kept.size()) > lastWordsLimit) {
        static const QByteArray cut = QByteArrayLiteral("…\n");
        const qsizetype lineEnd = kept.lastIndexOf('\n', qsizetype(lastWordsLimit) - cut.size() - 1);
        kept = kept.left(lineEnd + 1) + cut;
    }
    const int next = 1 - g_wordsShown.load();
    g_wordsSize[next].store(0);
    std::memcpy(g_words[next], kept.constData(), std::size_t(kept.size()));
    g_wordsSize[next].store(std::size_t(kept.size()));
    g_wordsShown.store(next);
}

void QuitSignals::endBy(int signal)
{
    restoreActions();
    endNow(signal);
}

void QuitSignals::readPending()
{
    // The handler may end this watcher.
    QPointer<QuitSignals> self(this);
    unsigned char bytes[16];
    while (self) {
        const ssize_t count = ::read(m_pipe[0], bytes, sizeof bytes);
        if (count <= 0)
            break;
        g_read.fetch_add(unsigned(count));
        for (ssize_t i = 0; i < count && self; ++i) {
            if (m_handler)
                m_handler(bytes[i]);
        }
    }
}

} // namespace vesko
