// The backend client against a fake backend: request headers, sign-up and sign-in, the shared session refresh and
// what may interrupt it, user updates, e-mail links, sign-out and account deletion.
#include "backend/DecodingError.h"
#include "backend/KeychainSessionStore.h"
#include "backend/NetworkError.h"
#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Key under which the session store writes; storedSession reads the keychain with it to see what a
// later launch would find.
const QString kSessionKey = u"supabase.session"_s;

// A refresh refusal with the given status both as the HTTP status and in the JSON body, with
// error_code refresh_token_not_found. The tests use it for 400 and 401.
FakeResponse refusedRefresh(int status)
{
    return FakeResponse::json(QJsonObject{{u"code"_s, status},
                                          {u"error_code"_s, u"refresh_token_not_found"_s},
                                          {u"msg"_s, u"Invalid Refresh Token: Refresh Token Not Found"_s}},
                              status);
}

} // namespace

// Runs SupabaseClient against the fake backend on a clock both share, so each test can move the
// held session toward expiry and hold or release answers to observe what the client does while
// requests are in flight.
class tst_SupabaseClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void requestHeaders();
    void authorizedCallsNeedASession();
    void authAnswerBodies_data();
    void authAnswerBodies();
    void signUp_data();
    void signUp();
    void signInErrors_data();
    void signInErrors();
    void validSessionNearExpiry_data();
    void validSessionNearExpiry();
    void concurrentCallersShareOneRefresh();
    void forcedRefreshIsTheSharedOne();
    void refusedRefreshSignsOut_data();
    void refusedRefreshSignsOut();
    void failedRefreshKeepsSession_data();
    void failedRefreshKeepsSession();
    void signOutDuringRefreshStaysSignedOut();
    void newSignInOutlivesARefusedRefresh();
    void lateSignInAfterSignOutHoldsNothing();
    void updateUser();
    void completeAuth_data();
    void completeAuth();
    void linkOfAnotherUserIsRefused();
    void signOut();
    void sessionFoundAtLaunch();
    void deleteAccount();
    void clientGoneWhileRequestsRun();
    void unauthorizedCallRenewsTheSessionOnce_data();
    void unauthorizedCallRenewsTheSessionOnce();

private:
    // Replaces the client with a new one over the same store, as at a new launch.
    void makeClient();
    // Signs in with the shared password and returns the session once the sign-in has ended.
    SupabaseSession signIn(const QString &email = u"lea@example.fr"_s);
    QDateTime now() const { return m_now; }
    // Moves the clock so that the held session has `seconds` left.
    void leaveSeconds(int seconds) { m_now = m_client->session()->expiresAt.addSecs(-seconds); }
    // The session as written in the keychain, or nullopt when no item is stored there.
    std::optional<SupabaseSession> storedSession() const;

    // The clock for both the fake backend and the client, handed to both as lambdas. Moving it
    // changes expiry for both sides at once.
    QDateTime m_now;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<InMemorySecretStore> m_keychain;
    std::unique_ptr<KeychainSessionStore> m_store;
    std::unique_ptr<SupabaseClient> m_client;
};

void tst_SupabaseClient::init()
{
    // A fixed UTC time keeps expiry arithmetic the same in every run.
    m_now = QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);
    m_backend = std::make_unique<FakeBackend>([this] { return m_now; });
    // A zero port would mean the fake server is not listening.
    QVERIFY(m_backend->server().port() != 0);
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_keychain = std::make_unique<InMemorySecretStore>();
    m_store = std::make_unique<KeychainSessionStore>(*m_keychain, kSessionKey);
    makeClient();
}

void tst_SupabaseClient::cleanup()
{
    m_client.reset();
    m_store.reset();
    m_keychain.reset();
    m_network.reset();
    m_backend.reset();
}

void tst_SupabaseClient::makeClient()
{
    // The old client is destroyed before the new one is built, so only one client uses the store
    // at a time.
    m_client.reset();
    m_client = std::make_unique<SupabaseClient>(
        SupabaseConfig{u"abcd"_s, QString::fromLatin1(FakeBackend::publishableKey)}, *m_store, *m_network,
        m_backend->baseUrl(), [this] { return m_now; });
}

SupabaseSession tst_SupabaseClient::signIn(const QString &email)
{
    // The user is added only the first time an e-mail is used, so a second sign-in with the same
    // address reuses the account.
    if (!m_backend->userByEmail(email))
        m_backend->addUser(email, u"secret-pass"_s, u"Léa"_s);
    // finish hands back the task's result, and the tests catch its failures as exceptions.
    return finish(m_client->signIn(email, u"secret-pass"_s));
}

std::optional<SupabaseSession> tst_SupabaseClient::storedSession() const
{
    const std::optional<QString> text = m_keychain->read(kSessionKey);
    // fromStoredJson reads the same stored form that the client writes.
    return text ? SupabaseSession::fromStoredJson(text->toUtf8()) : std::nullopt;
}

