// The scheduler: which posts a pass publishes, the journal, the settings it reads, the cloud step, and the races
// that must never send a post twice (publish-now twice at once, publish-now during a pass, deletions meanwhile);
// on a store opened from a file, the wait for the rows still being read (never on the main thread) and nothing done
// on a store refused once they turned out damaged.
#include "../model/ModelContextTest.h"
#include "PublishingFixture.h"

#include "model/Settings.h"
#include "model/store/StoreError.h"
#include "publishing/CloudPlatforms.h"
#include "publishing/PublishScheduler.h"
#include "publishing/PublishingCollaborators.h"
#include "support/StartedTask.h"

#include "support/TestMain.h"
#include <QCoroTimer>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

class FakeCloud : public CloudPublishing {
public:
    bool active = true;
    // Set: every sync throws what it calls.
    std::function<void()> thrower;
    int syncs = 0;
    bool reclaims = false;
    bool gated = false; // a sync waits for `gate` (running) to time out
    QTimer gate;
    QList<PersistentIdentifier> reclaimed;
    int pulls = 0; // pulls of the kept posts' states while switched off
    bool isActive() const override { return active; }
    QCoro::Task<> pullKeptStates(ModelContext &) override
    {
        ++pulls;
        if (gated)
            co_await qCoro(gate).waitForTimeout();
        co_return;
    }
    QCoro::Task<> syncAll(ModelContext &) override
    {
        ++syncs;
        if (gated)
            co_await qCoro(gate).waitForTimeout();
        if (thrower)
            thrower();
        co_return;
    }
    QCoro::Task<bool> reclaimForLocalPublishing(ModelContext &context, PersistentIdentifier post) override
    {
        reclaimed.append(post);
        if (reclaims)
            context.model<Post>(post)->setCloudSyncedAt(std::nullopt);
        co_return reclaims;
    }
};

class FakeImport : public ProposalImport {
public:
    int imports = 0;
    bool gated = false; // an import waits for `gate` (running) to time out
    QTimer gate;
    QCoro::Task<> importProposals(ModelContext &) override
    {
        ++imports;
        if (gated)
            co_await qCoro(gate).waitForTimeout();
        co_return;
    }
};

} // namespace

class tst_PublishScheduler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void withoutContextPassesAreNotCounted();
    void passPublishesOnlyDueScheduledPosts();
    void automaticPublishingOffSendsNothingButTheCloudStepRuns();
    void cloudStepRunsOnOddPassesOnly();
    void syncNowSyncsAtEveryPressAfterTheRunningPass();
    void silentCloudStepHoldsNoPass_data();
    void silentCloudStepHoldsNoPass();
    void pressesBehindAStuckStepPileNothingUp_data();
    void pressesBehindAStuckStepPileNothingUp();
    void mirroredPostIsLeftToTheActiveCloud();
    void publishNowTakesAMirroredPostBackFirst_data();
    void publishNowTakesAMirroredPostBackFirst();
    void journalKeepsTheTwentyNewestFirst();
    void eventsDescribeTheOutcome();
    void publishNowTwiceAtOnceSendsOnce();
    void publishNowDuringAPassHoldingThePostSendsOnce();
    void projectDeletedDuringAPass();
    void publishingClearsTheProposalFlag();
    void startRunsOnceAndTheLoopEndsWithTheScheduler();
    void throwingPassIsJournaledAndTheLoopGoesOn_data();
    void throwingPassIsJournaledAndTheLoopGoesOn();
    void failingSaveStopsPublishingUntilSavesWork_data();
    void failingSaveStopsPublishingUntilSavesWork();
    void firstPassWaitsForTheRowsWithoutStoppingTheMainThread();
    void refusedStoreGetsNoPassNoSyncNoPublication();

private:
    // A store file with the fixture's project, its LinkedIn account and one post due for LinkedIn.
    static void writeStoreWithDuePost(const QString &path);
    // Opened as the application opens it (the posts, variants and media read in the background), its opening
    // passed.
    static std::unique_ptr<ModelContext> openAsTheApplication(const QString &path);
    void runTick();
    std::unique_ptr<PublishingFixture> f;
    std::unique_ptr<SocialPublisher> publisher;
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_backing;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<PublishScheduler> scheduler;
    QList<std::pair<QString, QMap<QString, QString>>> events;
};

