// The way out of a running application, as the user takes it (« Quitter VeskoDesk » from the window's menu, its last
// window closed) and as the system asks for it (SIGTERM, SIGHUP, SIGINT delivered to the process). What the quit has
// to say (a post taken back that the server may still publish, a sign-out it waited for, a store that could not be
// saved) shows in a box that waits for an answer, or closes by itself when a signal asked; the loop ends only then,
// whatever failed on the way, and no publication starts once the quit has begun.
#include "app/AppContainer.h"
#include "app/ApplicationQuit.h"
#include "app/QuitTakeBacks.h"
#include "app/SchedulerHooks.h"
#include "backend/AccountStore.h"
#include "backend/KeychainSessionStore.h"
#include "backend/SupabaseConfig.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"
#include "model/store/SqliteDatabase.h"
#include "model/store/StoreError.h"
#include "publishing/PublishScheduler.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "support/ChildEnd.h"
#include "support/FakeBackend.h"
#include "support/FakeCloudFunctions.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"
#include "ui/common/SharedSignOut.h"
#include "ui/common/SignOutNotice.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/QuitWaitWindow.h"
#include "ui/shell/ShellServices.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <new>
#include <stdexcept>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace vesko;
using vesko::test::ChildEnd;
using vesko::test::endOfChild;
using vesko::test::InMemorySecretStore;
using vesko::test::StartedTask;

namespace {

const QString kWithdrawals = u"/functions/v1/cloud-sync/posts"_s;

// A box as the quit showed it.
struct SeenBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString lastText;            // what it said when last seen
    bool loopRunning = false;    // the application's loop had not ended when it showed
    bool waited = false;         // still shown, unanswered, at a later turn of the loop
    bool answered = false;       // the test clicked its button
    bool closedByItself = false; // gone without an answer
};

// A quit as the test saw it run.
struct SeenQuit {
    int status = 0;
    QList<SeenBox> boxes;
    // What the quit's small window said while it showed, the main window gone.
    QStringList waitedFor;
};

// How a test asks for the quit and follows it.
struct QuitAsk {
    // « Quitter VeskoDesk », « last window closed », or the signals sent to the process, in order (« SIGTERM SIGHUP »).
    QString trigger;
    bool answerBoxes = true;
    // Called at each turn once the main window is gone.
    std::function<void()> duringQuit = {};
    // Called at each turn while a box shows.
    std::function<void(const QMessageBox &)> whileBoxShows = {};
    // A box is answered once this holds (unset: once it was seen waiting).
    std::function<bool(const QMessageBox &)> answerWhen = {};
};

const FakeResponse kUnavailable = FakeResponse::json(QJsonObject{{u"error"_s, u"Service indisponible"_s}}, 503);

// A stand-in for the scheduler whose state cannot be read: the quit's wait for a dispatch throws.
class UnreadableScheduler : public SchedulerHooks {
public:
    void link(ModelContext &, AccountStore &) override {}
    bool hasLoop() const override { return false; }
    void startLoop() override {}
    bool isProjectPublishing(const PersistentIdentifier &) const override { return false; }
    bool isDispatching() const override { throw std::runtime_error("dispatch state unreadable"); }
};