// The password grant carries the apikey and a JSON body but no Authorization header, because no
// session exists yet; the grant type goes in the query.
void tst_SupabaseClient::requestHeaders()
{
    const SupabaseSession session = signIn();
    const FakeRequest grant = m_backend->requestsTo("POST", u"/auth/v1/token"_s).constFirst();
    QCOMPARE(grant.header("apikey"), FakeBackend::publishableKey);
    QCOMPARE(grant.header("Content-Type"), "application/json"_ba);
    QVERIFY(!grant.hasHeader("Authorization"));
    QCOMPARE(grant.query.queryItemValue(u"grant_type"_s), u"password"_s);
    QCOMPARE(grant.body, R"({"email":"lea@example.fr","password":"secret-pass"})"_ba);

    m_backend->server().route("GET", u"/functions/v1/things/list"_s).reply(FakeResponse::json(QJsonArray{1}));
    // A function call builds its path from the function and the action, here
    // /functions/v1/things/list, with the query added.
    SupabaseClient::FunctionCall get;
    get.function = u"things"_s;
    get.action = u"list"_s;
    get.method = "GET";
    get.query = {{u"page"_s, u"2"_s}};
    // The function's answer body comes back as raw bytes.
    QCOMPARE(finish(m_client->functionRequest(get)), "[1]"_ba);
    const FakeRequest call = m_backend->requestsTo("GET", u"/functions/v1/things/list"_s).constFirst();
    // A function call is sent as JSON with the bearer token even when its body is empty.
    QCOMPARE(call.header("Content-Type"), "application/json"_ba);
    QCOMPARE(call.header("Authorization"), "Bearer "_ba + session.accessToken.toUtf8());
    QCOMPARE(call.query.queryItemValue(u"page"_s), u"2"_s);
    QVERIFY(call.body.isEmpty());

    // A REST POST asks for the inserted rows back with Prefer; a GET without a body sends neither
    // Prefer nor Content-Type.
    m_backend->server().route("POST", u"/rest/v1/posts"_s).reply(FakeResponse::json(QJsonArray{}, 201));
    m_backend->server().route("GET", u"/rest/v1/posts"_s).reply(FakeResponse::json(QJsonArray{}));
    finish(m_client->restRequest(u"posts"_s, "POST", {}, R"({"a":1})"_ba));
    finish(m_client->restRequest(u"posts"_s, "GET", {{u"id"_s, u"eq.7"_s}}, std::nullopt));
    const FakeRequest insert = m_backend->requestsTo("POST", u"/rest/v1/posts"_s).constFirst();
    QCOMPARE(insert.header("Prefer"), "return=representation"_ba);
    QCOMPARE(insert.header("Content-Type"), "application/json"_ba);
    QCOMPARE(insert.header("apikey"), FakeBackend::publishableKey);
    QCOMPARE(insert.header("Authorization"), "Bearer "_ba + session.accessToken.toUtf8());
    const FakeRequest select = m_backend->requestsTo("GET", u"/rest/v1/posts"_s).constFirst();
    QVERIFY(!select.hasHeader("Prefer"));
    QVERIFY(!select.hasHeader("Content-Type"));
    QCOMPARE(select.query.queryItemValue(u"id"_s), u"eq.7"_s);
}

// No one has signed in here, so both authorized calls must fail before anything is sent.
void tst_SupabaseClient::authorizedCallsNeedASession()
{
    m_backend->server().route("POST", u"/functions/v1/claim"_s).reply(FakeResponse::json(QJsonObject{{u"ok"_s, true}}));
    SupabaseClient::FunctionCall call;
    call.function = u"claim"_s;
    try {
        finish(m_client->functionRequest(call));
        QFAIL("an authorized call went out without a session");
    } catch (const SupabaseError &error) {
        QCOMPARE(error.kind(), SupabaseError::Kind::notSignedIn);
    }
    try {
        finish(m_client->restRequest(u"profiles"_s, "GET", {}, std::nullopt));
        QFAIL("a REST call went out without a session");
    } catch (const SupabaseError &error) {
        QCOMPARE(error.kind(), SupabaseError::Kind::notSignedIn);
    }
    QVERIFY(m_backend->server().requests().isEmpty());

    // A call marked as not authorized goes out without a session and without an Authorization
    // header.
    call.authorized = false;
    QCOMPARE(finish(m_client->functionRequest(call)), R"({"ok":true})"_ba);
    QVERIFY(!m_backend->server().requests().constFirst().hasHeader("Authorization"));
}

void tst_SupabaseClient::authAnswerBodies_data()
{
    QTest::addColumn<FakeResponse>("answer");
    // An empty expected object means the answer must fail to decode.
    QTest::addColumn<QByteArray>("object"); // empty: fails to decode

    // An empty body and a JSON array both read as an empty object; only text that is not JSON
    // fails.
    QTest::newRow("empty body") << FakeResponse::withStatus(200) << "{}"_ba;
    QTest::newRow("array") << FakeResponse::rawJson("[1,2]") << "{}"_ba;
    QTest::newRow("object") << FakeResponse::rawJson(R"({"a":"b"})") << R"({"a":"b"})"_ba;
    QTest::newRow("not JSON") << FakeResponse::text("<html>ok</html>") << QByteArray();
}

void tst_SupabaseClient::authAnswerBodies()
{
    QFETCH(FakeResponse, answer);
    QFETCH(QByteArray, object);
    m_backend->server().route("POST", u"/auth/v1/recover"_s).queue(answer);
    try {
        const QJsonObject result = finish(
            m_client->authRequest("POST", m_client->url(u"auth/v1/recover"_s), QJsonObject(), std::nullopt));
        // Compact serialization allows a byte comparison with the expected object.
        QCOMPARE(QJsonDocument(result).toJson(QJsonDocument::Compact), object);
    } catch (const DecodingError &) {
        QVERIFY(object.isEmpty());
    }
}

