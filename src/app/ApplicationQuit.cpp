#include "app/ApplicationQuit.h"

#include "app/AppContainer.h"
#include "app/QuitFailure.h"
#include "app/QuitSignals.h"
#include "app/QuitTakeBacks.h"
#include "app/SchedulerHooks.h"
#include "backend/AccountStore.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "render/video/VideoRenderer.h"
#include "ui/common/SharedSignOut.h"
#include "ui/common/SignOutNotice.h"
#include "ui/shell/QuitWaitWindow.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QEvent>
#include <QScreen>
#include <QSessionManager>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// How often, at most, a box that names what the backend may still publish follows its answers.
constexpr std::chrono::milliseconds kBoxFollowInterval{250};

// Closes `box` unanswered after `bound`: at a session's end nobody may be there to answer it.
void closeUnanswered(QMessageBox *box, std::chrono::milliseconds bound)
{
    QTimer::singleShot(bound, box, [box] { box->done(QMessageBox::NoButton); });
}

} // namespace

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

void ApplicationQuit::setUnansweredBoxBound(std::chrono::milliseconds bound)
{
    m_unansweredBoxBound = bound;
    if (m_signals)
        m_signals->setUnreadBound(quitBounds());
}

std::chrono::milliseconds ApplicationQuit::quitBounds() const
{
    return m_bound + m_container.signOut().bound() + m_bound + m_unansweredBoxBound;
}

void ApplicationQuit::followSessionEnd()
{
    if (std::exchange(m_followsSessionEnd, true))
        return;
#if QT_CONFIG(sessionmanager)
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        const bool mayInteract = manager.allowsInteraction();
        checkpoint(mayInteract);
        if (mayInteract)
            manager.release();
    });
#endif
    m_signals = std::make_unique<QuitSignals>([this](int signal) { signalled(signal); }, quitBounds());
    // What a signal ending the process at once writes follows what the backend answers (and is prepared again when a
    // quit begins). Not before: on a large store it reads every held post (bench_quit_sentence).
    m_lastWordsTimer = new QTimer(this);
    m_lastWordsTimer->setSingleShot(true);
    connect(m_lastWordsTimer, &QTimer::timeout, this, &ApplicationQuit::prepareLastWords);
    CloudPublishingService &cloud = m_container.cloud();
    for (const auto answered :
         {&CloudPublishingService::withdrawalEnded, &CloudPublishingService::takeBacksEnded,
          &CloudPublishingService::unconfirmedWithdrawalsChanged, &CloudPublishingService::removalsEnded})
        connect(&cloud, answered, this, &ApplicationQuit::scheduleLastWords);
    connect(&m_container.signOut(), &SharedSignOut::finished, this, &ApplicationQuit::scheduleLastWords);
    connect(&m_container.account(), &AccountStore::sessionChanged, this, &ApplicationQuit::scheduleLastWords);
}

void ApplicationQuit::scheduleLastWords()
{
    // At most once a second: a burst of answers reads the posts once.
    if (m_lastWordsTimer && !m_lastWordsTimer->isActive())
        m_lastWordsTimer->start(std::chrono::seconds(1));
}

void ApplicationQuit::prepareLastWords()
{
    if (!m_signals)
        return;
    try {
        QuitSignals::setLastWords(m_container.store().refusal() ? QByteArray()
                                                                : takeBacksUnconfirmedText(unconfirmed()).toUtf8());
    } catch (...) {
        // The words prepared last stay.
    }
}

QuitUnconfirmed ApplicationQuit::unconfirmed() const
{
    QuitUnconfirmed unconfirmed = unconfirmedNow(m_container.cloud(), m_container.store());
    unconfirmed.signedOutCount += m_signOutUnnamed;
    return unconfirmed;
}

QString ApplicationQuit::quitText(const std::exception_ptr &failure) const
{
    // What the backend has not confirmed is still known, whatever stopped the waits; nothing of a refused store.
    const QString left = m_container.store().refusal() ? QString() : takeBacksUnconfirmedText(unconfirmed());
    if (!failure)
        return left;
    return quitFailureSentence(failure) + (left.isEmpty() ? QString() : u"\n\n"_s + left);
}

