// The account store over both back ends: the choice of back end, the busy/error wrapper, e-mail links, and actions
// that end after a sign-out.
#include "backend/AccountService.h"
#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "backend/SupabaseClient.h"
#include "backend/SupabaseConfig.h"
#include "model/KeychainError.h"
#include "model/Settings.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_AccountStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void backendChoice_data();
    void backendChoice();
    void signUpAwaitingConfirmation();
    void failedActionLeavesItsMessage();
    void localAccountThroughTheStore();
    void handleURL_data();
    void handleURL();
    void linkOfAnotherAccountIsRefused();
    void emailLinksOnlyWhileAwaited();
    void mailIsAskedForOnceItsLinkIsAwaitedOnDisk();
    void restore();
    void launchWithAnExpiredToken_data();
    void launchWithAnExpiredToken();
    void signOutDuringAnActionStaysSignedOut();
    void busyWhileAnyActionRuns();
    void storeGoneWhileAnActionWaits();
    void sessionLeftInTheKeyringAtSignOut_data();
    void sessionLeftInTheKeyringAtSignOut();
    void accountLeftInTheKeyringAtDeletion_data();
    void accountLeftInTheKeyringAtDeletion();

private:
    // A "configured" column: one row with the backend configured, one with local accounts only.
    static void backendAndLocalRows();
    void makeStore(bool configured);
    // Léa signed in: with an account on the backend when it is configured, with a new local account otherwise.
    bool signInLea(bool configured);
    QUrl linkFor(const QString &userId);

    // The fake server stands for the remote backend; it outlives the store and services so that
    // late answers still have somewhere to arrive.
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<InMemorySecretStore> m_keychain;
    std::unique_ptr<TemporarySettings> m_settingsFile;
    std::unique_ptr<Settings> m_settings;
    BackendServices m_services;
    std::unique_ptr<AccountStore> m_store;
    // The store reads this through the lambda given in makeStore, so a test moves the store's
    // clock just by assigning to it.
    QDateTime m_now; // the account store's clock
};

// Each test starts with an empty keyring and a fresh settings file; the store itself is made later
// by makeStore, since tests choose the backend and relaunch it.
void tst_AccountStore::init()
{
    m_backend = std::make_unique<FakeBackend>();
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_keychain = std::make_unique<InMemorySecretStore>();
    m_settingsFile = std::make_unique<TemporarySettings>();
    m_settings = std::make_unique<Settings>(m_settingsFile->settings());
    m_now = QDateTime::currentDateTimeUtc();
}

// Resets in the reverse order of use: the store holds the services and settings, and the services
// were given the keychain, settings and network by reference, so none may go before the objects
// built on them.
void tst_AccountStore::cleanup()
{
    m_store.reset();
    m_services = {};
    m_settings.reset();
    m_settingsFile.reset();
    m_keychain.reset();
    m_network.reset();
    m_backend.reset();
}

// A launch of the application: the backend services and the store made anew over the same keyring and settings.
void tst_AccountStore::makeStore(bool configured)
{
    // The old store is dropped before the services it was built on are replaced.
    m_store.reset();
    m_services = {};
    // Without a config the services fall back to local accounts; with one they talk to the fake
    // server at its base URL.
    std::optional<SupabaseConfig> config;
    if (configured)
        config = SupabaseConfig{u"abcd"_s, QString::fromLatin1(FakeBackend::publishableKey)};
    m_services = makeBackendServices(config, *m_keychain, *m_settings, *m_network, m_backend->baseUrl());
    m_store = std::make_unique<AccountStore>(m_services, *m_settings, [this] { return m_now; });
}

void tst_AccountStore::backendAndLocalRows()
{
    QTest::addColumn<bool>("configured");
    QTest::newRow("backend") << true;
    QTest::newRow("local accounts") << false;
}

// The backend path needs the user to exist on the server first; the local path creates the account
// through signUp, which signs it in.
bool tst_AccountStore::signInLea(bool configured)
{
    if (configured) {
        m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
        return finish(m_store->signIn(u"lea@example.fr"_s, u"secret-pass"_s));
    }
    return finish(m_store->signUp(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s));
}