void tst_PublishScheduler::init()
{
    f = std::make_unique<PublishingFixture>();
    publisher = std::make_unique<SocialPublisher>(f->clients());
    m_backing = std::make_unique<QSettings>(m_dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
    m_backing->clear();
    m_settings = std::make_unique<Settings>(*m_backing);
    scheduler = std::make_unique<PublishScheduler>(*publisher, *m_settings);
    scheduler->setContext(f->context.get());
    scheduler->setBackendSource([this] { return f->backend.client.get(); });
    events.clear();
    scheduler->setUsageEvents([this](const QString &name, const QMap<QString, QString> &properties) {
        events.append({name, properties});
    });
}

void tst_PublishScheduler::cleanup()
{
    scheduler.reset();
    publisher.reset();
    f.reset();
}

void tst_PublishScheduler::runTick()
{
    StartedTask<> task(scheduler->tick());
    QVERIFY(task.wait());
}

void tst_PublishScheduler::withoutContextPassesAreNotCounted()
{
    scheduler->setContext(nullptr);
    runTick();
    runTick();
    QCOMPARE(scheduler->ticks(), 0);
    QVERIFY(!scheduler->lastRun().isValid());
}

void tst_PublishScheduler::passPublishesOnlyDueScheduledPosts()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Post *due = f->makePost({SocialPlatform::linkedin});
    due->setScheduledAt(now.addSecs(-60));
    Post *later = f->makePost({SocialPlatform::linkedin});
    later->setScheduledAt(now.addSecs(3600));
    Post *undated = f->makePost({SocialPlatform::linkedin});
    undated->setScheduledAt(std::nullopt);
    Post *proposal = f->makePost({SocialPlatform::linkedin});
    proposal->setIsProposal(true);
    Post *draft = f->makePost({SocialPlatform::linkedin});
    draft->setStatus(PostStatus::draft);

    runTick();
    QCOMPARE(due->statusRaw(), u"published"_s);
    for (Post *untouched : {later, undated, proposal})
        QCOMPARE(untouched->statusRaw(), u"scheduled"_s);
    QCOMPARE(draft->statusRaw(), u"draft"_s);
    QCOMPARE(f->calls.size(), 1);
    QVERIFY(scheduler->lastRun().isValid());
    QVERIFY(!f->context->hasChanges()); // saved after the post
}

void tst_PublishScheduler::automaticPublishingOffSendsNothingButTheCloudStepRuns()
{
    FakeCloud cloud;
    scheduler->setCloud(&cloud);
    m_settings->setValue(PublishScheduler::autoPublishingKey, false);
    f->makePost({SocialPlatform::linkedin});
    runTick();
    QVERIFY(f->calls.isEmpty());
    QVERIFY(!scheduler->lastRun().isValid());
    QCOMPARE(cloud.syncs, 1);
    // Not a boolean: on.
    m_settings->setValue(PublishScheduler::autoPublishingKey, u"peut-être"_s);
    QVERIFY(scheduler->isAutoPublishingEnabled());
}

void tst_PublishScheduler::cloudStepRunsOnOddPassesOnly()
{
    FakeCloud cloud;
    FakeImport telegram;
    scheduler->setCloud(&cloud);
    scheduler->setProposalImport(&telegram);
    for (int i = 0; i < 3; ++i)
        runTick();
    QCOMPARE(cloud.syncs, 2);
    QCOMPARE(telegram.imports, 2);
    QCOMPARE(cloud.pulls, 0);
    // Switched off: no sync, but the proposals still come in and the kept posts' outcomes still come back.
    cloud.active = false;
    runTick();
    runTick();
    QCOMPARE(cloud.syncs, 2);
    QCOMPARE(telegram.imports, 3);
    QCOMPARE(cloud.pulls, 1);
    QCOMPARE(scheduler->ticks(), 5);
}

