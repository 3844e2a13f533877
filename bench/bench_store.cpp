// Store speed with a large account: 50 projects, 10,000 posts with 5 variants each and 1,000 media of 1 MB.
// Each figure is printed beside a bare SQLite read or write of the same rows, measured in the same run.
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

QString g_path;
const QDateTime g_now(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

void buildStore(const QString &path)
{
    auto ctx = ModelContext::open(path, veskoSchema());
    ctx->setAutosaveEnabled(false);
    QByteArray megabyte(1024 * 1024, 'm');
    int postIndex = 0;
    for (int p = 0; p < 50; ++p) {
        Project *project = ctx->insert(std::make_unique<Project>(u"Projet %1"_s.arg(p), u"Slogan"_s, u"⭐"_s,
                                                                 u"1877F2"_s));
        for (int i = 0; i < 200; ++i, ++postIndex) {
            const bool scheduled = postIndex % 3 == 0;
            Post *post = ctx->insert(std::make_unique<Post>(
                u"Publication %1"_s.arg(postIndex), u"Un texte de publication assez long pour ressembler à un vrai."_s,
                g_now.addSecs(qint64(postIndex - 5000) * 3600), scheduled ? PostStatus::scheduled : PostStatus::draft));
            post->setProject(project);
            QList<PostVariant *> variants;
            for (SocialPlatform platform : SocialPlatforms::selectable())
                variants.append(ctx->insert(std::make_unique<PostVariant>(platform, u"Texte de la variante"_s, true)));
            post->setVariants(variants);
            if (postIndex % 10 == 0) {
                megabyte[0] = char(postIndex);
                post->addMedia(ctx->insert(std::make_unique<PostMedia>(megabyte, u"image/jpeg"_s, MediaKind::image,
                                                                       QString())));
            }
        }
        ctx->save();
    }
}

sqlite3 *openBare()
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(g_path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    return db;
}

// Reads every column of every row of the listed tables into Qt values, as any loader has to.
qint64 bareReadAll(sqlite3 *db)
{
    qint64 cells = 0;
    for (const char *sql : {"SELECT * FROM Project", "SELECT * FROM Post", "SELECT * FROM PostVariant",
                            "SELECT * FROM PostMedia", "SELECT * FROM SocialAccount", "SELECT * FROM BrandKit"}) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int n = sqlite3_column_count(st);
            for (int c = 0; c < n; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
                    QString text(static_cast<const QChar *>(sqlite3_column_text16(st, c)),
                                 sqlite3_column_bytes16(st, c) / 2);
                    benchmark::DoNotOptimize(text);
                } else {
                    benchmark::DoNotOptimize(sqlite3_column_int64(st, c));
                }
                ++cells;
            }
        }
        sqlite3_finalize(st);
    }
    return cells;
}

void BM_OpenAndLoadPosts(benchmark::State &state)
{
    for (auto _ : state) {
        auto ctx = ModelContext::open(g_path, veskoSchema());
        ctx->setAutosaveEnabled(false);
        const auto posts = ctx->fetch<Post>();
        if (posts.size() != 10000)
            state.SkipWithError("wrong number of posts");
        benchmark::DoNotOptimize(posts.first()->variants().size());
    }
}

void BM_BareSqliteReadAll(benchmark::State &state)
{
    for (auto _ : state) {
        sqlite3 *db = openBare();
        benchmark::DoNotOptimize(bareReadAll(db));
        sqlite3_close(db);
    }
}

void BM_FetchDuePosts(benchmark::State &state)
{
    auto ctx = ModelContext::open(g_path, veskoSchema());
    ctx->setAutosaveEnabled(false);
    for (auto _ : state) {
        const auto due = ctx->fetch<Post>([](const Post &p) {
            return p.statusRaw() == u"scheduled" && !p.isProposal() && p.scheduledAt() && *p.scheduledAt() <= g_now;
        });
        benchmark::DoNotOptimize(due.size());
    }
}