// Builds a callback link as an e-mail would carry it: fresh tokens for the given user in the
// fragment, with a one-hour expiry and the signup type.
QUrl tst_AccountStore::linkFor(const QString &userId)
{
    const QJsonObject issued = m_backend->issueSession(userId);
    return QUrl(u"vesko://auth-callback#access_token=%1&refresh_token=%2&expires_in=3600&type=signup"_s.arg(
        issued.value(u"access_token"_s).toString(), issued.value(u"refresh_token"_s).toString()));
}

void tst_AccountStore::backendChoice_data()
{
    backendAndLocalRows();
}

// Making the store alone must not contact the server: after a short wait no request has been
// recorded.
void tst_AccountStore::backendChoice()
{
    QFETCH(bool, configured);
    makeStore(configured);
    QCOMPARE(m_store->supabase() != nullptr, configured);
    QCOMPARE(m_store->service().isRemote(), configured);
    QVERIFY(!m_store->session());
    QVERIFY(!m_store->isBusy());
    QVERIFY(!m_store->hasRestored());
    QTest::qWait(20);
    QVERIFY(m_backend->server().requests().isEmpty());
}

void tst_AccountStore::signUpAwaitingConfirmation()
{
    makeStore(true);
    m_backend->setConfirmationRequired(true);
    // The address is given with surrounding spaces and comes back trimmed as the pending one; the
    // sign-up reports false yet sets no error, since it only awaits confirmation.
    QCOMPARE(finish(m_store->signUp(u" lea@example.fr "_s, u"secret-pass"_s, u"Léa"_s)), false);
    QVERIFY(!m_store->session());
    QCOMPARE(m_store->pendingConfirmationEmail(), u"lea@example.fr"_s);
    QVERIFY(!m_store->lastError());
    QVERIFY(!m_store->infoMessage());
    QVERIFY(!m_store->isBusy());

    // The confirmation link signs the user in and ends the waiting state.
    const QString id = m_backend->userByEmail(u"lea@example.fr"_s)->id;
    finish(m_store->handleURL(linkFor(id)));
    QCOMPARE(m_store->session()->id, id);
    QCOMPARE(m_store->session()->displayName, u"Léa"_s);
    QVERIFY(!m_store->pendingConfirmationEmail());
    QCOMPARE(m_store->infoMessage(), u"Adresse e-mail confirmée. Bienvenue !"_s);
}

// A wrong password leaves its message; the next action clears it as soon as it starts.
void tst_AccountStore::failedActionLeavesItsMessage()
{
    makeStore(true);
    m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
    QCOMPARE(finish(m_store->signIn(u"lea@example.fr"_s, u"wrong-pass"_s)), false);
    QCOMPARE(m_store->lastError(), u"E-mail ou mot de passe incorrect."_s);
    QVERIFY(!m_store->isBusy());
    QVERIFY(!m_store->session());

    QSignalSpy errors(m_store.get(), &AccountStore::lastErrorChanged);
    StartedTask<bool> next(m_store->sendPasswordReset(u"lea@example.fr"_s));
    QVERIFY(!m_store->lastError()); // cleared as the next action starts
    QVERIFY(next.wait());
    QVERIFY(next.value());
    QCOMPARE(m_store->infoMessage(), u"Un e-mail de réinitialisation a été envoyé à lea@example.fr."_s);
    // The spy counts one change, the clearing, because the successful reset sets no new error.
    QCOMPARE(errors.count(), 1);
}