void tst_PublishScheduler::syncNowSyncsAtEveryPressAfterTheRunningPass()
{
    FakeCloud cloud;
    FakeImport telegram;
    cloud.gate.setSingleShot(true);
    scheduler->setCloud(&cloud);
    scheduler->setProposalImport(&telegram);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Post *due = f->makePost({SocialPlatform::linkedin});
    due->setScheduledAt(now.addSecs(-60));

    // Two presses in a row: an ordinary pass would sync on the first only.
    for (int press = 1; press <= 2; ++press) {
        StartedTask<> task(scheduler->syncNow());
        QVERIFY(task.wait());
        QCOMPARE(cloud.syncs, press);
        QCOMPARE(telegram.imports, press);
        QCOMPARE(scheduler->ticks(), press);
    }
    QCOMPARE(due->statusRaw(), u"published"_s); // and it publishes like a pass

    // A press while the loop's pass runs waits for it, then syncs on its own.
    cloud.gated = true;
    cloud.gate.start(std::chrono::hours(1));
    QVERIFY(scheduler->start());
    QTRY_COMPARE(cloud.syncs, 3);
    StartedTask<> queued(scheduler->syncNow());
    QTest::qWait(20);
    QVERIFY(!queued.isDone());
    QCOMPARE(cloud.syncs, 3);
    cloud.gated = false;
    cloud.gate.start(0);
    QVERIFY(queued.wait());
    QCOMPARE(cloud.syncs, 4);
    QCOMPARE(scheduler->ticks(), 4);

    cloud.active = false;
    StartedTask<> inactive(scheduler->syncNow());
    QVERIFY(inactive.wait());
    QCOMPARE(cloud.syncs, 4);
}

void tst_PublishScheduler::silentCloudStepHoldsNoPass_data()
{
    QTest::addColumn<QString>("silent");
    QTest::addColumn<bool>("cloudOn");
    QTest::newRow("mirror") << u"mirror"_s << true;
    QTest::newRow("Telegram import") << u"import"_s << true;
    QTest::newRow("kept states, cloud off") << u"mirror"_s << false;
    QTest::newRow("Telegram import, cloud off") << u"import"_s << false;
}

// A cloud step that never ends (a backend that does not answer) holds no pass: each one publishes what is due at once,
// none starts a second step meanwhile, and "Synchroniser" waits for the step on its way, then runs its own.
void tst_PublishScheduler::silentCloudStepHoldsNoPass()
{
    QFETCH(QString, silent);
    QFETCH(bool, cloudOn);
    FakeCloud cloud;
    FakeImport telegram;
    cloud.active = cloudOn;
    QTimer &gate = silent == u"import" ? telegram.gate : cloud.gate;
    (silent == u"import" ? telegram.gated : cloud.gated) = true;
    gate.setSingleShot(true);
    gate.start(std::chrono::hours(1));
    scheduler->setCloud(&cloud);
    scheduler->setProposalImport(&telegram);
    scheduler->setInterval(std::chrono::milliseconds(5));
    const auto steps = [&] { return cloud.syncs + cloud.pulls; };

    Post *first = f->makePost({SocialPlatform::linkedin});
    QVERIFY(scheduler->start());
    QTRY_COMPARE(first->statusRaw(), u"published"_s);
    Post *second = f->makePost({SocialPlatform::linkedin});
    QTRY_COMPARE(second->statusRaw(), u"published"_s);
    QTRY_VERIFY(scheduler->ticks() >= 4);
    QCOMPARE(telegram.imports, 1);
    QCOMPARE(steps(), silent == u"import" ? 0 : 1);

    StartedTask<> press(scheduler->syncNow());
    const int ticks = scheduler->ticks();
    QTRY_VERIFY(scheduler->ticks() >= ticks + 2);
    QVERIFY(!press.isDone());
    QCOMPARE(telegram.imports, 1);
    // The loop stopped, no other step starts: the press's is the next one.
    scheduler->stopDispatching();
    (silent == u"import" ? telegram.gated : cloud.gated) = false;
    gate.start(0);
    QVERIFY(press.wait());
    QCOMPARE(telegram.imports, 2);
    QCOMPARE(steps(), 2);
    QCOMPARE(f->calls.size(), 2);
}

