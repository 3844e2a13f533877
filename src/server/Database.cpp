#include "server/Database.h"

#include "server/SlicedPruning.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Each entry moves the schema one version up. Portable between SQLite and PostgreSQL: text keys, BIGINT
// milliseconds since the epoch, INTEGER flags. Every owned table carries its owner's "user_id".
const QStringList databaseMigrations[] = {
    {
        uR"(CREATE TABLE users (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
             display_name TEXT NOT NULL DEFAULT '', locale TEXT NOT NULL DEFAULT '', confirmed INTEGER NOT NULL,
             created_at BIGINT NOT NULL))"_s,
        uR"(CREATE TABLE profiles (user_id TEXT PRIMARY KEY, display_name TEXT NOT NULL DEFAULT '',
             updated_at BIGINT NOT NULL))"_s,
        uR"(CREATE TABLE sign_ins (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, created_at BIGINT NOT NULL,
             revoked INTEGER NOT NULL DEFAULT 0))"_s,
        u"CREATE INDEX sign_ins_user ON sign_ins (user_id)"_s,
        uR"(CREATE TABLE refresh_tokens (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, sign_in_id TEXT NOT NULL,
             used INTEGER NOT NULL DEFAULT 0, successor_hash TEXT, successor_sealed TEXT, created_at BIGINT NOT NULL))"_s,
        u"CREATE INDEX refresh_tokens_user ON refresh_tokens (user_id)"_s,
        uR"(CREATE TABLE email_links (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, kind TEXT NOT NULL,
             expires_at BIGINT NOT NULL, used INTEGER NOT NULL DEFAULT 0))"_s,
        uR"(CREATE TABLE analytics_events (id TEXT PRIMARY KEY, event TEXT NOT NULL, source TEXT NOT NULL,
             install_id TEXT NOT NULL, app_version TEXT NOT NULL, os_version TEXT NOT NULL, properties TEXT NOT NULL,
             created_at BIGINT NOT NULL))"_s,
        uR"(CREATE TABLE feedback (id TEXT PRIMARY KEY, user_id TEXT, kind TEXT NOT NULL, message TEXT NOT NULL,
             rating INTEGER, email TEXT, app_version TEXT NOT NULL, os_version TEXT NOT NULL, locale TEXT NOT NULL,
             created_at BIGINT NOT NULL))"_s,
        uR"(CREATE TABLE media (path TEXT PRIMARY KEY, user_id TEXT NOT NULL, content_type TEXT NOT NULL,
             size BIGINT NOT NULL, created_at BIGINT NOT NULL))"_s,
        u"CREATE INDEX media_user ON media (user_id)"_s,
        uR"(CREATE TABLE upload_grants (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, path TEXT NOT NULL,
             content_type TEXT NOT NULL, expires_at BIGINT NOT NULL, used INTEGER NOT NULL DEFAULT 0))"_s,
        uR"(CREATE TABLE handoffs (state_hash TEXT PRIMARY KEY, function TEXT NOT NULL, verifier_sealed TEXT,
             record_sealed TEXT, error TEXT, expires_at BIGINT NOT NULL, claimed INTEGER NOT NULL DEFAULT 0))"_s,
        uR"(CREATE TABLE rate_limits (bucket TEXT PRIMARY KEY, window_start BIGINT NOT NULL,
             hits INTEGER NOT NULL))"_s,
    },
    {
        uR"(CREATE TABLE cloud_connections (user_id TEXT NOT NULL, platform TEXT NOT NULL, external_id TEXT NOT NULL,
             display_name TEXT NOT NULL, token_sealed TEXT NOT NULL, linked_page_id TEXT, updated_at BIGINT NOT NULL,
             PRIMARY KEY (user_id, platform, external_id)))"_s,
        uR"(CREATE TABLE cloud_projects (user_id TEXT NOT NULL, project_id TEXT NOT NULL, position INTEGER NOT NULL,
             profile TEXT NOT NULL, PRIMARY KEY (user_id, project_id)))"_s,
        uR"(CREATE TABLE cloud_posts (user_id TEXT NOT NULL, id TEXT NOT NULL, title TEXT NOT NULL,
             scheduled_at BIGINT NOT NULL, media TEXT NOT NULL, created_at BIGINT NOT NULL, updated_at BIGINT NOT NULL,
             PRIMARY KEY (user_id, id)))"_s,
        uR"(CREATE TABLE cloud_jobs (user_id TEXT NOT NULL, post_id TEXT NOT NULL, platform TEXT NOT NULL,
             external_id TEXT NOT NULL, text TEXT NOT NULL, state TEXT NOT NULL, platform_post_id TEXT, permalink TEXT,
             error TEXT, published_at BIGINT, lease_owner TEXT, lease_until BIGINT, updated_at BIGINT NOT NULL,
             PRIMARY KEY (user_id, post_id, platform)))"_s,
        u"CREATE INDEX cloud_jobs_due ON cloud_jobs (state, lease_until)"_s,
    },
    {
        // The Telegram bot: one row per user that ever connected one; "bot_id" (getMe's id) is NULL while no bot
        // is connected and names one user's bot at a time.
        uR"(CREATE TABLE telegram_bots (user_id TEXT PRIMARY KEY, bot_id TEXT UNIQUE, bot_username TEXT,
             token_sealed TEXT, chat_id TEXT, chat_name TEXT, paired_at BIGINT, pairing_hash TEXT,
             pairing_expires BIGINT, ai_provider TEXT, ai_model TEXT, ai_workspace TEXT, ai_key_sealed TEXT,
             enabled INTEGER NOT NULL DEFAULT 1, max_posts INTEGER NOT NULL DEFAULT 3,
             update_offset BIGINT NOT NULL DEFAULT 0, lease_owner TEXT, lease_until BIGINT,
             message_seq BIGINT NOT NULL DEFAULT 0, updated_at BIGINT NOT NULL))"_s,
        uR"(CREATE TABLE telegram_updates (bot_id TEXT NOT NULL, update_id BIGINT NOT NULL, handled_at BIGINT NOT NULL,
             PRIMARY KEY (bot_id, update_id)))"_s,
        uR"(CREATE TABLE telegram_messages (user_id TEXT NOT NULL, id BIGINT NOT NULL, direction TEXT NOT NULL,
             text TEXT NOT NULL, kind TEXT NOT NULL, created_at BIGINT NOT NULL, PRIMARY KEY (user_id, id)))"_s,
        uR"(CREATE TABLE telegram_proposals (user_id TEXT NOT NULL, id TEXT NOT NULL, project_id TEXT,
             project_name TEXT, title TEXT NOT NULL, scheduled_at TEXT, platforms TEXT NOT NULL, variants TEXT NOT NULL,
             status TEXT NOT NULL, cloud_post_id TEXT, imported INTEGER NOT NULL DEFAULT 0, created_at BIGINT NOT NULL,
             PRIMARY KEY (user_id, id)))"_s,
    },
    {
        // The instance renewing a connection's X or TikTok token, and until when the others leave it to it.
        u"ALTER TABLE cloud_connections ADD COLUMN refresh_owner TEXT"_s,
        u"ALTER TABLE cloud_connections ADD COLUMN refresh_until BIGINT"_s,
        // Digests of the X refresh tokens this connection held before its last renewals, newest first.
        u"ALTER TABLE cloud_connections ADD COLUMN former_refresh TEXT"_s,
    },
    {
        // Each job carries its post's date, so that the publishing loop finds the next due pending job in one index
        // range instead of joining and sorting every pending job, including those of posts months ahead.
        u"ALTER TABLE cloud_jobs ADD COLUMN scheduled_at BIGINT NOT NULL DEFAULT 0"_s,
        u"UPDATE cloud_jobs SET scheduled_at = COALESCE((SELECT p.scheduled_at FROM cloud_posts p "
        u"WHERE p.user_id = cloud_jobs.user_id AND p.id = cloud_jobs.post_id), 0)"_s,
        u"CREATE INDEX IF NOT EXISTS cloud_jobs_claim ON cloud_jobs (state, scheduled_at, post_id, platform)"_s,
    },
    {
        // When a refresh token was exchanged: a lost answer's retry is honoured for a few seconds from then.
        u"ALTER TABLE refresh_tokens ADD COLUMN used_at BIGINT"_s,
    },
    {
        // The IANA time zone of the user's desktop, in which the bot reads and shows dates; NULL: UTC.
        u"ALTER TABLE telegram_bots ADD COLUMN time_zone TEXT"_s,
    },
    {
        // The publishing loop serves the accounts with due jobs in turn: it steps from one account's pending jobs
        // to the next one's, and takes an account's next due job, in one index.
        u"CREATE INDEX IF NOT EXISTS cloud_jobs_account ON cloud_jobs (state, user_id, scheduled_at, post_id, "
        u"platform)"_s,
        // The characters of an account's cloud posts (titles, media lists, variants' texts): counted up as posts
        // are pushed, counted again from the rows (at most once a minute) when the count says the account is full.
        uR"(CREATE TABLE IF NOT EXISTS account_usage (user_id TEXT PRIMARY KEY, post_characters BIGINT NOT NULL,
             counted_at BIGINT NOT NULL))"_s,
    },
    {
        // The claim of the desktop import that took a Telegram proposal: the same claim made again takes it again,
        // any other finds it taken.
        u"ALTER TABLE telegram_proposals ADD COLUMN import_claim TEXT"_s,
    },
    {
        // The publishing loop looks for the next account with a due job among the due jobs alone, in one index.
        u"CREATE INDEX IF NOT EXISTS cloud_jobs_due_accounts ON cloud_jobs (state, scheduled_at, user_id, post_id)"_s,
        // The tables anyone may add to without an account are kept within a number of rows, the oldest going first.
        u"CREATE INDEX IF NOT EXISTS analytics_events_age ON analytics_events (created_at)"_s,
        u"CREATE INDEX IF NOT EXISTS feedback_age ON feedback (created_at)"_s,
    },
    {
        // The tables anyone may add to without an account are bounded by bytes as well as rows: each row carries
        // the bytes it counts (those already there: their characters and the fixed part), and one row per table
        // holds both counts, kept in the transaction that adds or removes rows, so that no insert counts the table.
        u"ALTER TABLE analytics_events ADD COLUMN bytes BIGINT NOT NULL DEFAULT 0"_s,
        u"ALTER TABLE feedback ADD COLUMN bytes BIGINT NOT NULL DEFAULT 0"_s,
        u"UPDATE analytics_events SET bytes = %1 + LENGTH(id) + LENGTH(event) + LENGTH(source) + LENGTH(install_id) "
        u"+ LENGTH(app_version) + LENGTH(os_version) + LENGTH(properties)"_s.arg(boundedRowOverhead),
        u"UPDATE feedback SET bytes = %1 + LENGTH(id) + COALESCE(LENGTH(user_id), 0) + LENGTH(kind) + LENGTH(message) "
        u"+ COALESCE(LENGTH(email), 0) + LENGTH(app_version) + LENGTH(os_version) + LENGTH(locale)"_s.arg(
            boundedRowOverhead),
        uR"(CREATE TABLE bounded_tables (name TEXT PRIMARY KEY, row_count BIGINT NOT NULL,
             byte_count BIGINT NOT NULL))"_s,
        u"INSERT INTO bounded_tables (name, row_count, byte_count) "
        u"SELECT 'analytics_events', COUNT(*), COALESCE(SUM(bytes), 0) FROM analytics_events"_s,
        u"INSERT INTO bounded_tables (name, row_count, byte_count) "
        u"SELECT 'feedback', COUNT(*), COALESCE(SUM(bytes), 0) FROM feedback"_s,
        // The hourly pruning removes revoked sign-ins and their refresh tokens a few at a time, each slice found in
        // an index.
        u"CREATE INDEX IF NOT EXISTS refresh_tokens_sign_in ON refresh_tokens (sign_in_id)"_s,
        u"CREATE INDEX IF NOT EXISTS sign_ins_revoked ON sign_ins (revoked)"_s,
    },
    {
        // The sign-in (one computer) whose import claim took a Telegram proposal, and whether the proposal is known
        // to be made into a post there: a computer names a new claim only once the posts of its last one are saved.
        // Proposals acknowledged before imports were claims were acknowledged once their posts were saved.
        u"ALTER TABLE telegram_proposals ADD COLUMN import_sign_in TEXT"_s,
        u"ALTER TABLE telegram_proposals ADD COLUMN import_made INTEGER NOT NULL DEFAULT 0"_s,
        u"UPDATE telegram_proposals SET import_made = 1 WHERE imported = 1 AND import_claim IS NULL"_s,
    },
    {
        // An unconfirmed account whose confirmation mail has not left yet: until when the sign-up that wrote it is
        // still there to send it (NULL once the relay took it, or when no mail is awaited). Past that time a new
        // sign-up for the address takes the account's place. Accounts left unconfirmed with no link by an earlier
        // stop are given up at once.
        u"ALTER TABLE users ADD COLUMN confirmation_due BIGINT"_s,
        u"UPDATE users SET confirmation_due = 0 WHERE confirmed = 0 AND NOT EXISTS "
        u"(SELECT 1 FROM email_links l WHERE l.user_id = users.id AND l.kind = 'signup')"_s,
        // The load of a hand-off's return page that took the exchange of its code: until when that exchange may
        // still write its outcome (NULL while nobody took it). Past that time it is reported as failed, and the
        // code is never exchanged again.
        u"ALTER TABLE handoffs ADD COLUMN exchange_until BIGINT"_s,
    },
};

