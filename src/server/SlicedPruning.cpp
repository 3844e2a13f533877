/*
 * Carries out the worker's deletions. prune() and trimSoon() hand work to the worker thread, which
 * drives each table through runSlices: one transaction per slice, with a rest between slices as
 * long as the slice took. A trim reads a table's counts in bounded_tables, picks its oldest rows
 * by created_at and id, deletes them and subtracts what the delete returned. countAdded and
 * countRemoved keep those counts inside the callers' transactions. The destructor raises
 * m_stopping under the mutex and wakes any rest, so runSlices returns false and the work in
 * progress ends at its next check.
 */
#include "server/SlicedPruning.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSqlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSlicedPruning, "vesko.server.pruning")

namespace vesko {

namespace {

// The shortest rest between two slices: long enough for a connection waiting on the lock (it looks every
// millisecond) to take it.
constexpr std::chrono::microseconds slicedPruningLeastRest{2000};

} // namespace

SlicedPruning::SlicedPruning(Database &database, QList<Bound> bounds)
    : m_bounds(std::move(bounds))
    , m_resting(database.canOpenAgain())
    , m_thread(database)
{
}

SlicedPruning::~SlicedPruning()
{
    {
        // Set under the mutex so that a rest that has checked its predicate but not yet started
        // waiting cannot miss the notify below.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

// Example: the texts "héllo" (6 UTF-8 bytes) and "ok" (2 bytes) count 64 + 6 + 2 = 72 bytes.
qint64 SlicedPruning::rowBytes(std::initializer_list<QStringView> texts)
{
    qint64 bytes = boundedRowOverhead;
    for (const QStringView text : texts)
        bytes += text.toUtf8().size();
    return bytes;
}

// Linear search by name; nullptr for a table that has no bound.
const SlicedPruning::Bound *SlicedPruning::bound(const QString &table) const
{
    for (const Bound &bound : m_bounds) {
        if (bound.table == table)
            return &bound;
    }
    return nullptr;
}

bool SlicedPruning::countAdded(Database &db, const QString &table, qint64 bytes) const
{
    // One statement both adds and reads back the new totals. Example: with a bound of 1000 rows,
    // totals of 1001 rows give true. The result is false when no counts come back or the table has
    // no bound.
    const std::optional<QVariantList> counts = db.row(
        u"UPDATE bounded_tables SET row_count = row_count + 1, byte_count = byte_count + ? WHERE name = ? "
        u"RETURNING row_count, byte_count"_s,
        {bytes, table});
    const Bound *kept = bound(table);
    return counts && kept && (counts->at(0).toLongLong() > kept->rows || counts->at(1).toLongLong() > kept->bytes);
}

void SlicedPruning::countRemoved(Database &db, const QString &table, qint64 rows, qint64 bytes)
{
    // A count of zero rows leaves the table's counts untouched, so a caller can pass a deletion's
    // result without checking it first.
    if (rows > 0)
        db.run(u"UPDATE bounded_tables SET row_count = row_count - ?, byte_count = byte_count - ? WHERE name = ?"_s,
               {rows, bytes, table});
}

int SlicedPruning::deleteSome(Database &db, const QString &table, const QString &condition, const QVariantList &values,
                              int limit)
{
    // A row's physical address names it whatever its key: PostgreSQL finds the listed ones directly.
    const QString sql = db.isPostgres()
                            ? u"DELETE FROM %1 WHERE ctid = ANY(ARRAY(SELECT ctid FROM %1 WHERE %2 LIMIT ?))"_s
                            : u"DELETE FROM %1 WHERE rowid IN (SELECT rowid FROM %1 WHERE %2 LIMIT ?)"_s;
    // The limit is appended last because its placeholder follows every placeholder of `condition`.
    QVariantList bound = values;
    bound.append(limit);
    return db.run(sql.arg(table, condition), bound);
}

void SlicedPruning::trimSoon()
{
    // Only the first request since the worker last cleared the flag queues a task; the requests
    // after it return here.
    if (m_trimAsked.exchange(true))
        return;
    m_thread.run([this](Database &db) {
        // Cleared before trimming, so a bound passed during this trim queues exactly one more trim
        // after it.
        m_trimAsked = false;
        trimAll(db);
    });
}

QFuture<void> SlicedPruning::prune(QList<Step> steps, std::function<void()> after)
{
    return m_thread.run([this, steps = std::move(steps), after = std::move(after)](Database &db) {
        for (const Step &step : steps) {
            const bool going = runSlices(
                db, step.table, [&step](Database &connection) { return step.slice(connection, stepSliceRows); });
            // A false result means the object is going: the remaining steps, `after` and the trim
            // are all skipped. A failed slice returns true, so the next step still runs.
            if (!going)
                return;
        }
        if (after)
            after();
        trimAll(db);
    });
}

void SlicedPruning::setBeforeSlice(std::function<void(const QString &)> hook)
{
    const std::lock_guard lock(m_mutex);
    m_beforeSlice = std::move(hook);
}

bool SlicedPruning::runSlices(Database &db, const QString &table, const std::function<bool(Database &)> &slice)
{
    for (;;) {
        if (m_stopping)
            return false;
        // The hook is copied under the mutex and called outside it, so it can run without holding
        // the lock that setBeforeSlice and rest also take.
        std::function<void(const QString &)> hook;
        {
            const std::lock_guard lock(m_mutex);
            hook = m_beforeSlice;
        }
        if (hook)
            hook(table);
        QElapsedTimer took;
        took.start();
        bool more = false;
        try {
            db.transaction([&] { more = slice(db); });
        } catch (const DatabaseError &error) {
            qCWarning(lcSlicedPruning) << "pruning" << table << "failed:" << error.what();
            // A failed slice ends only this table's work; returning true lets the caller move on
            // to the next step or table.
            return true;
        }
        // What the slice wrote to SQLite's log goes to the database file here, on this thread: left there, it
        // would be copied by the commit of whichever connection passes the log's limit next, a request's maybe.
        if (!db.isPostgres())
            db.exec(u"PRAGMA wal_checkpoint(PASSIVE)"_s);
        if (!more)
            return true;
        // Example: a slice of 7,300,000 ns rests 7300 µs, while a slice of 0.5 ms rests the 2 ms
        // minimum.
        if (!rest(std::max(slicedPruningLeastRest, std::chrono::microseconds(took.nsecsElapsed() / 1000))))
            return false;
    }
}

void SlicedPruning::trimAll(Database &db)
{
    for (const Bound &bound : m_bounds) {
        try {
            // The count alone first: a table within its bounds takes no write lock.
            const std::optional<QVariantList> counts = db.row(
                u"SELECT row_count, byte_count FROM bounded_tables WHERE name = ?"_s, {bound.table});
            // A table without a counts row is skipped, as is one within both bounds.
            if (!counts || (counts->at(0).toLongLong() <= bound.rows && counts->at(1).toLongLong() <= bound.bytes))
                continue;
        } catch (const DatabaseError &error) {
            qCWarning(lcSlicedPruning) << "counting" << bound.table << "failed:" << error.what();
            continue;
        }
        // A stop ends the loop here; the tables after this one are not trimmed.
        if (!runSlices(db, bound.table, [&bound](Database &connection) { return trimSlice(connection, bound); }))
            return;
    }
}

bool SlicedPruning::trimSlice(Database &db, const Bound &bound)
{
    const std::optional<QVariantList> counts = db.row(
        u"SELECT row_count, byte_count FROM bounded_tables WHERE name = ?"_s, {bound.table});
    if (!counts)
        return false;
    // Example: bounds of 1000 rows and 1,000,000 bytes, with counts of 1010 rows and 990,000
    // bytes, give rowsOver 10 and bytesOver -10,000, so the slice goes on for the rows alone.
    const qint64 rowsOver = counts->at(0).toLongLong() - bound.rows;
    const qint64 bytesOver = counts->at(1).toLongLong() - bound.bytes;
    if (rowsOver <= 0 && bytesOver <= 0)
        return false;
    // The oldest rows, as many as bring the table within both bounds, a slice's rows and bytes at most.
    qint64 rows = 0;
    qint64 bytes = 0;
    QVariant lastAt;
    QVariant lastId;
    {
        QSqlQuery oldest = db.exec(
            u"SELECT created_at, id, bytes FROM %1 ORDER BY created_at, id LIMIT ?"_s.arg(bound.table),
            {bound.sliceRows});
        // The byte cap is checked before a row is added, so the row that crosses 256 KiB is still
        // taken. The query's LIMIT caps the slice at sliceRows rows.
        while ((rows < rowsOver || bytes < bytesOver) && bytes < sliceBytes && oldest.next()) {
            ++rows;
            lastAt = oldest.value(0);
            lastId = oldest.value(1);
            bytes += oldest.value(2).toLongLong();
        }
        // Ends the read before the delete runs on the same connection.
        oldest.finish();
    }
    if (rows == 0) {
        // The count says more than the table holds (rows removed by hand): it holds nothing.
        db.run(u"UPDATE bounded_tables SET row_count = 0, byte_count = 0 WHERE name = ?"_s, {bound.table});
        return false;
    }
    // What is removed is counted as removed, whatever another instance removed meanwhile.
    QSqlQuery removed = db.exec(
        u"DELETE FROM %1 WHERE created_at <= ? AND (created_at < ? OR id <= ?) RETURNING bytes"_s.arg(bound.table),
        {lastAt, lastAt, lastId});
    qint64 removedRows = 0;
    qint64 removedBytes = 0;
    while (removed.next()) {
        ++removedRows;
        removedBytes += removed.value(0).toLongLong();
    }
    removed.finish();
    countRemoved(db, bound.table, removedRows, removedBytes);
    // Example: rowsOver 300 with sliceRows 256 removes 256 rows here, returns true, and the next
    // slice removes the remaining 44. A slice that removed nothing returns false, so the worker
    // cannot loop forever.
    return removedRows > 0 && (rowsOver > removedRows || bytesOver > removedBytes);
}

bool SlicedPruning::rest(std::chrono::microseconds duration)
{
    // Without waiting, the next slice follows at once; only a stop request ends the loop.
    if (!m_resting)
        return !m_stopping;
    std::unique_lock lock(m_mutex);
    // wait_for returns true only when the predicate holds, that is when the object is stopping; a
    // timeout returns false, and the next slice then runs.
    return !m_wake.wait_for(lock, duration, [this] { return m_stopping.load(); });
}

} // namespace vesko
