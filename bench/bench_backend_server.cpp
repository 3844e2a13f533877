// The self-hosted backend in this process on loopback: refresh-token grants and usage-event inserts per second
// through HTTP, against a bare SQL transaction on the same kind of database in the same run; and the server's
// resident memory while a 200 MB signed upload streams in (sent by curl in its own process), above the idle
// server; and a signed-in request answered while a publishing pass goes through 1,000 due jobs of accounts that are
// not connected, against the same request on an idle server; and one publication taken out of the queue while
// 20,000 accounts hold posts planned a year ahead, against the same with no other account; and 16 clients at once
// renewing their sessions or pulling the statuses of 1,000 posts, against the same statements on bare SQLite from 16
// threads. SQLite always; PostgreSQL too when VESKO_BENCH_POSTGRES names a database ("host=<socket folder or host>
// dbname=<name> user=<user>"), which the benchmark empties first.
#include "BenchServer.h"
#include "BenchSupport.h"
#include "ServerLoad.h"

#include "server/PublishingLoop.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <mutex>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

// glibc's thresholds once a process has freed large blocks: they grow with the largest block mapped and freed (up to
// 32 MiB), and the heap is trimmed past twice that.
void allocateAsALongRunningServer()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

const QString kBenchKey = u"sb_publishable_bench-key-0123456789"_s;
const qint64 kUploadBytes = sized(200LL, 4LL) * 1024 * 1024;

const QStringList kWipedTables{
    u"users"_s,       u"profiles"_s, u"sign_ins"_s,      u"refresh_tokens"_s, u"analytics_events"_s,
    u"rate_limits"_s, u"media"_s,    u"upload_grants"_s, u"cloud_jobs"_s,     u"cloud_posts"_s};
const int kDueJobs = sized(1000, 8);
const int kIdleAccounts = sized(20000, 20);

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
            // A read of its own after the pause, as the idle row's reads each follow another: tens of milliseconds
            // away from the request path leave it cold (the processor's caches and the threads' turns, taken by the
            // rest of the machine meanwhile), which costs the next read two to three times a warm one even after a
            // mere sleep, with or without the rows above. That is the pause's cost, not the pass's.
            if (!bench.send("GET", u"/auth/v1/user"_s).contains(u"id"_s)) {
                state.SkipWithError("user read refused");
                break;
            }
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

