#pragma once
// Deletions that may be long run here, off the Qt thread, on a connection and a thread of their own, in short
// slices: a slice is one transaction removing a few hundred rows at most, and the worker rests between slices as
// long as the slice took (a few milliseconds at least). Another connection's write then waits one slice at most
// (SQLite lets one writer in at a time), and no request waits for a whole deletion. Two kinds of work: the hourly
// pruning of what expired, and the trimming of the tables anyone may add to (usage events, feedback) to their bounds
// in rows and in bytes, which an insert asks for when it passes one. One piece of work runs at a time; a trim asked
// for while another runs follows it, once.
//
// The bounded tables' counts live in "bounded_tables" (one row per table: its rows and their bytes), kept in the
// transaction that adds or removes rows (countAdded, countRemoved, the trims' slices): no insert counts the table.
// A failed slice is logged and its work given up until it is asked for again.
#include "server/DatabaseThread.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringView>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>

namespace vesko {

// What a bounded row counts besides its texts' UTF-8: its key, its date, its count and its index entries.
constexpr qint64 boundedRowOverhead = 64;

class SlicedPruning {
public:
    struct Bound {
        QString table; // its rows have "id", "created_at" and "bytes"; the oldest go first
        qint64 rows = 0;
        qint64 bytes = 0;
        int sliceRows = 256; // rows a slice removes at most
    };
    // The bytes of rows a trim slice removes at most (a single row past it goes alone).
    static constexpr qint64 sliceBytes = 256 * 1024;
    // One step of the hourly pruning: `slice` removes at most about `limit` rows of `table` in the transaction it is
    // given, and says whether some may be left; the step ends with a slice that says none is.
    struct Step {
        QString table;
        std::function<bool(Database &db, int limit)> slice;
    };
    static constexpr int stepSliceRows = 500;

    // `database` must outlive this object; its configuration is opened again for the worker.
    SlicedPruning(Database &database, QList<Bound> bounds);
    // Stops at the end of the slice running, if any; the work not done is dropped.
    ~SlicedPruning();
    SlicedPruning(const SlicedPruning &) = delete;
    SlicedPruning &operator=(const SlicedPruning &) = delete;

    // The bytes a bounded row counts.
    static qint64 rowBytes(std::initializer_list<QStringView> texts);
    // Counts a row of `bytes` added to `table`, in the caller's transaction on `db`; true when the table is now past
    // one of its bounds (trimSoon() then brings it back).
    bool countAdded(Database &db, const QString &table, qint64 bytes) const;
    // Counts rows of `table` removed otherwise (an account's deletion), in the caller's transaction.
    static void countRemoved(Database &db, const QString &table, qint64 rows, qint64 bytes);
    // Deletes `table`'s rows matching `condition`, at most `limit` of them, found in one index or scan; how many.
    static int deleteSome(Database &db, const QString &table, const QString &condition, const QVariantList &values,
                          int limit);

    // Trims the bounded tables past their bounds, off the caller's thread. Returns at once.
    void trimSoon();
    // Runs the steps in turn, each in slices, then `after` (on the worker; may be empty), then trims the bounded
    // tables. The future finishes once all of it ran (or the object went).
    QFuture<void> prune(QList<Step> steps, std::function<void()> after = {});

    // Tests: called on the worker before each slice that removes rows, with the slice's table.
    void setBeforeSlice(std::function<void(const QString &table)> hook);

private:
    const Bound *bound(const QString &table) const;
    // Runs `slice` in a transaction until it says it is done; false once the object is going.
    bool runSlices(Database &db, const QString &table, const std::function<bool(Database &)> &slice);
    void trimAll(Database &db);
    // One trim slice, in a transaction; true when the table may still be past a bound.
    static bool trimSlice(Database &db, const Bound &bound);
    // Waits `duration` or until the object goes; false in the second case.
    bool rest(std::chrono::microseconds duration);

    const QList<Bound> m_bounds;
    const bool m_resting; // without a second connection, slices run on the caller's thread, one after the other
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_trimAsked{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void(const QString &)> m_beforeSlice;
    DatabaseThread m_thread; // declared last: it goes first, its running slice ended
};

} // namespace vesko