void ApplicationQuit::quit(int status)
{
    if (status != 0)
        m_status = status;
    if (std::exchange(m_quitting, true))
        return;
    m_clock.start();
    prepareLastWords();
    // Whatever asked for the end, no publication starts from now on: one cut by the end of the process would have an
    // unknown outcome. The one running keeps its moment.
    if (SchedulerHooks *scheduler = m_container.scheduler())
        scheduler->stopDispatching();
    // From the loop: the request may come from a menu of the window the quit deletes.
    QTimer::singleShot(0, this, [this] { QCoro::connect(run(), this, [] {}); });
}

void ApplicationQuit::signalled(int signal)
{
    const bool repeatedInterrupt = signal == SIGINT && std::exchange(m_interrupted, true);
    if (!m_quitting) {
        m_fromSignal = true;
        quit();
        return;
    }
    if (repeatedInterrupt || isPastBounds())
        endAtOnce(signal);
    // The same request again (SIGTERM and SIGHUP together), or one asked for otherwise now asked for by the session.
    followSignalPath();
}

void ApplicationQuit::followSignalPath()
{
    if (std::exchange(m_fromSignal, true))
        return;
    if (m_windowsClosed)
        saveQuietly();
    if (m_box)
        closeUnanswered(m_box, m_unansweredBoxBound);
}

bool ApplicationQuit::isPastBounds() const
{
    return m_clock.isValid() && m_clock.elapsed() > quitBounds().count();
}

void ApplicationQuit::endAtOnce(int signal)
{
    SharedSignOut &signOut = m_container.signOut();
    if (signOut.isRunning())
        signOut.signOutHereNow();
    const std::optional<QString> unsaved = saveQuietly();
    // Whoever ends it so reads the terminal or the session's log: what the backend may still publish is said there.
    QString words;
    try {
        words = quitText({});
    } catch (...) {
        // What was prepared before is all there is.
        prepareLastWords();
    }
    if (unsaved)
        words = words.isEmpty() ? *unsaved : *unsaved + u"\n\n"_s + words;
    if (!words.isEmpty())
        QuitSignals::setLastWords(words.toUtf8());
    QuitSignals::endBy(signal);
}

std::optional<QString> ApplicationQuit::saveQuietly() noexcept
{
    try {
        ModelContext &store = m_container.store();
        if (!store.refusal())
            store.save();
    } catch (const StoreError &e) {
        return e.message();
    } catch (...) {
        return unsavedSentence(std::current_exception());
    }
    return std::nullopt;
}

void ApplicationQuit::checkpoint(bool mayInteract)
{
    ModelContext &store = m_container.store();
    if (store.refusal())
        return;
    const std::optional<QString> unsaved = saveQuietly();
    if (m_quitting)
        return;
    if (!mayInteract) {
        // Nobody may be asked: the session's log is where it can be read.
        if (unsaved)
            std::fprintf(stderr, "%s\n", qUtf8Printable(*unsaved));
        return;
    }
    try {
        const auto textNow = [this, unsaved] {
            const QString left = takeBacksUnconfirmedText(unconfirmed());
            return !unsaved ? left : left.isEmpty() ? *unsaved : *unsaved + u"\n\n"_s + left;
        };
        const QString text = textNow();
        if (text.isEmpty())
            return;
        // The session manager waits for this answer before it goes on.
        QMessageBox box(unsaved ? QMessageBox::Critical : QMessageBox::Warning, u"VeskoDesk"_s, text, QMessageBox::Ok);
        followAnswers(&box, textNow);
        box.exec();
    } catch (...) {
        // A checkpoint never stops the session.
    }
}