void BM_BareSqliteFetchDue(benchmark::State &state)
{
    sqlite3 *db = openBare();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT pk FROM Post WHERE statusRaw = 'scheduled' AND isProposal = 0 AND "
                           "scheduledAt IS NOT NULL AND scheduledAt <= ?", -1, &st, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int64(st, 1, g_now.toMSecsSinceEpoch());
        qint64 n = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            n += sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        benchmark::DoNotOptimize(n);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_SaveOnePostChange(benchmark::State &state)
{
    auto ctx = ModelContext::open(g_path, veskoSchema());
    ctx->setAutosaveEnabled(false);
    Post *post = ctx->fetch<Post>().at(1234);
    int i = 0;
    for (auto _ : state) {
        post->setTitle(u"Titre %1"_s.arg(++i));
        ctx->save();
    }
}

void BM_BareSqliteUpdateOne(benchmark::State &state)
{
    sqlite3 *db = openBare();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Post SET title = ? WHERE pk = 1235", -1, &st, nullptr);
    int i = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const QByteArray title = "Titre " + QByteArray::number(++i);
        sqlite3_bind_text(st, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

BENCHMARK(BM_OpenAndLoadPosts)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BareSqliteReadAll)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FetchDuePosts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSqliteFetchDue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveOnePostChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSqliteUpdateOne)->Unit(benchmark::kMillisecond);

long peakKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    std::map<std::string, std::string> units;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            times[run.run_name.function_name] = run.GetAdjustedRealTime();
            units[run.run_name.function_name] = benchmark::GetTimeUnitString(run.time_unit);
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--peak-memory") == 0) {
        g_path = QString::fromUtf8(argv[3]);
        if (qstrcmp(argv[2], "store") == 0) {
            auto ctx = ModelContext::open(g_path, veskoSchema());
            ctx->setAutosaveEnabled(false);
            benchmark::DoNotOptimize(ctx->fetch<Post>().size());
            std::printf("%ld\n", peakKiB());
        } else {
            sqlite3 *db = openBare();
            std::vector<QVariantList> rows;
            for (const char *sql : {"SELECT * FROM Project", "SELECT * FROM Post", "SELECT * FROM PostVariant",
                                    "SELECT * FROM PostMedia", "SELECT * FROM SocialAccount"}) {
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
                while (sqlite3_step(st) == SQLITE_ROW) {
                    QVariantList row;
                    for (int c = 0; c < sqlite3_column_count(st); ++c) {
                        if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                            row.append(QString(static_cast<const QChar *>(sqlite3_column_text16(st, c)),
                                               sqlite3_column_bytes16(st, c) / 2));
                        else
                            row.append(sqlite3_column_int64(st, c));
                    }
                    rows.push_back(std::move(row));
                }
                sqlite3_finalize(st);
            }
            std::printf("%ld\n", peakKiB());
            sqlite3_close(db);
        }
        return 0;
    }
    QTemporaryDir dir;
    g_path = dir.filePath(u"Vesko.store"_s);
    std::printf("Building the store (10,000 posts, 1,000 media of 1 MB)...\n");
    buildStore(g_path);

    // Peak memory, each in a fresh process: the whole store loaded against the same rows kept as Qt values.
    auto measure = [&](const QString &mode) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {u"--peak-memory"_s, mode, g_path});
        child.waitForFinished(-1);
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed().toDouble() / 1024.0;
    };
    const double storePeak = measure(u"store"_s);
    const double barePeak = measure(u"bare"_s);
    std::printf("Peak memory: store loaded %.1f MiB, bare rows kept %.1f MiB, ratio %.2fx\n", storePeak, barePeak,
                barePeak > 0 ? storePeak / barePeak : 0.0);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char *ours, const char *bare) {
        const double a = reporter.times[ours];
        const double b = reporter.times[bare];
        const char *unit = reporter.units[ours].c_str();
        std::printf("%-24s %10.3f %s   bare %10.3f %s   ratio %.2fx\n", ours, a, unit, b, unit, b > 0 ? a / b : 0.0);
    };
    std::printf("\nRatios against bare SQLite in this run (aim: within 3x):\n");
    ratio("BM_OpenAndLoadPosts", "BM_BareSqliteReadAll");
    ratio("BM_FetchDuePosts", "BM_BareSqliteFetchDue");
    ratio("BM_SaveOnePostChange", "BM_BareSqliteUpdateOne");
    std::printf("Peak resident memory of the run: %.1f MiB\n", peakKiB() / 1024.0);
    return 0;
}