// A signed-in application on a fake backend with the cloud functions, its store in memory, one project linked to
// LinkedIn, and a scheduled post « Lancement » the server holds.
struct SignedInApplication {
    // `signOutConfirmation`: how long a sign-out asks again for unconfirmed withdrawals (zero: the usual bound).
    // `onDisk`: the store is a file, which a restart opens again.
    explicit SignedInApplication(std::chrono::milliseconds signOutConfirmation = {}, bool onDisk = false)
        : functions(backend)
        , signOutConfirmation(signOutConfirmation)
        , onDisk(onDisk)
    {
        QFile file(folder.filePath(u"backend.conf"_s));
        file.open(QIODevice::WriteOnly);
        file.write(R"({"SupabaseProjectRef":"abcd","SupabasePublishableKey":")" + FakeBackend::publishableKey
                   + R"("})");
        file.close();
        qputenv(SupabaseConfig::pathVariable, file.fileName().toUtf8());
        backend.addUser(u"lea@example.fr"_s, u"secret-pass"_s);
        start();
        ModelContext &store = container->store();
        auto *project = store.insert(std::make_unique<Project>(u"Nova"_s, u"Café"_s, QString(), u"5B5CF6"_s));
        auto *linkedIn = store.insert(std::make_unique<SocialAccount>(
            SocialPlatform::linkedin, u"Léa"_s, u"urn:li:person:abc"_s, u"social.linkedin.abc"_s));
        linkedIn->setProject(project);
        container->tokenSecrets().save(u"li-token"_s, u"social.linkedin.abc"_s);
        post = addPost(u"Lancement"_s, 3600);
    }

    // A post of the project, scheduled `inSeconds` from now on LinkedIn.
    Post *addPost(const QString &title, int inSeconds)
    {
        ModelContext &store = container->store();
        Post *added = store.insert(std::make_unique<Post>(title, u"Le nouveau café ouvre."_s,
                                                          QDateTime::currentDateTimeUtc().addSecs(inSeconds),
                                                          PostStatus::scheduled));
        added->setProject(store.fetch<Project>().constFirst());
        QList<PostVariant *> variants;
        for (SocialPlatform platform : SocialPlatforms::selectable())
            variants.append(
                store.insert(std::make_unique<PostVariant>(platform, QString(), platform == SocialPlatform::linkedin)));
        added->setVariants(variants);
        return added;
    }

    // The application closed and started again on the same store, settings and keyring.
    void restart()
    {
        post = nullptr;
        container.reset();
        start();
    }

    // The copies the server holds for the user.
    int serverCopies() const { return int(functions.posts(backend.userByEmail(u"lea@example.fr"_s)->id).size()); }

    // Signs in and mirrors the post, as the start-up and the scheduler's first pass would.
    bool mirror()
    {
        StartedTask<bool> signIn(container->account().signIn(u"lea@example.fr"_s, u"secret-pass"_s));
        if (!signIn.wait() || !signIn.succeeded() || !signIn.value())
            return false;
        container->scheduler()->link(container->store(), container->account());
        StartedTask<> sync(container->cloud().syncAll(container->store()));
        return sync.wait() && post->cloudSyncedAt().has_value() && serverHolds();
    }

    bool serverHolds() const
    {
        const QString userID = backend.userByEmail(u"lea@example.fr"_s)->id;
        return post->cloudID() && functions.posts(userID).contains(*post->cloudID());
    }

    // The main window as main() makes it.
    void showWindow()
    {
        ShellServices services{container->store(), container->settings(), container->tokenSecrets(),
                               container->onboarding()};
        window = new MainWindow(services);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }

    void start()
    {
        container = std::make_unique<AppContainer>(
            AppContainer::Options{.storePath = onDisk ? folder.filePath(u"vesko.sqlite"_s) : QString(),
                                  .inMemoryStore = !onDisk,
                                  .settings = &settingsFile.settings(),
                                  .secrets = &secrets,
                                  .backendUrl = backend.baseUrl(),
                                  .signOutConfirmation = signOutConfirmation});
        container->store().confirmOpening();
    }

    QTemporaryDir folder;
    FakeBackend backend;
    FakeCloudFunctions functions;
    std::chrono::milliseconds signOutConfirmation;
    bool onDisk;
    TemporarySettings settingsFile;
    InMemorySecretStore secrets;
    std::unique_ptr<AppContainer> container;
    Post *post = nullptr;
    QPointer<MainWindow> window;
};

} // namespace

class tst_ApplicationQuit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setQuitOnLastWindowClosed(true);
    }

    void quitNamesATakeBackTheServerMayStillPublish_data();
    void quitNamesATakeBackTheServerMayStillPublish();
    void quitSaysTheStoreCouldNotBeSaved_data();
    void quitSaysTheStoreCouldNotBeSaved();
    void quitNamesAnAccountTheServerMayStillPublishWith();
    void signalQuitsThroughTheQuit_data();
    void signalQuitsThroughTheQuit();
    void quitWhoseWorkThrowsStillEnds_data();
    void quitWhoseWorkThrowsStillEnds();
    void noPublicationStartsOnceTheQuitHasBegun();
    void quitWaitsForASignOutUnderWay();
    void checkpointSavesAndSaysWhatTheServerMayPublish_data();
    void checkpointSavesAndSaysWhatTheServerMayPublish();
    void quitNamesEveryPostASignOutLeft_data();
    void quitNamesEveryPostASignOutLeft();
    void quitNamesWhatASwitchOffLeft_data();
    void quitNamesWhatASwitchOffLeft();
    void boxFollowsTheServersAnswers_data();
    void boxFollowsTheServersAnswers();
    void forcedEndSaysWhatTheServerMayStillPublish_data();
    void forcedEndSaysWhatTheServerMayStillPublish();
    void quitSavesBeforeItsReleaseWaits();

private:
    // Runs the application's loop and what follows it as main() does, asks to quit as `ask` says, answers each box
    // once it was seen waiting (unless told not to), and returns what was seen.
    SeenQuit runAndQuit(SignedInApplication &app, ApplicationQuit &quit, const QuitAsk &ask);
};

SeenQuit tst_ApplicationQuit::runAndQuit(SignedInApplication &app, ApplicationQuit &quit, const QuitAsk &ask)
{
    SeenQuit seen;
    bool loopEnded = false;
    QPointer<QMessageBox> shown;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, &watch, [&] {
        if (!app.window || !app.window->isVisible()) {
            if (ask.duringQuit)
                ask.duringQuit();
            const QuitWaitWindow *waiting = quit.waitWindow();
            if (waiting && waiting->isVisible() && !seen.waitedFor.contains(waiting->text()))
                seen.waitedFor.append(waiting->text());
        }
        if (!seen.boxes.isEmpty() && !seen.boxes.last().answered && (!shown || !shown->isVisible()))
            seen.boxes.last().closedByItself = true;
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (box != shown) {
            shown = box;
            seen.boxes.append({box->icon(), box->text(), box->text(), !loopEnded});
            return;
        }
        seen.boxes.last().waited = true;
        seen.boxes.last().lastText = box->text();
        if (ask.whileBoxShows)
            ask.whileBoxShows(*box);
        if (ask.answerBoxes && !seen.boxes.last().answered && (!ask.answerWhen || ask.answerWhen(*box))) {
            seen.boxes.last().answered = true;
            box->buttons().constFirst()->click();
        }
    });
    watch.start();
    // Nothing else ends the loop: a quit that never ends it fails here, not by the test's time limit.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, &giveUp, [] { QCoreApplication::exit(-1); });
    giveUp.start(std::chrono::minutes(2));

    QTimer::singleShot(0, app.window, [&] {
        if (ask.trigger.startsWith(u"SIG")) {
            // Sent to the process, as a session or a terminal sends them, all before the loop hears the first.
            for (const QString &name : ask.trigger.split(u' ')) {
                const int signal = name == u"SIGTERM" ? SIGTERM : name == u"SIGHUP" ? SIGHUP : SIGINT;
                ::kill(::getpid(), signal);
            }
            return;
        }
        if (ask.trigger != u"Quitter VeskoDesk") {
            app.window->close();
            return;
        }
        const QList<QAction *> actions = app.window->findChildren<QAction *>();
        const auto entry = std::find_if(actions.cbegin(), actions.cend(),
                                        [](const QAction *a) { return a->text() == u"Quitter VeskoDesk"_s; });
        if (entry == actions.cend())
            QCoreApplication::exit(-2); // no menu entry to quit with
        else
            (*entry)->trigger();
    });
    seen.status = QApplication::exec();
    loopEnded = true;
    // A box the loop ended on without an answer closed by itself.
    if (!seen.boxes.isEmpty() && !seen.boxes.last().answered && (!shown || !shown->isVisible()))
        seen.boxes.last().closedByItself = true;
    quit.release();
    watch.stop();
    return seen;
}