void tst_SupabaseClient::signUp_data()
{
    QTest::addColumn<bool>("confirmation");
    QTest::newRow("signed in at once") << false;
    QTest::newRow("confirmation required") << true;
}

// With confirmation required, sign-up returns without a session; otherwise it signs in at once and
// stores the session.
void tst_SupabaseClient::signUp()
{
    QFETCH(bool, confirmation);
    m_backend->setConfirmationRequired(confirmation);
    const SupabaseClient::SignUpResult result = finish(
        m_client->signUp(u"Lea@Example.fr"_s, u"secret-pass"_s, u" Léa "_s));
    QCOMPARE(result.confirmationRequired(), confirmation);
    QCOMPARE(result.email, u"Lea@Example.fr"_s);
    QCOMPARE(m_client->session().has_value(), !confirmation);
    // Holds in both rows, since both sides are nullopt when confirmation is required.
    QCOMPARE(storedSession(), m_client->session());

    const FakeRequest request = m_backend->requestsTo("POST", u"/auth/v1/signup"_s).constFirst();
    // Decoded fully so that the escaped redirect address compares as plain text.
    QCOMPARE(request.query.queryItemValue(u"redirect_to"_s, QUrl::FullyDecoded), u"vesko://auth-callback"_s);
    const QJsonObject body = request.json().object();
    QCOMPARE(body.value(u"email"_s).toString(), u"Lea@Example.fr"_s);
    QCOMPARE(body.value(u"data"_s).toObject().value(u"display_name"_s).toString(), u" Léa "_s);
    // The locale is sent as a two-letter code.
    QCOMPARE(body.value(u"data"_s).toObject().value(u"locale"_s).toString().size(), 2);
    QVERIFY(!request.hasHeader("Authorization"));
}

void tst_SupabaseClient::signInErrors_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("password");
    // Makes the fake backend use the OAuth form of its error bodies; the message the client
    // derives stays the same.
    QTest::addColumn<bool>("oauthBodies");
    QTest::addColumn<QString>("message");

    QTest::newRow("wrong password") << true << u"wrong"_s << false << u"E-mail ou mot de passe incorrect."_s;
    QTest::newRow("wrong password, OAuth body") << true << u"wrong"_s << true << u"E-mail ou mot de passe incorrect."_s;
    QTest::newRow("unconfirmed") << false << u"secret-pass"_s << false
                                 << u"Confirme ton adresse e-mail avant de te connecter."_s;
}

void tst_SupabaseClient::signInErrors()
{
    QFETCH(bool, confirmed);
    QFETCH(QString, password);
    QFETCH(bool, oauthBodies);
    QFETCH(QString, message);
    m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s, {}, confirmed);
    m_backend->setOAuthErrorBodies(oauthBodies);
    try {
        finish(m_client->signIn(u"lea@example.fr"_s, password));
        QFAIL("signed in");
    } catch (const SupabaseError &error) {
        // Every refusal here has status 400 and a French message from the client, and leaves no
        // session behind.
        QCOMPARE(error.status(), 400);
        QCOMPARE(error.message(), message);
    }
    QVERIFY(!m_client->session());
}

// The boundary sits at 60 s: with 60 s left the held session is still returned, with 59 s left it
// is refreshed, and so is a session that has already expired.
void tst_SupabaseClient::validSessionNearExpiry_data()
{
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("61 s left") << 61 << false;
    QTest::newRow("60 s left") << 60 << false;
    QTest::newRow("59 s left") << 59 << true;
    QTest::newRow("expired an hour ago") << -3600 << true;
}

void tst_SupabaseClient::validSessionNearExpiry()
{
    QFETCH(int, secondsLeft);
    QFETCH(bool, refreshed);
    const SupabaseSession first = signIn();
    leaveSeconds(secondsLeft);
    const SupabaseSession valid = finish(m_client->validSession());
    // One token request is the sign-in; a refresh adds a second.
    QCOMPARE(m_backend->requestsTo("POST", u"/auth/v1/token"_s).size(), refreshed ? 2 : 1);
    QCOMPARE(valid == first, !refreshed);
    QCOMPARE(*m_client->session(), valid);
    QCOMPARE(storedSession(), valid);
}

