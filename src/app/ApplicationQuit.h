#pragma once
// The end of the application, however it is asked for (« Quitter VeskoDesk », Ctrl+Q, the tray's « Quitter », the
// last window closed where there is no tray, a refused store once told): the request is held while the event loop
// still runs, so that everything said on the way out shows and waits for its answer. In order: the windows close,
// video renders stop, a running dispatch and then the withdrawals of posts taken back are each given a bounded
// moment, what the backend may still publish is said, the main window goes, work on the shared pools ends, and the
// store is saved, a failure said. Only then does the loop end. A request while a quit runs changes nothing.
//
// Installed on the application as an event filter: every quit request reaches it as QEvent::Quit (sent by
// QCoreApplication::quit(), posted when the last window closes). Main thread only.
#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace vesko {

class AppContainer;

class ApplicationQuit : public QObject {
    Q_OBJECT
public:
    // How long a running dispatch, then the withdrawals of posts taken back, are each waited for.
    static constexpr std::chrono::milliseconds defaultBound = std::chrono::seconds(5);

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
    // What a loop ended by other means leaves behind: renders stopped and waited for, the main window deleted, the
    // shared pool waited for. Nothing is said nor saved. Done by the quit itself; harmless when done already.
    void release();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> run();
    QCoro::Task<> waitForDispatch();

    AppContainer &m_container;
    std::function<QWidget *()> m_window;
    std::chrono::milliseconds m_bound;
    bool m_quitting = false;
    int m_status = 0;
};

} // namespace vesko
