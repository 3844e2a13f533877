// Store speed with a large account: 50 projects, 10,000 posts with 5 variants each and 1,000 media of 1 MB.
// Each figure is printed beside a baseline doing the same work by hand on bare SQLite, measured in the same run:
// - load: every column of the 8 tables decoded to the same Qt values as the store's, rows kept by key and every
//   reference resolved into the referred row's list; only the object model and change tracking are left out;
// - fetch due: the same filter over the same decoded posts held in memory;
// - save: the same one-row update in its own transaction.
#include "BenchSupport.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/EntityDescriptor.h"
#include "model/store/ModelContext.h"
#include "model/store/Schema.h"
#include "model/store/StoreError.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <deque>
#include <optional>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

QString g_path;
const int kProjects = bench::sized(50, 4);
const int kPostsPerProject = bench::sized(200, 10);
const int kPosts = kProjects * kPostsPerProject;
// The post BM_SaveOnePostChange edits, by its place among the posts (its key is one more).
const int kEditedPost = bench::sized(1234, 12);
const QDateTime g_now(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

void buildStore(const QString &path)
{
    auto ctx = ModelContext::open(path, veskoSchema());
    ctx->setAutosaveEnabled(false);
    QByteArray megabyte(1024 * 1024, 'm');
    int postIndex = 0;
    for (int p = 0; p < kProjects; ++p) {
        Project *project = ctx->insert(
            std::make_unique<Project>(u"Projet %1"_s.arg(p), u"Slogan"_s, u"⭐"_s, u"1877F2"_s));
        for (int i = 0; i < kPostsPerProject; ++i, ++postIndex) {
            const bool scheduled = postIndex % 3 == 0;
            Post *post = ctx->insert(std::make_unique<Post>(
                u"Publication %1"_s.arg(postIndex), u"Un texte de publication assez long pour ressembler à un vrai."_s,
                g_now.addSecs(qint64(postIndex - kPosts / 2) * 3600),
                scheduled ? PostStatus::scheduled : PostStatus::draft));
            post->setProject(project);
            QList<PostVariant *> variants;
            for (SocialPlatform platform : SocialPlatforms::selectable())
                variants.append(ctx->insert(std::make_unique<PostVariant>(platform, u"Texte de la variante"_s, true)));
            post->setVariants(variants);
            if (postIndex % 10 == 0) {
                megabyte[0] = char(postIndex);
                post->addMedia(
                    ctx->insert(std::make_unique<PostMedia>(megabyte, u"image/jpeg"_s, MediaKind::image, QString())));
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

// One column decoded to the value the store gives the field (StoreCodec::fromColumn does the same).
QVariant decodeColumn(FieldType type, sqlite3_stmt *st, int column)
{
    if (sqlite3_column_type(st, column) == SQLITE_NULL)
        return {};
    auto text = [&] {
        return QString(static_cast<const QChar *>(sqlite3_column_text16(st, column)),
                       sqlite3_column_bytes16(st, column) / 2);
    };
    switch (type) {
    case FieldType::boolean:
        return sqlite3_column_int64(st, column) != 0;
    case FieldType::integer:
        return qint64(sqlite3_column_int64(st, column));
    case FieldType::real:
        return sqlite3_column_double(st, column);
    case FieldType::dateTime:
    case FieldType::optionalDateTime:
        return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(st, column), Qt::UTC);
    case FieldType::bytes:
    case FieldType::optionalBytes:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, column)), sqlite3_column_bytes(st, column));
    case FieldType::text:
    case FieldType::optionalText:
        return text();
    case FieldType::textList: {
        QStringList list;
        for (const QJsonValue &v : QJsonDocument::fromJson(text().toUtf8()).array()) {
            if (v.isString())
                list.append(v.toString());
        }
        return list;
    }
    case FieldType::bytesList: {
        QByteArrayList list;
        for (const QJsonValue &v : QJsonDocument::fromJson(text().toUtf8()).array())
            list.append(QByteArray::fromBase64(v.toString().toLatin1()));
        return QVariant::fromValue(list);
    }
    }
    return {};
}

struct BareRow {
    qint64 key = 0;
    std::vector<QVariant> values;                   // the fields that are not external, in descriptor order
    std::vector<qint64> references;                 // one per column-holding relation
    std::vector<std::vector<BareRow *>> referredBy; // one list per relation of the entity
};

struct BareTable {
    const EntityDescriptor *entity = nullptr;
    std::deque<BareRow> rows;
    QHash<qint64, BareRow *> byKey;
};

// The hand-written loader: every table of the schema read and decoded, then references resolved in key order.
std::vector<BareTable> bareLoad(sqlite3 *db)
{
    const Schema &schema = veskoSchema();
    std::vector<BareTable> tables;
    // Rows are referred to by address: the tables must never move.
    tables.reserve(size_t(schema.entities().size()));
    for (const EntityDescriptor *e : schema.entities()) {
        BareTable &table = tables.emplace_back();
        table.entity = e;
        QStringList columns{u"pk"_s};
        QList<FieldType> types;
        for (const FieldDescriptor &f : e->fields) {
            if (!f.external) {
                columns << u'"' + f.name + u'"';
                types << f.type;
            }
        }
        int referenceCount = 0;
        for (const RelationDescriptor &r : e->relations) {
            if (r.holdsColumn) {
                columns << u'"' + r.name + u'"';
                ++referenceCount;
            }
        }
        const QByteArray sql = u"SELECT %1 FROM \"%2\" ORDER BY pk"_s.arg(columns.join(u", "_s), e->name).toUtf8();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            BareRow &row = table.rows.emplace_back();
            row.key = sqlite3_column_int64(st, 0);
            row.values.reserve(size_t(types.size()));
            for (int c = 0; c < types.size(); ++c)
                row.values.push_back(decodeColumn(types[c], st, c + 1));
            for (int c = 0; c < referenceCount; ++c)
                row.references.push_back(sqlite3_column_int64(st, 1 + int(types.size()) + c));
            row.referredBy.resize(size_t(e->relations.size()));
            table.byKey.insert(row.key, &row);
        }
        sqlite3_finalize(st);
    }
    auto tableOf = [&](const QString &name) -> BareTable * {
        for (BareTable &t : tables) {
            if (t.entity->name == name)
                return &t;
        }
        return nullptr;
    };
    for (BareTable &table : tables) {
        int c = 0;
        for (const RelationDescriptor &r : table.entity->relations) {
            if (!r.holdsColumn)
                continue;
            BareTable *target = tableOf(r.targetEntity);
            const int inverse = target ? target->entity->relationIndex(r.inverse) : -1;
            for (BareRow &row : table.rows) {
                BareRow *referred = target ? target->byKey.value(row.references[size_t(c)]) : nullptr;
                if (referred && inverse >= 0)
                    referred->referredBy[size_t(inverse)].push_back(&row);
            }
            ++c;
        }
    }
    return tables;
}

