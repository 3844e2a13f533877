// The way out of a running application, as the user takes it: « Quitter VeskoDesk » from the window's menu, or its
// last window closed. What the quit has to say (a post taken back that the server may still publish, a store that
// could not be saved) shows in a box that waits for an answer, and the loop ends only once it is answered.
#include "app/AppContainer.h"
#include "app/ApplicationQuit.h"
#include "app/SchedulerHooks.h"
#include "backend/AccountStore.h"
#include "backend/SupabaseConfig.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "support/FakeBackend.h"
#include "support/FakeCloudFunctions.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace vesko;
using vesko::test::InMemorySecretStore;
using vesko::test::StartedTask;

namespace {

const QString kWithdrawals = u"/functions/v1/cloud-sync/posts"_s;

// A box as the quit showed it.
struct SeenBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    bool loopRunning = false; // the application's loop had not ended when it showed
    bool waited = false;      // still shown, unanswered, at a later turn of the loop
};

// A signed-in application on a fake backend with the cloud functions, its store in memory, one project linked to
// LinkedIn, and a scheduled post « Lancement » the server holds.
struct SignedInApplication {
    SignedInApplication()
        : functions(backend)
    {
        QFile file(folder.filePath(u"backend.conf"_s));
        file.open(QIODevice::WriteOnly);
        file.write(R"({"SupabaseProjectRef":"abcd","SupabasePublishableKey":")" + FakeBackend::publishableKey
                   + R"("})");
        file.close();
        qputenv(SupabaseConfig::pathVariable, file.fileName().toUtf8());
        backend.addUser(u"lea@example.fr"_s, u"secret-pass"_s);
        container = std::make_unique<AppContainer>(AppContainer::Options{.inMemoryStore = true,
                                                                         .settings = &settingsFile.settings(),
                                                                         .secrets = &secrets,
                                                                         .backendUrl = backend.baseUrl()});
        ModelContext &store = container->store();
        auto *project = store.insert(std::make_unique<Project>(u"Nova"_s, u"Café"_s, QString(), u"5B5CF6"_s));
        auto *linkedIn = store.insert(std::make_unique<SocialAccount>(
            SocialPlatform::linkedin, u"Léa"_s, u"urn:li:person:abc"_s, u"social.linkedin.abc"_s));
        linkedIn->setProject(project);
        container->tokenSecrets().save(u"li-token"_s, u"social.linkedin.abc"_s);
        post = store.insert(std::make_unique<Post>(u"Lancement"_s, u"Le nouveau café ouvre."_s,
                                                   QDateTime::currentDateTimeUtc().addSecs(3600),
                                                   PostStatus::scheduled));
        post->setProject(project);
        QList<PostVariant *> variants;
        for (SocialPlatform platform : SocialPlatforms::selectable())
            variants.append(
                store.insert(std::make_unique<PostVariant>(platform, QString(), platform == SocialPlatform::linkedin)));
        post->setVariants(variants);
    }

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

    QTemporaryDir folder;
    FakeBackend backend;
    FakeCloudFunctions functions;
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

private:
    // Runs the application's loop and what follows it as main() does, asks to quit the way `trigger` says, answers
    // each box once it was seen waiting, and returns the loop's status. `duringQuit` is called at each turn once the
    // window is gone.
    int runAndQuit(SignedInApplication &app, ApplicationQuit &quit, const QString &trigger, QList<SeenBox> &seen,
                   const std::function<void()> &duringQuit = {});
};

int tst_ApplicationQuit::runAndQuit(SignedInApplication &app, ApplicationQuit &quit, const QString &trigger,
                                    QList<SeenBox> &seen, const std::function<void()> &duringQuit)
{
    bool loopEnded = false;
    QPointer<QMessageBox> shown;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, &watch, [&] {
        if (duringQuit && (!app.window || !app.window->isVisible()))
            duringQuit();
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (box != shown) {
            shown = box;
            seen.append({box->icon(), box->text(), !loopEnded, false});
            return;
        }
        seen.last().waited = true;
        box->buttons().constFirst()->click();
    });
    watch.start();
    // Nothing else ends the loop: a quit that never ends it fails here, not by the test's time limit.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, &giveUp, [] { QCoreApplication::exit(-1); });
    giveUp.start(std::chrono::minutes(2));

    QTimer::singleShot(0, app.window, [&] {
        if (trigger != u"Quitter VeskoDesk") {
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
    const int status = QApplication::exec();
    loopEnded = true;
    quit.release();
    watch.stop();
    return status;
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
    QList<SeenBox> seen;
    const int status = runAndQuit(app, quit, trigger, seen);

    QCOMPARE(status, 0);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].icon, QMessageBox::Warning);
    QVERIFY2(seen[0].text.contains(u"« Lancement »"_s), qPrintable(seen[0].text));
    QVERIFY(seen[0].text.contains(u"il peut encore les publier"_s));
    QVERIFY(seen[0].loopRunning);
    QVERIFY(seen[0].waited);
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

    QList<SeenBox> seen;
    const int status = runAndQuit(app, quit, trigger, seen, [&server] {
        server.route("DELETE", kWithdrawals).hold(false);
        server.release();
    });

    QCOMPARE(status, 0);
    // The withdrawal was confirmed: only the store's failure is said.
    QVERIFY(!app.serverHolds());
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].icon, QMessageBox::Critical);
    QVERIFY2(seen[0].text.contains(u"le disque est plein"_s), qPrintable(seen[0].text));
    QVERIFY(seen[0].loopRunning);
    QVERIFY(seen[0].waited);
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

    QList<SeenBox> seen;
    const int status = runAndQuit(app, quit, u"Quitter VeskoDesk"_s, seen);

    QCOMPARE(status, 0);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].icon, QMessageBox::Warning);
    QVERIFY2(seen[0].text.contains(u"LinkedIn « Léa »"_s), qPrintable(seen[0].text));
    QVERIFY(seen[0].text.contains(u"il peut encore publier avec eux"_s));
    QVERIFY(seen[0].loopRunning);
    QVERIFY(seen[0].waited);
}

VESKO_GUI_TEST_MAIN(tst_ApplicationQuit)
#include "tst_ApplicationQuit.moc"