void tst_PublishScheduler::pressesBehindAStuckStepPileNothingUp_data()
{
    QTest::addColumn<QString>("silent");
    QTest::addColumn<bool>("cloudOn");
    QTest::addColumn<bool>("loopStep"); // the stuck step is the loop's; otherwise a press's
    QTest::newRow("Telegram import, the loop's step") << u"import"_s << true << true;
    QTest::newRow("mirror, the loop's step") << u"mirror"_s << true << true;
    QTest::newRow("Telegram import, a press's step") << u"import"_s << true << false;
    QTest::newRow("kept states, cloud off, the loop's step") << u"mirror"_s << false << true;
    QTest::newRow("Telegram import, cloud off, a press's step") << u"import"_s << false << false;
}

// The window shows the whole cloud step as syncing, the Telegram import included, and the presses made behind a step
// the backend holds share one step after it, however many they are; syncing shows without a gap from the stuck step
// to the one asked behind it.
void tst_PublishScheduler::pressesBehindAStuckStepPileNothingUp()
{
    QFETCH(QString, silent);
    QFETCH(bool, cloudOn);
    QFETCH(bool, loopStep);
    FakeCloud cloud;
    FakeImport telegram;
    cloud.active = cloudOn;
    const bool importSilent = silent == u"import";
    QTimer &gate = importSilent ? telegram.gate : cloud.gate;
    bool &gated = importSilent ? telegram.gated : cloud.gated;
    gated = true;
    gate.setSingleShot(true);
    gate.start(std::chrono::hours(1));
    scheduler->setCloud(&cloud);
    scheduler->setProposalImport(&telegram);
    scheduler->setInterval(std::chrono::hours(1));
    QSignalSpy syncing(scheduler.get(), &PublishScheduler::isSyncingChanged);
    const auto mirrorSteps = [&] { return cloud.syncs + cloud.pulls; };

    std::vector<std::unique_ptr<StartedTask<>>> presses;
    if (loopStep)
        QVERIFY(scheduler->start());
    else
        presses.push_back(std::make_unique<StartedTask<>>(scheduler->syncNow()));
    // The step starts at once; the limit fits a machine whose cores are all busy.
    QTRY_COMPARE_WITH_TIMEOUT(telegram.imports, 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(mirrorSteps(), importSilent ? 0 : 1, 60000);
    QVERIFY(scheduler->isSyncing());
    QCOMPARE(syncing.count(), 1);

    for (int press = 0; press < 3; ++press)
        presses.push_back(std::make_unique<StartedTask<>>(scheduler->syncNow()));
    QVERIFY(scheduler->isSyncing());
    gated = false;
    gate.start(0);
    for (const auto &press : presses)
        QVERIFY(press->wait());
    QCOMPARE(telegram.imports, 2);
    QCOMPARE(mirrorSteps(), 2);
    QVERIFY(!scheduler->isSyncing());
    QCOMPARE(syncing.count(), 2);

    // Once it ended, a press syncs again.
    StartedTask<> again(scheduler->syncNow());
    QVERIFY(again.wait());
    QCOMPARE(telegram.imports, 3);
    QCOMPARE(mirrorSteps(), 3);
    QCOMPARE(syncing.count(), 4);
}

void tst_PublishScheduler::mirroredPostIsLeftToTheActiveCloud()
{
    FakeCloud cloud;
    scheduler->setCloud(&cloud);
    Post *mirrored = f->makePost({SocialPlatform::linkedin});
    mirrored->setCloudSyncedAt(QDateTime::currentDateTimeUtc());
    Post *local = f->makePost({SocialPlatform::x});
    runTick();
    QCOMPARE(mirrored->statusRaw(), u"scheduled"_s);
    QCOMPARE(local->statusRaw(), u"published"_s);
    // Switched off or signed out, the backend still holds the copy: it is left to it, and the post says so once.
    cloud.active = false;
    QSignalSpy changes(f->context.get(), &ModelContext::didChange);
    runTick();
    QCOMPARE(mirrored->statusRaw(), u"scheduled"_s);
    QCOMPARE(mirrored->lastError(), std::optional<QString>(CloudPublishing::leftToServerText));
    QCOMPARE(f->calls.size(), 1);
    f->context->processPendingChanges();
    changes.clear();
    runTick();
    f->context->processPendingChanges();
    QCOMPARE(changes.count(), 0);
}

void tst_PublishScheduler::publishNowTakesAMirroredPostBackFirst_data()
{
    QTest::addColumn<bool>("withCloud");
    QTest::addColumn<bool>("reclaims");
    QTest::newRow("taken back") << true << true;
    QTest::newRow("backend unreachable") << true << false;
    QTest::newRow("no cloud service") << false << false;
}

void tst_PublishScheduler::publishNowTakesAMirroredPostBackFirst()
{
    QFETCH(bool, withCloud);
    QFETCH(bool, reclaims);
    FakeCloud cloud;
    cloud.reclaims = reclaims;
    if (withCloud)
        scheduler->setCloud(&cloud);
    Post *post = f->makePost({SocialPlatform::linkedin});
    post->setCloudSyncedAt(QDateTime::currentDateTimeUtc());
    finish(scheduler->publishNow(post->persistentModelID()));
    QCOMPARE(cloud.reclaimed.size(), withCloud ? 1 : 0);
    QCOMPARE(f->calls.size(), reclaims ? 1 : 0);
    QCOMPARE(post->statusRaw(), reclaims ? u"published"_s : u"scheduled"_s);
    if (!reclaims)
        QCOMPARE(post->lastError(), std::optional<QString>(CloudPublishing::leftToServerText));
    QVERIFY(!scheduler->isPublishing());
    QVERIFY(!scheduler->isInFlight(post->persistentModelID()));
}

void tst_PublishScheduler::journalKeepsTheTwentyNewestFirst()
{
    QList<Post *> posts;
    for (int i = 0; i < 21; ++i) {
        Post *post = f->makePost({SocialPlatform::linkedin});
        post->setTitle(u"Post %1"_s.arg(i));
        posts.append(post);
    }
    for (Post *post : std::as_const(posts)) {
        StartedTask<> task(scheduler->publishNow(post->persistentModelID()));
        QVERIFY(task.wait());
    }
    QCOMPARE(scheduler->recentEvents().size(), 20);
    QCOMPARE(scheduler->recentEvents().first().title, u"Post 20"_s);
    QCOMPARE(scheduler->recentEvents().last().title, u"Post 1"_s);
}

void tst_PublishScheduler::eventsDescribeTheOutcome()
{
    Post *published = f->makePost({SocialPlatform::linkedin, SocialPlatform::x});
    published->setTitle(QString());
    f->failures.insert(u"linkedin"_s, u"non"_s);
    Post *partial = f->makePost({SocialPlatform::linkedin, SocialPlatform::x});
    partial->setTitle(u"  "_s);
    for (Post *post : {published, partial}) {
        StartedTask<> task(scheduler->publishNow(post->persistentModelID()));
        QVERIFY(task.wait());
        f->failures.insert(u"x"_s, u"jamais"_s);
    }
    Post *failed = f->makePost({SocialPlatform::linkedin});
    StartedTask<> last(scheduler->publishNow(failed->persistentModelID()));
    QVERIFY(last.wait());

    const auto &journal = scheduler->recentEvents();
    QCOMPARE(journal.size(), 3);
    // Newest first: failed, partial, then the first one (which failed on LinkedIn, so partial too).
    QCOMPARE(journal.at(0).success, false);
    QCOMPARE(journal.at(0).detail, u"LinkedIn : Le réseau a refusé la publication : non."_s);
    QCOMPARE(journal.at(1).title, u"  "_s);
    QCOMPARE(journal.at(2).title, u"Sans titre"_s);
    QCOMPARE(journal.at(2).success, true);
    QCOMPARE(journal.at(2).detail, u"LinkedIn : Le réseau a refusé la publication : non."_s);
    // Usage events only for successes, counting the published variants.
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.at(0).first, u"post_published"_s);
    QCOMPARE(events.at(0).second.value(u"networks"_s), u"1"_s);

    f->failures.clear();
    Post *clean = f->makePost({SocialPlatform::linkedin, SocialPlatform::x});
    StartedTask<> ok(scheduler->publishNow(clean->persistentModelID()));
    QVERIFY(ok.wait());
    QCOMPARE(scheduler->recentEvents().first().detail, u"Publié"_s);
    QCOMPARE(events.last().second.value(u"networks"_s), u"2"_s);
}

