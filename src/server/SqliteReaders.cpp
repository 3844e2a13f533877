/*
 * Pools read-only connections. acquire() takes the most recently released idle reader under the
 * mutex, or opens a new one outside it; release() puts the reader back. Each SqliteReader caches
 * its prepared statements, keyed by the address of the SQL text, and finalizes them before
 * closing.
 */
#include "server/SqliteReaders.h"

#include "server/Database.h"

#include <sqlite3.h>

namespace vesko {

SqliteReader::~SqliteReader()
{
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

sqlite3_stmt *SqliteReader::statement(const char *sql)
{
    // The key is the pointer, not the text: equal texts stored at different addresses are prepared
    // twice.
    if (sqlite3_stmt *kept = m_statements.value(sql))
        return kept;
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK)
        throw DatabaseError(std::string("cannot prepare: ") + sqlite3_errmsg(m_db));
    m_statements.insert(sql, prepared);
    return prepared;
}

SqliteReaders::SqliteReaders(QString path)
    : m_path(std::move(path))
{
}

SqliteReaders::~SqliteReaders() = default;

std::unique_ptr<SqliteReader> SqliteReaders::acquire()
{
    {
        const QMutexLocker lock(&m_mutex);
        if (!m_idle.empty()) {
            std::unique_ptr<SqliteReader> reader = std::move(m_idle.back());
            m_idle.pop_back();
            return reader;
        }
    }
    // The connection is opened outside the mutex, so a slow open does not hold up other threads
    // releasing or taking readers.
    sqlite3 *db = nullptr;
    // One thread at a time uses a connection: SQLite's own locking of it is not needed.
    const int opened = sqlite3_open_v2(m_path.toUtf8().constData(), &db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (opened != SQLITE_OK) {
        // When the open gave no handle, only the status code's text is available.
        const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
        sqlite3_close(db);
        throw DatabaseError("cannot open the database for reading: " + reason);
    }
    // A locked database is retried for up to five seconds before the read fails.
    sqlite3_busy_timeout(db, 5000);
    return std::make_unique<SqliteReader>(db);
}

void SqliteReaders::release(std::unique_ptr<SqliteReader> reader)
{
    const QMutexLocker lock(&m_mutex);
    m_idle.push_back(std::move(reader));
}

} // namespace vesko