void tst_ApplicationQuit::quitNamesATakeBackTheServerMayStillPublish_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("network");
    for (const QString &trigger : {u"Quitter VeskoDesk"_s, u"last window closed"_s}) {
        // The withdrawal is refused at once, then again at the quit.
        QTest::addRow("%s, server refuses", qPrintable(trigger)) << trigger << u"refuses"_s;
        // The withdrawal is still on its way when the quit's wait ends.
        QTest::addRow("%s, server never answers", qPrintable(trigger)) << trigger << u"never answers"_s;
    }
}

void tst_ApplicationQuit::quitNamesATakeBackTheServerMayStillPublish()
{
    QFETCH(QString, trigger);
    QFETCH(QString, network);
    SignedInApplication app;
    QVERIFY(app.mirror());
    // The server never carries the withdrawals out: a gateway in front of it answers, or nothing answers at all.
    FakeServer::Route &withdrawals = app.backend.server().route("DELETE", kWithdrawals);
    withdrawals.queue(FakeResponse::json(QJsonObject{{u"error"_s, u"Service indisponible"_s}}, 503), 100);
    if (network == u"never answers")
        withdrawals.hold();
    app.showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(app.window));
    ApplicationQuit quit(
        *app.container, [&app]() -> QWidget * { return app.window.data(); }, std::chrono::seconds(1));

    // Put back to draft, and the application told to quit right after.
    app.post->setStatus(PostStatus::draft);
    const SeenQuit seen = runAndQuit(app, quit, {trigger});

    QCOMPARE(seen.status, 0);
    QCOMPARE(seen.boxes.size(), 1);
    QCOMPARE(seen.boxes[0].icon, QMessageBox::Warning);
    QVERIFY2(seen.boxes[0].text.contains(u"« Lancement »"_s), qPrintable(seen.boxes[0].text));
    QVERIFY(seen.boxes[0].text.contains(u"il peut encore les publier"_s));
    QVERIFY(seen.boxes[0].loopRunning);
    QVERIFY(seen.boxes[0].waited);
    // While the withdrawal had its moment, the screen said so.
    if (network == u"never answers")
        QCOMPARE(seen.waitedFor, QStringList{SignOutNotice::workingText});
    // What was said is so: the server still holds the post.
    QVERIFY(app.serverHolds());
    QVERIFY(!app.window);
}

void tst_ApplicationQuit::quitSaysTheStoreCouldNotBeSaved_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("Quitter VeskoDesk") << u"Quitter VeskoDesk"_s;
    QTest::newRow("last window closed") << u"last window closed"_s;
}

void tst_ApplicationQuit::quitSaysTheStoreCouldNotBeSaved()
{
    QFETCH(QString, trigger);
    SignedInApplication app;
    QVERIFY(app.mirror());
    // The take-back is on its way when the quit comes, and answered while the quit waits for it.
    FakeServer &server = app.backend.server();
    server.route("DELETE", kWithdrawals).hold();
    app.post->setStatus(PostStatus::draft);
    QTRY_COMPARE(server.heldCount(), 1);
    // Then the disk refuses what is left to save.
    app.container->store().setBeforeWriteHook(
        [] { throw StoreError(StoreError::Kind::saveFailed, u"le disque est plein"_s); });
    app.post->setBody(u"Le nouveau café ouvre lundi."_s);
    app.showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(app.window));
    ApplicationQuit quit(
        *app.container, [&app]() -> QWidget * { return app.window.data(); }, std::chrono::minutes(1));

    const SeenQuit seen = runAndQuit(app, quit, {trigger, true, [&server] {
                                                     server.route("DELETE", kWithdrawals).hold(false);
                                                     server.release();
                                                 }});

    // A failure, for the session and for scripts.
    QCOMPARE(seen.status, 1);
    // The withdrawal was confirmed: only the store's failure is said.
    QVERIFY(!app.serverHolds());
    QCOMPARE(seen.boxes.size(), 1);
    QCOMPARE(seen.boxes[0].icon, QMessageBox::Critical);
    QVERIFY2(seen.boxes[0].text.contains(u"le disque est plein"_s), qPrintable(seen.boxes[0].text));
    QVERIFY(seen.boxes[0].loopRunning);
    QVERIFY(seen.boxes[0].waited);
    QVERIFY(app.container->store().hasChanges());
}