void tst_PublishScheduler::publishNowTwiceAtOnceSendsOnce()
{
    f->gate = std::make_unique<Gate>();
    Post *post = f->makePost({SocialPlatform::linkedin});
    const auto id = post->persistentModelID();
    StartedTask<> first(scheduler->publishNow(id));
    QVERIFY(scheduler->isInFlight(id));
    QVERIFY(scheduler->isPublishing());
    QVERIFY(scheduler->isProjectPublishing(f->project->persistentModelID()));
    StartedTask<> second(scheduler->publishNow(id));
    QVERIFY(second.isDone()); // returned at once
    f->gate->open();
    QVERIFY(first.wait());
    QCOMPARE(f->calls.size(), 1);
    QVERIFY(!scheduler->isPublishing());
    QVERIFY(!scheduler->isInFlight(id));
    QCOMPARE(scheduler->recentEvents().size(), 1);
}

void tst_PublishScheduler::publishNowDuringAPassHoldingThePostSendsOnce()
{
    f->gate = std::make_unique<Gate>();
    Post *first = f->makePost({SocialPlatform::linkedin});
    Post *second = f->makePost({SocialPlatform::x});
    StartedTask<> pass(scheduler->tick());
    QVERIFY(scheduler->isInFlight(first->persistentModelID()));
    // The user presses "Publier maintenant" on both posts while the pass holds the first.
    StartedTask<> again(scheduler->publishNow(first->persistentModelID()));
    QVERIFY(again.isDone());
    StartedTask<> other(scheduler->publishNow(second->persistentModelID()));
    f->gate->open();
    QVERIFY(pass.wait());
    QVERIFY(other.wait());
    // The pass found the second post no longer scheduled once its turn came.
    QCOMPARE(f->calls.size(), 2);
    QCOMPARE(first->statusRaw(), u"published"_s);
    QCOMPARE(second->statusRaw(), u"published"_s);
}

