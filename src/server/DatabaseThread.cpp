/*
 * Carries out the queue and wake-up machinery declared in the header. post() appends under m_mutex
 * and signals m_wake, and serve() takes one task at a time and drops the lock while that task
 * runs. The destructor sets m_stopping, joins the thread and then resumes any waiters left over. A
 * finished call passes its coroutine to resumeLater(), which collects waiters in batches under
 * m_waitersMutex and queues one resumeWaiters() on m_home's thread for each batch.
 */
#include "server/DatabaseThread.h"

namespace vesko {

DatabaseThread::DatabaseThread(Database &database)
    : m_shared(database)
    , m_separate(database.canOpenAgain())
{
    if (!m_separate)
        return;
    // The lambda captures this, so the thread must be joined in the destructor before any member
    // it touches goes away.
    m_thread.reset(QThread::create([this] { serve(); }));
    m_thread->setObjectName(QStringLiteral("database"));
    m_thread->start();
}

DatabaseThread::~DatabaseThread()
{
    if (!m_separate)
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // serve() leaves its loop only once the queue is empty, so every task posted before this still
    // runs before wait() returns.
    m_wake.notify_one();
    m_thread->wait();
    // Every call has run by now: the coroutines still waiting for theirs resume here, before the object goes.
    resumeWaiters();
}

void DatabaseThread::post(std::function<void()> task)
{
    if (!m_separate) {
        task();
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void DatabaseThread::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_tasks.empty() || m_stopping; });
        if (m_tasks.empty())
            break;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        task = nullptr; // what it held goes here, before the next one runs
        lock.lock();
    }
    lock.unlock();
    // The thread's own connection is destroyed on the thread that opened and used it, as Qt Sql
    // requires.
    m_own.reset();
}

void DatabaseThread::resumeLater(std::coroutine_handle<> waiter)
{
    if (!m_separate) {
        waiter.resume();
        return;
    }
    bool first = false;
    {
        const std::lock_guard lock(m_waitersMutex);
        // Only the push that finds the list empty queues a resumeWaiters(); later pushes join that
        // pending batch, so three results finishing together cost a single queued event.
        first = m_waiters.empty();
        m_waiters.push_back(waiter);
    }
    if (first)
        QMetaObject::invokeMethod(
            &m_home, [this] { resumeWaiters(); }, Qt::QueuedConnection);
}

void DatabaseThread::resumeWaiters()
{
    std::vector<std::coroutine_handle<>> waiters;
    {
        const std::lock_guard lock(m_waitersMutex);
        // Swapping the list out under the lock lets resumed coroutines make new calls and add new
        // waiters without deadlocking; those waiters start a fresh batch.
        waiters.swap(m_waiters);
    }
    for (const std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

bool DatabaseThread::hasWaiters()
{
    const std::lock_guard lock(m_waitersMutex);
    return !m_waiters.empty();
}

Database &DatabaseThread::connection()
{
    if (!m_separate)
        return m_shared;
    // It opens lazily inside a task, so a failure to open throws within run() or call() and
    // reaches that future or coroutine as its error.
    if (!m_own)
        m_own = std::make_unique<Database>(m_shared.config());
    return *m_own;
}

} // namespace vesko
