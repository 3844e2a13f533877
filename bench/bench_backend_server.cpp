// The self-hosted backend in this process on loopback: refresh-token grants and usage-event inserts per second
// through HTTP, against a bare SQL transaction on the same kind of database in the same run; and the server's
// resident memory while a 200 MB signed upload streams in (sent by curl in its own process), above the idle
// server; and a signed-in request answered while a publishing pass goes through 1,000 due jobs of accounts that are
// not connected, against the same request on an idle server. SQLite always; PostgreSQL too when VESKO_BENCH_POSTGRES
// names a database ("host=<socket folder or host> dbname=<name> user=<user>"), which the benchmark empties first.
#include "BenchServer.h"
#include "BenchSupport.h"

#include "server/PublishingLoop.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>
#include <memory>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

const QString kBenchKey = u"sb_publishable_bench-key-0123456789"_s;
constexpr qint64 kUploadBytes = 200LL * 1024 * 1024;

const QStringList kWipedTables{
    u"users"_s,       u"profiles"_s, u"sign_ins"_s,      u"refresh_tokens"_s, u"analytics_events"_s,
    u"rate_limits"_s, u"media"_s,    u"upload_grants"_s, u"cloud_jobs"_s,     u"cloud_posts"_s};
constexpr int kDueJobs = 1000;