// An account unlinked while the server refuses its removal: the quit says the server may still publish with it.
void tst_ApplicationQuit::quitNamesAnAccountTheServerMayStillPublishWith()
{
    SignedInApplication app;
    QVERIFY(app.mirror());
    app.backend.server()
        .route("DELETE", u"/functions/v1/cloud-sync/connections"_s)
        .queue(FakeResponse::json(QJsonObject{{u"error"_s, u"Service indisponible"_s}}, 503), 100);
    ModelContext &store = app.container->store();
    store.deleteObject(store.fetch<SocialAccount>().constFirst());
    StartedTask<> removal(
        app.container->cloud().removeConnection(SocialPlatform::linkedin, u"urn:li:person:abc"_s, u"Léa"_s));
    QVERIFY(removal.wait());
    app.showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(app.window));
    ApplicationQuit quit(
        *app.container, [&app]() -> QWidget * { return app.window.data(); }, std::chrono::seconds(1));

    const SeenQuit seen = runAndQuit(app, quit, {u"Quitter VeskoDesk"_s});

    QCOMPARE(seen.status, 0);
    QCOMPARE(seen.boxes.size(), 1);
    QCOMPARE(seen.boxes[0].icon, QMessageBox::Warning);
    QVERIFY2(seen.boxes[0].text.contains(u"LinkedIn « Léa »"_s), qPrintable(seen.boxes[0].text));
    QVERIFY(seen.boxes[0].text.contains(u"il peut encore publier avec eux"_s));
    QVERIFY(seen.boxes[0].loopRunning);
    QVERIFY(seen.boxes[0].waited);
}

void tst_ApplicationQuit::signalQuitsThroughTheQuit_data()
{
    QTest::addColumn<QString>("signals");
    QTest::newRow("SIGTERM") << u"SIGTERM"_s;
    QTest::newRow("SIGHUP") << u"SIGHUP"_s;
    QTest::newRow("SIGINT") << u"SIGINT"_s;
    // A session's end sends both at once: one request.
    QTest::newRow("SIGTERM then SIGHUP") << u"SIGTERM SIGHUP"_s;
}

// A take-back the server never confirms, a name typed just before the signal: the signal runs the same quit as the
// menu, the typing is kept before anything is waited for, and the box that nobody answers closes by itself.
void tst_ApplicationQuit::signalQuitsThroughTheQuit()
{
    QFETCH(QString, signals);
    SignedInApplication app;
    QVERIFY(app.mirror());
    app.backend.server()
        .route("DELETE", kWithdrawals)
        .queue(FakeResponse::json(QJsonObject{{u"error"_s, u"Service indisponible"_s}}, 503), 100)
        .hold();
    ModelContext &store = app.container->store();
    // Only the quit saves here, so what it saved and when is seen.
    store.setAutosaveEnabled(false);
    app.showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(app.window));
    ApplicationQuit quit(
        *app.container, [&app]() -> QWidget * { return app.window.data(); }, std::chrono::seconds(1));
    quit.setUnansweredBoxBound(std::chrono::milliseconds(500));
    quit.followSessionEnd();

    app.post->setStatus(PostStatus::draft);
    store.fetch<Project>().constFirst()->setName(u"Nova Café"_s);
    std::optional<bool> unsavedWhileWaiting;
    const SeenQuit seen = runAndQuit(app, quit, {signals, false, [&] {
                                                     if (!unsavedWhileWaiting)
                                                         unsavedWhileWaiting = store.hasChanges();
                                                 }});

    QCOMPARE(seen.status, 0);
    QCOMPARE(seen.boxes.size(), 1);
    QCOMPARE(seen.boxes[0].icon, QMessageBox::Warning);
    QVERIFY2(seen.boxes[0].text.contains(u"« Lancement »"_s), qPrintable(seen.boxes[0].text));
    QVERIFY(seen.boxes[0].loopRunning);
    QVERIFY(seen.boxes[0].waited);
    QVERIFY(seen.boxes[0].closedByItself);
    QCOMPARE(seen.waitedFor, QStringList{SignOutNotice::workingText});
    QCOMPARE(unsavedWhileWaiting, std::optional<bool>(false));
    QVERIFY(!store.hasChanges());
    QVERIFY(app.serverHolds());
    QVERIFY(!app.window);
}

void tst_ApplicationQuit::quitWhoseWorkThrowsStillEnds_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("said");
    QTest::newRow("the wait for a dispatch throws")
        << u"dispatch"_s
        << u"VeskoDesk n'a pas pu terminer ce qu'il avait à faire avant de se fermer : erreur inattendue (dispatch "
           u"state unreadable). Il se ferme quand même."_s;
    QTest::newRow("the last save runs out of memory")
        << u"save"_s
        << u"Tes dernières modifications n'ont pas pu être enregistrées : la mémoire disponible ne "
           u"suffit pas."_s;
}

