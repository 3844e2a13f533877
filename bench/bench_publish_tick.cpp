// One scheduler pass over a store of 10,000 posts (50 projects, 5 variants each, 1,000 media of 1 MB) of which
// 20 are due with 1 or 3 networks switched on, the platforms answering at once. Each variant's state is saved
// before its request leaves, so the pass is set against the same number of bare SQLite UPDATE + COMMIT (one
// fsync each in WAL mode) in the same run, and against a plain fetch of the due posts. The resident memory after
// the passes shows that only the media of the due posts are read.
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/PublishScheduler.h"
#include "publishing/SocialPublisher.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

// The networks switched on in a due post, in this order: LinkedIn answers at once, the other two have no account
// and fail before any request, after their state was saved like every variant's.
const QList<SocialPlatform> kDueNetworks{SocialPlatform::linkedin, SocialPlatform::tiktok, SocialPlatform::facebook};

const int kProjects = sized(50, 4);
const int kPostsPerProject = sized(200, 10);
const int kDue = sized(20, 3);
const int kDueEvery = (kProjects * kPostsPerProject + kDue - 1) / kDue;

struct NoSecrets : SecretStore {
    std::optional<QString> read(const QString &) const override { return u"token"_s; }
    void save(const QString &, const QString &) override {}
    SecretRemoval remove(const QString &) override { return SecretRemoval::done(); }
};

struct World {
    QTemporaryDir dir;
    std::unique_ptr<ModelContext> context;
    QList<PersistentIdentifier> due;
    NoSecrets secrets;
    QSettings backing{dir.filePath(u"s.ini"_s), QSettings::IniFormat};
    Settings settings{backing};
    std::unique_ptr<SocialPublisher> publisher;
    std::unique_ptr<PublishScheduler> scheduler;
    int saves = 0;

    World()
    {
        // Built by a child process, so that none of the media bytes written ever lived in this one.
        const pid_t child = fork();
        if (child == 0) {
            build();
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        context = ModelContext::open(dir.filePath(u"Vesko.store"_s), veskoSchema());
        context->setAutosaveEnabled(false);
        for (const Post *post : context->fetch<Post>([](const Post &p) { return p.title().endsWith(u" due"_s); }))
            due.append(post->persistentModelID());

        SocialPublisher::Clients clients;
        clients.keychain = &secrets;
        clients.linkedIn = [](QString, QString, QString, QList<PublishableMedia>) -> QCoro::Task<QString> {
            co_return u"urn:li:share:1"_s;
        };
        publisher = std::make_unique<SocialPublisher>(clients);
        scheduler = std::make_unique<PublishScheduler>(*publisher, settings);
        scheduler->setContext(context.get());
        QObject::connect(context.get(), &ModelContext::didSave, [this] { ++saves; });
    }

    void build()
    {
        context = ModelContext::open(dir.filePath(u"Vesko.store"_s), veskoSchema());
        context->setAutosaveEnabled(false);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QByteArray megabyte(1024 * 1024, 'm');
        int index = 0;
        for (int p = 0; p < kProjects; ++p) {
            auto *project = context->insert(
                std::make_unique<Project>(u"Projet %1"_s.arg(p), QString(), QString(), u"1877F2"_s));
            auto *account = context->insert(
                std::make_unique<SocialAccount>(SocialPlatform::linkedin, u"L"_s, u"urn:li:person:1"_s, u"k"_s));
            account->setProject(project);
            for (int i = 0; i < kPostsPerProject; ++i, ++index) {
                const bool isDue = index % kDueEvery == 0;
                auto *post = context->insert(std::make_unique<Post>(
                    isDue ? u"Publication %1 due"_s.arg(index) : u"Publication %1"_s.arg(index),
                    u"Un texte de publication."_s, isDue ? now.addSecs(-60) : now.addDays(1 + index % 300),
                    index % 3 == 0 || isDue ? PostStatus::scheduled : PostStatus::draft));
                post->setProject(project);
                for (SocialPlatform platform : SocialPlatforms::selectable()) {
                    auto *variant = context->insert(std::make_unique<PostVariant>(
                        platform, u"Texte"_s, isDue ? kDueNetworks.contains(platform) : true));
                    variant->setPost(post);
                }
                if (index % 10 == 0) {
                    megabyte[0] = char(index);
                    post->addMedia(context->insert(
                        std::make_unique<PostMedia>(megabyte, u"image/jpeg"_s, MediaKind::image, QString())));
                }
            }
        }
        context->save();
    }

    void rearm(int networks)
    {
        const QList<SocialPlatform> on = kDueNetworks.first(networks);
        for (const PersistentIdentifier &id : std::as_const(due)) {
            Post *post = context->model<Post>(id);
            post->setStatus(PostStatus::scheduled);
            post->setLastError(std::nullopt);
            for (PostVariant *variant : post->variants()) {
                variant->setPublishStateRaw(u"pending"_s);
                variant->setErrorMessage(std::nullopt);
                variant->setIsEnabled(on.contains(variant->platform()));
            }
        }
        context->save();
    }
};

World *g_world = nullptr;

long residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void BM_TickWith20Due(benchmark::State &state)
{
    int saves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_world->rearm(int(state.range(0)));
        const int before = g_world->saves;
        state.ResumeTiming();
        QCoro::waitFor(g_world->scheduler->tick());
        saves += g_world->saves - before;
    }
    int sent = 0;
    for (const PersistentIdentifier &id : std::as_const(g_world->due))
        sent += g_world->context->model<Post>(id)->statusRaw() != u"scheduled" ? 1 : 0;
    state.counters["posts"] = sent;
    state.counters["saves"] = double(saves) / double(state.iterations());
}

