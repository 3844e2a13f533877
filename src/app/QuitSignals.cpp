#include "app/QuitSignals.h"

#include <QPointer>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace vesko {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

// The write end of the pipe, read by the handler; -1 while no instance exists.
volatile sig_atomic_t g_writeEnd = -1;
// What each signal did before, put back when the instance goes.
struct sigaction g_previous[kSignals.size()];
bool g_installed[kSignals.size()] = {};

extern "C" void onQuitSignal(int signal)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request: this one may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

void restoreActions()
{
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (std::exchange(g_installed[i], false))
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
}

} // namespace

QuitSignals::QuitSignals(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    if (::pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    g_writeEnd = m_pipe[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::readPending);

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction before = {};
        if (::sigaction(kSignals[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
            const int error = errno;
            restoreActions();
            g_writeEnd = -1;
            ::close(m_pipe[0]);
            ::close(m_pipe[1]);
            throw std::system_error(error, std::generic_category(), "sigaction");
        }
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

void QuitSignals::endBy(int signal)
{
    restoreActions();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    // Blocked or caught by someone else: the shell's convention for a process a signal ended.
    ::_exit(128 + signal);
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
        for (ssize_t i = 0; i < count && self; ++i) {
            if (m_handler)
                m_handler(bytes[i]);
        }
    }
}

} // namespace vesko