void tst_ApplicationQuit::quitWhoseWorkThrowsStillEnds()
{
    QFETCH(QString, failure);
    QFETCH(QString, said);
    SignedInApplication app;
    ModelContext &store = app.container->store();
    store.setAutosaveEnabled(false);
    if (failure == u"dispatch") {
        app.container->setScheduler(std::make_unique<UnreadableScheduler>());
    } else {
        store.setBeforeWriteHook([] { throw std::bad_alloc(); });
        app.post->setBody(u"Le nouveau café ouvre lundi."_s);
    }
    app.showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(app.window));
    ApplicationQuit quit(
        *app.container, [&app]() -> QWidget * { return app.window.data(); }, std::chrono::seconds(1));

    const SeenQuit seen = runAndQuit(app, quit, {u"Quitter VeskoDesk"_s});
    store.setBeforeWriteHook({});

    QCOMPARE(seen.status, 1);
    QCOMPARE(seen.boxes.size(), 1);
    QCOMPARE(seen.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(seen.boxes[0].text, said);
    QVERIFY(seen.boxes[0].loopRunning);
    QVERIFY(seen.boxes[0].waited);
    QVERIFY(!app.window);
}

// While the quit waits for a take-back, a due post is asked to be published, and the scheduler's loop is started
// (a window's start-up coming late): nothing of it starts.
void tst_ApplicationQuit::noPublicationStartsOnceTheQuitHasBegun()
{
    SignedInApplication app;
    QVERIFY(app.mirror());
    app.backend.server().route("DELETE", kWithdrawals).hold();
    ModelContext &store = app.container->store();
    // Due a minute ago, on no network: a publication of it would end at once, without a request.
    Post *due = store.insert(std::make_unique<Post>(
        u"Soldes"_s, u"Tout à moitié prix."_s, QDateTime::currentDateTimeUtc().addSecs(-60), PostStatus::scheduled));
    due->setProject(store.fetch<Project>().constFirst());
    const PersistentIdentifier dueID = due->persistentModelID();
    PublishScheduler *scheduler = app.container->scheduler()->publishScheduler();
    QVERIFY(scheduler);
    QSignalSpy started(scheduler, &PublishScheduler::inFlightChanged);
    app.showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(app.window));
    ApplicationQuit quit(
        *app.container, [&app]() -> QWidget * { return app.window.data(); }, std::chrono::seconds(1));

    app.post->setStatus(PostStatus::draft);
    bool asked = false;
    const SeenQuit seen = runAndQuit(app, quit, {u"Quitter VeskoDesk"_s, true, [&] {
                                                     if (std::exchange(asked, true))
                                                         return;
                                                     QCoro::connect(scheduler->publishNow(dueID), scheduler, [] {});
                                                     app.container->scheduler()->startLoop();
                                                 }});

    QVERIFY(asked);
    QCOMPARE(seen.status, 0);
    QCOMPARE(started.count(), 0);
    QVERIFY(scheduler->recentEvents().isEmpty());
    const Post *left = store.model<Post>(dueID);
    QVERIFY(left);
    QCOMPARE(left->status(), PostStatus::scheduled);
}

// « Se déconnecter » with the server unreachable, then the quit while the posts are being taken back: the quit waits
// for the sign-out past its own bound, the session ends here, and the box names the post the server may still
// publish.
void tst_ApplicationQuit::quitWaitsForASignOutUnderWay()
{
    SignedInApplication app(std::chrono::milliseconds(500));
    QVERIFY(app.mirror());
    // Nothing reaches the server: whatever answers never comes.
    FakeServer &server = app.backend.server();
    server.route("DELETE", kWithdrawals)
        .queue(FakeResponse::json(QJsonObject{{u"error"_s, u"Service indisponible"_s}}, 503), 100)
        .hold();
    app.showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(app.window));
    ApplicationQuit quit(
        *app.container, [&app]() -> QWidget * { return app.window.data(); }, std::chrono::milliseconds(300));
    SharedSignOut &signOut = app.container->signOut();
    QVERIFY(signOut.bound() > std::chrono::milliseconds(300));
    signOut.start();
    QTRY_COMPARE(server.heldCount(), 1);
    QVERIFY(signOut.isRunning());
    QVERIFY(app.container->account().session());

    const SeenQuit seen = runAndQuit(app, quit, {u"Quitter VeskoDesk"_s});

    QCOMPARE(seen.status, 0);
    QVERIFY(!signOut.isRunning());
    QVERIFY(!app.container->account().session());
    // The next start finds nobody signed in.
    QVERIFY(!app.secrets.read(KeychainSessionStore::defaultKey));
    QCOMPARE(seen.waitedFor, QStringList{SignOutNotice::workingText});
    QCOMPARE(seen.boxes.size(), 1);
    QCOMPARE(seen.boxes[0].icon, QMessageBox::Warning);
    QVERIFY2(seen.boxes[0].text.contains(u"« Lancement »"_s), qPrintable(seen.boxes[0].text));
    QVERIFY(seen.boxes[0].text.contains(u"avant que tu te reconnectes"_s));
    QVERIFY(seen.boxes[0].loopRunning);
    QVERIFY(app.serverHolds());
}

void tst_ApplicationQuit::checkpointSavesAndSaysWhatTheServerMayPublish_data()
{
    QTest::addColumn<bool>("mayInteract");
    QTest::addColumn<bool>("signedOut");
    QTest::addColumn<bool>("saveFails");
    QTest::newRow("the user may be asked") << true << false << false;
    QTest::newRow("nobody may be asked") << false << false << false;
    // Not taken back: « Se déconnecter » left it on the server, which it could not reach.
    QTest::newRow("left by a sign-out") << true << true << false;
    // The disk refuses the save: the session may end soon, the user is told.
    QTest::newRow("the save fails") << true << false << true;
}

