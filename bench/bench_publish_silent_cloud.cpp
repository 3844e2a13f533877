// What is due here, on a pass that syncs with the Telegram import wired as the application wires it: the time from
// the loop's start to the due post's request to LinkedIn, with a server that answers every request at once (a
// loopback sink) and with one that never answers (its packets dropped). The store holds 200 upcoming mirrored posts,
// so the pass's cloud step pulls their states. Each iteration builds the scheduler, the cloud service and the
// Telegram service afresh, so that its pass is a first pass, which syncs; with the silent server the step is left
// waiting. The two rows run in the same run, and their ratio is printed.
#include "SignedInCloud.h"

#include "backend/LocalAccountService.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "publishing/PublishScheduler.h"
#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudPostFormat.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "publishing/cloud/TelegramService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

const int kMirrored = sized(200, 5);
// Far beyond what a due post may wait here; far below the two minutes a silent server holds a request.
constexpr std::chrono::seconds kGiveUp{60};

// Accepts every connection and reads every request; answers none.
class SilentServer {
public:
    SilentServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        });
    }
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1/"_s.arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
};

std::unique_ptr<UploadSink> g_sink;

// A signed-in user with one project linked to LinkedIn, registered with the backend, its profiles as the backend last
// took them, 200 upcoming posts mirrored and unchanged, and one post due here.
struct World : SignedInCloud {
    PersistentIdentifier due;

    explicit World(const QUrl &backend)
        : SignedInCloud(backend)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto *project = context->insert(std::make_unique<Project>(u"Nova"_s, QString(), QString(), u"1877F2"_s));
        auto *linked = context->insert(std::make_unique<SocialAccount>(SocialPlatform::linkedin, u"Léa"_s,
                                                                       u"urn:li:person:1"_s, u"social.linkedin.1"_s));
        linked->setProject(project);
        linked->setCloudSyncedAt(now);
        secrets.save(u"linkedin-token"_s, u"social.linkedin.1"_s);
        for (int n = 0; n < kMirrored; ++n) {
            auto *post = context->insert(std::make_unique<Post>(u"Publication %1"_s.arg(n), u"Un texte."_s,
                                                                now.addDays(1 + n % 90), PostStatus::scheduled));
            post->setProject(project);
            giveFacebookAndLinkedInVariants(*context, *post);
            post->setCloudID(mirroredCloudID(n));
            post->setCloudSyncedAt(now);
            post->setCloudFingerprint(makeCloudFingerprint(*post));
        }
        auto *dueHere = context->insert(
            std::make_unique<Post>(u"Ouverture"_s, u"Le café ouvre."_s, now.addSecs(-5), PostStatus::scheduled));
        dueHere->setProject(project);
        giveLinkedIn(*dueHere);
        due = dueHere->persistentModelID();
        settings.setValue(CloudPublishingService::projectsHashKey,
                          sha256Hex(projectSyncBody({project}, currentMarketRegion())));
        settings.setValue(CloudPublishingService::mirrorUserKey, u"user-1"_s);
        settings.setValue(CloudPublishingService::enabledKey, true);
        context->save();
    }

    void giveLinkedIn(Post &post)
    {
        QList<PostVariant *> variants;
        for (SocialPlatform platform : SocialPlatforms::selectable())
            variants.append(context->insert(
                std::make_unique<PostVariant>(platform, u"Texte"_s, platform == SocialPlatform::linkedin)));
        post.setVariants(variants);
    }

    // The due post scheduled again, its variant pending.
    void rearm()
    {
        Post *post = context->model<Post>(due);
        post->setStatus(PostStatus::scheduled);
        post->setLastError(std::nullopt);
        for (PostVariant *variant : post->variants()) {
            variant->setPublishStateRaw(u"pending"_s);
            variant->setErrorMessage(std::nullopt);
        }
        context->save();
    }

    // Starts a new application loop on this store and returns the seconds until the due post's request to LinkedIn
    // left (kGiveUp when it did not). Then waits, untimed, for the publication to end and, with a server that
    // answers, for the pass's cloud step too.
    double timeToLeave()
    {
        rearm();
        QEventLoop loop;
        QElapsedTimer clock;
        double left = double(kGiveUp.count());
        bool sent = false;
        bool stepEnded = false;
        SocialPublisher::Clients clients;
        clients.keychain = &secrets;
        clients.linkedIn = [&](QString, QString, QString, QList<PublishableMedia>) -> QCoro::Task<QString> {
            left = double(clock.nsecsElapsed()) / 1e9;
            sent = true;
            co_return u"urn:li:share:1"_s;
        };
        SocialPublisher publisher(clients);
        auto cloud = std::make_unique<CloudPublishingService>(settings, secrets);
        cloud->setAccount(account.get());
        cloud->setContext(context.get());
        auto telegram = std::make_unique<TelegramService>(settings, secrets);
        telegram->setAccount(account.get());
        auto scheduler = std::make_unique<PublishScheduler>(publisher, settings);
        scheduler->setContext(context.get());
        scheduler->setCloud(cloud.get());
        scheduler->setProposalImport(telegram.get());
        AccountStore *store = account.get();
        scheduler->setBackendSource([store] { return store->supabase(); });
        PublishScheduler *running = scheduler.get();
        const auto ended = [&] {
            if (sent && !running->isPublishing() && (stepEnded || !backendAnswers))
                loop.quit();
        };
        QObject::connect(running, &PublishScheduler::isPublishingChanged, &loop, ended);
        QObject::connect(running, &PublishScheduler::cloudStepEnded, &loop, [&] {
            stepEnded = true;
            ended();
        });
        QTimer::singleShot(2 * kGiveUp, &loop, &QEventLoop::quit);
        clock.start();
        scheduler->start();
        loop.exec();
        scheduler->stopDispatching();
        scheduler.reset();
        return left;
    }

    bool backendAnswers = true;
};