void tst_AccountStore::localAccountThroughTheStore()
{
    makeStore(false);
    QSignalSpy sessions(m_store.get(), &AccountStore::sessionChanged);
    QVERIFY(finish(m_store->signUp(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s)));
    QCOMPARE(m_store->session()->email, u"lea@example.fr"_s);
    QCOMPARE(sessions.count(), 1);

    // The same session again notifies nobody.
    QVERIFY(finish(m_store->signIn(u"LEA@example.fr "_s, u"secret-pass"_s)));
    QCOMPARE(sessions.count(), 1);

    QVERIFY(finish(m_store->updateProfile(u"Léa M."_s)));
    QCOMPARE(m_store->session()->displayName, u"Léa M."_s);
    QCOMPARE(m_store->infoMessage(), u"Profil mis à jour."_s);
    QVERIFY(finish(m_store->changePassword(u"new-secret"_s)));
    QCOMPARE(m_store->infoMessage(), u"Mot de passe modifié."_s);

    // A password reset needs the remote backend, so with local accounts it fails with that message
    // and leaves no info message.
    QVERIFY(!finish(m_store->sendPasswordReset(u"lea@example.fr"_s)));
    QCOMPARE(m_store->lastError(), u"Cette action nécessite le serveur VeskoDesk."_s);
    QVERIFY(!m_store->infoMessage());

    // A wrong address refuses the deletion and keeps the session; the right one removes the
    // account and every keyring item.
    QVERIFY(!finish(m_store->deleteAccount(u"someone@else.fr"_s)));
    QCOMPARE(m_store->lastError(), u"E-mail ou mot de passe incorrect."_s);
    QVERIFY(m_store->session());
    QVERIFY(finish(m_store->deleteAccount(u"lea@example.fr"_s)));
    QVERIFY(!m_store->session());
    QCOMPARE(m_store->infoMessage(), u"Ton compte a été supprimé."_s);
    QVERIFY(m_keychain->items().isEmpty());
}

void tst_AccountStore::handleURL_data()
{
    QTest::addColumn<QString>("link");   // {tokens}: a valid access and refresh token pair
    QTest::addColumn<bool>("requested"); // a password reset was asked for first
    QTest::addColumn<bool>("ranAction");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("lastError"); // empty: none

    const QString previous = u"E-mail ou mot de passe incorrect."_s;
    const QString unasked = u"Ce lien ne répond à aucune demande faite depuis VeskoDesk, ou il a expiré. Demande un "
                            u"nouvel e-mail depuis l'application."_s;
    QTest::newRow("confirmation link") << u"vesko://auth-callback#{tokens}"_s << true << true << true << QString();
    QTest::newRow("link nobody asked for") << u"vesko://auth-callback#{tokens}"_s << false << false << false << unasked;
    QTest::newRow("other host") << u"vesko://settings#{tokens}"_s << true << false << false << previous;
    QTest::newRow("other scheme") << u"https://auth-callback#{tokens}"_s << true << false << false << previous;
    QTest::newRow("no host") << u"vesko:auth-callback#{tokens}"_s << true << false << false << previous;
    // A callback without tokens still runs as an action but signs nobody in and sets no error.
    QTest::newRow("no tokens") << u"vesko://auth-callback#type=signup"_s << true << true << false << QString();
    QTest::newRow("expired link")
        << u"vesko://auth-callback#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired"_s
        << true << true << false << u"Email link is invalid or has expired"_s;
    // The description must not reach the message as given: the expected text has ‹ and › instead
    // of angle brackets and a single space before "ici".
    QTest::newRow("markup in the description")
        << u"vesko://auth-callback#error=x&error_description=%3Ca+href%3D%22https%3A%2F%2Fevil.example%22%3EClique%3C%2Fa%3E%0A%E2%80%AEici"_s
        << true << true << false << u"‹a href=\"https://evil.example\"›Clique‹/a› ici"_s;
}

