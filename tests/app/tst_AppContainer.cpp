// The composition root and the process-level pieces: the order of start-up and its single scheduler loop, a store
// that cannot be opened, links handed from a second launch to the first over a real local socket, and the
// sign-in link reaching the account store.
#include "app/AppContainer.h"
#include "app/SchedulerHooks.h"
#include "app/SingleInstance.h"
#include "app/StartUp.h"
#include "backend/AccountStore.h"
#include "backend/SupabaseConfig.h"
#include "model/Post.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"

#include "support/TestMain.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace vesko;

using vesko::test::InMemorySecretStore;
using vesko::test::StartedTask;

namespace {

// Test double for the scheduler hooks that logs each link and loop start into a shared journal, so
// a test can check their order, and keeps the store and account it was linked with.
class FakeScheduler : public SchedulerHooks {
public:
    QStringList *journal = nullptr;
    AccountStore *account = nullptr;
    ModelContext *context = nullptr;
    // Whether the account had already restored at the moment of linking, which lets the test prove
    // restore comes before link.
    bool restoredWhenLinked = false;
    int loopsStarted = 0;
    // Returned as is by isDispatching; no test in this file sets it, so it stays false.
    bool dispatching = false;

    void link(ModelContext &c, AccountStore &a) override
    {
        context = &c;
        account = &a;
        restoredWhenLinked = a.hasRestored();
        journal->append(u"link"_s);
    }
    // Becomes true after the first startLoop, so repeated start-ups can tell a loop already
    // exists.
    bool hasLoop() const override { return loopsStarted > 0; }
    void startLoop() override
    {
        ++loopsStarted;
        journal->append(u"loop"_s);
    }
    bool isProjectPublishing(const PersistentIdentifier &) const override { return false; }
    bool isDispatching() const override { return dispatching; }
};

} // namespace

