// The self-hosted backend in this process on loopback: refresh-token grants and usage-event inserts per second
// through HTTP, against a bare SQL transaction on the same kind of database in the same run; and the server's
// resident memory while a 200 MB signed upload streams in (sent by curl in its own process), above the idle
// server. SQLite always; PostgreSQL too when VESKO_BENCH_POSTGRES names a database ("host=<socket folder or host>
// dbname=<name> user=<user>"), which the benchmark empties first.
#include "BenchServer.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QUrlQuery>

#include <cstdio>
#include <memory>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

const QString kBenchKey = u"sb_publishable_bench-key-0123456789"_s;
constexpr qint64 kUploadBytes = 200LL * 1024 * 1024;

const QStringList kWipedTables{u"users"_s,          u"profiles"_s,         u"sign_ins"_s,
                               u"refresh_tokens"_s, u"analytics_events"_s, u"rate_limits"_s,
                               u"media"_s,          u"upload_grants"_s};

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
    }
    std::printf("Server memory during a 200 MB signed upload, above idle: %.1f MiB\n",
                reporter.counters["BM_SignedUpload200MB"]["peak_above_idle_MiB"]);
    return 0;
}
