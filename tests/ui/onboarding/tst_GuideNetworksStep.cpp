// The guide's networks step against the fake backend: the notice and the buttons for each combination of backend,
// session and project, the rows that follow the project's accounts, the mark on arrival and after a link, and the
// connection sheet opening over the guide's own sheet.
#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "backend/SupabaseConfig.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/platforms/HandoffRegistry.h"
#include "publishing/platforms/OAuthHandoff.h"
#include "ui/networks/ConnectSheet.h"
#include "ui/networks/LinkedInConnectSheet.h"
#include "ui/networks/MetaConnectSheet.h"
#include "ui/networks/TikTokConnectSheet.h"
#include "ui/networks/XConnectSheet.h"
#include "ui/onboarding/NetworksStepView.h"
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Pill.h"
#include "ui/theme/ThemedButton.h"

#include "support/FakeBackend.h"
#include "support/FakeHandoffFunctions.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;
using namespace vesko;
using namespace vesko::test;

// Each slot builds its own backend state through openAccount, then checks the networks step or the
// whole guide against it.
class tst_GuideNetworksStep : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<FakeHandoffFunctions> m_functions;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<TemporarySettings> m_temp;
    std::unique_ptr<Settings> m_settings;
    InMemorySecretStore m_sessionSecrets;
    InMemorySecretStore m_tokens;
    // Built over m_settings and m_network, and also handed to m_account; cleanup therefore resets
    // the account before the services.
    std::unique_ptr<BackendServices> m_services;
    std::unique_ptr<AccountStore> m_account;
    std::unique_ptr<ModelContext> m_store;
    std::unique_ptr<OnboardingProgress> m_progress;
    std::unique_ptr<HandoffRegistry> m_registry;

    // A backend (or none) and, when asked, a signed-in user.
    void openAccount(bool backend, bool signedIn)
    {
        // A new FakeBackend is made on every call, and a user is added to it only in the signed-in
        // backend case.
        m_backend = std::make_unique<FakeBackend>();
        m_functions = std::make_unique<FakeHandoffFunctions>(*m_backend);
        // With no backend, the config stays empty, so the services have no server; this gives the
        // "no server" notice rows.
        std::optional<SupabaseConfig> config;
        if (backend) {
            const QString path = m_dir.filePath(u"backend.conf"_s);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(R"({"SupabaseProjectRef":"abcd","SupabasePublishableKey":")" + FakeBackend::publishableKey
                       + R"("})");
            file.close();
            // The config is found through this environment variable, and cleanup unsets it so it
            // does not carry over into later tests.
            qputenv(SupabaseConfig::pathVariable, path.toUtf8());
            config = SupabaseConfig::load();
        }
        m_services = std::make_unique<BackendServices>(
            makeBackendServices(config, m_sessionSecrets, *m_settings, *m_network, m_backend->baseUrl()));
        m_account = std::make_unique<AccountStore>(*m_services, *m_settings);
        if (!signedIn)
            return;
        // With a backend, the user is created on the fake server and then signed in. Without one,
        // signUp makes the local account used by the "local account signed in" row.
        if (backend) {
            m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
            StartedTask<bool> signIn(m_account->signIn(u"lea@example.fr"_s, u"secret-pass"_s));
            QVERIFY(signIn.wait());
            QVERIFY(signIn.value());
        } else {
            StartedTask<bool> signUp(m_account->signUp(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s));
            QVERIFY(signUp.wait());
            QVERIFY(signUp.value());
        }
        // Whichever path was taken, a session must exist before the test goes on.
        QVERIFY(m_account->session());
    }

    OnboardingServices services()
    {
        // The step gets both the onboarding services and the connect services, which share the
        // same store and account; connection tokens go to m_tokens.
        OnboardingServices s{*m_store, *m_progress, m_account.get()};
        ConnectServices connect{*m_store, m_tokens};
        connect.account = m_account.get();
        connect.handoffs = m_registry.get();
        // The browser: authorises the state with an X record and calls back at once.
        connect.openBrowser = [this](const QUrl &url) {
            // The state is read from the authorisation URL's query; if it is missing, an empty
            // state is authorised.
            const QString state =
                OAuthHandoff::queryItemValue(u"state"_s, OAuthHandoff::queryItems(url)).value_or(QString());
            m_functions->authorise(
                u"x-oauth"_s, state,
                QJsonObject{
                    {u"accessToken"_s, u"xa"_s},
                    {u"refreshToken"_s, u"xr"_s},
                    {u"expiresIn"_s, 7200},
                    {u"user"_s, QJsonObject{{u"id"_s, u"99"_s}, {u"username"_s, u"lea"_s}, {u"name"_s, u"Léa"_s}}}});
            const QUrl callback = FakeHandoffFunctions::callback(state, u"ok"_s, QString());
            // The callback is delivered on a later turn of the event loop, after openBrowser has
            // returned. Because the registry is its context object, the delivery is dropped if the
            // registry is destroyed first.
            QTimer::singleShot(0, m_registry.get(), [this, callback]() { m_registry->deliver(callback); });
            // Returning true reports that the browser opened.
            return true;
        };
        s.connect.emplace(connect);
        return s;
    }

    // Projects are dated when made: each one made here is strictly newer than the one before.
    Project *addProject(const QString &name)
    {
        Project *project = m_store->insert(std::make_unique<Project>(name, u""_s, u""_s, u"5B5CF6"_s));
        while (QDateTime::currentDateTime() <= project->createdAt()) {
        }
        return project;
    }

    SocialAccount *addAccount(Project *project, const QString &platformRaw, const QString &name)
    {
        // The account is created as a Facebook one and then given the raw platform string, so a
        // test can store any value, even one that is not a platform.
        auto *account = m_store->insert(
            std::make_unique<SocialAccount>(SocialPlatform::facebook, name, u"ext-"_s + name, u"tok"_s));
        account->setPlatformRaw(platformRaw);
        account->setProject(project);
        return account;
    }

