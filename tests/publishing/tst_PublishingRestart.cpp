// A publishing process killed at any point and started again never sends a post twice: a worker process publishes
// 20 due posts (Facebook and LinkedIn each) to fake services in this process and is killed with SIGKILL when the
// fakes have received a number of its requests drawn from a fixed seed (so a failure replays), then restarted, until
// a run ends by itself. Every variant a service created reads "published" or the unknown outcome; every other one is
// still pending. Then "Publier maintenant" on every unfinished post sends the pending variants once and never the
// ones whose outcome is unknown: those wait for the user.
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "publishing/SocialPublisher.h"
#include "support/FakeGraphApi.h"
#include "support/FakeLinkedInApi.h"
#include "support/TemporaryStore.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPosts = 20;
constexpr int kKills = 10;
constexpr quint32 kSeed = 20261212;

QString postText(int index)
{
    return u"Publication %1"_s.arg(index);
}

} // namespace

class tst_PublishingRestart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void killedAndRestartedNeverSendsTwice();

private:
    // Every variant of the store against what the fakes created: never twice, published or the unknown outcome
    // when created, pending (or, after "Publier maintenant", published) when not.
    void checkEveryVariant(test::TemporaryStore &store, FakeGraphApi &graph, FakeLinkedInApi &linkedIn,
                           bool afterPublishNow);
};