// The session manager's checkpoint is no end: the store is saved, what the server may still publish is said when the
// user may be asked, and the application goes on.
void tst_ApplicationQuit::checkpointSavesAndSaysWhatTheServerMayPublish()
{
    QFETCH(bool, mayInteract);
    QFETCH(bool, signedOut);
    QFETCH(bool, saveFails);
    SignedInApplication app(std::chrono::milliseconds(500));
    QVERIFY(app.mirror());
    app.backend.server().route("DELETE", kWithdrawals).queue(kUnavailable, 100);
    ModelContext &store = app.container->store();
    store.setAutosaveEnabled(false);
    if (signedOut) {
        SharedSignOut &signOut = app.container->signOut();
        signOut.start();
        QTRY_VERIFY(!signOut.isRunning());
        app.post->setBody(u"Le nouveau café ouvre lundi."_s);
    } else {
        app.post->setStatus(PostStatus::draft);
        QTRY_COMPARE(app.container->cloud().unconfirmedTakeBacks(store), QStringList{u"« Lancement »"_s});
        // Its post says so by itself a moment later: said before the checkpoint, so that the store the box leaves
        // behind is what the checkpoint saved, however long the box takes to be answered on a busy machine.
        QTRY_VERIFY(app.post->lastError());
    }
    if (saveFails) {
        store.setBeforeWriteHook([] { throw StoreError(StoreError::Kind::saveFailed, u"le disque est plein"_s); });
        app.post->setBody(u"Le nouveau café ouvre lundi."_s);
    }
    ApplicationQuit quit(*app.container, [] { return nullptr; });

    QStringList said;
    QTimer answer;
    connect(&answer, &QTimer::timeout, &answer, [&said] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            said.append(box->text());
            box->buttons().constFirst()->click();
        }
    });
    answer.start(20);
    quit.checkpoint(mayInteract);

    store.setBeforeWriteHook({});
    QCOMPARE(store.hasChanges(), saveFails);
    QCOMPARE(said.size(), mayInteract ? 1 : 0);
    if (mayInteract)
        QVERIFY2(said[0].contains(u"« Lancement »"_s), qPrintable(said[0]));
    if (signedOut)
        QVERIFY2(said[0].contains(u"avant que tu te reconnectes"_s), qPrintable(said[0]));
    if (saveFails)
        QVERIFY2(said[0].contains(u"le disque est plein"_s), qPrintable(said[0]));
    QVERIFY(!quit.isQuitting());
}

void tst_ApplicationQuit::quitNamesEveryPostASignOutLeft_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("quitComes");
    for (const QString &title : {u"Promo"_s, QString()}) {
        for (const QString &quitComes :
             {u"during the sign-out"_s, u"after the sign-out"_s, u"after a restart, signed out"_s})
            QTest::addRow("%s, %s", title.isEmpty() ? "untitled" : "Promo", qPrintable(quitComes))
                << title << quitComes;
    }
}

// Two posts of one title on a server that carries no withdrawal out: one taken back, the other left there by « Se
// déconnecter ». Whenever the quit comes, a restart included, it names both: titles are not posts.
void tst_ApplicationQuit::quitNamesEveryPostASignOutLeft()
{
    QFETCH(QString, title);
    QFETCH(QString, quitComes);
    SignedInApplication app(std::chrono::milliseconds(500), true);
    app.post->setTitle(title);
    Post *kept = app.addPost(title, 7200);
    QVERIFY(app.mirror());
    QVERIFY(kept->cloudSyncedAt());
    QCOMPARE(app.serverCopies(), 2);
    app.backend.server().route("DELETE", kWithdrawals).queue(kUnavailable, 1000);
    CloudPublishingService &cloud = app.container->cloud();
    app.post->setStatus(PostStatus::draft);
    QTRY_VERIFY(!cloud.isTakingBack() && cloud.unconfirmedTakeBacks(app.container->store()).size() == 1);
    SharedSignOut &signOut = app.container->signOut();
    signOut.start();
    if (quitComes != u"during the sign-out") {
        QTRY_VERIFY(!signOut.isRunning());
        QVERIFY(!app.container->account().session());
    }
    if (quitComes.startsWith(u"after a restart"))
        app.restart();
    app.showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(app.window));
    ApplicationQuit quit(
        *app.container, [&app]() -> QWidget * { return app.window.data(); }, std::chrono::milliseconds(300));

    const SeenQuit seen = runAndQuit(app, quit, {u"Quitter VeskoDesk"_s});

    QCOMPARE(seen.status, 0);
    QCOMPARE(seen.boxes.size(), 1);
    const QString &text = seen.boxes[0].text;
    // Once among those taken back, once among those the sign-out left, with the way on of a signed-out user.
    const QString named = title.isEmpty() ? u"une publication sans titre"_s : u"« Promo »"_s;
    QVERIFY2(text.count(named) == 2, qPrintable(text));
    QVERIFY2(text.contains(u"n'a pas confirmé le retrait de 1 publication(s)"_s)
                 && text.contains(u"avant que tu te reconnectes"_s),
             qPrintable(text));
    QVERIFY(seen.boxes[0].loopRunning);
    // What was said is so: the server still holds both.
    QCOMPARE(app.serverCopies(), 2);
}