void tst_SupabaseClient::concurrentCallersShareOneRefresh()
{
    const SupabaseSession first = signIn();
    leaveSeconds(30);
    // Holding the token route keeps the refresh in flight, so the later callers find it running.
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold();
    StartedTask<SupabaseSession> a(m_client->validSession());
    StartedTask<SupabaseSession> b(m_client->validSession());
    StartedTask<SupabaseSession> c(m_client->validSession());
    // Three callers started, but only one refresh request reached the server.
    QTRY_COMPARE(m_backend->server().heldCount(), 1);
    // Callers arriving later still join the refresh in flight.
    StartedTask<SupabaseSession> d(m_client->validSession());
    // The wait gives a stray second refresh time to arrive before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(m_backend->server().heldCount(), 1);

    // New token requests are no longer held, and the one already held is answered.
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold(false);
    m_backend->server().release();
    for (const auto *task : {&a, &b, &c, &d}) {
        QVERIFY(task->wait());
        QVERIFY(task->succeeded());
        QCOMPARE(task->value(), a.value());
    }
    QVERIFY(a.value().refreshToken != first.refreshToken);
    QCOMPARE(m_backend->requestsTo("POST", u"/auth/v1/token"_s).size(), 2); // the sign-in and one refresh
    // The single refresh spent the refresh token of the first session.
    QCOMPARE(m_backend->requestsTo("POST", u"/auth/v1/token"_s)
                 .constLast()
                 .json()
                 .object()
                 .value(u"refresh_token"_s)
                 .toString(),
             first.refreshToken);
    QCOMPARE(storedSession(), a.value());

    // The refresh is over: a later call near expiry starts a new one.
    leaveSeconds(10);
    // With 10 s left and no refresh running, the call starts a new refresh, the third token
    // request in all.
    finish(m_client->validSession());
    QCOMPARE(m_backend->requestsTo("POST", u"/auth/v1/token"_s).size(), 3);
}

void tst_SupabaseClient::forcedRefreshIsTheSharedOne()
{
    // Without a session a forced refresh fails before any request is sent.
    QVERIFY_THROWS_EXCEPTION(SupabaseError, finish(m_client->refreshSession()));
    QVERIFY(m_backend->requestsTo("POST", u"/auth/v1/token"_s).isEmpty());

    // A forced refresh of a fresh session, a second one and a caller near expiry spend the refresh token once.
    const SupabaseSession first = signIn();
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold();
    StartedTask<SupabaseSession> a(m_client->refreshSession());
    StartedTask<SupabaseSession> b(m_client->refreshSession());
    // 5 s left, so this caller needs a refresh too and joins the one the forced calls started.
    leaveSeconds(5);
    StartedTask<SupabaseSession> c(m_client->validSession());
    QTRY_COMPARE(m_backend->server().heldCount(), 1);
    QTest::qWait(50);
    QCOMPARE(m_backend->server().heldCount(), 1);
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold(false);
    m_backend->server().release();
    for (const auto *task : {&a, &b, &c}) {
        QVERIFY(task->wait());
        QVERIFY(task->succeeded());
        QCOMPARE(task->value(), a.value());
    }
    // A forced refresh renews the session even though it was fresh when the call was made.
    QVERIFY(a.value().refreshToken != first.refreshToken);
    QCOMPARE(m_client->session(), a.value());
    QCOMPARE(m_backend->requestsTo("POST", u"/auth/v1/token"_s).size(), 2); // the sign-in and one refresh

    // Refused, it signs out like any refresh.
    m_backend->server().route("POST", u"/auth/v1/token"_s).queue(refusedRefresh(400));
    StartedTask<SupabaseSession> refused(m_client->refreshSession());
    QVERIFY(refused.wait());
    QCOMPARE(refused.errorAs<SupabaseError>()->kind(), SupabaseError::Kind::notSignedIn);
    QVERIFY(!m_client->session());
}

void tst_SupabaseClient::refusedRefreshSignsOut_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("400") << 400;
    QTest::newRow("401") << 401;
}

void tst_SupabaseClient::refusedRefreshSignsOut()
{
    QFETCH(int, status);
    signIn();
    leaveSeconds(5);
    // heldBack keeps the queued refusal until release, so the second caller joins the refresh
    // before it is refused.
    m_backend->server().route("POST", u"/auth/v1/token"_s).queue(refusedRefresh(status).heldBack());
    StartedTask<SupabaseSession> starter(m_client->validSession());
    StartedTask<SupabaseSession> joiner(m_client->validSession());
    QTRY_COMPARE(m_backend->server().heldCount(), 1);
    m_backend->server().release();
    QVERIFY(starter.wait());
    QVERIFY(joiner.wait());

    // The caller that started the refresh sees notSignedIn, while the caller that joined sees the
    // refusal itself as an api error with its status.
    QCOMPARE(starter.errorAs<SupabaseError>()->kind(), SupabaseError::Kind::notSignedIn);
    const std::optional<SupabaseError> joined = joiner.errorAs<SupabaseError>();
    QVERIFY(joined);
    QCOMPARE(joined->kind(), SupabaseError::Kind::api);
    QCOMPARE(joined->status(), status);
    QVERIFY(!m_client->session());
    // The refusal also removes the stored session from the keychain.
    QVERIFY(!m_keychain->items().contains(kSessionKey));
    QCOMPARE(m_backend->requestsTo("POST", u"/auth/v1/token"_s).size(), 2);
}

void tst_SupabaseClient::failedRefreshKeepsSession_data()
{
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<bool>("transport");
    // A server error, a connection dropped after 3 bytes and a success without tokens all fail the
    // refresh; only the dropped connection is a NetworkError.
    QTest::newRow("500") << FakeResponse::text("upstream down", 500) << false;
    QTest::newRow("connection cut") << FakeResponse::json(QJsonObject{{u"access_token"_s, u"x"_s}}).droppedAfter(3)
                                    << true;
    QTest::newRow("2xx without tokens") << FakeResponse::json(QJsonObject{{u"user"_s, QJsonObject()}}) << false;
}