void tst_PublishingRestart::killedAndRestartedNeverSendsTwice()
{
    test::TemporaryStore store;
    {
        ModelContext &context = store.open();
        auto *project = context.insert(std::make_unique<Project>(u"Nova"_s, u"Café"_s, QString(), u"5B5CF6"_s));
        const auto account = [&](SocialPlatform platform, const QString &id, const QString &key) {
            context.insert(std::make_unique<SocialAccount>(platform, u"Nova"_s, id, key))->setProject(project);
        };
        account(SocialPlatform::facebook, u"page-1"_s, u"social.facebook.page-1"_s);
        account(SocialPlatform::linkedin, u"urn:li:person:abc"_s, u"social.linkedin.abc"_s);
        for (int i = 0; i < kPosts; ++i) {
            auto *post = context.insert(std::make_unique<Post>(u"Post %1"_s.arg(i), postText(i),
                                                               QDateTime::currentDateTimeUtc().addSecs(-60 - i),
                                                               PostStatus::scheduled));
            post->setProject(project);
            for (SocialPlatform platform : {SocialPlatform::facebook, SocialPlatform::linkedin})
                context.insert(std::make_unique<PostVariant>(platform, QString(), true))->setPost(post);
        }
        context.save();
        store.close();
    }

    FakeGraphApi graph;
    FakeLinkedInApi linkedIn;
    QRandomGenerator random(kSeed);
    int kills = 0;
    bool finished = false;
    for (int run = 0; run < 3 * kKills && !finished; ++run) {
        QProcess worker;
        worker.setProgram(QStringLiteral(VESKO_PUBLISH_WORKER));
        worker.setArguments(
            {store.path(), graph.graphBase().toString(), graph.videoBase().toString(), linkedIn.restBase().toString()});
        worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Killed while the fakes handle the n-th request of this run: the service goes on and answers a dead
        // process, as a real one would.
        const int killAt = kills < kKills ? int(random.bounded(1, 9)) : -1;
        int received = 0;
        const auto onRequest = [&] {
            if (++received == killAt && worker.state() == QProcess::Running) {
                worker.kill();
                ++kills;
            }
        };
        const QMetaObject::Connection toGraph = QObject::connect(&graph.server(), &FakeServer::requestReceived,
                                                                 &graph.server(), onRequest);
        const QMetaObject::Connection toLinkedIn = QObject::connect(&linkedIn.server(), &FakeServer::requestReceived,
                                                                    &linkedIn.server(), onRequest);
        QSignalSpy ended(&worker, &QProcess::finished);
        worker.start();
        QVERIFY2(worker.waitForStarted(), qPrintable(worker.errorString()));
        QVERIFY2(ended.wait(120'000), "the worker neither ended nor was killed");
        QObject::disconnect(toGraph);
        QObject::disconnect(toLinkedIn);
        if (worker.exitStatus() == QProcess::NormalExit) {
            QCOMPARE(worker.exitCode(), 0);
            finished = true;
        } else {
            QVERIFY2(received >= killAt && killAt > 0, "the worker crashed by itself");
        }
    }
    QVERIFY(finished);
    QCOMPARE(kills, kKills);
    checkEveryVariant(store, graph, linkedIn, false);
    if (QTest::currentTestFailed())
        return;

    // The user presses "Publier maintenant" on each post left failed or partial.
    QProcess worker;
    worker.setProgram(QStringLiteral(VESKO_PUBLISH_WORKER));
    worker.setArguments({store.path(), graph.graphBase().toString(), graph.videoBase().toString(),
                         linkedIn.restBase().toString(), u"--publish-now"_s});
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy ended(&worker, &QProcess::finished);
    worker.start();
    QVERIFY2(worker.waitForStarted(), qPrintable(worker.errorString()));
    QVERIFY2(ended.wait(120'000), "the worker did not end");
    QCOMPARE(worker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(worker.exitCode(), 0);
    checkEveryVariant(store, graph, linkedIn, true);
}

void tst_PublishingRestart::checkEveryVariant(test::TemporaryStore &store, FakeGraphApi &graph,
                                              FakeLinkedInApi &linkedIn, bool afterPublishNow)
{
    ModelContext &context = store.open();
    auto closing = qScopeGuard([&store] { store.close(); });
    int unknown = 0;
    int published = 0;
    for (int i = 0; i < kPosts; ++i) {
        const QList<Post *> found = context.fetch<Post>([&](const Post &p) { return p.body() == postText(i); });
        QCOMPARE(found.size(), 1);
        for (const PostVariant *variant : found.first()->variants()) {
            qsizetype created = 0;
            if (variant->platform() == SocialPlatform::facebook) {
                for (const FakeGraphApi::Publication &publication : graph.publications())
                    created += publication.message == postText(i) ? 1 : 0;
            } else {
                for (const QJsonObject &body : linkedIn.posts())
                    created += body.value(u"commentary"_s).toString() == postText(i) ? 1 : 0;
            }
            const QString where = postText(i) + u" on "_s + rawValue(variant->platform()) + u": "_s
                                  + variant->publishStateRaw() + u' ' + variant->errorMessage().value_or(QString());
            QVERIFY2(created <= 1, qPrintable(u"sent twice: "_s + where));
            if (created == 1) {
                const bool isUnknown = variant->publishStateRaw() == u"failed"
                                       && variant->errorMessage() == SocialPublisher::unknownOutcomeMessage();
                QVERIFY2(variant->publishStateRaw() == u"published" || isUnknown, qPrintable(where));
                // Known to the publisher, not only written for the user: "Publier maintenant" leaves it alone.
                QVERIFY2(!isUnknown || (variant->isOutcomeUnknown() && SocialPublisher::awaitsUser(*variant)),
                         qPrintable(where));
                unknown += isUnknown ? 1 : 0;
                published += isUnknown ? 0 : 1;
            } else {
                // A variant that never started goes out when the user asks, and only then.
                QVERIFY2(variant->publishStateRaw() == (afterPublishNow ? u"published"_s : u"pending"_s),
                         qPrintable(where));
            }
        }
        QVERIFY(!found.first()->publishingSince());
    }
    // The kills landed in the middle of publications, and the rest went out.
    QVERIFY(unknown > 0);
    QVERIFY(published > 0);
    qInfo("%d variants published, %d with an unknown outcome, %lld requests at the fakes", published, unknown,
          qlonglong(graph.server().requests().size() + linkedIn.server().requests().size()));
}

VESKO_TEST_MAIN(tst_PublishingRestart)
#include "tst_PublishingRestart.moc"
