#include "server/DatabaseThread.h"

namespace vesko {

DatabaseThread::DatabaseThread(Database &database)
    : m_shared(database)
    , m_separate(database.canOpenAgain())
{
    if (!m_separate)
        return;
    m_thread.setObjectName(QStringLiteral("database"));
    m_context.moveToThread(&m_thread);
    m_thread.start();
}

DatabaseThread::~DatabaseThread()
{
    if (!m_separate)
        return;
    // Queued behind the work handed over before: it runs first, then the connection closes where it was used.
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            m_own.reset();
            m_thread.quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
}

void DatabaseThread::post(std::function<void()> task)
{
    if (!m_separate) {
        task();
        return;
    }
    QMetaObject::invokeMethod(&m_context, std::move(task), Qt::QueuedConnection);
}

Database &DatabaseThread::connection()
{
    if (!m_separate)
        return m_shared;
    if (!m_own)
        m_own = std::make_unique<Database>(m_shared.config());
    return *m_own;
}

} // namespace vesko
