// The save that records a variant's "publishing" state before its request leaves (what SocialPublisher::publish
// writes), in a store of 10,000 posts whose write-ahead log has just reached SQLite's checkpoint threshold, so that
// this save is the one that checkpoints. The time is the caller's, on the main thread:
// - BM_PublishingSaveCheckpointInside, the baseline: SQLite's automatic checkpoint runs inside the save's commit,
//   copying the log into the file and flushing it before the save returns;
// - BM_PublishingSave: the store's own checkpoints, on a thread of the context's; the save only asks for one
//   (25.7 ms → 5.2 ms, the medians of five runs of 40 saves on a busy machine, when the change was made; what is
//   left is the commit's own flush of the log).
// Before each save (untimed) the log is emptied, waiting for the checkpoint under way, then filled to the threshold
// by another connection, its commits flushed: what the checkpoint then writes into the file is what it flushes.
#include "BenchSupport.h"
#include "UserShapedStore.h"
#include "model/store/StoreCheckpointer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

QString g_path;
const int kPosts = bench::sized(10'000, 50);
const QDateTime g_now(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

int countFrames(void *frames, sqlite3 *, const char *, int pages)
{
    *static_cast<int *>(frames) = pages;
    return SQLITE_OK;
}

// A second connection that brings the log to the threshold without ever checkpointing.
class LogFiller {
public:
    LogFiller()
    {
        sqlite3_open_v2(g_path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_db, 60'000);
        sqlite3_wal_hook(m_db, &countFrames, &m_frames);
        sqlite3_exec(m_db, "CREATE TABLE IF NOT EXISTS bench_fill (data BLOB)", nullptr, nullptr, nullptr);
    }
    ~LogFiller() { sqlite3_close(m_db); }
    LogFiller(const LogFiller &) = delete;
    LogFiller &operator=(const LogFiller &) = delete;

    // Empties the log (after the checkpoint under way), then fills it to the threshold; false when it could not.
    bool fill()
    {
        // A checkpoint under way on the store's thread holds the checkpoint lock: this one waits for it to end.
        int rc = SQLITE_BUSY;
        for (int tries = 0; tries < 60'000 && rc == SQLITE_BUSY; ++tries) {
            rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            if (rc == SQLITE_BUSY)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (rc != SQLITE_OK)
            return false;
        m_frames = 0;
        if (sqlite3_exec(m_db, "DELETE FROM bench_fill", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        const QByteArray row(3000, 'f');
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO bench_fill (data) VALUES (?)", -1, &insert, nullptr);
        while (m_frames < StoreCheckpointer::kThreshold) {
            // Most of what is missing in one transaction (a row is about a page), the rest a row at a time.
            const int rows = std::max(1, (StoreCheckpointer::kThreshold - m_frames) * 9 / 10);
            sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
            for (int i = 0; i < rows; ++i) {
                sqlite3_bind_blob(insert, 1, row.constData(), int(row.size()), SQLITE_STATIC);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
                sqlite3_finalize(insert);
                return false;
            }
        }
        sqlite3_finalize(insert);
        return true;
    }

private:
    sqlite3 *m_db = nullptr;
    int m_frames = 0;
};

void publishingSave(benchmark::State &state, bool checkpointInside)
{
    auto ctx = ModelContext::open(g_path, veskoSchema());
    ctx->setAutosaveEnabled(false);
    ctx->loadAllRows();
    if (checkpointInside)
        ctx->checkpointInsideSavesForTesting();
    const QList<PostVariant *> variants = ctx->fetch<PostVariant>();
    if (variants.size() < kPosts) {
        state.SkipWithError("the store lost variants");
        return;
    }
    LogFiller filler;
    qsizetype next = variants.size() / 2;
    for (auto _ : state) {
        state.PauseTiming();
        PostVariant *variant = variants[next++ % variants.size()];
        if (!filler.fill()) {
            state.SkipWithError("the log could not be filled");
            return;
        }
        const QString before = variant->publishStateRaw();
        state.ResumeTiming();
        variant->setPublishStateRaw(u"publishing"_s);
        variant->setErrorMessage(std::nullopt);
        ctx->save();
        state.PauseTiming();
        // As it was, for the next repetition.
        variant->setPublishStateRaw(before);
        ctx->save();
        state.ResumeTiming();
    }
}

void BM_PublishingSaveCheckpointInside(benchmark::State &state)
{
    publishingSave(state, true);
}

void BM_PublishingSave(benchmark::State &state)
{
    publishingSave(state, false);
}

BENCHMARK(BM_PublishingSaveCheckpointInside)->Unit(benchmark::kMillisecond)->Iterations(bench::sized(40, 2));
BENCHMARK(BM_PublishingSave)->Unit(benchmark::kMillisecond)->Iterations(bench::sized(40, 2));

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_path = dir.filePath(u"Vesko.store"_s);
    std::printf("Building the store (%d posts)...\n", kPosts);
    bench::buildUserShapedStore(g_path, kPosts, g_now);

    std::vector<std::string> storage;
    std::vector<char *> args = bench::withInterleavedRepetitions(argc, argv, 5, storage);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nThe save's time on the main thread, against the checkpoint inside it, in this run:\n");
    reporter.printRatio("BM_PublishingSave", "BM_PublishingSaveCheckpointInside");
    benchmark::Shutdown();
    return 0;
}
