/*
 * Wraps one SQLite connection. The mode is mapped to open flags, and an open that fails becomes
 * StoreError::cannotOpen. Statements are prepared once for each SQL text and kept until the
 * database is destroyed. Every SQLite error goes through fail() and becomes a StoreError. Each
 * SqliteStatement keeps a reference to its database, so its binds and steps fail the same way,
 * with the kind given when the statement was first prepared.
 */
#include "model/store/SqliteDatabase.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace vesko {

SqliteDatabase::SqliteDatabase(const QString &path, Mode mode)
{
    const int flags = mode == Mode::readOnly    ? SQLITE_OPEN_READONLY
                      : mode == Mode::readWrite ? SQLITE_OPEN_READWRITE
                                                : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // NOMUTEX means the connection does no locking of its own, so it must be used by only one
    // thread at a time.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still return a handle that carries the extended code and the message.
        // Without a handle, only rc is known.
        const QString reason = StoreError::reasonForSqliteCode(
            m_db ? sqlite3_extended_errcode(m_db) : rc, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString(),
            m_db ? sqlite3_system_errno(m_db) : 0);
        // The handle that a failed open may have returned must still be closed.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StoreError(StoreError::Kind::cannotOpen, u"%1 (%2)"_s.arg(reason, path));
    }
    // Extended codes let fail() tell causes apart. lastErrorCode() masks them with 0xFF to get the
    // primary code back.
    sqlite3_extended_result_codes(m_db, 1);
    // Another connection's lock is waited on for up to two seconds before SQLITE_BUSY is returned.
    sqlite3_busy_timeout(m_db, 2000);
}

SqliteDatabase::~SqliteDatabase()
{
    // Statements are finalized before the close, because sqlite3_close refuses to close a
    // connection that still has unfinalized statements.
    qDeleteAll(m_statements);
    m_statements.clear();
    sqlite3_close(m_db);
}

void SqliteDatabase::fail(StoreError::Kind kind, int code) const
{
    throw StoreError(kind, StoreError::reasonForSqliteCode(code, QString::fromUtf8(sqlite3_errmsg(m_db)),
                                                           sqlite3_system_errno(m_db)));
}

int SqliteDatabase::lastErrorCode() const
{
    return sqlite3_errcode(m_db) & 0xFF;
}
qint64 SqliteDatabase::changes() const
{
    return sqlite3_changes64(m_db);
}
bool SqliteDatabase::isReadOnly() const
{
    return sqlite3_db_readonly(m_db, "main") == 1;
}
qint64 SqliteDatabase::valueLimit() const
{
    return sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, -1);
}
void SqliteDatabase::setValueLimit(qint64 bytes)
{
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, int(bytes));
}

bool SqliteDatabase::lastErrorIsCorruption() const
{
    const int code = sqlite3_errcode(m_db) & 0xFF;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

void SqliteDatabase::execute(const QString &sql, StoreError::Kind onError)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // The message is freed at once, because fail() reads the message from the connection instead.
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        fail(onError, rc);
}

void SqliteDatabase::rollback() noexcept
{
    // Autocommit being on means no transaction is open, which can be because SQLite already rolled
    // back after the failure.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

SqliteStatement &SqliteDatabase::statement(const QString &sql, StoreError::Kind onError)
{
    // The cache is keyed by the exact SQL text. A cached statement keeps the onError it was first
    // prepared with, not the one given in this call.
    if (SqliteStatement *cached = m_statements.value(sql)) {
        cached->reset();
        return *cached;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // PERSISTENT tells SQLite that the statement will be reused many times, which fits the cache.
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                      nullptr);
    if (rc != SQLITE_OK)
        fail(onError, rc);
    auto *wrapped = new SqliteStatement(*this, stmt, onError);
    m_statements.insert(sql, wrapped);
    return *wrapped;
}

bool SqliteDatabase::hasTable(const QString &name)
{
    auto &st = statement(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"_s,
                         StoreError::Kind::cannotOpen);
    st.bind(1, name);
    const bool found = st.step();
    // The statement is reset at once, so that it does not stay active until its next use.
    st.reset();
    return found;
}

QStringList SqliteDatabase::columns(const QString &table)
{
    QStringList names;
    auto &st = statement(u"SELECT name FROM pragma_table_info(?)"_s, StoreError::Kind::cannotOpen);
    st.bind(1, table);
    while (st.step())
        names.append(st.text(0));
    return names;
}

SqliteStatement::SqliteStatement(SqliteDatabase &db, sqlite3_stmt *stmt, StoreError::Kind onError)
    : m_db(db)
    , m_stmt(stmt)
    , m_onError(onError)
{
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

// A failed bind would leave NULL in its place; a save must never go on with it.
void SqliteStatement::check(int rc)
{
    if (rc != SQLITE_OK)
        m_db.fail(m_onError, rc);
}

void SqliteStatement::bindNull(int index)
{
    check(sqlite3_bind_null(m_stmt, index));
}
void SqliteStatement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
}
void SqliteStatement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value));
}

void SqliteStatement::bind(int index, const QString &value)
{
    // An empty text must stay a text, not become NULL.
    static const char16_t empty[] = u"";
    // The length is in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite copy the
    // text, so value need not outlive the call.
    const void *data = value.isEmpty() ? static_cast<const void *>(empty) : value.utf16();
    check(sqlite3_bind_text64(m_stmt, index, static_cast<const char *>(data), sqlite3_uint64(value.size()) * 2,
                              SQLITE_TRANSIENT, SQLITE_UTF16));
}

void SqliteStatement::bind(int index, const QByteArray &blob)
{
    // A zero-length blob must stay a blob, not become NULL.
    check(sqlite3_bind_blob64(m_stmt, index, blob.isEmpty() ? "" : blob.constData(), sqlite3_uint64(blob.size()),
                              SQLITE_TRANSIENT));
}

void SqliteStatement::bindVariant(int index, const QVariant &value)
{
    if (!value.isValid()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    // Integers and booleans are all bound as 64-bit integers. Any other type, a date for example,
    // is bound as its string form.
    case QMetaType::Bool:
        bind(index, value.toLongLong());
        break;
    case QMetaType::Double:
        bind(index, value.toDouble());
        break;
    case QMetaType::QByteArray:
        bind(index, value.toByteArray());
        break;
    default:
        bind(index, value.toString());
        break;
    }
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement is reset before the throw, so the failed statement does not stay active.
    sqlite3_reset(m_stmt);
    m_db.fail(m_onError, rc);
}

void SqliteStatement::run()
{
    step();
    reset();
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}
qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}
double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString SqliteStatement::text(int column) const
{
    const void *data = sqlite3_column_text16(m_stmt, column);
    const int bytes = sqlite3_column_bytes16(m_stmt, column);
    // sqlite3_column_bytes16 counts bytes, so the length in UTF-16 units is half of it. text16 is
    // called first, so the count matches the converted text.
    return QString(static_cast<const QChar *>(data), bytes / 2);
}

QByteArray SqliteStatement::blob(int column) const
{
    const void *data = sqlite3_column_blob(m_stmt, column);
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    return QByteArray(static_cast<const char *>(data), bytes);
}

} // namespace vesko