void tst_PublishScheduler::projectDeletedDuringAPass()
{
    f->gate = std::make_unique<Gate>();
    Post *first = f->makePost({SocialPlatform::linkedin});
    Post *second = f->makePost({SocialPlatform::linkedin});
    StartedTask<> pass(scheduler->tick());
    f->context->deleteObject(f->project);
    f->gate->open();
    QVERIFY(pass.wait());
    QVERIFY(first->isDeleted());
    QVERIFY(second->isDeleted());
    QCOMPARE(f->calls.size(), 1);
    QVERIFY(!scheduler->isPublishing());
    QVERIFY(scheduler->recentEvents().isEmpty());
}

void tst_PublishScheduler::publishingClearsTheProposalFlag()
{
    Post *proposal = f->makePost({SocialPlatform::linkedin});
    proposal->setIsProposal(true);
    StartedTask<> task(scheduler->publishNow(proposal->persistentModelID()));
    QVERIFY(task.wait());
    QVERIFY(!proposal->isProposal());
    QCOMPARE(proposal->statusRaw(), u"published"_s);
}

void tst_PublishScheduler::startRunsOnceAndTheLoopEndsWithTheScheduler()
{
    scheduler->setInterval(std::chrono::milliseconds(1));
    QSignalSpy ticks(scheduler.get(), &PublishScheduler::ticksChanged);
    QVERIFY(scheduler->start());
    QVERIFY(!scheduler->start());
    QVERIFY(ticks.wait(60000));
    QTRY_VERIFY(scheduler->ticks() >= 2);
    f->gate = std::make_unique<Gate>();
    Post *post = f->makePost({SocialPlatform::linkedin});
    QTRY_VERIFY(!f->calls.isEmpty());
    // Destroyed in the middle of a pass: nothing resumes on it afterwards.
    scheduler.reset();
    f->gate->open();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(f->calls.size(), 1);
    // The publication itself belongs to the publisher and ends there, before the test lets the publisher go.
    QTRY_COMPARE(post->statusRaw(), u"published"_s);
}

