#pragma once
// The ends of the application the system asks for: SIGTERM (the session's end, a service manager stopping it),
// SIGHUP (the terminal or the session gone) and SIGINT (Ctrl+C in a terminal). Their handler only writes the signal's
// number into a pipe (non-blocking, closed at exec, errno kept, interrupted calls restarted); the event loop reads it
// and hands each signal to `handler`, so everything else runs on the main thread as any other request does. Not
// signalfd: it needs the signals blocked, and the blocked mask would pass to the child processes, which must still
// die of them. A signal ignored when the process started (nohup, a background job) stays ignored.
//
// One instance at a time in the process. While it exists the signals no longer end the process by themselves;
// destroying it puts back what was there before. Main thread only.
#include <QObject>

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

    // Throws std::system_error when the pipe cannot be made or a handler cannot be installed; nothing is then left
    // installed.
    explicit QuitSignals(Handler handler, QObject *parent = nullptr);
    ~QuitSignals() override;

    // Puts back `signal`'s action from before, then raises it: the process ends as the signal would have ended it.
    // For the last resort, once whatever had to be done was done.
    [[noreturn]] static void endBy(int signal);

private:
    void readPending();

    Handler m_handler;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace vesko