void tst_AccountStore::handleURL()
{
    QFETCH(QString, link);
    QFETCH(bool, requested);
    QFETCH(bool, ranAction);
    QFETCH(bool, signedIn);
    QFETCH(QString, lastError);
    makeStore(true);
    const QString id = m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
    const QJsonObject issued = m_backend->issueSession(id);
    // Replaces the placeholder with a real token pair for Léa, so rows differ only in the parts
    // around it.
    link.replace(u"{tokens}"_s, u"access_token=%1&refresh_token=%2"_s.arg(issued.value(u"access_token"_s).toString(),
                                                                          issued.value(u"refresh_token"_s).toString()));
    // Asking for a reset is what makes a link awaited; without it even a valid link is refused
    // with the unasked message.
    if (requested)
        QVERIFY(finish(m_store->sendPasswordReset(u"lea@example.fr"_s)));
    // Leftovers of a previous action, which only a link taken in or refused clears.
    QVERIFY(!finish(m_store->signIn(u"lea@example.fr"_s, u"wrong"_s)));

    QSignalSpy busy(m_store.get(), &AccountStore::isBusyChanged);
    finish(m_store->handleURL(QUrl(link)));
    // Two busy changes, on then off, show the link ran as an action; zero shows it was ignored.
    QCOMPARE(busy.count(), ranAction ? 2 : 0);
    QVERIFY(!m_store->isBusy());
    QCOMPARE(m_store->session().has_value(), signedIn);
    QCOMPARE(m_store->lastError().value_or(QString()), lastError);
    // Only a taken link brings an info message, the welcome after sign-in.
    QCOMPARE(m_store->infoMessage().has_value(), signedIn);
}

void tst_AccountStore::linkOfAnotherAccountIsRefused()
{
    makeStore(true);
    m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
    QVERIFY(finish(m_store->signIn(u"lea@example.fr"_s, u"secret-pass"_s)));
    const UserSession mine = *m_store->session();
    const QString other = m_backend->addUser(u"intruder@example.fr"_s, u"secret-pass"_s);

    // The user asked for a reset e-mail, so links are awaited.
    QVERIFY(finish(m_store->sendPasswordReset(u"lea@example.fr"_s)));
    // A link for another user is refused while signed in, and both the store's session and the
    // Supabase client's session stay Léa's.
    QVERIFY(!finish(m_store->completeAuthCallback(linkFor(other))));
    QCOMPARE(m_store->session(), mine);
    QCOMPARE(m_store->supabase()->session()->user.id, mine.id);
    QCOMPARE(m_store->lastError(),
             u"Ce lien concerne un autre compte VeskoDesk. Déconnecte-toi, puis ouvre-le à nouveau."_s);

    // Signed out, the same link is welcome.
    finish(m_store->signOut());
    // The reset is still awaited because the refused link did not use it, so once signed out the
    // same kind of link signs the other user in.
    QVERIFY(finish(m_store->completeAuthCallback(linkFor(other))));
    QCOMPARE(m_store->session()->id, other);
}

void tst_AccountStore::emailLinksOnlyWhileAwaited()
{
    makeStore(true);
    const QString id = m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
    const QString refused = u"Ce lien ne répond à aucune demande faite depuis VeskoDesk, ou il a expiré. Demande un "
                            u"nouvel e-mail depuis l'application."_s;

    // Signed out and nothing asked: a page opening a link with somebody's tokens signs nobody in.
    QVERIFY(!m_store->isAwaitingEmailLink());
    // The link is refused before any request: no GET to /auth/v1/user is recorded, so the tokens
    // are never checked with the server.
    QVERIFY(!finish(m_store->completeAuthCallback(linkFor(id))));
    QVERIFY(!m_store->session());
    QVERIFY(!m_store->supabase()->session());
    QCOMPARE(m_store->lastError(), refused);
    QVERIFY(m_backend->requestsTo("GET", u"/auth/v1/user"_s).isEmpty());

    // A reset asked for before a restart is still awaited after it, until the link is used.
    QVERIFY(finish(m_store->sendPasswordReset(u"lea@example.fr"_s)));
    QVERIFY(m_store->isAwaitingEmailLink());
    // The wait survives a relaunch, as it is kept in the settings, and ends once a link is used; a
    // second link after sign-out is refused.
    makeStore(true);
    QVERIFY(m_store->isAwaitingEmailLink());
    QVERIFY(finish(m_store->completeAuthCallback(linkFor(id))));
    QCOMPARE(m_store->session()->id, id);
    QVERIFY(!m_store->isAwaitingEmailLink());
    finish(m_store->signOut());
    QVERIFY(!finish(m_store->completeAuthCallback(linkFor(id))));
    QVERIFY(!m_store->session());

    // A sign-up awaiting its confirmation awaits the link for as long as the link lives.
    m_backend->setConfirmationRequired(true);
    QCOMPARE(finish(m_store->signUp(u"max@example.fr"_s, u"secret-pass"_s, u"Max"_s)), false);
    QVERIFY(m_store->isAwaitingEmailLink());
    // A confirmation wait lasts 24 hours: one second short of that it still holds, and one second
    // past it (24 h + 1 s) it has ended and its settings key is gone.
    m_now = m_now.addSecs(24 * 3600 - 1);
    QVERIFY(m_store->isAwaitingEmailLink());
    m_now = m_now.addSecs(2);
    QVERIFY(!m_store->isAwaitingEmailLink());
    QVERIFY(!finish(m_store->completeAuthCallback(linkFor(m_backend->userByEmail(u"max@example.fr"_s)->id))));
    QVERIFY(!m_store->session());
    QCOMPARE(m_store->lastError(), refused);
    QVERIFY(!m_settings->contains(AccountStore::pendingEmailRequestKey));
}