QString databaseErrorText(const QString &what, const QSqlError &error)
{
    return what + u": "_s + error.text();
}

// A null text is bound as an empty one; only an invalid QVariant stands for NULL.
QVariant databaseBindable(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QVariant(QString(u""_s));
    return value;
}

void databaseBindSqlite(sqlite3_stmt *statement, int position, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        sqlite3_bind_null(statement, position);
        return;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(statement, position, value.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_bind_double(statement, position, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob64(statement, position, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        if (value.isNull()) {
            sqlite3_bind_null(statement, position);
            return;
        }
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text64(statement, position, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        return;
    }
    }
}

// Ready for the statement's next use: its read ended (no lock held past it) and its values let go.
void databaseResetSqlite(sqlite3_stmt *statement)
{
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

// A column's value as Qt Sql's SQLite driver gives it: NULL as a null text.
QVariant databaseSqliteValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    }
}

std::atomic<quint64> databaseStatementsRun{0};

// A connection waiting for another's write looks again every millisecond, for five seconds in all. SQLite's own
// time-out sleeps longer and longer between its looks (up to 100 ms): a writer taking the lock again after a short
// pause, as the sliced deletions do, would then keep it from a waiter for many of its slices.
int databaseBusyWait(void *, int attempts)
{
    constexpr int databaseBusyAttempts = 5000;
    if (attempts >= databaseBusyAttempts)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

// Statements kept at most; past it they are all prepared anew (the server's own are a few dozen).
constexpr qsizetype databasePreparedLimit = 256;

} // namespace

Database::Database(const DatabaseConfig &config)
    : m_config(config)
    , m_connection(u"vesko-server-"_s + QUuid::createUuid().toString(QUuid::Id128))
{
    m_postgres = config.driver == u"postgresql";
    if (!m_postgres && config.driver != u"sqlite")
        throw DatabaseError("unknown database driver: " + config.driver.toStdString());
    m_db = QSqlDatabase::addDatabase(m_postgres ? u"QPSQL"_s : u"QSQLITE"_s, m_connection);
    if (m_postgres) {
        m_db.setHostName(config.host);
        m_db.setPort(config.port);
        m_db.setDatabaseName(config.name);
        m_db.setUserName(config.user);
        m_db.setPassword(config.password);
    } else {
        m_db.setDatabaseName(config.path);
        m_db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
    }
    if (!m_db.open())
        throw DatabaseError(databaseErrorText(u"cannot open the database"_s, m_db.lastError()).toStdString());
    if (!m_postgres) {
        const QVariant handle = m_db.driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
            m_sqlite = *static_cast<sqlite3 *const *>(handle.constData());
        if (m_sqlite)
            sqlite3_busy_handler(m_sqlite, databaseBusyWait, nullptr);
        exec(u"PRAGMA journal_mode=WAL"_s);
        exec(u"PRAGMA synchronous=NORMAL"_s);
    }
    migrate();
}

bool Database::canOpenAgain() const
{
    return m_postgres || (!m_config.path.isEmpty() && m_config.path != u":memory:");
}

Database::~Database()
{
    forgetStatements();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

quint64 Database::statementsRun()
{
    return databaseStatementsRun.load(std::memory_order_relaxed);
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &values)
{
    databaseStatementsRun.fetch_add(1, std::memory_order_relaxed);
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (values.isEmpty()) { // statements such as DDL cannot be prepared by every driver
        if (!query.exec(sql))
            throw DatabaseError(databaseErrorText(u"query failed"_s, query.lastError()).toStdString());
        return query;
    }
    if (!query.prepare(sql))
        throw DatabaseError(databaseErrorText(u"cannot prepare"_s, query.lastError()).toStdString());
    for (const QVariant &value : values)
        query.addBindValue(databaseBindable(value));
    if (!query.exec())
        throw DatabaseError(databaseErrorText(u"query failed"_s, query.lastError()).toStdString());
    return query;
}

void Database::forgetStatements()
{
    m_prepared.clear();
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
}

sqlite3_stmt *Database::stepped(const QString &sql, const QVariantList &values, bool &hasRow)
{
    databaseStatementsRun.fetch_add(1, std::memory_order_relaxed);
    sqlite3_stmt *statement = m_statements.value(sql);
    if (!statement) {
        if (m_statements.size() >= databasePreparedLimit)
            forgetStatements();
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v3(m_sqlite, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                               nullptr)
            != SQLITE_OK) {
            throw DatabaseError(std::string("cannot prepare: ") + sqlite3_errmsg(m_sqlite));
        }
        m_statements.insert(sql, statement);
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        databaseBindSqlite(statement, int(i) + 1, databaseBindable(values[i]));
    const int status = sqlite3_step(statement);
    if (status != SQLITE_ROW && status != SQLITE_DONE) {
        const std::string reason = sqlite3_errmsg(m_sqlite);
        databaseResetSqlite(statement);
        throw DatabaseError("query failed: " + reason);
    }
    hasRow = status == SQLITE_ROW;
    return statement;
}

QSqlQuery &Database::prepared(const QString &sql, const QVariantList &values)
{
    databaseStatementsRun.fetch_add(1, std::memory_order_relaxed);
    auto kept = m_prepared.find(sql);
    if (kept == m_prepared.end()) {
        if (m_prepared.size() >= databasePreparedLimit)
            m_prepared.clear();
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw DatabaseError(databaseErrorText(u"cannot prepare"_s, query.lastError()).toStdString());
        kept = m_prepared.insert(sql, query);
    }
    QSqlQuery &query = *kept;
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), databaseBindable(values[i]));
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        query.finish();
        throw DatabaseError(databaseErrorText(u"query failed"_s, error).toStdString());
    }
    return query;
}

