#pragma once
// A thin owner of one SQLite connection and its prepared statements. Every failure throws StoreError with the
// kind the caller chose and a French reason; statements are cached by their SQL text and reset after use.
#include "model/store/StoreError.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace vesko {

class SqliteStatement;

class SqliteDatabase {
public:
    enum class Mode { readOnly, readWrite, readWriteCreate };

    // Opens the file (":memory:" for a private in-memory database). Throws StoreError::cannotOpen.
    SqliteDatabase(const QString &path, Mode mode);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // Runs one or more statements without results. Throws StoreError of the given kind.
    void execute(const QString &sql, StoreError::Kind onError = StoreError::Kind::saveFailed);
    // Ends the open transaction without keeping its changes. Never throws: SQLite rolls back by itself after some
    // failures (full disk, write error), and a failed rollback must not hide the failure that caused it.
    void rollback() noexcept;
    // A cached prepared statement for this SQL text, reset and with its bindings cleared.
    SqliteStatement &statement(const QString &sql, StoreError::Kind onError = StoreError::Kind::saveFailed);

    // Called before every statement that writes during a transaction; tests use it to fail or stop mid-save.
    void setBeforeWriteHook(std::function<void()> hook) { m_beforeWrite = std::move(hook); }
    void beforeWrite()
    {
        if (m_beforeWrite)
            m_beforeWrite();
    }

    bool hasTable(const QString &name);
    QStringList columns(const QString &table);
    [[noreturn]] void fail(StoreError::Kind kind, int code) const;
    // True when the last failure said the file is no database or is damaged.
    bool lastErrorIsCorruption() const;
    // The primary result code of the last failure (SQLITE_CORRUPT, SQLITE_NOTADB, …).
    int lastErrorCode() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;
    // True when SQLite could open the file for reading only (a read-only file or folder).
    bool isReadOnly() const;
    // The largest text or bytes value SQLite accepts in this connection, and a lower one for tests.
    qint64 valueLimit() const;
    void setValueLimit(qint64 bytes);
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    QHash<QString, SqliteStatement *> m_statements;
    std::function<void()> m_beforeWrite;
};

// One prepared statement; bind by 1-based index, step, read columns by 0-based index. A failed bind (a value
// above SQLite's size limit) throws StoreError like a failed step.
class SqliteStatement {
public:
    SqliteStatement(SqliteDatabase &db, sqlite3_stmt *stmt, StoreError::Kind onError);
    ~SqliteStatement();

    void reset();
    void bindNull(int index);
    void bind(int index, qint64 value);
    void bind(int index, double value);
    void bind(int index, const QString &value);
    void bind(int index, const QByteArray &blob);
    // Binds an already encoded store value (null, integer, real, text or bytes).
    void bindVariant(int index, const QVariant &value);

    // Advances to the next row; false when done. Throws StoreError on failure.
    bool step();
    // Steps once, for statements that return no row.
    void run();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;

private:
    void check(int rc);

    SqliteDatabase &m_db;
    sqlite3_stmt *m_stmt;
    StoreError::Kind m_onError;
};

} // namespace vesko