QCoro::Task<> ApplicationQuit::run()
{
    QPointer<ApplicationQuit> self(this);
    QuitUnconfirmed unconfirmed;
    std::exception_ptr failure;
    try {
        unconfirmed = co_await waitForWhatLeaves();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (m_waiting)
        m_waiting->stop();
    prepareLastWords();
    QString text;
    try {
        if (failure) {
            m_status = 1;
            text = quitText(failure);
        } else {
            text = takeBacksUnconfirmedText(unconfirmed);
        }
    } catch (...) {
        m_status = 1;
    }
    if (!text.isEmpty()) {
        // A box about a refused store stays as it is: nothing is read from it.
        std::function<QString()> textNow;
        if (!m_container.store().refusal())
            textNow = [this, failure] { return quitText(failure); };
        try {
            co_await say(failure ? QMessageBox::Critical : QMessageBox::Warning, text, std::move(textNow));
        } catch (...) {
            m_status = 1;
        }
        if (!self)
            co_return;
    }
    if (const std::optional<QString> unsaved = releaseAndSave()) {
        try {
            co_await say(QMessageBox::Critical, *unsaved);
        } catch (...) {
            m_status = 1;
        }
        if (!self)
            co_return;
    }
    end();
}

QCoro::Task<QuitUnconfirmed> ApplicationQuit::waitForWhatLeaves()
{
    QPointer<ApplicationQuit> self(this);
    QWidget *window = m_window();
    QScreen *screen = window ? window->screen() : nullptr;
    // The windows close first, as Qt's own quit closes them.
    QApplication::closeAllWindows();
    m_windowsClosed = true;
    // Asked for by a signal, the process may be killed any moment: what was typed is kept before anything waits.
    if (m_fromSignal)
        saveQuietly();
    m_waiting = std::make_unique<QuitWaitWindow>(screen);
    // A render still running deletes its temporary file once it notices the cancellation (within the bound, or
    // later: release() waits for it).
    stopVideoRenders(std::chrono::seconds(3));
    co_await waitForDispatch();
    if (!self)
        co_return {};
    std::optional<QuitUnconfirmed> signedOut;
    if (m_container.signOut().isRunning()) {
        signedOut = co_await waitForSignOut();
        if (!self)
            co_return {};
    }
    ModelContext &store = m_container.store();
    // A refused store was told already; nothing is taken back from it.
    if (store.refusal())
        co_return signedOut.value_or(QuitUnconfirmed{});
    // A post taken back moments ago: its withdrawal leaves before the application closes, or the user is told.
    CloudPublishingService &cloud = m_container.cloud();
    const bool accountsOnly = cloud.unconfirmedTakeBacks(store).isEmpty() && !cloud.unconfirmedRemovals().isEmpty();
    m_waiting->waitFor(accountsOnly ? QuitWaitWindow::removalsText : SignOutNotice::workingText);
    QuitUnconfirmed unconfirmed = co_await takeBacksBeforeQuit(cloud, store, m_bound);
    if (!self)
        co_return {};
    // The backend's list names what the sign-out left, unless the sign-out could not tell.
    if (signedOut) {
        m_signOutUnnamed = std::max(0, signedOut->signedOutCount - int(unconfirmed.signedOut.size()));
        unconfirmed.signedOutCount += m_signOutUnnamed;
    }
    co_return unconfirmed;
}

// A running publication is given a few seconds, so it is not cut mid-request; what is still unfinished then is
// recovered at the next start.
QCoro::Task<> ApplicationQuit::waitForDispatch()
{
    QPointer<ApplicationQuit> self(this);
    QElapsedTimer clock;
    clock.start();
    while (self && clock.elapsed() < m_bound.count()) {
        const SchedulerHooks *scheduler = m_container.scheduler();
        if (!scheduler || !scheduler->isDispatching())
            co_return;
        m_waiting->waitFor(QuitWaitWindow::dispatchText);
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
}

// The sign-out ends within its own bound whatever the network, the session ended here; should it not have, the
// session ends here now all the same.
QCoro::Task<QuitUnconfirmed> ApplicationQuit::waitForSignOut()
{
    QPointer<ApplicationQuit> self(this);
    SharedSignOut &signOut = m_container.signOut();
    m_waiting->waitFor(SignOutNotice::workingText);
    const auto ended = co_await qCoro(&signOut, &SharedSignOut::finished, signOut.bound() + std::chrono::seconds(1));
    QuitUnconfirmed unconfirmed;
    if (!self)
        co_return unconfirmed;
    if (ended) {
        unconfirmed.signedOutCount = std::get<0>(*ended);
        unconfirmed.signedOut = std::get<1>(*ended);
    } else {
        // How many it left is unknown: at least one, those the backend's list names afterwards.
        signOut.signOutHereNow();
        unconfirmed.signedOutCount = 1;
    }
    co_return unconfirmed;
}

QCoro::Task<> ApplicationQuit::say(QMessageBox::Icon icon, QString text, std::function<QString()> textNow)
{
    // Without a display (the session's already gone), the session's log is where it can still be read.
    if (!QGuiApplication::primaryScreen()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
        co_return;
    }
    QPointer<QMessageBox> box = new QMessageBox(icon, u"VeskoDesk"_s, text, QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    m_box = box;
    if (m_fromSignal)
        closeUnanswered(box, m_unansweredBoxBound);
    if (textNow)
        followAnswers(box, std::move(textNow));
    box->show();
    co_await qCoro(box.data(), &QDialog::finished);
    // Resumed from the box's own signal: it goes once that has returned.
    if (box)
        box->deleteLater();
}

void ApplicationQuit::followAnswers(QMessageBox *box, std::function<QString()> textNow)
{
    // The text is read again from every post held for the backend (tens of milliseconds among 10,000): a burst of
    // answers is said once per interval, from a timer that starts with the first of them and so also waits until the
    // service has written down what it said changed. The box's own, so that it goes with it.
    auto *gathered = new QTimer(box);
    gathered->setSingleShot(true);
    gathered->setInterval(kBoxFollowInterval);
    connect(gathered, &QTimer::timeout, box, [box, textNow = std::move(textNow)] {
        // Answered or closed already: it says nothing more, and is never closed twice.
        if (!box->isVisible())
            return;
        QString text;
        try {
            text = textNow();
        } catch (...) {
            return;
        }
        if (text.isEmpty())
            box->done(QMessageBox::NoButton);
        else if (text != box->text())
            box->setText(text);
    });
    CloudPublishingService &cloud = m_container.cloud();
    for (const auto answered : {&CloudPublishingService::withdrawalEnded, &CloudPublishingService::takeBacksEnded,
                                &CloudPublishingService::unconfirmedWithdrawalsChanged,
                                &CloudPublishingService::removalsEnded, &CloudPublishingService::pushEnded})
        connect(&cloud, answered, gathered, [gathered] {
            if (!gathered->isActive())
                gathered->start();
        });
}

std::optional<QString> ApplicationQuit::releaseAndSave()
{
    // The release may wait long (a render or work on the shared pool past its bound), and a second signal or the alarm
    // then ends the process from the signal's handler, with no save: what was typed is on disk before it. What the
    // release changes is saved after it, and a failure that lasts is said by that save.
    saveQuietly();
    std::optional<QString> failure;
    try {
        releaseWork();
    } catch (...) {
        m_status = 1;
        failure = quitFailureSentence(std::current_exception());
    }
    ModelContext &store = m_container.store();
    // A refused store was told already; nothing is written to its file.
    if (store.refusal())
        return failure;
    try {
        store.save();
    } catch (const StoreError &e) {
        m_status = 1;
        failure = failure ? *failure + u"\n\n"_s + e.message() : e.message();
    } catch (...) {
        m_status = 1;
        const QString unsaved = unsavedSentence(std::current_exception());
        failure = failure ? *failure + u"\n\n"_s + unsaved : unsaved;
    }
    return failure;
}

void ApplicationQuit::end()
{
    // From here a signal ends the process by itself: the loop that would have heard it is ending.
    m_signals.reset();
    // Requests that came meanwhile (the last window closing on the way) are answered by this quit.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
    QCoreApplication::exit(m_status);
}

void ApplicationQuit::release()
{
    m_signals.reset();
    releaseWork();
}

int ApplicationQuit::finish(int status) noexcept
{
    // A loop ended otherwise has not saved: before the release's waits, during which a signal ends the process as it
    // is, then again after them, below.
    if (!m_quitting)
        saveQuietly();
    try {
        release();
    } catch (...) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(quitFailureSentence(std::current_exception())));
        status = status != 0 ? status : 1;
    }
    // The quit saved, and said why it could not; a loop ended otherwise has nobody left to tell but the log.
    if (!m_quitting) {
        if (const std::optional<QString> unsaved = saveQuietly()) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(*unsaved));
            status = status != 0 ? status : 1;
        }
    }
    return status;
}

void ApplicationQuit::releaseWork()
{
    m_waiting.reset();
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