void tst_PublishScheduler::throwingPassIsJournaledAndTheLoopGoesOn_data()
{
    QTest::addColumn<bool>("frenchError");
    QTest::addColumn<QString>("detail");
    const QString lead = u"La vérification des publications programmées s'est interrompue : "_s;
    const QString next = u" Elle reprendra au prochain passage."_s;
    // The store's reason has no final period of its own: the two sentences must not run together.
    QTest::newRow("an error of ours, its reason ended")
        << true << lead + u"Impossible d'ouvrir la base de données : le disque est plein."_s + next;
    // A library's English text stays in the log.
    QTest::newRow("a foreign exception") << false << lead + u"une erreur interne inattendue est survenue."_s + next;
}

void tst_PublishScheduler::throwingPassIsJournaledAndTheLoopGoesOn()
{
    QFETCH(bool, frenchError);
    QFETCH(QString, detail);
    // The cloud step runs on odd passes and throws there; the even passes in between still publish.
    FakeCloud cloud;
    cloud.thrower = [frenchError] {
        if (frenchError)
            throw StoreError(StoreError::Kind::cannotOpen, u"le disque est plein"_s);
        throw std::runtime_error("mirror exploded");
    };
    scheduler->setCloud(&cloud);
    scheduler->setInterval(std::chrono::milliseconds(1));
    Post *due = f->makePost({SocialPlatform::linkedin});
    QVERIFY(scheduler->start());
    QTRY_VERIFY(scheduler->ticks() >= 3);
    QTRY_COMPARE(due->statusRaw(), u"published"_s);
    const QList<PublishScheduler::Event> journal = scheduler->recentEvents();
    scheduler.reset();

    QCOMPARE(f->calls.size(), 1);
    QVERIFY(cloud.syncs >= 2);
    bool journaled = false;
    for (const PublishScheduler::Event &event : journal) {
        QVERIFY2(!event.detail.contains(u"mirror exploded"_s), qPrintable(event.detail));
        if (!event.success && event.detail == detail)
            journaled = true;
    }
    QVERIFY(journaled);
}

void tst_PublishScheduler::failingSaveStopsPublishingUntilSavesWork_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("disk full") << int(StoreError::Kind::saveFailed) << u"le disque est plein"_s;
    QTest::newRow("conflict") << int(StoreError::Kind::conflict)
                              << u"un autre programme a modifié la base pendant l'enregistrement"_s;
}

void tst_PublishScheduler::failingSaveStopsPublishingUntilSavesWork()
{
    QFETCH(int, kind);
    QFETCH(QString, reason);
    const StoreError failure(StoreError::Kind(kind), reason);
    Post *first = f->makePost({SocialPlatform::facebook, SocialPlatform::linkedin});
    Post *second = f->makePost({SocialPlatform::x});
    f->context->setBeforeWriteHook([&] { throw failure; });

    runTick();
    QVERIFY(f->calls.isEmpty());
    QVERIFY(f->graph.submissions().isEmpty());
    QCOMPARE(first->statusRaw(), u"failed"_s);
    QVERIFY2(first->lastError()->contains(failure.message()), qPrintable(*first->lastError()));
    QVERIFY(first->lastError()->contains(u"Rien n'a été publié"_s));
    // The pass stopped at the first post, and the next one sends nothing either while saves fail.
    QCOMPARE(second->statusRaw(), u"scheduled"_s);
    QCOMPARE(scheduler->recentEvents().first().title, u"Enregistrement impossible"_s);
    runTick();
    QVERIFY(f->calls.isEmpty());
    QCOMPARE(second->statusRaw(), u"scheduled"_s);
    QCOMPARE(PublishingFixture::variant(second, SocialPlatform::x)->publishStateRaw(), u"pending"_s);

    // Once the store writes again, the pass goes on with what is left; the failed post waits for the user.
    f->context->setBeforeWriteHook({});
    runTick();
    QCOMPARE(second->statusRaw(), u"published"_s);
    QCOMPARE(first->statusRaw(), u"failed"_s);
    QCOMPARE(f->calls.size(), 1);
    QVERIFY(!f->context->hasChanges());
}

