// The longest wait of a signed-in user's request while anonymous usage events arrive, each row against the same
// wait with the events table below its bound, measured in the same run: with the table at its bound (each event
// has the oldest row removed), with 2,000 rows of 16 KiB (what the former caps let a row take) past a bound just
// lowered, trimmed in slices beside the requests, and with those rows removed the former way (the table counted
// and the rows past the bound deleted in one statement on the Qt thread, as the insert that recounted the table
// did). SQLite always; PostgreSQL too when VESKO_BENCH_POSTGRES names a database, which the benchmark empties first.
#include "BenchServer.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

const QString kTrimKey = u"sb_publishable_trim-bench-key-0123"_s;
const QStringList kTrimWiped{u"users"_s,          u"profiles"_s,         u"sign_ins"_s,
                             u"refresh_tokens"_s, u"analytics_events"_s, u"rate_limits"_s};
const qint64 kBound = sized(2000, 40);
const int kPastRows = sized(2000, 40);
const int kEventsPerIteration = sized(200, 10);
const int kEventsInFlight = 4;
constexpr qsizetype kFormerRowProperties = 16 * 1024;
constexpr qsizetype kRowProperties = 3 * 1024;

enum Scenario { belowBound = 0, atBound = 1, pastBoundSliced = 2, pastBoundFormer = 3 };

// `rows` old events of `properties` characters each, counted as the server counts them, dated before any the
// benchmark sends.
void seedEvents(Database &db, int rows, qsizetype properties, qint64 firstAt)
{
    const QString json = u"{\"p\":\""_s + QString(properties - 8, u'p') + u"\"}"_s;
    db.transaction([&] {
        qint64 bytes = 0;
        for (int i = 0; i < rows; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const qint64 rowBytes = SlicedPruning::rowBytes({id, u"seed"_s, u"app"_s, u"install"_s, json});
            bytes += rowBytes;
            db.run(u"INSERT INTO analytics_events (id, event, source, install_id, app_version, os_version, "
                   u"properties, created_at, bytes) VALUES (?, 'seed', 'app', 'install', '', '', ?, ?, ?)"_s,
                   {id, json, firstAt + i, rowBytes});
        }
        db.run(u"UPDATE bounded_tables SET row_count = row_count + ?, byte_count = byte_count + ? "
               u"WHERE name = 'analytics_events'"_s,
               {qint64(rows), bytes});
    });
}

qint64 eventRows(Database &db)
{
    return db.scalar(u"SELECT row_count FROM bounded_tables WHERE name = 'analytics_events'"_s)->toLongLong();
}

// What the insert did on the Qt thread when it counted the table again: count it, delete the rows past the bound.
void formerTrim(Database &db)
{
    const qint64 rows = db.scalar(u"SELECT COUNT(*) FROM analytics_events"_s)->toLongLong();
    if (rows <= kBound)
        return;
    const qint64 removed = db.run(u"DELETE FROM analytics_events WHERE id IN (SELECT id FROM analytics_events "
                                  u"ORDER BY created_at, id LIMIT ?)"_s,
                                  {rows - kBound});
    db.run(u"UPDATE bounded_tables SET row_count = ?, byte_count = (SELECT COALESCE(SUM(bytes), 0) FROM "
           u"analytics_events) WHERE name = 'analytics_events'"_s,
           {rows - removed});
}