void tst_SupabaseClient::failedRefreshKeepsSession()
{
    QFETCH(FakeResponse, answer);
    QFETCH(bool, transport);
    const SupabaseSession first = signIn();
    leaveSeconds(5);
    m_backend->server().route("POST", u"/auth/v1/token"_s).queue(answer);
    StartedTask<SupabaseSession> failed(m_client->validSession());
    QVERIFY(failed.wait());
    QVERIFY(failed.error());
    QCOMPARE(failed.errorAs<NetworkError>().has_value(), transport);
    // A refresh that fails without a refusal keeps the session both in memory and in the keychain.
    QCOMPARE(*m_client->session(), first);
    QCOMPARE(storedSession(), first);

    // The next call tries again and succeeds: sign-in, failed attempt and renewal make three token
    // requests.
    const SupabaseSession next = finish(m_client->validSession());
    QVERIFY(next.refreshToken != first.refreshToken);
    QCOMPARE(m_backend->requestsTo("POST", u"/auth/v1/token"_s).size(), 3);
}

void tst_SupabaseClient::signOutDuringRefreshStaysSignedOut()
{
    const SupabaseSession first = signIn();
    leaveSeconds(5);
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold();
    StartedTask<SupabaseSession> caller(m_client->validSession());
    QTRY_COMPARE(m_backend->server().heldCount(), 1);

    // Sign-out happens while the refresh waits for its answer.
    finish(m_client->signOut());
    QVERIFY(!m_client->session());
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold(false);
    m_backend->server().release();
    // The refresh answer that arrives after sign-out is discarded: the caller sees notSignedIn and
    // nothing is stored.
    QVERIFY(caller.wait());
    QCOMPARE(caller.errorAs<SupabaseError>()->kind(), SupabaseError::Kind::notSignedIn);
    QVERIFY(!m_client->session());
    QVERIFY(!m_keychain->items().contains(kSessionKey));
    // The logout was sent with the access token of the session held at that moment.
    QCOMPARE(m_backend->requestsTo("POST", u"/auth/v1/logout"_s).constFirst().header("Authorization"),
             "Bearer "_ba + first.accessToken.toUtf8());
}

void tst_SupabaseClient::newSignInOutlivesARefusedRefresh()
{
    signIn(u"old@example.fr"_s);
    leaveSeconds(5);
    // The held refusal is the next answer on the token route, so it goes to the old session's
    // refresh.
    m_backend->server().route("POST", u"/auth/v1/token"_s).queue(refusedRefresh(400).heldBack());
    StartedTask<SupabaseSession> caller(m_client->validSession());
    QTRY_COMPARE(m_backend->server().heldCount(), 1);

    // A new account signs in while the old session's refresh is still waiting.
    const SupabaseSession fresh = signIn(u"new@example.fr"_s);
    m_backend->server().release();
    QVERIFY(caller.wait());
    QCOMPARE(caller.errorAs<SupabaseError>()->kind(), SupabaseError::Kind::notSignedIn);
    // The late refusal of the old refresh does not sign out the new session.
    QCOMPARE(*m_client->session(), fresh);
    QCOMPARE(storedSession(), fresh);
}

void tst_SupabaseClient::lateSignInAfterSignOutHoldsNothing()
{
    m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
    // The sign-in's token request is held, so the sign-out below happens before its answer
    // arrives.
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold();
    StartedTask<SupabaseSession> late(m_client->signIn(u"lea@example.fr"_s, u"secret-pass"_s));
    QTRY_COMPARE(m_backend->server().heldCount(), 1);
    finish(m_client->signOut());
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold(false);
    m_backend->server().release();
    QVERIFY(late.wait());
    // The sign-in answer that arrives after sign-out is dropped: the caller sees notSignedIn and
    // nothing is stored.
    QCOMPARE(late.errorAs<SupabaseError>()->kind(), SupabaseError::Kind::notSignedIn);
    QVERIFY(!m_client->session());
    QVERIFY(!m_keychain->items().contains(kSessionKey));
}

void tst_SupabaseClient::updateUser()
{
    const SupabaseSession first = signIn();
    const QString id = first.user.id;

    // A change of password alone sends only the password and leaves the profile row alone.
    finish(m_client->updateUser(std::nullopt, u"another-pass"_s));
    QCOMPARE(m_backend->requestsTo("PUT", u"/auth/v1/user"_s).constLast().body, R"({"password":"another-pass"})"_ba);
    QVERIFY(m_backend->requestsTo("PATCH", u"/rest/v1/profiles"_s).isEmpty());
    QCOMPARE(m_backend->user(id)->password, u"another-pass"_s);

    // A new display name keeps the same access token and updates the session in memory and in the
    // keychain.
    const SupabaseSession renamed = finish(m_client->updateUser(u"Léa M."_s, std::nullopt));
    QCOMPARE(renamed.user.displayName, u"Léa M."_s);
    QCOMPARE(renamed.accessToken, first.accessToken);
    QCOMPARE(storedSession(), renamed);
    const QJsonObject data = m_backend->requestsTo("PUT", u"/auth/v1/user"_s).constLast().json().object();
    // The user update then carries only the data object, and a PATCH writes the name to the
    // profile row with this user's id.
    QCOMPARE(data.keys(), QStringList{u"data"_s});
    QCOMPARE(data.value(u"data"_s).toObject().value(u"display_name"_s).toString(), u"Léa M."_s);
    const FakeRequest patch = m_backend->requestsTo("PATCH", u"/rest/v1/profiles"_s).constFirst();
    QCOMPARE(patch.query.queryItemValue(u"id"_s), u"eq."_s + id);
    QCOMPARE(patch.body, R"({"display_name":"Léa M."})"_ba);
    QCOMPARE(m_backend->profile(id).value(u"display_name"_s).toString(), u"Léa M."_s);

    // The profile row is best effort.
    m_backend->server().route("PATCH", u"/rest/v1/profiles"_s).queue(FakeResponse::text("down", 503));
    // The profile row's refusal does not fail the update: the new name is still returned.
    QCOMPARE(finish(m_client->updateUser(u"Léa"_s, std::nullopt)).user.displayName, u"Léa"_s);
}

