// What the quit says, and what a signal that ends the process at once writes, is computed again on the main thread
// whenever the backend answers a withdrawal (at most once a second) and at every quit: the posts taken back, the
// accounts unlinked and the posts a sign-out left, among 10,000 upcoming posts held for the backend. Signed in with 100
// of them taken back, and signed out (after a restart) with 100 of them left unconfirmed by the sign-out. Each time is
// one stall of the main thread.
#include "SignedInCloud.h"

#include "app/QuitTakeBacks.h"
#include "model/Post.h"
#include "publishing/cloud/CloudHeldPosts.h"
#include "publishing/cloud/CloudPublishingService.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<UploadSink> g_sink;

struct QuitWorld : SignedInCloud {
    std::unique_ptr<CloudPublishingService> cloud;

    QuitWorld(int count, bool signedOut)
        : SignedInCloud(g_sink->url(QString()))
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonObject held;
        for (int i = 0; i < count; ++i) {
            // One in a hundred is taken back, or, signed out, was withdrawn by the sign-out without an answer.
            const bool unconfirmed = i % 100 == 0;
            auto *post = context->insert(
                std::make_unique<Post>(u"Publication %1"_s.arg(i), u"Un texte."_s, now.addDays(1 + i % 90),
                                       unconfirmed && !signedOut ? PostStatus::draft : PostStatus::scheduled));
            giveFacebookAndLinkedInVariants(*context, *post);
            const QString cloudID = u"00000000-0000-4000-8000-%1"_s.arg(i, 12, 10, QLatin1Char('0'));
            post->setCloudID(cloudID);
            if (!unconfirmed)
                post->setCloudSyncedAt(now);
            held.insert(cloudID, u"user-1"_s);
        }
        settings.setValue(CloudHeldPosts::settingsKey,
                          QString::fromUtf8(QJsonDocument(held).toJson(QJsonDocument::Compact)));
        settings.setValue(CloudPublishingService::mirrorUserKey, u"user-1"_s);
        if (signedOut)
            runToEnd(account->signOut());
        cloud = std::make_unique<CloudPublishingService>(settings, secrets);
        cloud->setAccount(account.get());
    }
};

void BM_QuitSentence(benchmark::State &state)
{
    QuitWorld world(int(sized<qint64>(state.range(0), 200)), state.range(1) != 0);
    qsizetype size = 0;
    for (auto _ : state) {
        const QString text = takeBacksUnconfirmedText(unconfirmedNow(*world.cloud, *world.context));
        size = text.size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["chars"] = double(size);
}

BENCHMARK(BM_QuitSentence)
    ->ArgNames({"held", "signedOut"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(minTime(0.5));

} // namespace

int main(int argc, char **argv)
{
    // Nothing is sent: computing the sentence asks nothing of the backend.
    g_sink = std::make_unique<UploadSink>(
        [](const QByteArray &, const QByteArray &, int) { return unexpectedRequest(); });
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_sink.reset();
    return 0;
}