void tst_AccountStore::mailIsAskedForOnceItsLinkIsAwaitedOnDisk()
{
    makeStore(true);
    m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
    m_backend->setConfirmationRequired(true);

    // The file refuses the wait: no mail is asked for, whose link the next start would refuse.
    m_settingsFile->blockWrites();
    QVERIFY(!finish(m_store->sendPasswordReset(u"lea@example.fr"_s)));
    QCOMPARE(finish(m_store->signUp(u"max@example.fr"_s, u"secret-pass"_s, u"Max"_s)), false);
    QVERIFY2(m_store->lastError().value_or(QString()).contains(u"dossier"_s),
             qPrintable(m_store->lastError().value_or(QString())));
    QVERIFY(m_backend->requestsTo("POST", u"/auth/v1/recover"_s).isEmpty());
    QVERIFY(m_backend->requestsTo("POST", u"/auth/v1/signup"_s).isEmpty());
    m_settingsFile->allowWrites();
    QVERIFY(!m_store->isAwaitingEmailLink());

    // A request that fails sends no mail: nothing is awaited.
    m_backend->server().route("POST", u"/auth/v1/recover"_s).queue(FakeResponse::withStatus(500));
    QVERIFY(!finish(m_store->sendPasswordReset(u"lea@example.fr"_s)));
    QVERIFY(!m_store->isAwaitingEmailLink());

    // The wait is on disk while the request is on its way: a restart then takes the link.
    m_backend->server().route("POST", u"/auth/v1/recover"_s).hold();
    StartedTask<bool> reset(m_store->sendPasswordReset(u"lea@example.fr"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_backend->server().heldCount(), 1, 60000);
    QVERIFY(QSettings(m_settingsFile->fileName(), QSettings::IniFormat).contains(AccountStore::pendingEmailRequestKey));
    m_backend->server().route("POST", u"/auth/v1/recover"_s).hold(false);
    m_backend->server().release();
    QVERIFY(reset.wait());
    QVERIFY(reset.value());
    QVERIFY(m_store->isAwaitingEmailLink());
}

void tst_AccountStore::restore()
{
    makeStore(true);
    m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s);
    QVERIFY(finish(m_store->signIn(u"lea@example.fr"_s, u"secret-pass"_s)));
    const UserSession signedIn = *m_store->session();

    // The next launch finds the session in the keyring.
    makeStore(true);
    QSignalSpy restored(m_store.get(), &AccountStore::hasRestoredChanged);
    finish(m_store->restore());
    QCOMPARE(m_store->session(), signedIn);
    QVERIFY(m_store->hasRestored());
    QCOMPARE(restored.count(), 1);

    // A session the backend no longer refreshes restores as nobody, without a message.
    const SupabaseSession held = *m_store->supabase()->session();
    // The stored session is saved again with its expiry two hours back, so the restore must
    // refresh it, which fails once refresh tokens are revoked: nobody is signed in, no error is
    // shown and the item is removed.
    m_keychain->save(
        QString::fromUtf8(SupabaseSession{held.accessToken, held.refreshToken, held.expiresAt.addSecs(-7200), held.user}
                              .toStoredJson()),
        u"supabase.session"_s);
    m_backend->revokeRefreshTokens();
    makeStore(true);
    finish(m_store->restore());
    QVERIFY(!m_store->session());
    QVERIFY(m_store->hasRestored());
    QVERIFY(!m_store->lastError());
    QVERIFY(!m_keychain->items().contains(u"supabase.session"_s));

    // A sign-in made while the restore waits on its refresh is not undone when the refresh is refused.
    m_keychain->save(
        QString::fromUtf8(SupabaseSession{held.accessToken, held.refreshToken, held.expiresAt.addSecs(-7200), held.user}
                              .toStoredJson()),
        u"supabase.session"_s);
    makeStore(true);
    // The refusal is queued and held back for the restore's refresh; the sign-in that follows
    // still gets through, and the late refusal must not clear its session or keyring item.
    m_backend->server()
        .route("POST", u"/auth/v1/token"_s)
        .queue(FakeResponse::json(
                   QJsonObject{{u"error_code"_s, u"refresh_token_not_found"_s}, {u"msg"_s, u"Invalid Refresh Token"_s}},
                   400)
                   .heldBack());
    StartedTask<> restoring(m_store->restore());
    QTRY_COMPARE(m_backend->server().heldCount(), 1);
    QVERIFY(finish(m_store->signIn(u"lea@example.fr"_s, u"secret-pass"_s)));
    m_backend->server().release();
    QVERIFY(restoring.wait());
    QVERIFY(m_store->hasRestored());
    QVERIFY(m_store->session());
    QCOMPARE(m_store->session()->email, u"lea@example.fr"_s);
    QVERIFY(m_keychain->items().contains(u"supabase.session"_s));
}