void BM_BareTransaction(benchmark::State &state)
{
    BenchServer bench(kBenchKey, state.range(0) == 1, kWipedTables);
    Database &db = bench.server->database();
    qint64 n = 0;
    for (auto _ : state) {
        db.transaction([&] {
            db.exec(u"INSERT INTO analytics_events (id, event, source, install_id, app_version, os_version, "
                    u"properties, created_at) VALUES (?, 'e', 'app', 'i', '1', 'os', '{}', 0)"_s,
                    {u"bare-%1"_s.arg(++n)});
        });
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_RefreshGrant(benchmark::State &state)
{
    BenchServer bench(kBenchKey, state.range(0) == 1, kWipedTables);
    QJsonObject session = bench.send(
        "POST", u"/auth/v1/signup"_s,
        QJsonObject{{u"email"_s, u"bench@example.fr"_s}, {u"password"_s, u"motdepasse-bench"_s}});
    for (auto _ : state) {
        session = bench.send("POST", u"/auth/v1/token?grant_type=refresh_token"_s,
                             QJsonObject{{u"refresh_token"_s, session.value(u"refresh_token"_s)}});
        if (!session.contains(u"refresh_token"_s)) {
            state.SkipWithError("refresh refused");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_UsageEventInsert(benchmark::State &state)
{
    BenchServer bench(kBenchKey, state.range(0) == 1, kWipedTables);
    const QJsonObject event{{u"event"_s, u"app_launch"_s},   {u"source"_s, u"app"_s},
                            {u"install_id"_s, u"install"_s}, {u"app_version"_s, u"1.0"_s},
                            {u"os_version"_s, u"Debian"_s},  {u"properties"_s, QJsonObject()}};
    for (auto _ : state)
        bench.send("POST", u"/rest/v1/analytics_events"_s, event);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// A signed-in user's own read, on an idle server (argument 0 or 1: the database) or while a publishing pass of this
// instance takes up 1,000 due jobs whose accounts are not connected (argument 2 or 3).
void BM_UserRead(benchmark::State &state)
{
    const bool postgres = state.range(0) % 2 == 1;
    const bool publishing = state.range(0) >= 2;
    BenchServer bench(kBenchKey, postgres, kWipedTables);
    const QJsonObject session = bench.send(
        "POST", u"/auth/v1/signup"_s,
        QJsonObject{{u"email"_s, u"bench@example.fr"_s}, {u"password"_s, u"motdepasse-bench"_s}});
    bench.bearer = session.value(u"access_token"_s).toString().toUtf8();
    const QString userId = session.value(u"user"_s).toObject().value(u"id"_s).toString();
    Database &db = bench.server->database();
    const SecretBox box(QByteArray(32, 'e'));
    PublishingLoop loop(
        db, box,
        [](PublishingLoop::Job) -> QCoro::Task<PublishingLoop::Outcome> { co_return PublishingLoop::Outcome{}; },
        u"bench"_s);
    int round = 0;
    for (auto _ : state) {
        std::optional<QCoro::Task<int>> pass;
        if (publishing) {
            state.PauseTiming();
            ++round;
            db.transaction([&] {
                for (int i = 0; i < kDueJobs; ++i) {
                    const QString id = u"%1-%2"_s.arg(round).arg(i);
                    db.exec(u"INSERT INTO cloud_posts (user_id, id, title, scheduled_at, media, created_at, "
                            u"updated_at) VALUES (?, ?, 'Titre', 0, '[]', 0, 0)"_s,
                            {userId, id});
                    db.exec(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, "
                            u"scheduled_at, updated_at) VALUES (?, ?, 'x', 'account', 'Texte', 'pending', 0, 0)"_s,
                            {userId, id});
                }
            });
            state.ResumeTiming();
            // The pass starts from the event loop while the request is on its way.
            QTimer::singleShot(0, [&] { pass.emplace(loop.runOnce()); });
        }
        if (!bench.send("GET", u"/auth/v1/user"_s).contains(u"id"_s)) {
            state.SkipWithError("user read refused");
            break;
        }
        if (publishing) {
            state.PauseTiming();
            while (!pass || !pass->isReady())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The server's resident memory while a 200 MB video streams in through a signed address, above the idle server.
void BM_SignedUpload200MB(benchmark::State &state)
{
    BenchServer bench(kBenchKey, false, kWipedTables);
    const QJsonObject session = bench.send(
        "POST", u"/auth/v1/signup"_s,
        QJsonObject{{u"email"_s, u"bench@example.fr"_s}, {u"password"_s, u"motdepasse-bench"_s}});
    const QString video = bench.dir.filePath(u"video.mp4"_s);
    {
        QFile file(video);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("\x00\x00\x00\x18"
                              "ftypisom",
                              12));
        const QByteArray block(1024 * 1024, 'v');
        while (file.size() < kUploadBytes)
            file.write(block);
    }
    qint64 extra = 0;
    for (auto _ : state) {
        const QJsonObject grant = bench.send("POST", u"/functions/v1/media-upload"_s,
                                             QJsonObject{{u"contentType"_s, u"video/mp4"_s}},
                                             session.value(u"access_token"_s).toString().toUtf8());
        const PeakAbove peak;
        QProcess curl;
        curl.start(u"curl"_s, {u"-s"_s, u"-o"_s, u"/dev/null"_s, u"-T"_s, video, u"-H"_s, u"apikey: "_s + kBenchKey,
                               u"-H"_s, u"Content-Type: video/mp4"_s, grant.value(u"signedUrl"_s).toString()});
        QEventLoop loop;
        QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
        loop.exec();
        extra = std::max(extra, peak.extra());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kUploadBytes);
    state.counters["peak_above_idle_MiB"] = double(extra) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    returnFreedMemory();
    QCoreApplication app(argc, argv);
    const bool postgres = benchPostgres().has_value();
    registerOnEachDatabase({benchmark::RegisterBenchmark("BM_BareTransaction", BM_BareTransaction),
                            benchmark::RegisterBenchmark("BM_RefreshGrant", BM_RefreshGrant),
                            benchmark::RegisterBenchmark("BM_UsageEventInsert", BM_UsageEventInsert)});
    for (const int database : {0, 1}) {
        if (database == 1 && !postgres)
            break;
        for (const int load : {0, 2})
            benchmark::RegisterBenchmark("BM_UserRead", BM_UserRead)
                ->Arg(database + load)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime()
                ->MinTime(1.0);
    }
    benchmark::RegisterBenchmark("BM_SignedUpload200MB", BM_SignedUpload200MB)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *driver : {"0", "1"}) {
        if (std::string(driver) == "1" && !postgres)
            break;
        std::printf("\nAgainst a bare SQL transaction in this run (%s):\n", *driver == '0' ? "SQLite" : "PostgreSQL");
        const std::string baseline = std::string("BM_BareTransaction/") + driver;
        reporter.printRatio(std::string("BM_RefreshGrant/") + driver, baseline);
        reporter.printRatio(std::string("BM_UsageEventInsert/") + driver, baseline);
        std::printf("A user's read during a publishing pass of %d unconnected jobs, against the idle server (goal "
                    "at most 2x):\n",
                    kDueJobs);
        reporter.printRatio(std::string("BM_UserRead/") + std::to_string(std::stoi(driver) + 2),
                            std::string("BM_UserRead/") + driver);
    }
    std::printf("Server memory during a 200 MB signed upload, above idle: %.1f MiB\n",
                reporter.counters["BM_SignedUpload200MB"]["peak_above_idle_MiB"]);
    return 0;
}