void tst_SupabaseClient::completeAuth_data()
{
    // The link's token placeholders are replaced with a session the fake backend issued for the
    // user.
    QTest::addColumn<QString>("link"); // {access} and {refresh} stand for valid tokens
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("expiresIn");     // seconds, when signed in
    QTest::addColumn<QString>("errorCode"); // non-empty: the link carries an error

    // A session starts at m_now, lasting the link's expires_in or 3600 s when that value is
    // missing or unusable.
    QTest::newRow("tokens in the fragment")
        << u"vesko://auth-callback#access_token={access}&refresh_token={refresh}&expires_in=7200&type=signup"_s << true
        << 7200 << QString();
    // The fragment is read in preference to the query, so the bad access token in the query is
    // ignored.
    QTest::newRow("fragment before query")
        << u"vesko://auth-callback?access_token=bad#access_token={access}&refresh_token={refresh}"_s << true << 3600
        << QString();
    QTest::newRow("tokens in the query") << u"vesko://auth-callback?refresh_token={refresh}&access_token={access}"_s
                                         << true << 3600 << QString();
    // An empty fragment is still read instead of the query, so the query's tokens give no session.
    QTest::newRow("query tokens, empty fragment")
        << u"vesko://auth-callback?access_token={access}&refresh_token={refresh}#"_s << false << 0 << QString();
    // Of repeated names the last one counts.
    QTest::newRow("repeated names: last wins")
        << u"vesko://auth-callback#access_token=stale&refresh_token={refresh}&access_token={access}"_s << true << 3600
        << QString();
    // Empty parts and a part that starts with "=" are skipped; expires_in values of "abc", "inf"
    // and "1e300" all fall back to 3600 s.
    QTest::newRow("leading equals and empty parts")
        << u"vesko://auth-callback#&&=access_token={access}&refresh_token={refresh}&expires_in=abc"_s << true << 3600
        << QString();
    QTest::newRow("expires_in infinite")
        << u"vesko://auth-callback#access_token={access}&refresh_token={refresh}&expires_in=inf"_s << true << 3600
        << QString();
    QTest::newRow("expires_in beyond any date")
        << u"vesko://auth-callback#access_token={access}&refresh_token={refresh}&expires_in=1e300"_s << true << 3600
        << QString();
    // Without both tokens the link gives no session and sends nothing.
    QTest::newRow("no refresh token") << u"vesko://auth-callback#access_token={access}&refresh_token="_s << false << 0
                                      << QString();
    QTest::newRow("no tokens") << u"vesko://auth-callback#type=signup"_s << false << 0 << QString();
    // Error details are read from either part; "+" and %20 both decode as spaces, and "-" stands
    // for an error with no code.
    QTest::newRow("error, words joined by +")
        << u"vesko://auth-callback#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid"_s
        << false << 0 << u"otp_expired"_s;
    QTest::newRow("error, encoded spaces, no code")
        << u"vesko://auth-callback?error_description=Email%20link%20is%20invalid"_s << false << 0 << u"-"_s;
}

void tst_SupabaseClient::completeAuth()
{
    QFETCH(QString, link);
    QFETCH(bool, signedIn);
    QFETCH(int, expiresIn);
    QFETCH(QString, errorCode);
    const QString id = m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s);
    const QJsonObject issued = m_backend->issueSession(id);
    // Puts the issued tokens in place of the placeholders.
    link.replace(u"{access}"_s, issued.value(u"access_token"_s).toString())
        .replace(u"{refresh}"_s, issued.value(u"refresh_token"_s).toString());

    try {
        const std::optional<SupabaseSession> session = finish(m_client->completeAuth(QUrl(link)));
        QVERIFY(errorCode.isEmpty());
        QCOMPARE(session.has_value(), signedIn);
        QCOMPARE(m_client->session(), session);
        if (session) {
            QCOMPARE(session->user.id, id);
            QCOMPARE(session->accessToken, issued.value(u"access_token"_s).toString());
            // A row's expiresIn is counted from m_now, for example 7200 s after noon of the fixed
            // date.
            QCOMPARE(session->expiresAt, m_now.addSecs(expiresIn));
            QCOMPARE(storedSession(), session);
        } else {
            // A link that gives no session sends no request at all.
            QVERIFY(m_backend->server().requests().isEmpty());
        }
    } catch (const SupabaseError &error) {
        QVERIFY2(!errorCode.isEmpty(), qPrintable(error.toString()));
        QCOMPARE(error.kind(), SupabaseError::Kind::api);
        QCOMPARE(error.status(), 400);
        // An error without error_code has no code, which value_or turns into "-".
        QCOMPARE(error.code().value_or(u"-"_s), errorCode);
        QCOMPARE(error.message(), u"Email link is invalid"_s);
        QVERIFY(!m_client->session());
    }
}