// One publication taken out of the queue by a pass of the loop (claimed, sent to a network that answers at once,
// its outcome committed), with no other account holding a job (argument 0 or 1: the database) or with 20,000
// accounts each holding a post planned a year ahead (argument 2 or 3), as anyone may make them.
void BM_ClaimAmongIdleAccounts(benchmark::State &state)
{
    const bool postgres = state.range(0) % 2 == 1;
    const bool idleAccounts = state.range(0) >= 2;
    BenchServer bench(kBenchKey, postgres, kWipedTables + QStringList{u"cloud_connections"_s});
    Database &db = bench.server->database();
    const SecretBox box(QByteArray(32, 'e'));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto addPost = [&](const QString &userId, const QString &id, qint64 at) {
        db.exec(u"INSERT INTO cloud_posts (user_id, id, title, scheduled_at, media, created_at, updated_at) "
                u"VALUES (?, ?, 'Titre', ?, '[]', 0, 0)"_s,
                {userId, id, at});
        db.exec(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, scheduled_at, "
                u"updated_at) VALUES (?, ?, 'x', 'account', 'Texte', 'pending', ?, 0)"_s,
                {userId, id, at});
    };
    if (idleAccounts)
        db.transaction([&] {
            for (int i = 0; i < kIdleAccounts; ++i)
                addPost(u"idle-%1"_s.arg(i, 5, 10, QChar(u'0')), u"later"_s, now + 365LL * 24 * 3600 * 1000);
        });
    db.exec(u"INSERT INTO cloud_connections (user_id, platform, external_id, display_name, token_sealed, updated_at) "
            u"VALUES ('user-m', 'x', 'account', 'Léa', ?, 0)"_s,
            {box.seal("token")});
    PublishingLoop loop(
        db, box,
        [](PublishingLoop::Job) -> QCoro::Task<PublishingLoop::Outcome> {
            co_return PublishingLoop::Outcome{true, u"remote"_s, {}, {}};
        },
        u"bench"_s);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        addPost(u"user-m"_s, u"due-%1"_s.arg(++round), now - 60'000);
        state.ResumeTiming();
        if (runTask(loop.runOnce()) != 1) {
            state.SkipWithError("the due publication was not published");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The server's resident memory while a 200 MB video streams in through a signed address, above the idle server.
void BM_SignedUpload200MB(benchmark::State &state)
{
    // Large blocks are returned on free while this row reads the peak; the other rows allocate as a server that
    // has run for a while does.
    returnFreedMemory();
    const auto heapAgain = qScopeGuard(allocateAsALongRunningServer);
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

// ---- 16 clients at once, against the same SQL on bare SQLite.

const int kClients = sized(16, 3);
const int kRefreshesPerClient = sized(16, 2); // each iteration
const int kPullsPerClient = 2;                // each iteration
const int kPulledPosts = sized(1000, 10);

// The statements of one refresh grant, in the server's order: the address's rate-limit window, then the rotation.
const char *const kRefreshSql[] = {
    "BEGIN IMMEDIATE",
    "INSERT INTO rate_limits (bucket, window_start, hits) VALUES (?, ?, 1) ON CONFLICT (bucket) DO UPDATE SET "
    "hits = CASE WHEN rate_limits.window_start < ? THEN 1 ELSE rate_limits.hits + 1 END, "
    "window_start = CASE WHEN rate_limits.window_start < ? THEN ? ELSE rate_limits.window_start END",
    "SELECT hits FROM rate_limits WHERE bucket = ?",
    "COMMIT",
    "SELECT r.user_id, r.sign_in_id, r.used, r.successor_hash, r.successor_sealed, r.used_at FROM refresh_tokens r "
    "JOIN sign_ins s ON s.id = r.sign_in_id WHERE r.token_hash = ? AND s.revoked = 0",
    "UPDATE refresh_tokens SET used = 1, used_at = ?, successor_hash = ?, successor_sealed = ? WHERE token_hash = ? "
    "AND used = 0",
    "INSERT INTO refresh_tokens (token_hash, user_id, sign_in_id, created_at) VALUES (?, ?, ?, ?)",
    "SELECT email, display_name, locale, confirmed, created_at FROM users WHERE id = ?",
};
enum RefreshStatement { begin, countHit, readHits, commit, findToken, spendToken, insertToken, readUser };

// The statements of one pull: the caller's session, then its jobs and its posts.
const char *const kPullSql[] = {
    "SELECT u.email FROM sign_ins s JOIN users u ON u.id = s.user_id WHERE s.id = ? AND s.user_id = ? AND "
    "s.revoked = 0",
    "SELECT post_id, platform, state, platform_post_id, permalink, error, published_at FROM cloud_jobs "
    "WHERE user_id = ? ORDER BY post_id, platform",
    "SELECT id FROM cloud_posts WHERE user_id = ? ORDER BY scheduled_at, id",
};

QJsonObject signUp(BenchServer &bench, int n)
{
    return bench.send(
        "POST", u"/auth/v1/signup"_s,
        QJsonObject{{u"email"_s, u"bench%1@example.fr"_s.arg(n)}, {u"password"_s, u"motdepasse-bench"_s}});
}

std::vector<std::unique_ptr<LoopbackClient>> connectClients(BenchServer &bench)
{
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::make_unique<LoopbackClient>(bench.server->port()));
    return clients;
}

// Each iteration, every one of the 16 clients makes `rounds` requests in a row (`one(client)`: whether the answer
// was right), all clients at once; with `eventLoop`, this thread runs the server meanwhile. The row stops at the
// first wrong answer.
void runClientRounds(benchmark::State &state, int rounds, bool eventLoop, const std::function<bool(int)> &one)
{
    std::atomic<bool> wrong = false;
    ClientCrew crew(kClients, [&](int i) {
        for (int n = 0; n < rounds && !wrong; ++n) {
            if (!one(i))
                wrong = true;
        }
    });
    const auto processCpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    };
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        crew.round(eventLoop);
        if (wrong) {
            state.SkipWithError("wrong answer");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kClients * rounds);
    // The CPU time of every thread in an iteration (server and clients, or the floor's threads): the work a row
    // does, apart from how well it spreads over the cores.
    state.counters["cpu_ms_all_threads"] = (processCpuMs() - cpuBefore)
                                           / double(std::max<int64_t>(1, state.iterations()));
}

// Each of 16 clients renews its session again and again through HTTP.
void BM_RefreshGrant16(benchmark::State &state)
{
    BenchServer bench(kBenchKey, false, kWipedTables);
    std::vector<QByteArray> tokens;
    for (int i = 0; i < kClients; ++i)
        tokens.push_back(signUp(bench, i).value(u"refresh_token"_s).toString().toUtf8());
    const auto clients = connectClients(bench);
    const QByteArray key = kBenchKey.toUtf8();
    runClientRounds(state, kRefreshesPerClient, true, [&](int i) {
        const LoopbackClient::Answer answer = clients[size_t(i)]->exchange(
            loopbackRequest("POST", "/auth/v1/token?grant_type=refresh_token", key,
                            "{\"refresh_token\":\"" + tokens[size_t(i)] + "\"}"));
        tokens[size_t(i)] = jsonTextMember(answer.body, "refresh_token");
        return answer.status == 200 && !tokens[size_t(i)].isEmpty();
    });
}

// The floor: the same statements on SQLite's own interface, prepared once, from 16 threads with a connection each.
// Writers take turns behind a mutex, as SQLite lets one write at a time (its busy handler's sleeps would only make
// the floor slower). With `storedShapes`, the values have the shapes the server stores (UUIDs for users and
// sign-ins, SHA-256 digests in hexadecimal for tokens, a sealed successor of a sealed token's length); without, short
// ones ("user-3", "token-3-17"), as the floor was first written: small keys in order make lighter pages.
void refreshFloor(benchmark::State &state, bool storedShapes)
{
    BenchServer bench(kBenchKey, false, kWipedTables);
    Database &seed = bench.server->database();
    const auto tokenHash = [storedShapes](int client, qint64 n) {
        const QByteArray token = "token-" + QByteArray::number(client) + '-' + QByteArray::number(n);
        return storedShapes ? QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex() : token;
    };
    const auto id = [storedShapes](const char *prefix, int client) {
        return storedShapes ? QUuid::createUuid().toByteArray(QUuid::WithoutBraces)
                            : prefix + QByteArray::number(client);
    };
    std::vector<QByteArray> users;
    std::vector<QByteArray> signIns;
    seed.transaction([&] {
        for (int i = 0; i < kClients; ++i) {
            const QString user = QString::fromLatin1(users.emplace_back(id("user-", i)));
            const QString signIn = QString::fromLatin1(signIns.emplace_back(id("in-", i)));
            seed.exec(u"INSERT INTO users (id, email, password_hash, confirmed, created_at) VALUES (?, ?, 'h', 1, 0)"_s,
                      {user, u"floor%1@example.fr"_s.arg(i)});
            seed.exec(u"INSERT INTO sign_ins (id, user_id, created_at) VALUES (?, ?, 0)"_s, {signIn, user});
            seed.exec(u"INSERT INTO refresh_tokens (token_hash, user_id, sign_in_id, created_at) VALUES (?, ?, ?, 0)"_s,
                      {QString::fromLatin1(tokenHash(i, 0)), user, signIn});
        }
    });
    std::vector<std::unique_ptr<BareSqlite>> connections;
    for (int i = 0; i < kClients; ++i) {
        connections.push_back(std::make_unique<BareSqlite>(bench.dir.filePath(u"bench.db"_s)));
        for (const char *sql : kRefreshSql)
            connections.back()->prepare(sql);
    }
    const QByteArray sealed = storedShapes ? QByteArray(112, 's') : QByteArray("sealed-successor");
    std::mutex writer;
    std::vector<qint64> spent(kClients, 0);
    runClientRounds(state, kRefreshesPerClient, false, [&](int i) {
        BareSqlite &db = *connections[size_t(i)];
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 window = now - now % 60000;
        const QByteArray token = tokenHash(i, spent[size_t(i)]);
        const QByteArray next = tokenHash(i, ++spent[size_t(i)]);
        {
            const std::lock_guard lock(writer);
            db.step(begin);
            db.step(countHit, {"refresh:ip:127.0.0.1", window, window, window, window});
            db.step(readHits, {"refresh:ip:127.0.0.1"});
            db.step(commit);
        }
        const std::lock_guard lock(writer);
        db.step(begin);
        const bool found = db.step(findToken, {token}) == 1;
        db.step(spendToken, {now, next, sealed, token});
        db.step(insertToken, {next, users[size_t(i)], signIns[size_t(i)], now});
        db.step(readUser, {users[size_t(i)]});
        db.step(commit);
        return found;
    });
}

void BM_RefreshFloor16(benchmark::State &state)
{
    refreshFloor(state, true);
}

void BM_RefreshFloorShortValues16(benchmark::State &state)
{
    refreshFloor(state, false);
}

// One account with 1,000 posts of three networks each, in every state the pull reports; its user id and sign-in.
std::pair<QString, QString> seedPulledPosts(BenchServer &bench, const QJsonObject &session)
{
    const QString userId = session.value(u"user"_s).toObject().value(u"id"_s).toString();
    Database &db = bench.server->database();
    const QString signInId = db.scalar(u"SELECT id FROM sign_ins WHERE user_id = ?"_s, {userId})->toString();
    db.transaction([&] {
        for (int i = 0; i < kPulledPosts; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            db.exec(u"INSERT INTO cloud_posts (user_id, id, title, scheduled_at, media, created_at, updated_at) "
                    u"VALUES (?, ?, 'Titre', ?, '[]', 0, 0)"_s,
                    {userId, id, 1'800'000'000'000LL + i * 60'000LL});
            db.exec(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, platform_post_id, "
                    u"permalink, published_at, scheduled_at, updated_at) VALUES (?, ?, 'instagram', 'account', "
                    u"'Texte', 'published', ?, ?, 1800000000000, 0, 0)"_s,
                    {userId, id, u"1789%1"_s.arg(i), u"https://www.instagram.com/p/Cx%1/"_s.arg(i)});
            db.exec(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, error, "
                    u"scheduled_at, updated_at) VALUES (?, ?, 'facebook', 'page', 'Texte', 'failed', "
                    u"'La page a refusé la publication : « jeton expiré ».', 0, 0)"_s,
                    {userId, id});
            db.exec(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, scheduled_at, "
                    u"updated_at) VALUES (?, ?, 'linkedin', 'member', 'Texte', 'pending', 0, 0)"_s,
                    {userId, id});
        }
    });
    return {userId, signInId};
}

// Each of 16 clients pulls the statuses of the account's 1,000 posts through HTTP.
void BM_CloudPull16(benchmark::State &state)
{
    BenchServer bench(kBenchKey, false, kWipedTables);
    const QJsonObject session = signUp(bench, 0);
    seedPulledPosts(bench, session);
    const QByteArray request = loopbackRequest("GET", "/functions/v1/cloud-sync/posts", kBenchKey.toUtf8(), {},
                                               session.value(u"access_token"_s).toString().toUtf8());
    const auto clients = connectClients(bench);
    runClientRounds(state, kPullsPerClient, true, [&](int i) {
        const LoopbackClient::Answer answer = clients[size_t(i)]->exchange(request);
        return answer.status == 200 && answer.body.startsWith("{\"posts\":[{");
    });
}

// The floor: the pull's statements on SQLite's own interface, prepared once, from 16 threads with a connection
// each (readers of a WAL database do not wait for one another).
void BM_CloudPullFloor16(benchmark::State &state)
{
    BenchServer bench(kBenchKey, false, kWipedTables);
    const auto [userId, signInId] = seedPulledPosts(bench, signUp(bench, 0));
    const QByteArray user = userId.toUtf8();
    const QByteArray signIn = signInId.toUtf8();
    std::vector<std::unique_ptr<BareSqlite>> connections;
    for (int i = 0; i < kClients; ++i) {
        connections.push_back(std::make_unique<BareSqlite>(bench.dir.filePath(u"bench.db"_s)));
        for (const char *sql : kPullSql)
            connections.back()->prepare(sql);
    }
    runClientRounds(state, kPullsPerClient, false, [&](int i) {
        BareSqlite &db = *connections[size_t(i)];
        db.step(0, {signIn, user});
        return db.step(1, {user}) == 3 * kPulledPosts && db.step(2, {user}) == kPulledPosts;
    });
}

} // namespace

int main(int argc, char **argv)
{
    allocateAsALongRunningServer();
    QCoreApplication app(argc, argv);
    const bool postgres = benchPostgres().has_value();
    registerOnEachDatabase({benchmark::RegisterBenchmark("BM_BareTransaction", BM_BareTransaction),
                            benchmark::RegisterBenchmark("BM_RefreshGrant", BM_RefreshGrant),
                            benchmark::RegisterBenchmark("BM_UsageEventInsert", BM_UsageEventInsert)});
    for (const int database : {0, 1}) {
        if (database == 1 && !postgres)
            break;
        benchmark::RegisterBenchmark("BM_UserRead", BM_UserRead)
            ->Arg(database)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->MinTime(minTime(1.0));
        for (const int accounts : {0, 2})
            benchmark::RegisterBenchmark("BM_ClaimAmongIdleAccounts", BM_ClaimAmongIdleAccounts)
                ->Arg(database + accounts)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime()
                ->MinTime(minTime(1.0));
        // A counted number of passes: a second of reads would take thousands of them.
        benchmark::RegisterBenchmark("BM_UserRead", BM_UserRead)
            ->Arg(database + 2)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->Iterations(sized(100, 2));
    }
    using Row = void (*)(benchmark::State &);
    for (const auto &[name, row] : {std::pair<const char *, Row>{"BM_RefreshGrant16", BM_RefreshGrant16},
                                    {"BM_RefreshFloor16", BM_RefreshFloor16},
                                    {"BM_RefreshFloorShortValues16", BM_RefreshFloorShortValues16},
                                    {"BM_CloudPull16", BM_CloudPull16},
                                    {"BM_CloudPullFloor16", BM_CloudPullFloor16}})
        benchmark::RegisterBenchmark(name, row)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(minTime(1.0));
    benchmark::RegisterBenchmark("BM_SignedUpload200MB", BM_SignedUpload200MB)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(sized(2, 1))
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
        std::printf("A publication claimed while %d accounts hold only posts planned for later, against none (goal "
                    "at most 1.5x):\n",
                    kIdleAccounts);
        reporter.printRatio(std::string("BM_ClaimAmongIdleAccounts/") + std::to_string(std::stoi(driver) + 2),
                            std::string("BM_ClaimAmongIdleAccounts/") + driver);
    }
    std::printf("\n%d clients at once against the same SQL on bare SQLite in this run (goal at most 1.5x):\n",
                kClients);
    reporter.printRatio("BM_RefreshGrant16", "BM_RefreshFloor16");
    reporter.printRatio("BM_RefreshGrant16", "BM_RefreshFloorShortValues16");
    reporter.printRatio("BM_CloudPull16", "BM_CloudPullFloor16");
    std::printf("Server memory during a 200 MB signed upload, above idle: %.1f MiB\n",
                reporter.counters["BM_SignedUpload200MB"]["peak_above_idle_MiB"]);
    return 0;
}