// The posts' fields the due filter reads, as the baseline holds them after decoding: typed, the date absent or
// present as the store's getter gives it.
struct DueFields {
    QString statusRaw;
    bool isProposal = false;
    std::optional<QDateTime> scheduledAt;
};

std::vector<DueFields> duePostFields(const std::vector<BareTable> &tables)
{
    std::vector<DueFields> posts;
    for (const BareTable &table : tables) {
        if (table.entity->name != u"Post")
            continue;
        // Positions among the loaded (non-external) fields.
        auto position = [&](const QString &name) {
            int loaded = 0;
            for (const FieldDescriptor &f : table.entity->fields) {
                if (f.name == name)
                    return loaded;
                if (!f.external)
                    ++loaded;
            }
            return -1;
        };
        const int status = position(u"statusRaw"_s);
        const int proposal = position(u"isProposal"_s);
        const int scheduled = position(u"scheduledAt"_s);
        for (const BareRow &row : table.rows) {
            const QVariant &when = row.values[size_t(scheduled)];
            posts.push_back({row.values[size_t(status)].toString(), row.values[size_t(proposal)].toBool(),
                             when.isValid() ? std::optional(when.toDateTime()) : std::nullopt});
        }
    }
    return posts;
}

void BM_OpenAndLoadPosts(benchmark::State &state)
{
    for (auto _ : state) {
        auto ctx = ModelContext::open(g_path, veskoSchema());
        ctx->setAutosaveEnabled(false);
        const auto posts = ctx->fetch<Post>();
        if (posts.size() != kPosts)
            state.SkipWithError("wrong number of posts");
        benchmark::DoNotOptimize(posts.first()->variants().size());
    }
}

void BM_BareLoadAll(benchmark::State &state)
{
    for (auto _ : state) {
        sqlite3 *db = openBare();
        const std::vector<BareTable> tables = bareLoad(db);
        if (tables.size() != 8 || tables[3].rows.size() != size_t(kPosts))
            state.SkipWithError("the baseline did not read the 8 tables");
        benchmark::DoNotOptimize(tables.data());
        sqlite3_close(db);
    }
}

bool isDueNow(const Post &p)
{
    return p.isDueBy(g_now);
}

// As the scheduler asks each pass: the scheduled posts through the status index, then the due ones among them.
void BM_FetchDuePosts(benchmark::State &state)
{
    auto ctx = ModelContext::open(g_path, veskoSchema());
    ctx->setAutosaveEnabled(false);
    for (auto _ : state) {
        const auto due = ctx->fetchMatching<Post>(Post::StatusRaw, u"scheduled"_s, isDueNow);
        benchmark::DoNotOptimize(due.size());
    }
}

// The same filter walking every post: what any other predicate over the posts costs.
void BM_ScanDuePosts(benchmark::State &state)
{
    auto ctx = ModelContext::open(g_path, veskoSchema());
    ctx->setAutosaveEnabled(false);
    for (auto _ : state) {
        const auto due = ctx->fetch<Post>([](const Post &p) { return p.statusRaw() == u"scheduled" && isDueNow(p); });
        benchmark::DoNotOptimize(due.size());
    }
}