void tst_SupabaseClient::linkOfAnotherUserIsRefused()
{
    // The account signed in before the foreign link arrives.
    const SupabaseSession mine = signIn(u"lea@example.fr"_s);
    const QString other = m_backend->addUser(u"intruder@example.fr"_s, u"secret-pass"_s);
    const QJsonObject issued = m_backend->issueSession(other);
    const QUrl link(u"vesko://auth-callback#access_token=%1&refresh_token=%2"_s.arg(
        issued.value(u"access_token"_s).toString(), issued.value(u"refresh_token"_s).toString()));
    try {
        finish(m_client->completeAuth(link));
        QFAIL("another account's link replaced the signed-in one");
    } catch (const SupabaseError &error) {
        // A link issued for another account is refused, and the session held stays in memory and
        // in the keychain.
        QCOMPARE(error.kind(), SupabaseError::Kind::otherAccountLink);
        QVERIFY(error.message().contains(u"autre compte"_s));
    }
    QCOMPARE(*m_client->session(), mine);
    QCOMPARE(storedSession(), mine);

    // A link of the same user (a recovery link, say) is taken.
    const QJsonObject again = m_backend->issueSession(mine.user.id);
    const QUrl own(u"vesko://auth-callback#access_token=%1&refresh_token=%2&type=recovery"_s.arg(
        again.value(u"access_token"_s).toString(), again.value(u"refresh_token"_s).toString()));
    // A link for the account already signed in is taken and replaces the refresh token.
    QCOMPARE(finish(m_client->completeAuth(own))->refreshToken, again.value(u"refresh_token"_s).toString());
}

void tst_SupabaseClient::signOut()
{
    // Nobody signed in: nothing is sent, the item goes anyway.
    m_keychain->save(u"left over"_s, kSessionKey);
    finish(m_client->signOut());
    QVERIFY(m_backend->server().requests().isEmpty());
    QVERIFY(!m_keychain->items().contains(kSessionKey));

    // Offline: the local sign-out stands.
    const SupabaseSession session = signIn();
    // droppedAfter(0) cuts the logout connection with no answer, as when offline.
    m_backend->server().route("POST", u"/auth/v1/logout"_s).queue(FakeResponse::withStatus(204).droppedAfter(0));
    // Local sign-out still happens: no session remains and the keychain item is gone.
    finish(m_client->signOut());
    QVERIFY(!m_client->session());
    QVERIFY(!m_keychain->items().contains(kSessionKey));
    const FakeRequest logout = m_backend->requestsTo("POST", u"/auth/v1/logout"_s).constFirst();
    // The logout sends an empty JSON object with the session's bearer token.
    QCOMPARE(logout.body, "{}"_ba);
    QCOMPARE(logout.header("Authorization"), "Bearer "_ba + session.accessToken.toUtf8());
}

void tst_SupabaseClient::sessionFoundAtLaunch()
{
    const SupabaseSession session = signIn();
    // A new client takes up the session found in the keychain.
    makeClient();
    QCOMPARE(m_client->session(), session);

    // Text that is not in the stored form gives no session and sends no request.
    m_keychain->save(u"{not the stored form}"_s, kSessionKey);
    makeClient();
    QVERIFY(!m_client->session());
    QCOMPARE(m_backend->server().requests().size(), 1); // only the first sign-in
}

void tst_SupabaseClient::deleteAccount()
{
    const SupabaseSession session = signIn();
    try {
        // A wrong confirmation is refused with status 400 and the session is kept.
        finish(m_client->deleteAccount(u"someone@else.fr"_s));
        QFAIL("deleted with a wrong confirmation");
    } catch (const SupabaseError &error) {
        QCOMPARE(error.status(), 400);
        QCOMPARE(error.message(), u"La confirmation ne correspond pas à l'adresse du compte."_s);
    }
    QCOMPARE(*m_client->session(), session);

    // Spaces and a tab around the address are trimmed before it is sent, as the body below shows.
    finish(m_client->deleteAccount(u"  lea@example.fr\t"_s));
    const FakeRequest request = m_backend->requestsTo("POST", u"/functions/v1/delete-account"_s).constLast();
    QCOMPARE(request.body, R"({"confirm":"lea@example.fr"})"_ba);
    QCOMPARE(request.header("Content-Type"), "application/json"_ba);
    // After deletion the account is gone from the backend, and the session is gone from memory and
    // the keychain.
    QVERIFY(!m_backend->user(session.user.id));
    QVERIFY(!m_client->session());
    QVERIFY(!m_keychain->items().contains(kSessionKey));
}