void tst_AccountStore::launchWithAnExpiredToken_data()
{
    // Offline and a server error keep the user signed in on the expired session; only an explicit
    // refusal of the refresh token signs them out.
    QTest::addColumn<FakeResponse>("refresh");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("offline") << FakeResponse::json(QJsonObject{}).droppedAfter(0) << true;
    QTest::newRow("server error") << FakeResponse::text("unavailable", 503) << true;
    QTest::newRow("refused") << FakeResponse::json(
        QJsonObject{{u"error_code"_s, u"refresh_token_not_found"_s}, {u"msg"_s, u"Invalid Refresh Token"_s}}, 400)
                             << false;
}

void tst_AccountStore::launchWithAnExpiredToken()
{
    QFETCH(FakeResponse, refresh);
    QFETCH(bool, signedIn);
    makeStore(true);
    m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s);
    QVERIFY(finish(m_store->signIn(u"lea@example.fr"_s, u"secret-pass"_s)));
    const UserSession user = *m_store->session();
    const SupabaseSession held = *m_store->supabase()->session();
    // The expiry is moved two hours back so the restore has to refresh the session.
    const SupabaseSession expired{held.accessToken, held.refreshToken, held.expiresAt.addSecs(-7200), held.user};
    m_keychain->save(QString::fromUtf8(expired.toStoredJson()), u"supabase.session"_s);

    makeStore(true);
    m_backend->server().route("POST", u"/auth/v1/token"_s).queue(refresh);
    finish(m_store->restore());
    QVERIFY(m_store->hasRestored());
    QVERIFY(!m_store->lastError());
    QCOMPARE(m_store->session().has_value(), signedIn);
    QCOMPARE(m_store->supabase()->session().has_value(), signedIn);
    QCOMPARE(m_keychain->items().contains(u"supabase.session"_s), signedIn);
    if (!signedIn)
        return;
    QCOMPARE(m_store->session()->id, user.id);
    QCOMPARE(m_store->session()->displayName, u"Léa"_s);

    // Back online, the next action that needs the session refreshes it.
    QVERIFY(finish(m_store->updateProfile(u"Léa M."_s)));
    QCOMPARE(m_store->session()->displayName, u"Léa M."_s);
    QVERIFY(m_store->supabase()->session()->refreshToken != held.refreshToken);
}