class tst_AppContainer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test; test mode keeps standard paths away from the user's own folders.
    void init()
    {
        QStandardPaths::setTestModeEnabled(true);
        // No backend: local accounts, no usage events sent.
        qputenv(SupabaseConfig::pathVariable, m_dir.filePath(u"none.conf"_s).toUtf8());
    }

    void startUpLinksAfterRestoreAndStartsOneLoop()
    {
        TemporarySettings settings;
        InMemorySecretStore secrets;
        AppContainer::Options options;
        options.inMemoryStore = true;
        options.settings = &settings.settings();
        options.secrets = &secrets;
        AppContainer container(options);
        QStringList journal;
        auto scheduler = std::make_unique<FakeScheduler>();
        scheduler->journal = &journal;
        // Raw pointer kept before the move hands ownership to the container; it stays valid while
        // the container lives.
        FakeScheduler *fake = scheduler.get();
        container.setScheduler(std::move(scheduler));

        // Wraps the start-up coroutine; wait drives it to completion and fails if it never
        // finishes.
        StartedTask<> first(runStartUp(&container));
        QVERIFY(first.wait());
        QVERIFY(fake->restoredWhenLinked);
        QCOMPARE(fake->context, &container.store());
        QCOMPARE(fake->account, &container.account());
        // Exact journal order: one link, then one loop.
        QCOMPARE(journal, (QStringList{u"link"_s, u"loop"_s}));
        // The launch was recorded once, as a first install.
        QVERIFY(container.settings().boolean(u"vesko.analytics.installed"_s, false));

        // A second main window: the links are set again, the loop is not started twice.
        StartedTask<> second(runStartUp(&container));
        QVERIFY(second.wait());
        // Only a link is added, so the journal grows to three entries and the loop count stays at
        // 1.
        QCOMPARE(journal, (QStringList{u"link"_s, u"loop"_s, u"link"_s}));
        QCOMPARE(fake->loopsStarted, 1);
    }

    void startUpWithoutSchedulerStillRestores()
    {
        TemporarySettings settings;
        InMemorySecretStore secrets;
        // No scheduler is set here, yet restore must still run.
        AppContainer container({.inMemoryStore = true, .settings = &settings.settings(), .secrets = &secrets});
        StartedTask<> task(runStartUp(&container));
        QVERIFY(task.wait());
        QVERIFY(container.account().hasRestored());
    }

    void refusedStoreIsLeftAlone()
    {
        TemporarySettings settings;
        InMemorySecretStore secrets;
        QTemporaryDir folder;
        const QString path = folder.filePath(u"vesko.store"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Bytes that are no database file, kept so the file can be compared afterwards.
        const QByteArray garbage("this is not a database, it is a shopping list");
        file.write(garbage);
        file.close();
        try {
            // The constructor is expected to throw StoreError before it returns, so QFAIL runs
            // only if the file was accepted.
            AppContainer container({.storePath = path, .settings = &settings.settings(), .secrets = &secrets});
            QFAIL("a file that is no store was opened");
        } catch (const StoreError &e) {
            QVERIFY(!e.message().isEmpty());
        }
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        // The refused file must be byte for byte what was written.
        QCOMPARE(again.readAll(), garbage);
        // Hidden files are listed too, so any journal, sidecar or backup file left beside the
        // store would fail this check.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"vesko.store"_s});
    }

    // The conversation lives in memory: a new run deletes the proposals it left unkept, and only those.
    void unkeptProposalsOfTheLastRunAreGone()
    {
        TemporarySettings settings;
        InMemorySecretStore secrets;
        QTemporaryDir folder;
        const QString path = folder.filePath(u"vesko.store"_s);
        {
            // Opens the file directly with the schema and writes three posts; the scope closes it
            // before the container opens the same path.
            std::unique_ptr<ModelContext> store = ModelContext::open(path, veskoSchema());
            // Dated tomorrow, so none of the posts is due.
            const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);
            const auto add = [&](const QString &title, PostStatus status, bool proposal) {
                store->insert(std::make_unique<Post>(title, QString(), tomorrow, status))->setIsProposal(proposal);
            };
            // Only this one is both a proposal and a draft; it is the one expected to vanish.
            add(u"proposée"_s, PostStatus::draft, true);
            add(u"gardée"_s, PostStatus::draft, false);
            // A proposal that is already scheduled, expected to survive the clean-up.
            add(u"planifiée"_s, PostStatus::scheduled, true);
            store->save();
        }
        AppContainer container({.storePath = path, .settings = &settings.settings(), .secrets = &secrets});
        QStringList left;
        for (const Post *post : container.store().fetch<Post>())
            left << post->title();
        // Sorted because fetch gives no fixed order.
        left.sort();
        QCOMPARE(left, (QStringList{u"gardée"_s, u"planifiée"_s}));
    }

    void secondLaunchHandsItsLinkToTheFirst()
    {
        // The process id in the name keeps concurrent test runs from reaching each other's socket.
        const QString name = u"vesko-test-%1"_s.arg(QCoreApplication::applicationPid());
        SingleInstance first(name);
        // With nothing listening, the call gives up after 200 ms and returns false.
        QVERIFY(!first.forwardToRunning({}, 200)); // nobody runs yet
        QVERIFY(first.listen());
        QSignalSpy activations(&first, &SingleInstance::activationRequested);

        SingleInstance second(name);
        const QUrl link(u"vesko://auth-callback#access_token=abc&refresh_token=def&type=signup"_s);
        // The first instance answers from its event loop, which the spy's wait runs.
        bool forwarded = false;
        QTimer::singleShot(0, this, [&] { forwarded = second.forwardToRunning(link); });
        // 60 s is only a ceiling; the spy returns as soon as the signal comes.
        QVERIFY(activations.wait(60000));
        QVERIFY(forwarded);
        // First argument of the first emission is the forwarded link, unchanged.
        QCOMPARE(activations.first().first().toUrl(), link);

        // A plain second launch only asks to be shown.
        QTimer::singleShot(0, this, [&] { second.forwardToRunning({}); });
        QVERIFY(activations.wait(60000));
        // A launch without a link arrives as an empty URL.
        QVERIFY(activations.last().first().toUrl().isEmpty());
    }

    void socketLivesInTheUsersSessionFolder()
    {
        // Saved so the variable can be set back once both names are read.
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir session;
        qputenv("XDG_RUNTIME_DIR", session.path().toUtf8());
        // Name computed while the session folder points at the temporary directory.
        const QString inSession = SingleInstance::defaultName();
        qunsetenv("XDG_RUNTIME_DIR");
        const QString withoutSession = SingleInstance::defaultName();
        qputenv("XDG_RUNTIME_DIR", saved);

        // The socket's folder must be exactly the session folder.
        QCOMPARE(QFileInfo(inSession).absolutePath(), QFileInfo(session.path()).absoluteFilePath());
        // Without a session folder the name is bare, with no path in it.
        QVERIFY(!withoutSession.contains(u'/'));

        // A copy listening in another session is not reached from this one.
        SingleInstance elsewhere(inSession);
        QVERIFY(elsewhere.listen());
        QVERIFY(QFileInfo::exists(inSession));
        // A socket in a different folder, so nothing listens there and forwarding fails within 200
        // ms.
        SingleInstance here(QDir(m_dir.path()).filePath(u"veskodesk"_s));
        QVERIFY(!here.forwardToRunning({}, 200));
    }

    void staleSocketIsReplaced()
    {
        const QString name = u"vesko-stale-%1"_s.arg(QCoreApplication::applicationPid());
        {
            // Listens, then goes out of scope at the closing brace, leaving any socket file it
            // made behind it.
            SingleInstance crashed(name);
            QVERIFY(crashed.listen());
        }
        SingleInstance next(name);
        // Nothing answers on the old name, and listening on it must still succeed.
        QVERIFY(!next.forwardToRunning({}, 200));
        QVERIFY(next.listen());
    }

    void signInLinkReachesTheAccountStore()
    {
        FakeBackend backend;
        const QString config = m_dir.filePath(u"backend.conf"_s);
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Project ref and the fake's publishable key; pointing the config variable here overrides
        // what init set, for this test only.
        file.write(R"({"SupabaseProjectRef":"abcd","SupabasePublishableKey":")" + FakeBackend::publishableKey
                   + R"("})");
        file.close();
        qputenv(SupabaseConfig::pathVariable, config.toUtf8());

        TemporarySettings settings;
        InMemorySecretStore secrets;
        // backendUrl sends the account's requests to the fake server.
        AppContainer container({.inMemoryStore = true,
                                .settings = &settings.settings(),
                                .secrets = &secrets,
                                .backendUrl = backend.baseUrl()});
        // A sign-up waiting for its confirmation link.
        backend.setConfirmationRequired(true);
        // With confirmation required, sign-up completes without opening a session.
        StartedTask<bool> signUp(container.account().signUp(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s));
        QVERIFY(signUp.wait());
        // The fake issues tokens for the new user, standing in for what the confirmation mail
        // would carry.
        const QString id = backend.userByEmail(u"lea@example.fr"_s)->id;
        const QJsonObject issued = backend.issueSession(id);
        // Tokens travel in the fragment, as in the forwarding test.
        const QUrl link(u"vesko://auth-callback#access_token=%1&refresh_token=%2&expires_in=3600&type=signup"_s.arg(
            issued.value(u"access_token"_s).toString(), issued.value(u"refresh_token"_s).toString()));

        // Same path on an https link: it must leave the account signed out.
        StartedTask<> other(openURL(&container, QUrl(u"https://example.org/auth-callback"_s)));
        QVERIFY(other.wait());
        QVERIFY(!container.account().session());
        // The app's own scheme with valid tokens opens the session for the signed-up address.
        StartedTask<> task(openURL(&container, link));
        QVERIFY(task.wait());
        QVERIFY(container.account().session());
        QCOMPARE(container.account().session()->email, u"lea@example.fr"_s);
    }

private:
    // One temporary folder for the whole test object, used for config files and socket paths.
    QTemporaryDir m_dir;
};

VESKO_TEST_MAIN(tst_AppContainer)
#include "tst_AppContainer.moc"