void tst_PublishScheduler::writeStoreWithDuePost(const QString &path)
{
    auto store = ModelContext::open(path, veskoSchema());
    auto *project = store->insert(std::make_unique<Project>(u"Nova"_s, u"Café"_s, QString(), u"5B5CF6"_s));
    store
        ->insert(std::make_unique<SocialAccount>(SocialPlatform::linkedin, u"Léa"_s, u"urn:li:person:abc"_s,
                                                 u"social.linkedin.abc"_s))
        ->setProject(project);
    auto *post = store->insert(std::make_unique<Post>(u"Lancement"_s, u"Le nouveau café ouvre."_s,
                                                      QDateTime::currentDateTimeUtc().addSecs(-60),
                                                      PostStatus::scheduled));
    post->setProject(project);
    store->insert(std::make_unique<PostVariant>(SocialPlatform::linkedin, QString(), true))->setPost(post);
    store->save();
}

std::unique_ptr<ModelContext> tst_PublishScheduler::openAsTheApplication(const QString &path)
{
    auto store = ModelContext::open(path, veskoSchema(), ModelContext::OpeningCheck::alongside);
    store->setAutosaveEnabled(false);
    store->confirmOpening();
    return store;
}

void tst_PublishScheduler::firstPassWaitsForTheRowsWithoutStoppingTheMainThread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Vesko.store"_s);
    writeStoreWithDuePost(path);
    HeldRead held(u"Post"_s, std::chrono::seconds(10));
    std::unique_ptr<ModelContext> store = openAsTheApplication(path);
    const auto releasedFirst = qScopeGuard([&held] { held.release(); }); // the store waits for its reads
    scheduler->setContext(store.get());

    StartedTask<> pass(scheduler->tick());
    QVERIFY(!pass.isDone());
    held.release();
    QVERIFY(pass.wait());
    // Nobody waited on the main thread for the held read: it went on when the test released it.
    QVERIFY(!held.timedOut());
    QCOMPARE(scheduler->ticks(), 1);
    QCOMPARE(f->calls.size(), 1);
    QCOMPARE(store->fetch<Post>().first()->statusRaw(), u"published"_s);
    scheduler->setContext(nullptr);
}

// A table read in the background turns out damaged after the opening passed (the window shows): the scheduler's
// passes, its synchronisation and "Publier maintenant" do nothing at all, and the file is never written.
void tst_PublishScheduler::refusedStoreGetsNoPassNoSyncNoPublication()
{
    FakeCloud cloud;
    FakeImport telegram;
    scheduler->setCloud(&cloud);
    scheduler->setProposalImport(&telegram);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Vesko.store"_s);
    QByteArray before;
    {
        writeStoreWithDuePost(path);
        HeldRead held(u"PostVariant"_s);
        std::unique_ptr<ModelContext> store = openAsTheApplication(path);
        const auto releasedFirst = qScopeGuard([&held] { held.release(); });
        QVERIFY(damageCells(path, u"PostVariant"_s, false));
        before = fileBytes(path);
        scheduler->setContext(store.get());
        const PersistentIdentifier postID = store->fetch<Post>().first()->persistentModelID();

        StartedTask<> pass(scheduler->tick());
        held.release();
        QVERIFY(pass.wait());
        QVERIFY(store->refusal());
        StartedTask<> sync(scheduler->syncNow());
        QVERIFY(sync.wait());
        StartedTask<> now(scheduler->publishNow(postID));
        QVERIFY(now.wait());
        QCOMPARE(scheduler->ticks(), 0);
        QVERIFY(!scheduler->lastRun().isValid());
        QCOMPARE(cloud.syncs + cloud.pulls + telegram.imports, 0);
        QVERIFY(f->calls.isEmpty());
        QCOMPARE(store->model<Post>(postID)->statusRaw(), u"scheduled"_s);
        scheduler->setContext(nullptr);
    }
    QCOMPARE(fileBytes(path), before);
}

VESKO_GUI_TEST_MAIN(tst_PublishScheduler)
#include "tst_PublishScheduler.moc"