void BM_WaitBesideEvents(benchmark::State &state)
{
    const auto scenario = Scenario(state.range(0));
    const bool postgres = state.range(1) == 1;
    BenchServer bench(kTrimKey, postgres, kTrimWiped, [&](ServerConfig &config) {
        config.accountLimits.eventsPerHour = 1 << 30;
        config.accountLimits.keptUsageEvents = scenario == belowBound ? 1 << 30 : kBound;
    });
    Database &db = bench.server->database();
    db.run(u"UPDATE bounded_tables SET row_count = (SELECT COUNT(*) FROM analytics_events), "
           u"byte_count = (SELECT COALESCE(SUM(bytes), 0) FROM analytics_events) WHERE name = 'analytics_events'"_s);
    // Every table but the first holds its bound of rows the size the desktop never comes near.
    qint64 seededAt = 0;
    if (scenario != belowBound) {
        seedEvents(db, int(kBound), kRowProperties, seededAt);
        seededAt += kBound;
    }
    const QJsonObject session = bench.send(
        "POST", u"/auth/v1/signup"_s,
        QJsonObject{{u"email"_s, u"trim@example.fr"_s}, {u"password"_s, u"motdepasse-bench"_s}});
    bench.bearer = session.value(u"access_token"_s).toString().toUtf8();
    const QByteArray event = QJsonDocument(QJsonObject{{u"event"_s, u"app_launch"_s},
                                                       {u"source"_s, u"app"_s},
                                                       {u"install_id"_s, u"install"_s},
                                                       {u"app_version"_s, u"1.0"_s},
                                                       {u"os_version"_s, u"Debian GNU/Linux 12 (bookworm)"_s},
                                                       {u"properties"_s, QJsonObject{{u"source"_s, u"composer"_s}}}})
                                 .toJson(QJsonDocument::Compact);
    QNetworkRequest eventRequest(bench.server->publicUrl().resolved(QUrl(u"/rest/v1/analytics_events"_s)));
    eventRequest.setRawHeader("apikey", kTrimKey.toUtf8());
    eventRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    double longestOfAll = 0;
    for (auto _ : state) {
        const bool pastBound = scenario == pastBoundSliced || scenario == pastBoundFormer;
        if (pastBound) {
            seedEvents(db, kPastRows, kFormerRowProperties, seededAt);
            seededAt += kPastRows;
        }
        // Events keep arriving, a few at a time; the former trim runs once the first is answered.
        int sent = 0;
        int answered = 0;
        bool formerDone = scenario != pastBoundFormer;
        std::function<void()> sendOne = [&] {
            ++sent;
            QNetworkReply *reply = bench.network.post(eventRequest, event);
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                reply->deleteLater();
                ++answered;
                if (!formerDone) {
                    formerDone = true;
                    QTimer::singleShot(0, [&] { formerTrim(db); });
                }
                if (sent < kEventsPerIteration)
                    sendOne();
            });
        };
        for (int i = 0; i < kEventsInFlight; ++i)
            sendOne();
        // The signed-in user's reads, one after the other, until the events are all answered and the table is
        // back within its bound.
        double longest = 0;
        for (;;) {
            QElapsedTimer waited;
            waited.start();
            const QJsonObject user = bench.send("GET", u"/auth/v1/user"_s);
            longest = std::max(longest, double(waited.nsecsElapsed()) / 1e9);
            if (!user.contains(u"id"_s)) {
                state.SkipWithError("user read refused");
                break;
            }
            if (answered >= kEventsPerIteration && formerDone && (scenario == belowBound || eventRows(db) <= kBound))
                break;
        }
        state.SetIterationTime(longest);
        longestOfAll = std::max(longestOfAll, longest);
    }
    state.counters["longest_wait_ms"] = longestOfAll * 1000;
}

} // namespace

int main(int argc, char **argv)
{
    returnFreedMemory();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const bool postgres = benchPostgres().has_value();
    for (int scenario : {belowBound, atBound, pastBoundSliced, pastBoundFormer}) {
        for (int database = 0; database <= (postgres ? 1 : 0); ++database)
            benchmark::RegisterBenchmark("BM_WaitBesideEvents", BM_WaitBesideEvents)
                ->Args({scenario, database})
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(sized(5, 1));
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each row's time is the mean of its iterations' longest waits; "longest_wait_ms" the longest of all.
    for (const char *database : {"0", "1"}) {
        const std::string baseline = std::string("BM_WaitBesideEvents/0/") + database;
        for (const char *scenario : {"1", "2", "3"}) {
            const std::string row = std::string("BM_WaitBesideEvents/") + scenario + "/" + database;
            reporter.printRatio(row, baseline);
            const auto ours = reporter.counters.find(row);
            const auto base = reporter.counters.find(baseline);
            if (ours != reporter.counters.end() && base != reporter.counters.end()
                && base->second["longest_wait_ms"] > 0)
                std::printf("%s longest wait %.1f ms, baseline %.1f ms: %.2fx\n", row.c_str(),
                            ours->second["longest_wait_ms"], base->second["longest_wait_ms"],
                            ours->second["longest_wait_ms"] / base->second["longest_wait_ms"]);
        }
    }
    benchmark::Shutdown();
    return 0;
}
