// One cloud sync run over a store of 10,000 posts of which 2,000 are upcoming, mirrored and unchanged, the backend
// (a loopback sink) answering at once: the run must send the state request alone and count all 2,000. Against a
// plain fetch of the same posts in the same run; the decoding and merge of the backend's 2,000-post answer is
// measured beside it.
#include "SignedInCloud.h"

#include "backend/LocalAccountService.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "publishing/cloud/CloudPostFormat.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "publishing/cloud/CloudStatusMerge.h"

#include <QCoreApplication>

#include <cstdio>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

const int kPosts = sized(10'000, 50);
const int kMirrored = kPosts / 5; // every fifth post is upcoming and mirrored

QByteArray g_answer;
std::unique_ptr<UploadSink> g_sink;

struct World : SignedInCloud {
    std::unique_ptr<CloudPublishingService> cloud;

    World()
        : SignedInCloud(g_sink->url(QString()))
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<Project *> projects;
        for (int p = 0; p < sized(50, 4); ++p) {
            auto *project = context->insert(
                std::make_unique<Project>(u"Projet %1"_s.arg(p), QString(), QString(), u"1877F2"_s));
            for (SocialPlatform platform : {SocialPlatform::facebook, SocialPlatform::linkedin}) {
                auto *linked = context->insert(
                    std::make_unique<SocialAccount>(platform, u"Compte"_s, u"ext-%1"_s.arg(p), u"k"_s));
                linked->setProject(project);
                linked->setCloudSyncedAt(now);
            }
            projects.append(project);
        }
        int mirrored = 0;
        for (int i = 0; i < kPosts; ++i) {
            const bool upcoming = i % 5 == 0;
            auto *post = context->insert(
                std::make_unique<Post>(u"Publication %1"_s.arg(i), u"Un texte."_s,
                                       upcoming ? now.addDays(1 + i % 90) : now.addDays(-1 - i % 90),
                                       upcoming ? PostStatus::scheduled : PostStatus::published));
            post->setProject(projects.at(i % projects.size()));
            giveFacebookAndLinkedInVariants(*context, *post);
            if (upcoming) {
                post->setCloudID(mirroredCloudID(mirrored++));
                post->setCloudSyncedAt(now);
                post->setCloudFingerprint(makeCloudFingerprint(*post));
            }
        }
        // What the backend already holds: the project profiles as last accepted, for this user.
        settings.setValue(CloudPublishingService::projectsHashKey,
                          sha256Hex(projectSyncBody(projects, currentMarketRegion())));
        settings.setValue(CloudPublishingService::mirrorUserKey, u"user-1"_s);
        settings.setValue(CloudPublishingService::enabledKey, true);

        cloud = std::make_unique<CloudPublishingService>(settings, secrets);
        cloud->setAccount(account.get());
        cloud->setContext(context.get());
        // The first run records the mirrored ids as held; the measured runs find them there.
        runToEnd(cloud->syncAll(*context));
    }
};

World *g_world = nullptr;

void BM_SyncAllUnchanged(benchmark::State &state)
{
    for (auto _ : state)
        runToEnd(g_world->cloud->syncAll(*g_world->context));
    state.counters["counted"] = g_world->cloud->syncedPostCount();
    state.counters["failed"] = g_world->cloud->lastError() ? 1 : 0;
}

void BM_PlainFetchOfThePosts(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<Post *> posts = g_world->context->fetch<Post>();
        benchmark::DoNotOptimize(posts.size());
    }
}

void BM_MergeOf2000States(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<RemoteCloudPost> remote = decodeCloudStates(g_answer);
        mergeCloudStates(g_world->context->fetch<Post>(), remote, QDateTime::currentDateTimeUtc());
    }
}

BENCHMARK(BM_SyncAllUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFetchOfThePosts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeOf2000States)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    g_answer = mirroredStatesAnswer(kMirrored);
    // Only the state request is answered: any other request the run sent would fail it, and "failed" would say so.
    g_sink = std::make_unique<UploadSink>([](const QByteArray &method, const QByteArray &path, int) {
        if (method == "GET" && path.startsWith("/functions/v1/cloud-sync/posts"))
            return SinkReply{200, "Content-Type: application/json\r\n"_ba, g_answer};
        return unexpectedRequest();
    });
    QCoreApplication app(argc, argv);
    World world;
    g_world = &world;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAgainst a plain fetch of the 10,000 posts in this run:\n");
    reporter.printRatio("BM_SyncAllUnchanged", "BM_PlainFetchOfThePosts");
    reporter.printRatio("BM_MergeOf2000States", "BM_PlainFetchOfThePosts");
    std::printf("posts counted up to date: %.0f of %d, run failed: %.0f\n",
                reporter.counters["BM_SyncAllUnchanged"]["counted"], kMirrored,
                reporter.counters["BM_SyncAllUnchanged"]["failed"]);
    g_sink.reset();
    return 0;
}