// The floor of the due fetch: the decoded posts filed by status as the store's index files them, then the same
// filter over the "scheduled" bucket only, in the same order (the date first).
void BM_BareFetchDue(benchmark::State &state)
{
    sqlite3 *db = openBare();
    const std::vector<DueFields> posts = duePostFields(bareLoad(db));
    sqlite3_close(db);
    QHash<QString, std::vector<const DueFields *>> byStatus;
    for (const DueFields &p : posts)
        byStatus[p.statusRaw].push_back(&p);
    for (auto _ : state) {
        std::vector<const DueFields *> due;
        const auto bucket = byStatus.constFind(u"scheduled"_s);
        if (bucket == byStatus.cend())
            continue;
        for (const DueFields *p : *bucket) {
            if (p->scheduledAt && *p->scheduledAt <= g_now && !p->isProposal)
                due.push_back(p);
        }
        benchmark::DoNotOptimize(due.size());
    }
}

void BM_SaveOnePostChange(benchmark::State &state)
{
    auto ctx = ModelContext::open(g_path, veskoSchema());
    ctx->setAutosaveEnabled(false);
    Post *post = ctx->fetch<Post>().at(kEditedPost);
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
    const QByteArray update = "UPDATE Post SET title = ? WHERE pk = " + QByteArray::number(kEditedPost + 1);
    sqlite3_prepare_v2(db, update.constData(), -1, &st, nullptr);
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

// Deleting a project of 200 posts (1,000 variants, 20 media) in memory: the cascade removes its objects from the
// live objects and indexes in one pass rather than one per object (29.5 ms → 0.94 ms, against 0.05 ms for the walk
// below, when the change was made). The deletion never reaches the file: closing the store would save it, so its
// writes are refused, and every iteration and repetition finds the same 50 projects.
void BM_DeleteProject(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto ctx = ModelContext::open(g_path, veskoSchema());
        ctx->setAutosaveEnabled(false);
        ctx->setBeforeWriteHook([] { throw StoreError(StoreError::Kind::saveFailed, u"lecture seule"_s); });
        benchmark::DoNotOptimize(ctx->fetchMatching<Post>(Post::StatusRaw, u"scheduled"_s).size());
        const auto projects = ctx->fetch<Project>();
        if (projects.size() != kProjects) {
            state.SkipWithError("the store lost projects between iterations");
            return;
        }
        Project *project = projects.first();
        state.ResumeTiming();
        ctx->deleteObject(project);
        state.PauseTiming();
        ctx.reset();
        state.ResumeTiming();
    }
}

// For scale: one walk over every post, variant and media of the store.
void BM_WalkEveryObject(benchmark::State &state)
{
    auto ctx = ModelContext::open(g_path, veskoSchema());
    ctx->setAutosaveEnabled(false);
    for (auto _ : state) {
        qsizetype n = ctx->fetch<Post>().size() + ctx->fetch<PostVariant>().size() + ctx->fetch<PostMedia>().size();
        benchmark::DoNotOptimize(n);
    }
}

BENCHMARK(BM_OpenAndLoadPosts)->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(2));
BENCHMARK(BM_BareLoadAll)->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(2));
BENCHMARK(BM_FetchDuePosts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanDuePosts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareFetchDue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveOnePostChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSqliteUpdateOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteProject)->Unit(benchmark::kMillisecond)->Iterations(bench::sized(20, 3));
BENCHMARK(BM_WalkEveryObject)->Unit(benchmark::kMillisecond);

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
            const std::vector<BareTable> tables = bareLoad(db);
            benchmark::DoNotOptimize(tables.data());
            std::printf("%ld\n", peakKiB());
            sqlite3_close(db);
        }
        return 0;
    }
    QTemporaryDir dir;
    g_path = dir.filePath(u"Vesko.store"_s);
    std::printf("Building the store (%d posts, %d media of 1 MB)...\n", kPosts, kPosts / 10);
    buildStore(g_path);

    // Peak memory, each in a fresh process: the whole store loaded against the baseline loader's decoded rows.
    auto measure = [&](const QString &mode) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {u"--peak-memory"_s, mode, g_path});
        child.waitForFinished(-1);
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed().toDouble() / 1024.0;
    };
    const double storePeak = measure(u"store"_s);
    const double barePeak = measure(u"bare"_s);
    std::printf("Peak memory: store loaded %.1f MiB, baseline rows kept %.1f MiB, ratio %.2fx\n", storePeak, barePeak,
                barePeak > 0 ? storePeak / barePeak : 0.0);

    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios against the hand-written baselines in this run (aim: within 3x; the due fetch within 2x):\n");
    reporter.printRatio("BM_OpenAndLoadPosts", "BM_BareLoadAll");
    reporter.printRatio("BM_FetchDuePosts", "BM_BareFetchDue");
    reporter.printRatio("BM_ScanDuePosts", "BM_BareFetchDue");
    reporter.printRatio("BM_SaveOnePostChange", "BM_BareSqliteUpdateOne");
    reporter.printRatio("BM_DeleteProject", "BM_WalkEveryObject");
    std::printf("Peak resident memory of the run: %.1f MiB\n", peakKiB() / 1024.0);
    benchmark::Shutdown();
    return 0;
}
