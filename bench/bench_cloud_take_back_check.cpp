// Editing posts while the backend holds thousands of the user's posts: 1,000 title edits in a row, each given its
// turn of the event loop (the store's change notification, then the take-back check of the cloud service), among
// 5,000 and 10,000 upcoming posts that are all mirrored and held. Against the same edits with no cloud service
// watching the store, in the same run: the check must cost only what each edit touched, whatever the history.
#include "SignedInCloud.h"

#include "model/Post.h"
#include "model/PostVariant.h"
#include "publishing/cloud/CloudHeldPosts.h"
#include "publishing/cloud/CloudPublishingService.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

const int kEdits = sized(1000, 20);
std::unique_ptr<UploadSink> g_sink;

// `posts` upcoming posts, mirrored and held for the signed-in user; the cloud service watches the store when
// `watching`.
struct EditWorld : SignedInCloud {
    QList<Post *> posts;
    std::unique_ptr<CloudPublishingService> cloud;

    EditWorld(int count, bool watching)
        : SignedInCloud(g_sink->url(QString()))
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonObject held;
        for (int i = 0; i < count; ++i) {
            auto *post = context->insert(std::make_unique<Post>(u"Publication %1"_s.arg(i), u"Un texte."_s,
                                                                now.addDays(1 + i % 90), PostStatus::scheduled));
            QList<PostVariant *> variants;
            for (SocialPlatform platform : SocialPlatforms::selectable())
                variants.append(context->insert(
                    std::make_unique<PostVariant>(platform, u"Texte"_s, platform == SocialPlatform::linkedin)));
            post->setVariants(variants);
            const QString cloudID = u"00000000-0000-4000-8000-%1"_s.arg(i, 12, 10, QLatin1Char('0'));
            post->setCloudID(cloudID);
            post->setCloudSyncedAt(now);
            held.insert(cloudID, u"user-1"_s);
            posts.append(post);
        }
        settings.setValue(CloudHeldPosts::settingsKey,
                          QString::fromUtf8(QJsonDocument(held).toJson(QJsonDocument::Compact)));
        settings.setValue(CloudPublishingService::mirrorUserKey, u"user-1"_s);
        // On disk before anything is timed: the store saves its changes a second after the first one, and the set-up
        // saved then, in the middle of the edits, is no cost of theirs.
        context->save();
        cloud = std::make_unique<CloudPublishingService>(settings, secrets);
        cloud->setAccount(account.get());
        if (watching)
            cloud->setContext(context.get());
        settle();
    }

    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void editInARow(int round)
    {
        for (int i = 0; i < kEdits; ++i) {
            posts.at((i * 7) % posts.size())->setTitle(u"Publication %1, version %2"_s.arg(i).arg(round));
            settle();
        }
    }
};

void runEdits(benchmark::State &state, bool watching)
{
    EditWorld world(int(sized<qint64>(state.range(0), 40)), watching);
    int round = 0;
    for (auto _ : state)
        world.editInARow(++round);
    state.counters["takingBack"] = world.cloud->isTakingBack() ? 1 : 0;
}

void BM_EditsWithTheCheck(benchmark::State &state)
{
    runEdits(state, true);
}

void BM_EditsWithoutCloud(benchmark::State &state)
{
    runEdits(state, false);
}

BENCHMARK(BM_EditsWithoutCloud)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(minTime(0.5));
BENCHMARK(BM_EditsWithTheCheck)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(minTime(0.5));

} // namespace

int main(int argc, char **argv)
{
    // No request may leave for an edit that takes nothing back: any would be answered with an error.
    g_sink = std::make_unique<UploadSink>(
        [](const QByteArray &, const QByteArray &, int) { return unexpectedRequest(); });
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n1,000 edits with the take-back check, against the same edits without the cloud service:\n");
    reporter.printRatio("among 5,000 mirrored posts", "BM_EditsWithTheCheck/5000", "BM_EditsWithoutCloud/5000");
    reporter.printRatio("among 10,000 mirrored posts", "BM_EditsWithTheCheck/10000", "BM_EditsWithoutCloud/10000");
    g_sink.reset();
    return 0;
}
