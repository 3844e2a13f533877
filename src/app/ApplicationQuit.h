#pragma once
// The end of the application, however it is asked for (« Quitter VeskoDesk », Ctrl+Q, the tray's « Quitter », the
// last window closed where there is no tray, a refused store once told, the session manager's end of the session,
// SIGTERM, SIGHUP or SIGINT): the request is held while the event loop still runs, so that everything said on the
// way out shows and waits for its answer. From the request on, no publication starts. Then, in order: the windows
// close (and, asked for by a signal, the store is saved at once, the process may be killed any moment), video
// renders stop, a running dispatch, a sign-out under way and then the withdrawals of posts taken back are each given
// a bounded moment, a small window saying what is waited for meanwhile; what the backend may still publish is said,
// the store is saved, the main window goes, work on the shared pools ends (which may wait long), and the store is
// saved again, a failure said. Only then does the loop end. A request while a quit runs changes nothing. Whatever
// fails on the way (the last save included), the quit still releases, says what it can and ends the loop, with
// status 1.
//
// A box that names what the backend may still publish follows the backend's answers while it shows: it says only what
// is still unconfirmed, and closes once nothing is.
//
// Asked for by a signal, nobody may be there to answer: a box closes by itself after unansweredBoxBound. A second
// signal during the quit's bounds is the same request (SIGTERM and SIGHUP come together at a session's end); a second
// SIGINT (Ctrl+C twice), or a signal once the bounds have passed, ends the process at once after a best-effort save,
// what the backend may still publish written to standard error. Should the main thread no longer run its loop, the
// signals end the process all the same (QuitSignals), with the last sentence prepared here.
//
// Installed on the application as an event filter: every quit request reaches it as QEvent::Quit (sent by
// QCoreApplication::quit(), posted when the last window closes, sent by the session manager's "die"). Main thread
// only.
#include <QCoroTask>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QTimer;
class QWidget;
QT_END_NAMESPACE

namespace vesko {

class AppContainer;
class QuitSignals;
class QuitWaitWindow;
struct QuitUnconfirmed;

class ApplicationQuit : public QObject {
    Q_OBJECT
public:
    // How long a running dispatch, then the withdrawals of posts taken back, are each waited for. A sign-out under
    // way is waited for within its own, longer bound.
    static constexpr std::chrono::milliseconds defaultBound = std::chrono::seconds(5);
    // How long a box of a quit asked for by a signal waits for an answer before it closes by itself.
    static constexpr std::chrono::milliseconds defaultUnansweredBoxBound = std::chrono::seconds(15);

    // `window` answers the main window of the moment, or null; it is deleted on the way out. `container` must
    // outlive this object.
    ApplicationQuit(AppContainer &container, std::function<QWidget *()> window,
                    std::chrono::milliseconds bound = defaultBound, QObject *parent = nullptr);
    ~ApplicationQuit() override;

    // True from the first request on.
    bool isQuitting() const { return m_quitting; }
    // Starts the quit from the event loop; the loop then ends with `status`. While a quit runs, only a status other
    // than 0 is kept. With the store refused, nothing is taken back nor saved.
    void quit(int status = 0);
    // What a loop ended by other means leaves behind: the signals end the process again by themselves, renders
    // stopped and waited for, the main window deleted, the shared pool waited for. Nothing is said nor saved. Done by
    // the quit itself; harmless when done already.
    void release();
    // The end of main(): release(), and, for a loop ended otherwise than by the quit, the store saved. A failure is
    // written to standard error; answers `status`, or 1 after such a failure.
    int finish(int status) noexcept;

    // From now on SIGTERM, SIGHUP and SIGINT ask for the quit (QuitSignals), and the session manager's checkpoints
    // save the store. Throws std::system_error when the signals cannot be caught; they then end the process as before.
    void followSessionEnd();
    // A signal the process received, as QuitSignals hands it on.
    void signalled(int signal);
    // The session manager's checkpoint (its commitDataRequest), which is not an end: the store is saved and, when
    // the user may be asked (`mayInteract`), a failed save and what the backend may still publish are said in a box
    // that waits for an answer; otherwise a failed save is written to standard error.
    void checkpoint(bool mayInteract);

    void setUnansweredBoxBound(std::chrono::milliseconds bound);
    // The small window shown while the quit waits, while it exists (tests and pictures).
    QuitWaitWindow *waitWindow() const { return m_waiting.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> run();
    // Everything up to what is said: the windows closed, the waits. Answers what the backend has not confirmed.
    QCoro::Task<QuitUnconfirmed> waitForWhatLeaves();
    QCoro::Task<> waitForDispatch();
    // Waits for the sign-out under way within its own bound; answers what it could not take back.
    QCoro::Task<QuitUnconfirmed> waitForSignOut();
    // Shows the box and waits for its answer; on the signal path it closes by itself. Given `textNow`, the box says
    // what it answers whenever the backend answered something, and closes when it answers nothing.
    QCoro::Task<> say(QMessageBox::Icon icon, QString text, std::function<QString()> textNow = {});
    void followAnswers(QMessageBox *box, std::function<QString()> textNow);
    // What the backend has not confirmed now, with what a sign-out of this quit could not name.
    QuitUnconfirmed unconfirmed() const;
    // What the quit says now: `failure`'s sentence, then what the backend may still publish.
    QString quitText(const std::exception_ptr &failure) const;
    // Prepares what a signal that ends the process at once writes (QuitSignals), soon or now.
    void scheduleLastWords();
    void prepareLastWords();
    // All of the quit's own bounds: its waits and an unanswered box.
    std::chrono::milliseconds quitBounds() const;
    // The store saved, then renders, windows, pools, then the store saved again; answers what must be said of a
    // failure. Never throws.
    std::optional<QString> releaseAndSave();
    void releaseWork();
    // The signals end the process by themselves again, and the loop ends.
    void end();
    // The quit's own bounds, all of its waits and an unanswered box, have passed.
    bool isPastBounds() const;
    // Nothing more is waited for: what can be kept is kept, then the signal ends the process.
    [[noreturn]] void endAtOnce(int signal);
    // From now on nobody may answer: a box closes by itself, and what was typed is kept at once.
    void followSignalPath();
    // Saves the store unless it was refused; answers what a failure says, and leaves it to the saves that follow.
    std::optional<QString> saveQuietly() noexcept;

    AppContainer &m_container;
    std::function<QWidget *()> m_window;
    std::chrono::milliseconds m_bound;
    std::chrono::milliseconds m_unansweredBoxBound = defaultUnansweredBoxBound;
    bool m_followsSessionEnd = false;
    bool m_quitting = false;
    bool m_fromSignal = false;
    bool m_interrupted = false;
    bool m_windowsClosed = false;
    int m_status = 0;
    // How many posts a sign-out this quit waited for could not take back beyond those the backend's list names.
    int m_signOutUnnamed = 0;
    QTimer *m_lastWordsTimer = nullptr;
    QElapsedTimer m_clock;
    std::unique_ptr<QuitSignals> m_signals;
    std::unique_ptr<QuitWaitWindow> m_waiting;
    QPointer<QMessageBox> m_box;
};

} // namespace vesko