World *g_answering = nullptr;
World *g_silent = nullptr;

void BM_DueLeavesOnASyncingPass(benchmark::State &state)
{
    World &world = state.range(0) == 0 ? *g_answering : *g_silent;
    double longest = 0;
    for (auto _ : state) {
        const double seconds = world.timeToLeave();
        longest = std::max(longest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["longest_ms"] = longest * 1000;
}

BENCHMARK(BM_DueLeavesOnASyncingPass)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(sized(20, 2));

} // namespace

int main(int argc, char **argv)
{
    const QByteArray states = mirroredStatesAnswer(kMirrored);
    // Every request answered at once: the states listed, the bot's proposals none, anything else taken.
    g_sink = std::make_unique<UploadSink>([states](const QByteArray &method, const QByteArray &path, int) {
        if (method == "GET" && path.startsWith("/functions/v1/cloud-sync/posts"))
            return SinkReply{200, "Content-Type: application/json\r\n"_ba, states};
        if (method == "GET" && path.startsWith("/functions/v1/telegram-setup/proposals"))
            return SinkReply{200, "Content-Type: application/json\r\n"_ba, R"({"proposals":[]})"_ba};
        return SinkReply{200, "Content-Type: application/json\r\n"_ba, "{}"_ba};
    });
    QCoreApplication app(argc, argv);
    SilentServer silent;
    World answering(g_sink->url(QString()));
    World dropping(silent.url());
    dropping.backendAnswers = false;
    g_answering = &answering;
    g_silent = &dropping;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nWhat is due here, time to leave on a syncing pass, the server silent against the server answering "
                "in this run:\n");
    reporter.printRatio("BM_DueLeavesOnASyncingPass/1", "BM_DueLeavesOnASyncingPass/0");
    std::printf("longest with the server silent: %.1f ms (given up at %lld s)\n",
                reporter.counters["BM_DueLeavesOnASyncingPass/1"]["longest_ms"],
                static_cast<long long>(kGiveUp.count()));
    g_sink.reset();
    return 0;
}