void tst_ApplicationQuit::quitNamesWhatASwitchOffLeft_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("right after the switch-off") << false;
    QTest::newRow("after a restart") << true;
}

// The cloud switched off on a server that carries no withdrawal out: the post stays scheduled here, and the server may
// still publish its copy at its date. The user is signed in and the application asks again at each pass: the quit
// names the post, as it names one taken back.
void tst_ApplicationQuit::quitNamesWhatASwitchOffLeft()
{
    QFETCH(bool, restart);
    SignedInApplication app(std::chrono::milliseconds(500), true);
    QVERIFY(app.mirror());
    app.backend.server().route("DELETE", kWithdrawals).queue(kUnavailable, 1000);
    app.container->settings().setValue(CloudPublishingService::enabledKey, false);
    StartedTask<int> switchOff(app.container->cloud().withdrawMirrored(app.container->store()));
    QVERIFY(switchOff.wait());
    QCOMPARE(switchOff.value(), 1);
    QCOMPARE(app.post->status(), PostStatus::scheduled);
    if (restart) {
        app.restart();
        // Signed in again from the keyring, as the start-up does.
        StartedTask<> restored(app.container->account().restore());
        QVERIFY(restored.wait());
        QVERIFY(app.container->account().session());
    }
    app.showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(app.window));
    ApplicationQuit quit(
        *app.container, [&app]() -> QWidget * { return app.window.data(); }, std::chrono::milliseconds(300));

    const SeenQuit seen = runAndQuit(app, quit, {u"Quitter VeskoDesk"_s});

    QCOMPARE(seen.status, 0);
    QCOMPARE(seen.boxes.size(), 1);
    const QString &text = seen.boxes[0].text;
    QVERIFY2(text.contains(u"« Lancement »"_s) && text.contains(u"il peut encore les publier"_s), qPrintable(text));
    // What was said is so: the server still holds it.
    QCOMPARE(app.serverCopies(), 1);
}

void tst_ApplicationQuit::boxFollowsTheServersAnswers_data()
{
    QTest::addColumn<bool>("accountToo");
    QTest::addColumn<int>("posts");
    QTest::addColumn<bool>("oneRefused");
    // The take-back was all it named: nothing true is left to say, and it goes by itself.
    QTest::newRow("all of it confirmed") << false << 1 << false;
    // An unlinked account the server still refuses to forget: the box says that only, and waits for its answer.
    QTest::newRow("part of it confirmed") << true << 1 << false;
    // Take-backs answered together: the box follows the burst and goes with its last answer.
    QTest::newRow("a burst, all confirmed") << false << 4 << false;
    // The same burst with one answer refused (and its retries never answered): once the burst is over, the box names
    // that post only.
    QTest::newRow("a burst, one refused") << false << 4 << true;
}

// A box shown at the quit's bound, whose take-backs the server answers a moment later, while it shows.
void tst_ApplicationQuit::boxFollowsTheServersAnswers()
{
    QFETCH(bool, accountToo);
    QFETCH(int, posts);
    QFETCH(bool, oneRefused);
    SignedInApplication app;
    QStringList titles{u"« Lancement »"_s};
    QList<Post *> takenBack{app.post};
    for (int i = 1; i < posts; ++i) {
        takenBack.append(app.addPost(u"Promo %1"_s.arg(i), 3600 + i));
        titles.append(u"« Promo %1 »"_s.arg(i));
    }
    QVERIFY(app.mirror());
    FakeServer &server = app.backend.server();
    if (accountToo) {
        server.route("DELETE", u"/functions/v1/cloud-sync/connections"_s).queue(kUnavailable, 100);
        ModelContext &store = app.container->store();
        store.deleteObject(store.fetch<SocialAccount>().constFirst());
        StartedTask<> removal(
            app.container->cloud().removeConnection(SocialPlatform::linkedin, u"urn:li:person:abc"_s, u"Léa"_s));
        QVERIFY(removal.wait());
    }
    if (oneRefused)
        server.route("DELETE", kWithdrawals).queue(kUnavailable);
    server.route("DELETE", kWithdrawals).hold();
    for (Post *post : std::as_const(takenBack))
        post->setStatus(PostStatus::draft);
    QTRY_COMPARE(server.heldCount(), posts);
    app.showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(app.window));
    ApplicationQuit quit(
        *app.container, [&app]() -> QWidget * { return app.window.data(); }, std::chrono::milliseconds(300));

    // How many of the posts taken back `text` names.
    const auto namedIn = [&titles](const QString &text) {
        return std::count_if(titles.cbegin(), titles.cend(), [&text](const QString &t) { return text.contains(t); });
    };
    QuitAsk ask{u"Quitter VeskoDesk"_s, accountToo || oneRefused};
    bool released = false;
    ask.whileBoxShows = [&](const QMessageBox &) {
        if (std::exchange(released, true))
            return;
        // Refused, the post is asked for again: the server never answers that.
        server.route("DELETE", kWithdrawals).hold(oneRefused);
        server.release();
    };
    ask.answerWhen = [&](const QMessageBox &box) { return namedIn(box.text()) == (oneRefused ? 1 : 0); };
    const SeenQuit seen = runAndQuit(app, quit, ask);

    QCOMPARE(seen.status, 0);
    QCOMPARE(seen.boxes.size(), 1);
    QVERIFY2(namedIn(seen.boxes[0].text) == posts, qPrintable(seen.boxes[0].text));
    QVERIFY(released);
    if (oneRefused) {
        // What it said last is what is true once the burst is over: the one post the server did not confirm.
        const QString &last = seen.boxes[0].lastText;
        const QuitUnconfirmed left = unconfirmedNow(app.container->cloud(), app.container->store());
        QCOMPARE(left.posts.size(), 1);
        QCOMPARE(last, takeBacksUnconfirmedText(left));
        QVERIFY(seen.boxes[0].answered);
        return;
    }
    QVERIFY(!app.serverHolds());
    QCOMPARE(app.serverCopies(), 0);
    if (!accountToo) {
        QVERIFY(seen.boxes[0].closedByItself);
        return;
    }
    const QString &last = seen.boxes[0].lastText;
    QVERIFY2(!last.contains(u"« Lancement »"_s) && !last.contains(u"retrait"_s), qPrintable(last));
    QVERIFY2(last.contains(u"LinkedIn « Léa »"_s), qPrintable(last));
    QVERIFY(seen.boxes[0].answered);
}