std::optional<QVariant> Database::scalar(const QString &sql, const QVariantList &values)
{
    if (m_sqlite) {
        bool hasRow = false;
        sqlite3_stmt *statement = stepped(sql, values, hasRow);
        std::optional<QVariant> value;
        if (hasRow)
            value = databaseSqliteValue(statement, 0);
        databaseResetSqlite(statement);
        return value;
    }
    QSqlQuery &query = prepared(sql, values);
    std::optional<QVariant> value;
    if (query.next())
        value = query.value(0);
    query.finish();
    return value;
}

std::optional<QVariantList> Database::row(const QString &sql, const QVariantList &values)
{
    if (m_sqlite) {
        bool hasRow = false;
        sqlite3_stmt *statement = stepped(sql, values, hasRow);
        std::optional<QVariantList> row;
        if (hasRow) {
            row.emplace();
            const int columns = sqlite3_column_count(statement);
            row->reserve(columns);
            for (int column = 0; column < columns; ++column)
                row->append(databaseSqliteValue(statement, column));
        }
        databaseResetSqlite(statement);
        return row;
    }
    QSqlQuery &query = prepared(sql, values);
    std::optional<QVariantList> row;
    if (query.next()) {
        row.emplace();
        const int columns = query.record().count();
        row->reserve(columns);
        for (int column = 0; column < columns; ++column)
            row->append(query.value(column));
    }
    query.finish();
    return row;
}