void tst_AccountStore::signOutDuringAnActionStaysSignedOut()
{
    makeStore(true);
    m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
    // The sign-in's token request is held so that signOut comes while the sign-in is still in
    // flight.
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold();
    StartedTask<bool> signIn(m_store->signIn(u"lea@example.fr"_s, u"secret-pass"_s));
    QTRY_COMPARE(m_backend->server().heldCount(), 1);
    QVERIFY(m_store->isBusy());

    finish(m_store->signOut());
    // The running sign-in keeps the store busy; when it finishes it reports false and leaves no
    // session in the store, the client or the keyring.
    QVERIFY(m_store->isBusy()); // sign-out leaves the running action's flag alone
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold(false);
    m_backend->server().release();
    QVERIFY(signIn.wait());
    QVERIFY(!signIn.value());
    QVERIFY(!m_store->session());
    QVERIFY(!m_store->supabase()->session());
    QVERIFY(!m_keychain->items().contains(u"supabase.session"_s));
    QVERIFY(!m_store->isBusy());
}

void tst_AccountStore::busyWhileAnyActionRuns()
{
    makeStore(true);
    m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
    // The reset is held at the server while a sign-in completes; the store stays busy until the
    // reset finishes too.
    m_backend->server().route("POST", u"/auth/v1/recover"_s).queue(FakeResponse::json(QJsonObject()).heldBack());
    StartedTask<bool> slow(m_store->sendPasswordReset(u"lea@example.fr"_s));
    QTRY_COMPARE(m_backend->server().heldCount(), 1);
    QVERIFY(finish(m_store->signIn(u"lea@example.fr"_s, u"secret-pass"_s)));
    QVERIFY(m_store->isBusy()); // the reset still runs
    m_backend->server().release();
    QVERIFY(slow.wait());
    QVERIFY(slow.value());
    QVERIFY(!m_store->isBusy());
    QVERIFY(m_store->session());
}

void tst_AccountStore::storeGoneWhileAnActionWaits()
{
    makeStore(true);
    m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
    QVERIFY(finish(m_store->signIn(u"lea@example.fr"_s, u"secret-pass"_s)));
    // A sign-in and a sign-out are both held at the server, two requests in flight, before the
    // store is destroyed.
    m_backend->server().route("POST", u"/auth/v1/logout"_s).hold();
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold();
    StartedTask<bool> signIn(m_store->signIn(u"lea@example.fr"_s, u"secret-pass"_s));
    StartedTask<> signOut(m_store->signOut());
    QTRY_COMPARE(m_backend->server().heldCount(), 2);

    // The store goes first; the answers come back to the back end, which outlives it.
    m_store.reset();
    m_backend->server().route("POST", u"/auth/v1/logout"_s).hold(false);
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold(false);
    m_backend->server().release();
    QVERIFY(signIn.wait(60000));
    QVERIFY(signIn.succeeded());
    QCOMPARE(signIn.value(), false);
    QVERIFY(signOut.wait(60000));

    // The whole back end goes with requests in flight (the application quits): they end at once.
    makeStore(true);
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold();
    StartedTask<bool> late(m_store->signIn(u"lea@example.fr"_s, u"secret-pass"_s));
    QTRY_COMPARE(m_backend->server().heldCount(), 1);
    m_store.reset();
    m_services = {};
    QVERIFY(late.wait(60000));
    QCOMPARE(late.value(), false);
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold(false);
    m_backend->server().release();
}

void tst_AccountStore::sessionLeftInTheKeyringAtSignOut_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("sessionKey");
    QTest::newRow("backend") << true << u"supabase.session"_s;
    QTest::newRow("local accounts") << false << u"account.session"_s;
}

