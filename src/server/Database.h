#pragma once
// The server's storage over Qt Sql: SQLite by default (one file in WAL mode) or PostgreSQL, shared by several
// instances. Opening applies the versioned migrations. Every failure throws DatabaseError; transaction() commits
// what its function did or rolls it all back. The statements of scalar(), row() and run() are prepared once and
// kept for their next call (the server runs the same few statements again and again); on SQLite they run through
// SQLite's own interface on the same connection, values bound and read as UTF-8 without Qt Sql's record and
// UTF-16 round trips.
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace vesko {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DatabaseConfig {
    QString driver = QStringLiteral("sqlite"); // "sqlite" or "postgresql"
    QString path;                              // SQLite file
    QString host;                              // PostgreSQL: host name or Unix socket folder
    int port = 5432;
    QString name;
    QString user;
    QString password;
};

class Database {
public:
    // Opens and migrates; throws DatabaseError with the reason.
    explicit Database(const DatabaseConfig &config);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool isPostgres() const { return m_postgres; }
    const DatabaseConfig &config() const { return m_config; }
    // Whether another connection opened from config() reaches the same data (not a private in-memory database).
    bool canOpenAgain() const;

    // Runs one statement with positional "?" values; an invalid QVariant is NULL, a null QString an empty text.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});
    // The first row's first value of a query, or nothing when it gives no row.
    std::optional<QVariant> scalar(const QString &sql, const QVariantList &values = {});
    // The first row's values of a query, or nothing when it gives no row.
    std::optional<QVariantList> row(const QString &sql, const QVariantList &values = {});
    // Runs a statement whose rows nobody reads; the number of rows it changed.
    int run(const QString &sql, const QVariantList &values = {});
    // Runs `work` in one write transaction; rethrows what it throws after rolling back.
    void transaction(const std::function<void()> &work);

    int schemaVersion();

    // The statements every connection of this process ran so far: what a piece of work costs the database, for
    // tests and benchmarks.
    static quint64 statementsRun();

private:
    void migrate();
    // The kept statement for `sql`, run with `values`: read it, then finish() it before the next call.
    QSqlQuery &prepared(const QString &sql, const QVariantList &values);
    // The same on SQLite: the kept statement with `values` bound and stepped once; the caller reads its row, if
    // any, and resets it.
    sqlite3_stmt *stepped(const QString &sql, const QVariantList &values, bool &hasRow);
    void forgetStatements();

    DatabaseConfig m_config;
    QString m_connection;
    QSqlDatabase m_db;
    bool m_postgres = false;
    bool m_inTransaction = false;
    QHash<QString, QSqlQuery> m_prepared;
    sqlite3 *m_sqlite = nullptr; // the Qt Sql connection's own handle
    QHash<QString, sqlite3_stmt *> m_statements;
};

} // namespace vesko