// What the per-variant saves cost at the least: the same number of one-row UPDATEs, each its own transaction,
// on a bare database in the same folder and the same journal mode.
void BM_BareUpdateCommitPerVariant(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(g_world->dir.filePath(u"bare.sqlite"_s));
    sqlite3_open(path.constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS variant (id INTEGER PRIMARY KEY, state TEXT)", nullptr, nullptr,
                 nullptr);
    for (int id = 1; id <= kDue * kDueNetworks.size(); ++id) {
        const std::string insert = "INSERT OR IGNORE INTO variant VALUES (" + std::to_string(id) + ", 'pending')";
        sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE variant SET state = ?1 WHERE id = ?2", -1, &update, nullptr);
    const int variants = kDue * int(state.range(0));
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int id = 1; id <= variants; ++id) {
            sqlite3_bind_text(update, 1, round % 2 ? "publishing" : "pending", -1, SQLITE_STATIC);
            sqlite3_bind_int(update, 2, id);
            sqlite3_step(update); // autocommit: one transaction, one commit
            sqlite3_reset(update);
        }
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
}

void BM_PlainFetchOfDuePosts(benchmark::State &state)
{
    for (auto _ : state) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QList<Post *> due = g_world->context->fetch<Post>([&](const Post &p) {
            return p.statusRaw() == u"scheduled" && !p.isProposal() && p.scheduledAt() && *p.scheduledAt() <= now;
        });
        benchmark::DoNotOptimize(due.size());
    }
}

BENCHMARK(BM_TickWith20Due)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(sized(20, 2));
BENCHMARK(BM_BareUpdateCommitPerVariant)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(sized(20, 2));
BENCHMARK(BM_PlainFetchOfDuePosts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    World world;
    g_world = &world;
    const long before = residentKiB();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nA pass of 20 due posts against one bare UPDATE + COMMIT per variant in this run:\n");
    reporter.printRatio("BM_TickWith20Due/1", "BM_BareUpdateCommitPerVariant/1");
    reporter.printRatio("BM_TickWith20Due/3", "BM_BareUpdateCommitPerVariant/3");
    std::printf("resident memory: %ld MiB after opening, %ld MiB after the passes (1,000 media of 1 MB in the "
                "store; a pass reads only the 20 of the due posts)\n",
                before / 1024, residentKiB() / 1024);
    return 0;
}