void tst_AccountStore::sessionLeftInTheKeyringAtSignOut()
{
    QFETCH(bool, configured);
    QFETCH(QString, sessionKey);
    makeStore(configured);
    QVERIFY(signInLea(configured));
    QVERIFY(m_keychain->items().contains(sessionKey));

    // The keyring now refuses removals: the sign-out still ends the session but the item stays,
    // and the message says it will be removed at the next start.
    m_keychain->setRemoveFailure(KeychainError(2, u"le trousseau de clés est verrouillé"_s));
    finish(m_store->signOut());
    QVERIFY(!m_store->session());
    QCOMPARE(m_store->lastError(),
             u"Tu es déconnecté, mais ta session est restée dans le trousseau de clés ; elle sera effacée au "
             u"prochain démarrage. Erreur Keychain : le trousseau de clés est verrouillé"_s);
    QVERIFY(m_keychain->items().contains(sessionKey));

    // The next launch, the keyring still refusing: the item is there, but nobody is signed in again.
    makeStore(configured);
    finish(m_store->restore());
    QVERIFY(!m_store->session());
    QVERIFY(m_keychain->items().contains(sessionKey));

    // The keyring answers again: the next start removes the item.
    m_keychain->setRemoveFailure(std::nullopt);
    makeStore(configured);
    finish(m_store->restore());
    QVERIFY(!m_store->session());
    QVERIFY(!m_keychain->items().contains(sessionKey));
    QVERIFY(!m_store->lastError());

    // A sign-out the keyring accepts says nothing.
    QVERIFY(finish(m_store->signIn(u"lea@example.fr"_s, u"secret-pass"_s)));
    finish(m_store->signOut());
    QVERIFY(!m_store->lastError());
    QVERIFY(!m_keychain->items().contains(sessionKey));
}

void tst_AccountStore::accountLeftInTheKeyringAtDeletion_data()
{
    backendAndLocalRows();
}

void tst_AccountStore::accountLeftInTheKeyringAtDeletion()
{
    QFETCH(bool, configured);
    makeStore(configured);
    QVERIFY(signInLea(configured));
    // The deletion succeeds even though the keyring keeps the account's data; the store reports
    // both the deletion and the leftover data.
    m_keychain->setRemoveFailure(KeychainError(2, u"le trousseau de clés est verrouillé"_s));
    QVERIFY(finish(m_store->deleteAccount(u"lea@example.fr"_s)));
    QVERIFY(!m_store->session());
    QCOMPARE(m_store->infoMessage(), u"Ton compte a été supprimé."_s);
    QCOMPARE(m_store->lastError(),
             u"Ton compte a été supprimé, mais ses données sont restées dans le trousseau de clés ; elles seront "
             u"effacées au prochain démarrage. Erreur Keychain : le trousseau de clés est verrouillé"_s);

    makeStore(configured);
    finish(m_store->restore());
    QVERIFY(!m_store->session());
    // Locally the deleted account cannot sign in, and the same address can register a new account
    // once removals work.
    if (!configured) {
        // The deleted local account cannot sign in, and its address is free again.
        QVERIFY(!finish(m_store->signIn(u"lea@example.fr"_s, u"secret-pass"_s)));
        m_keychain->setRemoveFailure(std::nullopt);
        QVERIFY(finish(m_store->signUp(u"lea@example.fr"_s, u"other-pass"_s, u"Léa"_s)));
    }
    m_keychain->setRemoveFailure(std::nullopt);
    makeStore(configured);
    finish(m_store->restore());
    // After a launch with a working keyring, only the new local account is restored, and the list
    // of pending keyring removals in the settings is empty.
    QCOMPARE(m_store->session().has_value(), !configured);
    QVERIFY(m_settings->value(u"vesko.account.pendingKeychainRemovals"_s).toStringList().isEmpty());
}

VESKO_TEST_MAIN(tst_AccountStore)
#include "tst_AccountStore.moc"
