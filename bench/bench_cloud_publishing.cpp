// Cloud publishing on the self-hosted backend in this process: pushes and listings of "cloud-sync/posts" per second
// through HTTP with 500 posts stored, and claims per second of the publishing loop (claim, mark, commit the outcome,
// with a publisher that answers at once), each against a bare SQL round trip on the same database in the same run.
// SQLite always; PostgreSQL too when VESKO_BENCH_POSTGRES names a database ("host=<socket folder or host>
// dbname=<name> user=<user>"), which the benchmark empties first.
#include "BenchServer.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>
#include <memory>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

const QString kCloudBenchKey = u"sb_publishable_cloud-bench-0123456789"_s;
const int kCloudBenchPosts = sized(500, 10);

// A signed-in user on a fresh server, with 500 scheduled posts mirrored.
struct CloudBench : BenchServer {
    QStringList ids;

    explicit CloudBench(bool postgres)
        : BenchServer(kCloudBenchKey, postgres,
                      {u"users"_s, u"sign_ins"_s, u"refresh_tokens"_s, u"rate_limits"_s, u"cloud_posts"_s,
                       u"cloud_jobs"_s, u"cloud_connections"_s})
    {
        const QJsonObject session = send(
            "POST", u"/auth/v1/signup"_s,
            QJsonObject{{u"email"_s, u"bench@example.fr"_s}, {u"password"_s, u"motdepasse-bench"_s}});
        bearer = session.value(u"access_token"_s).toString().toUtf8();
        for (int i = 0; i < kCloudBenchPosts; ++i) {
            ids.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
            send("POST", u"/functions/v1/cloud-sync/posts"_s, payload(ids.constLast(), 0));
        }
    }

    static QJsonObject payload(const QString &id, qint64 revision)
    {
        QJsonArray variants;
        for (const QString &platform : {u"facebook"_s, u"instagram"_s, u"linkedin"_s, u"x"_s, u"tiktok"_s})
            variants.append(QJsonObject{{u"platform"_s, platform},
                                        {u"text"_s, u"Le nouveau café ouvre, version %1."_s.arg(revision)},
                                        {u"enabled"_s, true},
                                        {u"externalId"_s, u"account-"_s + platform}});
        return QJsonObject{{u"id"_s, id},
                           {u"title"_s, u"Lancement"_s},
                           {u"scheduledAt"_s, u"2030-05-04T16:00:00Z"_s},
                           {u"variants"_s, variants},
                           {u"media"_s, QJsonArray()}};
    }
};

void BM_BareRoundTrip(benchmark::State &state)
{
    CloudBench bench(state.range(0) == 1);
    Database &db = bench.server->database();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE user_id = ?"_s, {u"none"_s}));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_CloudPush(benchmark::State &state)
{
    CloudBench bench(state.range(0) == 1);
    qint64 revision = 0;
    for (auto _ : state) {
        ++revision;
        bench.send("POST", u"/functions/v1/cloud-sync/posts"_s,
                   CloudBench::payload(bench.ids.at(revision % kCloudBenchPosts), revision));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_CloudList(benchmark::State &state)
{
    CloudBench bench(state.range(0) == 1);
    for (auto _ : state) {
        if (bench.send("GET", u"/functions/v1/cloud-sync/posts"_s).value(u"posts"_s).toArray().size()
            != kCloudBenchPosts) {
            state.SkipWithError("the listing lost posts");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Claims per second: each iteration makes one job due and lets a loop claim it, publish it at once and commit.
void BM_Claim(benchmark::State &state)
{
    CloudBench bench(state.range(0) == 1);
    Database &db = bench.server->database();
    SecretBox box(QByteArray(32, 'e'));
    db.exec(u"INSERT INTO cloud_connections (user_id, platform, external_id, display_name, token_sealed, updated_at) "
            u"SELECT user_id, platform, external_id, 'Bench', ?, 0 FROM cloud_jobs GROUP BY user_id, platform, "
            u"external_id"_s,
            {box.seal("token")});
    PublishingLoop loop(
        db, box,
        [](PublishingLoop::Job) -> QCoro::Task<PublishingLoop::Outcome> {
            co_return PublishingLoop::Outcome{true, u"remote"_s, {}, {}};
        },
        u"bench"_s);
    QSqlQuery pending = db.exec(u"SELECT post_id FROM cloud_jobs WHERE platform = 'x'"_s);
    QStringList due;
    while (pending.next())
        due.append(pending.value(0).toString());
    pending.finish();
    qsizetype next = 0;
    int claimed = 0;
    for (auto _ : state) {
        if (next == due.size()) {
            state.SkipWithError("no job left to claim");
            break;
        }
        // What a push moving the post to now writes: the post's date and its jobs' copy of it.
        db.transaction([&] {
            db.exec(u"UPDATE cloud_posts SET scheduled_at = 0 WHERE id = ?"_s, {due.at(next)});
            db.exec(u"UPDATE cloud_jobs SET scheduled_at = 0 WHERE post_id = ?"_s, {due.at(next)});
        });
        ++next;
        QCoro::Task<int> pass = loop.runOnce();
        claimed += QCoro::waitFor(pass);
    }
    state.SetItemsProcessed(int64_t(claimed));
}

} // namespace

int main(int argc, char **argv)
{
    returnFreedMemory();
    QCoreApplication app(argc, argv);
    const bool postgres = benchPostgres().has_value();
    registerOnEachDatabase({benchmark::RegisterBenchmark("BM_BareRoundTrip", BM_BareRoundTrip),
                            benchmark::RegisterBenchmark("BM_CloudPush", BM_CloudPush),
                            benchmark::RegisterBenchmark("BM_CloudList", BM_CloudList)});
    auto *claims = benchmark::RegisterBenchmark("BM_Claim", BM_Claim);
    claims->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(sized(100, 3));
    if (postgres)
        claims->Arg(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *driver : {"0", "1"}) {
        if (std::string(driver) == "1" && !postgres)
            break;
        std::printf("\nAgainst a bare SQL round trip in this run (%s):\n", *driver == '0' ? "SQLite" : "PostgreSQL");
        const std::string baseline = std::string("BM_BareRoundTrip/") + driver;
        reporter.printRatio(std::string("BM_CloudPush/") + driver, baseline);
        reporter.printRatio(std::string("BM_CloudList/") + driver, baseline);
        reporter.printRatio(std::string("BM_Claim/") + driver, baseline);
    }
    return 0;
}