private Q_SLOTS:
    void init()
    {
        m_network = std::make_unique<QNetworkAccessManager>();
        // With no proxy, requests go straight to the local fake backend's URL.
        m_network->setProxy(QNetworkProxy::NoProxy);
        m_temp = std::make_unique<TemporarySettings>();
        m_settings = std::make_unique<Settings>(m_temp->settings());
        m_store = ModelContext::openInMemory(veskoSchema());
        m_progress = std::make_unique<OnboardingProgress>(*m_settings);
        m_registry = std::make_unique<HandoffRegistry>();
        // The token store is emptied, so tokens from a link in one test do not carry over into the
        // next.
        m_tokens = InMemorySecretStore();
    }
    void cleanup()
    {
        // Objects are reset in this order so that each goes before the objects it was built over:
        // the account before its services, and the functions before their backend.
        m_registry.reset();
        m_progress.reset();
        m_store.reset();
        m_account.reset();
        m_services.reset();
        m_functions.reset();
        m_backend.reset();
        qunsetenv(SupabaseConfig::pathVariable);
    }

    void noticeAndButtons_data()
    {
        QTest::addColumn<bool>("backend");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("project");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("canConnect");
        const QString noServer =
            u"Le serveur VeskoDesk n'est pas encore configuré : tu pourras relier tes réseaux plus "
            u"tard dans les réglages."_s;
        const QString noSession = u"Crée ton compte à l'étape 1 pour relier tes réseaux."_s;
        // Only a backend, a signed-in session and a project together allow connecting. Without a
        // project there is no notice, but the buttons are still disabled.
        QTest::newRow("backend, signed in, project") << true << true << true << QString() << true;
        QTest::newRow("backend, signed in, no project") << true << true << false << QString() << false;
        QTest::newRow("backend, signed out") << true << false << true << noSession << false;
        QTest::newRow("local account signed in") << false << true << true << noServer << false;
        QTest::newRow("no backend, signed out") << false << false << true << noServer << false;
    }
    void noticeAndButtons()
    {
        QFETCH(bool, backend);
        QFETCH(bool, signedIn);
        QFETCH(bool, project);
        QFETCH(QString, notice);
        QFETCH(bool, canConnect);
        openAccount(backend, signedIn);
        if (project)
            addProject(u"Atelier"_s);
        // No project id is passed, so the step looks for a project itself.
        NetworksStepView step(
            services(), std::nullopt, [] {}, [] {});
        QCOMPARE(step.noticeText(), notice);
        QCOMPARE(step.canConnect(), canConnect);
        for (SocialPlatform platform : SocialPlatforms::selectable()) {
            QCOMPARE(step.connectButton(platform)->isEnabled(), canConnect);
            // Every unlinked row shows the same default detail text.
            QCOMPARE(step.detailText(platform), u"Pages et comptes professionnels"_s);
        }
        QCOMPARE(step.continueButton()->text(), u"Plus tard"_s);
        // Trying to connect X when it is not possible must open no sheet and must not mark the
        // step.
        step.connectPlatform(SocialPlatform::x); // refused without a way to link
        if (!canConnect)
            QVERIFY(!step.openSheet());
        QVERIFY(!m_progress->completed().contains(OnboardingStep::networks));
    }

    void rowsFollowTheOldestProjectsAccounts()
    {
        openAccount(true, true);
        Project *older = addProject(u"Ancien"_s);
        Project *newer = addProject(u"Récent"_s);
        // An account on the newer project must not show up, because the step follows the oldest
        // project.
        addAccount(newer, u"linkedin"_s, u"Pas celui-ci"_s);
        NetworksStepView step(
            services(), std::nullopt, [] {}, [] {});
        QCOMPARE(step.targetProject(), older);
        QVERIFY(!m_progress->completed().contains(OnboardingStep::networks));

        // Two accounts on one platform: the first is named; a raw value that is no platform counts as Facebook.
        addAccount(older, u"x"_s, u"@lea"_s);
        addAccount(older, u"x"_s, u"@autre"_s);
        addAccount(older, u"myspace"_s, u"Vieille page"_s);
        // Processing the pending changes sends out the store's change notice, which is what
        // refreshes the rows of a step already open.
        m_store->processPendingChanges();
        QVERIFY(step.isLinked(SocialPlatform::x));
        QCOMPARE(step.detailText(SocialPlatform::x), u"@lea"_s);
        QVERIFY(step.isLinked(SocialPlatform::facebook));
        QCOMPARE(step.detailText(SocialPlatform::facebook), u"Vieille page"_s);
        QVERIFY(!step.isLinked(SocialPlatform::instagram));
        // Once a platform is linked, its connect button is hidden.
        QVERIFY(!step.connectButton(SocialPlatform::x)->isVisibleTo(&step));
        QVERIFY(step.connectButton(SocialPlatform::instagram)->isVisibleTo(&step));
        QCOMPARE(step.continueButton()->text(), u"Continuer"_s);

        // A project that comes with accounts completes the step on arrival; going on marks nothing more.
        NetworksStepView again(
            services(), older->persistentModelID(), [] {}, [] {});
        QVERIFY(m_progress->completed().contains(OnboardingStep::networks));
    }

    // "Connecté" grows in and out on screen, is simply there or gone off screen, and ends in the last state asked.
    void linkedPillComesAndGoes()
    {
        openAccount(true, true);
        Project *project = addProject(u"Atelier"_s);
        NetworksStepView step(
            services(), project->persistentModelID(), [] {}, [] {});
        step.resize(900, 900);
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        Pill *pill = step.linkedPill(SocialPlatform::linkedin);
        QVERIFY(pill->isHidden());

        SocialAccount *account = addAccount(project, u"linkedin"_s, u"Léa"_s);
        m_store->processPendingChanges();
        QVERIFY(pill->isVisible());
        auto *growing = qobject_cast<MotionEffect *>(pill->graphicsEffect());
        QVERIFY(growing);
        // The pill starts at scale 0 and grows from there.
        QCOMPARE(growing->scale(), 0.0);
        // Unlinked before it settles: hidden at once, its picture shrinks away, then nothing is left drawn.
        m_store->deleteObject(account);
        m_store->processPendingChanges();
        QVERIFY(pill->isHidden());
        QVERIFY(!pill->graphicsEffect());
        // The unlinked pill leaves one picture behind, which shrinks away; jumping its animation
        // to the end removes that picture.
        QCOMPARE(leavingPictures(&step).size(), 1);
        auto *leaving = leavingPictures(&step).first()->graphicsEffect()->findChild<QVariantAnimation *>();
        leaving->setCurrentTime(leaving->totalDuration());
        QVERIFY(leavingPictures(&step).isEmpty());
        QVERIFY(!isInMotion(pill));

        // While hidden, a new link brings the pill back with no graphics effect, so nothing
        // animates.
        step.hide();
        addAccount(project, u"linkedin"_s, u"Léa"_s);
        m_store->processPendingChanges();
        QVERIFY(!pill->isHidden());
        QVERIFY(!pill->graphicsEffect());
    }

    // Tab goes round every button of the step, "Retour" included, with or without a way to connect.
    void tabReachesEveryButton_data()
    {
        QTest::addColumn<bool>("backend");
        QTest::newRow("connect offered") << true;
        QTest::newRow("no server") << false;
    }
    void tabReachesEveryButton()
    {
        QFETCH(bool, backend);
        // The session follows the backend: signed in when there is a server, signed out when there
        // is none.
        openAccount(backend, backend);
        addProject(u"Atelier"_s);
        OnboardingFlowView guide(services(), false, OnboardingStep::networks);
        guide.resize(1180, 760);
        guide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guide));
        auto *step = qobject_cast<NetworksStepView *>(guide.currentStepView());
        QVERIFY(step);
        step->continueButton()->setFocus();
        // QTRY_COMPARE waits, because focus may arrive only after the event loop has run.
        QTRY_COMPARE(QApplication::focusWidget(), step->continueButton());
        QStringList reached;
        // The 40-press cap ends the loop if the Tab chain never reaches "Retour".
        for (int press = 0; press < 40 && !reached.contains(u"Retour"_s); ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Only push buttons are recorded; other widgets that take focus are passed over.
            if (auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget()))
                reached.append(button->text());
        }
        QVERIFY2(reached.contains(u"Retour"_s), qPrintable(reached.join(u", "_s)));
    }

    void sheetsOpenOverTheGuideAndALinkMarksTheStep()
    {
        openAccount(true, true);
        Project *project = addProject(u"Atelier"_s);
        // The guide in its sheet form: the connection sheet must come over that dialog.
        QDialog guideSheet;
        auto *layout = new QVBoxLayout(&guideSheet);
        auto *step = new NetworksStepView(
            services(), project->persistentModelID(), [] {}, [] {});
        layout->addWidget(step);
        guideSheet.show();

        // The typed null pointer only carries a type; each predicate checks the sheet with
        // dynamic_cast to that type.
        const auto is = [](auto *typed) { return [](QDialog *sheet) { return dynamic_cast<decltype(typed)>(sheet); }; };
        // Facebook and Instagram both open a MetaConnectSheet.
        const QList<std::pair<SocialPlatform, std::function<bool(QDialog *)>>> sheets{
            {SocialPlatform::facebook, is(static_cast<MetaConnectSheet *>(nullptr))},
            {SocialPlatform::instagram, is(static_cast<MetaConnectSheet *>(nullptr))},
            {SocialPlatform::linkedin, is(static_cast<LinkedInConnectSheet *>(nullptr))},
            {SocialPlatform::tiktok, is(static_cast<TikTokConnectSheet *>(nullptr))},
            {SocialPlatform::x, is(static_cast<XConnectSheet *>(nullptr))}};
        for (const auto &[platform, isExpected] : sheets) {
            QTest::mouseClick(step->connectButton(platform), Qt::LeftButton);
            // openSheet() is held in a QPointer, so the pointer turns null once the sheet is
            // destroyed.
            QPointer<QDialog> sheet = step->openSheet();
            QVERIFY(sheet);
            QVERIFY(isExpected(sheet));
            QCOMPARE(sheet->parentWidget(), &guideSheet);
            QCOMPARE(sheet->windowModality(), Qt::WindowModal);
            QCOMPARE(static_cast<ConnectSheet *>(sheet.data())->chosenProject(),
                     std::optional(project->persistentModelID()));
            // The X sheet is left open, so it can be used for the link below.
            if (platform != SocialPlatform::x) {
                sheet->close();
                // The pointer turning null shows that closing a sheet also destroys it.
                QTRY_VERIFY(!sheet);
            }
        }

        // The X sheet links: its row turns to the account, the footer to "Continuer", the step is marked.
        auto *sheet = static_cast<ConnectSheet *>(step->openSheet());
        // The click goes through openBrowser: it authorises the state and delivers the callback on
        // a later event-loop turn, which is why the checks that follow use QTRY.
        sheet->primaryButton()->click();
        QTRY_VERIFY(m_progress->completed().contains(OnboardingStep::networks));
        QTRY_VERIFY(step->isLinked(SocialPlatform::x));
        // The rows follow the store's change notice, while the sheet is still open.
        QTRY_COMPARE(step->continueButton()->text(), u"Continuer"_s);
        QVERIFY(!step->connectButton(SocialPlatform::x)->isVisibleTo(step));
        sheet->close();
    }
};

VESKO_GUI_TEST_MAIN(tst_GuideNetworksStep)
#include "tst_GuideNetworksStep.moc"