int Database::run(const QString &sql, const QVariantList &values)
{
    if (m_sqlite) {
        bool hasRow = false;
        sqlite3_stmt *statement = stepped(sql, values, hasRow);
        databaseResetSqlite(statement);
        return sqlite3_changes(m_sqlite);
    }
    QSqlQuery &query = prepared(sql, values);
    const int changed = query.numRowsAffected();
    query.finish();
    return changed;
}

void Database::transaction(const std::function<void()> &work)
{
    if (m_inTransaction) {
        work();
        return;
    }
    // PostgreSQL prepares no transaction statement; SQLite keeps them like any other.
    if (m_postgres)
        exec(u"BEGIN"_s);
    else
        run(u"BEGIN IMMEDIATE"_s);
    m_inTransaction = true;
    try {
        work();
    } catch (...) {
        m_inTransaction = false;
        QSqlQuery(m_db).exec(u"ROLLBACK"_s);
        throw;
    }
    m_inTransaction = false;
    try {
        if (m_postgres)
            exec(u"COMMIT"_s);
        else
            run(u"COMMIT"_s);
    } catch (const DatabaseError &error) {
        QSqlQuery(m_db).exec(u"ROLLBACK"_s);
        throw DatabaseError(std::string("cannot commit: ") + error.what());
    }
}

int Database::schemaVersion()
{
    return scalar(u"SELECT MAX(version) FROM schema_version"_s).value_or(QVariant(0)).toInt();
}

void Database::migrate()
{
    exec(u"CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY)"_s);
    const int known = int(std::size(databaseMigrations));
    transaction([&] {
        if (m_postgres) // one instance migrates at a time
            exec(u"LOCK TABLE schema_version IN EXCLUSIVE MODE"_s);
        const int current = schemaVersion();
        if (current > known)
            throw DatabaseError("the database was made by a newer server (schema " + std::to_string(current) + ")");
        for (int version = current; version < known; ++version) {
            for (const QString &statement : databaseMigrations[version])
                exec(statement);
            exec(u"INSERT INTO schema_version (version) VALUES (?)"_s, {version + 1});
        }
    });
}

} // namespace vesko
