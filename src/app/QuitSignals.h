#pragma once
// The ends of the application the system asks for: SIGTERM (the session's end, a service manager stopping it),
// SIGHUP (the terminal or the session gone) and SIGINT (Ctrl+C in a terminal). Their handler writes the signal's
// number into a pipe (non-blocking, closed at exec, errno kept, interrupted calls restarted); the event loop reads it
// and hands each signal to `handler`, so everything else runs on the main thread as any other request does. Not
// signalfd: it needs the signals blocked, and the blocked mask would pass to the child processes, which must still
// die of them. A signal ignored when the process started (nohup, a background job) stays ignored.
//
// A main thread that no longer runs its loop never reads the pipe, so the handler itself keeps the way out: while a
// signal is still unread, the same signal again, or any signal more than a moment later, ends the process at once
// (a different one within the moment is the same request: SIGTERM and SIGHUP come together); and a signal left unread
// for `unreadBound` ends the process by itself (an alarm, whose handler does it). Ended so, the process first writes
// the last words set beforehand to standard error, as far as it takes them without waiting (a full pipe gets none),
// then dies of the signal's default action. Only async-signal-safe calls are made there.
//
// One instance at a time in the process. While it exists the signals (and SIGALRM) no longer end the process by
// themselves; destroying it puts back what was there before. Main thread only.
#include <QByteArray>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

namespace vesko {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int signal)>;

    // A signal the loop has not read this long after it came ends the process.
    static constexpr std::chrono::milliseconds defaultUnreadBound = std::chrono::seconds(60);
    // Within this moment of an unread signal, a different one joins its request; later, any ends the process.
    static constexpr std::chrono::milliseconds sameRequestMoment = std::chrono::seconds(1);
    // The longest last words kept, in bytes; longer ones are cut at a line's end.
    static constexpr std::size_t lastWordsLimit = 8192;

    // Throws std::system_error when the pipe cannot be made or a handler cannot be installed; nothing is then left
    // installed. `unreadBound` is rounded up to whole seconds.
    explicit QuitSignals(Handler handler, std::chrono::milliseconds unreadBound = defaultUnreadBound,
                         QObject *parent = nullptr);
    ~QuitSignals() override;

    void setUnreadBound(std::chrono::milliseconds bound);
    // What the process writes to standard error when a signal ends it at once (here or by endBy), in a buffer the
    // handler may read at any moment. Empty: nothing.
    static void setLastWords(const QByteArray &words);

    // Writes the last words, puts back `signal`'s default action, then raises it: the process ends as the signal
    // would have ended it. For the last resort, once whatever had to be done was done.
    [[noreturn]] static void endBy(int signal);

private:
    void readPending();

    Handler m_handler;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace vesko