void tst_SupabaseClient::clientGoneWhileRequestsRun()
{
    signIn();
    // heldBack holds the function's answer, so this call is still running when the client is
    // destroyed.
    m_backend->server().route("POST", u"/functions/v1/slow"_s).queue(FakeResponse::json(QJsonObject()).heldBack());
    SupabaseClient::FunctionCall call;
    call.function = u"slow"_s;
    StartedTask<QByteArray> function(m_client->functionRequest(call));
    QTRY_COMPARE(m_backend->server().heldCount(), 1);
    // With 5 s left, the two callers below need a refresh, whose request is also held.
    leaveSeconds(5);
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold();
    StartedTask<SupabaseSession> starter(m_client->validSession());
    StartedTask<SupabaseSession> joiner(m_client->validSession());
    // Two held requests: the slow function call and the one shared refresh.
    QTRY_COMPARE(m_backend->server().heldCount(), 2);

    // Every caller ends with an error instead of waiting forever, and no coroutine resumes on the gone client.
    m_client.reset();
    QVERIFY(function.wait(60000));
    QVERIFY(starter.wait(60000));
    QVERIFY(joiner.wait(60000));
    // Each of the three callers, whether it started a request or joined one, ends with a cancelled
    // request.
    for (const std::exception_ptr &error : {function.error(), starter.error(), joiner.error()}) {
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const NetworkError &failure) {
            QCOMPARE(failure.kind(), NetworkError::Kind::cancelled);
        } catch (...) {
            QFAIL("another failure than a cancelled request");
        }
    }
    // Answers that arrive afterwards find nothing to resume.
    m_backend->server().route("POST", u"/auth/v1/token"_s).hold(false);
    m_backend->server().release();
    QTest::qWait(100);
    // The keychain item still holds a session after the late answers arrive.
    QVERIFY(storedSession());
}

void tst_SupabaseClient::unauthorizedCallRenewsTheSessionOnce_data()
{
    QTest::addColumn<bool>("rest");
    QTest::addColumn<int>("refusals");      // 401 answers before the route answers 200
    QTest::addColumn<int>("refreshStatus"); // 0: the renewal succeeds
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("outcome"); // "ok", "api" (the 401 itself) or "notSignedIn"
    // Each case is run once for a function call and once for a REST table.
    for (const bool rest : {false, true}) {
        const char *route = rest ? "table" : "function";
        // The server finds the token expired while the clock here says it is not.
        QTest::addRow("%s, renewed and sent again", route) << rest << 1 << 0 << 2 << u"ok"_s;
        // Renewed once only: a second refusal is reported as it is.
        QTest::addRow("%s, refused again", route) << rest << 2 << 0 << 2 << u"api"_s;
        // A refused renewal ends the call after its first send and signs out.
        QTest::addRow("%s, renewal refused", route) << rest << 1 << 400 << 1 << u"notSignedIn"_s;
    }
}

void tst_SupabaseClient::unauthorizedCallRenewsTheSessionOnce()
{
    QFETCH(bool, rest);
    QFETCH(int, refusals);
    QFETCH(int, refreshStatus);
    QFETCH(int, calls);
    QFETCH(QString, outcome);
    const SupabaseSession first = signIn();
    const QString path = rest ? u"/rest/v1/notes"_s : u"/functions/v1/cloud-sync/posts"_s;
    // The route answers `refusals` times with 401 and then with 200. With 2 refusals, the send
    // made with the renewed token is refused as well, and that 401 is reported.
    m_backend->server()
        .route("GET", path)
        .queue(FakeResponse::json(QJsonObject{{u"code"_s, u"unauthorized"_s}, {u"message"_s, u"JWT expired"_s}}, 401),
               refusals)
        .reply(FakeResponse::json(QJsonObject{{u"posts"_s, QJsonArray()}}));
    // A nonzero status makes the renewal itself be refused.
    if (refreshStatus != 0)
        m_backend->server().route("POST", u"/auth/v1/token"_s).queue(refusedRefresh(refreshStatus));

    std::exception_ptr failure;
    try {
        if (rest) {
            finish(m_client->restRequest(u"notes"_s, "GET", {}, std::nullopt));
        } else {
            SupabaseClient::FunctionCall call;
            call.function = u"cloud-sync"_s;
            call.action = u"posts"_s;
            call.method = "GET";
            finish(m_client->functionRequest(std::move(call)));
        }
    } catch (...) {
        failure = std::current_exception();
    }

    const QList<FakeRequest> sent = m_backend->requestsTo("GET", path);
    QCOMPARE(sent.size(), calls);
    // Each row makes exactly one renewal after the sign-in, so a second 401 is not renewed again.
    QCOMPARE(m_backend->requestsTo("POST", u"/auth/v1/token"_s).size(), 2); // the sign-in, then one renewal
    // The first send always carries the token from the sign-in.
    QCOMPARE(sent.constFirst().header("Authorization"), "Bearer "_ba + first.accessToken.toUtf8());
    // When the call was sent twice, the second send carries the renewed token, which differs from
    // the first.
    if (calls == 2) {
        QVERIFY(m_client->session());
        QCOMPARE(sent.constLast().header("Authorization"), "Bearer "_ba + m_client->session()->accessToken.toUtf8());
        QVERIFY(m_client->session()->accessToken != first.accessToken);
    }
    if (outcome == u"ok") {
        QVERIFY(!failure);
        return;
    }
    QVERIFY(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const SupabaseError &error) {
        QCOMPARE(error.kind(), outcome == u"api" ? SupabaseError::Kind::api : SupabaseError::Kind::notSignedIn);
        if (outcome == u"api")
            QCOMPARE(error.status(), 401);
        else
            QVERIFY(!m_client->session());
    } catch (...) {
        QFAIL("not a SupabaseError");
    }
}

VESKO_TEST_MAIN(tst_SupabaseClient)
#include "tst_SupabaseClient.moc"