void tst_ApplicationQuit::forcedEndSaysWhatTheServerMayStillPublish_data()
{
    QTest::addColumn<QString>("end");
    // Through the running loop: the quit had begun.
    QTest::newRow("Ctrl+C twice") << u"Ctrl+C twice"_s;
    // The quit began from the menu, then its main thread stopped for good (a paint that never returns): the signals
    // end it from their handler, with what the quit prepared.
    QTest::newRow("SIGTERM twice, main thread stuck in the quit") << u"stuck"_s;
}

// The server never carries out a take-back, and the process is ended at once: whoever ended it reads on standard error
// what the server may still publish.
void tst_ApplicationQuit::forcedEndSaysWhatTheServerMayStillPublish()
{
    QFETCH(QString, end);
    SignedInApplication app;
    QVERIFY(app.mirror());
    app.backend.server().route("DELETE", kWithdrawals).queue(kUnavailable, 100);
    CloudPublishingService &cloud = app.container->cloud();
    app.post->setStatus(PostStatus::draft);
    QTRY_VERIFY(!cloud.isTakingBack() && !cloud.unconfirmedTakeBacks(app.container->store()).isEmpty());
    ApplicationQuit quit(*app.container, [] { return nullptr; });

    const bool stuck = end == u"stuck";
    const ChildEnd child = endOfChild(
        [&](const std::function<void()> &ready) {
            if (!stuck) {
                ready();
                quit.signalled(SIGINT);
                quit.signalled(SIGINT);
                return;
            }
            quit.followSessionEnd();
            quit.quit();
            ready();
            QSemaphore never;
            never.acquire();
        },
        [stuck](pid_t pid) {
            if (!stuck)
                return;
            // Two of one kind sent before the child ran would be one.
            ::kill(pid, SIGTERM);
            QVERIFY(vesko::test::waitUntilSignalsHandled(pid));
            ::kill(pid, SIGTERM);
        },
        std::chrono::seconds(120));

    QVERIFY(child.ready);
    QVERIFY2(child.ended, "the child was still running");
    QCOMPARE(child.signal, stuck ? SIGTERM : SIGINT);
    const QString said = QString::fromUtf8(child.standardError);
    QVERIFY2(said.contains(u"« Lancement »"_s) && said.contains(u"il peut encore les publier"_s), qPrintable(said));
}

// The end of the quit waits for work still on the shared pool (a preview drawing on a busy machine, past any bound);
// a second signal or the alarm may end the process from the signal's handler meanwhile. What was typed is on disk
// before that wait begins: the pool's own work reads the file while the quit waits for it.
void tst_ApplicationQuit::quitSavesBeforeItsReleaseWaits()
{
    SignedInApplication app({}, true);
    ModelContext &store = app.container->store();
    store.save();
    // Only the quit saves here.
    store.setAutosaveEnabled(false);
    app.showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(app.window));
    ApplicationQuit quit(
        *app.container, [&app]() -> QWidget * { return app.window.data(); }, std::chrono::seconds(1));
    store.fetch<Project>().constFirst()->setName(u"Nova Café"_s);

    const QString path = app.folder.filePath(u"vesko.sqlite"_s);
    std::atomic<bool> onDisk = false;
    QThreadPool::globalInstance()->start([path, &onDisk] {
        QElapsedTimer clock;
        clock.start();
        while (!onDisk && clock.elapsed() < 60000) {
            try {
                SqliteDatabase file(path, SqliteDatabase::Mode::readOnly);
                SqliteStatement &named = file.statement(u"SELECT count(*) FROM \"Project\" WHERE name = ?"_s);
                named.bind(1, u"Nova Café"_s);
                onDisk = named.step() && named.integer(0) == 1;
            } catch (const StoreError &) {
                // Read again at the next turn.
            }
            if (!onDisk)
                QThread::msleep(20);
        }
    });
    const SeenQuit seen = runAndQuit(app, quit, {u"Quitter VeskoDesk"_s});

    QCOMPARE(seen.status, 0);
    QVERIFY(onDisk);
    QVERIFY(!store.hasChanges());
}

VESKO_GUI_TEST_MAIN(tst_ApplicationQuit)
#include "tst_ApplicationQuit.moc"
