#include "app/ApplicationQuit.h"

#include "app/AppContainer.h"
#include "app/QuitTakeBacks.h"
#include "app/SchedulerHooks.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "render/video/VideoRenderer.h"

#include <QApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace vesko {

ApplicationQuit::ApplicationQuit(AppContainer &container, std::function<QWidget *()> window,
                                 std::chrono::milliseconds bound, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_window(std::move(window))
    , m_bound(bound)
{
    QCoreApplication::instance()->installEventFilter(this);
}

ApplicationQuit::~ApplicationQuit()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool ApplicationQuit::eventFilter(QObject *watched, QEvent *event)
{
    // Left to Qt, the request would end the loop at once, and every box shown after it would return unseen.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        quit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ApplicationQuit::quit(int status)
{
    if (status != 0)
        m_status = status;
    if (std::exchange(m_quitting, true))
        return;
    // From the loop: the request may come from a menu of the window the quit deletes.
    QTimer::singleShot(0, this, [this] { QCoro::connect(run(), this, [] {}); });
}

QCoro::Task<> ApplicationQuit::run()
{
    QPointer<ApplicationQuit> self(this);
    // The windows close first, as Qt's own quit closes them.
    QApplication::closeAllWindows();
    // A render still running deletes its temporary file once it notices the cancellation (within the bound, or
    // later: release() waits for it).
    stopVideoRenders(std::chrono::seconds(3));
    co_await waitForDispatch();
    if (!self)
        co_return;
    ModelContext &store = m_container.store();
    // A post taken back moments ago: its withdrawal leaves before the application closes, or the user is told.
    if (!store.refusal()) {
        const QuitUnconfirmed unconfirmed = co_await takeBacksBeforeQuit(m_container.cloud(), store, m_bound);
        if (!self)
            co_return;
        if (!unconfirmed.isEmpty())
            QMessageBox::warning(nullptr, u"VeskoDesk"_s, takeBacksUnconfirmedText(unconfirmed));
    }
    release();
    // A refused store was told already; nothing is written to its file.
    if (!store.refusal()) {
        try {
            store.save();
        } catch (const StoreError &e) {
            QMessageBox::critical(nullptr, u"VeskoDesk"_s, e.message());
        }
    }
    // Requests that came meanwhile (the last window closing on the way) are answered by this quit.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
    QCoreApplication::exit(m_status);
}

// A running publication is given a few seconds, so it is not cut mid-request; what is still unfinished then is
// recovered at the next start.
QCoro::Task<> ApplicationQuit::waitForDispatch()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < m_bound.count()) {
        const SchedulerHooks *scheduler = m_container.scheduler();
        if (!scheduler || !scheduler->isDispatching())
            co_return;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
}

void ApplicationQuit::release()
{
    // Cancels a render started since; the first stop gave the others their moment.
    stopVideoRenders(std::chrono::milliseconds(0));
    delete m_window();
    // Work still on the shared pool (a brand preview drawing) and a render that missed its bound (one still planning
    // on a busy machine) end while the fonts they draw with exist: the application object waits for its pool only
    // after they are gone.
    QThreadPool::globalInstance()->waitForDone();
    waitForVideoRenders();
}

} // namespace vesko
