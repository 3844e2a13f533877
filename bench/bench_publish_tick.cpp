// One scheduler pass over a store of 10,000 posts (50 projects, 5 variants each, 1,000 media of 1 MB) of which
// 20 are due, the platforms answering at once, against a plain fetch of the due posts in the same run. The
// resident memory after the passes shows that the media of posts not due are never loaded.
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

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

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
    }

    void build()
    {
        context = ModelContext::open(dir.filePath(u"Vesko.store"_s), veskoSchema());
        context->setAutosaveEnabled(false);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QByteArray megabyte(1024 * 1024, 'm');
        int index = 0;
        for (int p = 0; p < 50; ++p) {
            auto *project = context->insert(
                std::make_unique<Project>(u"Projet %1"_s.arg(p), QString(), QString(), u"1877F2"_s));
            auto *account = context->insert(
                std::make_unique<SocialAccount>(SocialPlatform::linkedin, u"L"_s, u"urn:li:person:1"_s, u"k"_s));
            account->setProject(project);
            for (int i = 0; i < 200; ++i, ++index) {
                const bool isDue = index % 500 == 0;
                auto *post = context->insert(std::make_unique<Post>(
                    isDue ? u"Publication %1 due"_s.arg(index) : u"Publication %1"_s.arg(index),
                    u"Un texte de publication."_s, isDue ? now.addSecs(-60) : now.addDays(1 + index % 300),
                    index % 3 == 0 || isDue ? PostStatus::scheduled : PostStatus::draft));
                post->setProject(project);
                for (SocialPlatform platform : SocialPlatforms::selectable()) {
                    auto *variant = context->insert(std::make_unique<PostVariant>(
                        platform, u"Texte"_s, isDue ? platform == SocialPlatform::linkedin : true));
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

    void rearm()
    {
        for (const PersistentIdentifier &id : std::as_const(due)) {
            Post *post = context->model<Post>(id);
            post->setStatus(PostStatus::scheduled);
            for (PostVariant *variant : post->variants())
                variant->setPublishStateRaw(u"pending"_s);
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
    for (auto _ : state) {
        state.PauseTiming();
        g_world->rearm();
        state.ResumeTiming();
        QCoro::waitFor(g_world->scheduler->tick());
    }
    int published = 0;
    for (const PersistentIdentifier &id : std::as_const(g_world->due))
        published += g_world->context->model<Post>(id)->statusRaw() == u"published" ? 1 : 0;
    state.counters["published"] = published;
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

BENCHMARK(BM_TickWith20Due)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PlainFetchOfDuePosts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    World world;
    g_world = &world;
    const long before = residentKiB();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("resident memory: %ld MiB after opening, %ld MiB after the passes (1,000 media of 1 MB in the "
                "store, none of them due)\n",
                before / 1024, residentKiB() / 1024);
    return 0;
}
