// The connection hand-offs through the backend: the state, the start address, the callback check, the claim and
// the strict decoding of the four networks' records.
#include "BackendFixture.h"

#include "backend/DecodingError.h"
#include "backend/SupabaseError.h"
#include "model/social/SocialError.h"
#include "publishing/platforms/LinkedInServerAuth.h"
#include "publishing/platforms/MetaServerAuth.h"
#include "publishing/platforms/OAuthHandoff.h"
#include "publishing/platforms/TikTokServerAuth.h"
#include "publishing/platforms/XServerAuth.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// A fixed 43-character state, the length makeState produces, used where the callback must match a
// known value.
const QString kState = u"Zm9vYmFyLWJhei1xdXgtc3RhdGUtZm9yLXRlc3RzLWFh"_s.left(43);

QJsonObject parse(const char *json)
{
    // Returns an empty object when the text is not a JSON object.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Message of the oauth error the check throws, or nothing when it passes.
std::optional<QString> callbackFailure(const QUrl &callback, const QString &state)
{
    try {
        OAuthHandoff::checkCallback(callback, state);
    } catch (const SocialError &error) {
        // Another kind of SocialError becomes a distinct text, so a row expecting an oauth detail
        // fails visibly instead of matching.
        if (error.kind() != SocialError::Kind::oauth)
            return u"not an oauth error: "_s + error.toString();
        return error.detail();
    }
    // Reached only when checkCallback returns without throwing.
    return std::nullopt;
}

} // namespace

// There is no init or cleanup: each test builds its own BackendFixture, so fake backends and
// queued records never cross tests.
class tst_OAuthHandoff : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stateIsFreshBase64Url();
    void failingRandomSourceStartsNothing_data();
    void failingRandomSourceStartsNothing();
    void startAddress_data();
    void startAddress();
    void callbackCheck_data();
    void callbackCheck();
    void queryItemValueTakesTheFirstOccurrence();
    void claimRequest();
    void refusedCallbackSendsNoClaim();
    void claimOfUnknownStateIsTheBackendError();
    void records_data();
    void records();
};

// Twenty states must each match the 43-character URL-safe alphabet, and all twenty must differ. A
// fixed source then pins the exact encoding.
void tst_OAuthHandoff::stateIsFreshBase64Url()
{
    QSet<QString> seen;
    const QRegularExpression alphabet(u"^[A-Za-z0-9_-]{43}$"_s);
    for (int i = 0; i < 20; ++i) {
        const QString state = OAuthHandoff::makeState(systemSecureRandom());
        QVERIFY2(alphabet.match(state).hasMatch(), qPrintable(state));
        seen.insert(state);
    }
    QCOMPARE(seen.size(), 20);
    // The same bytes as standard Base64 with "+/" swapped and "=" dropped.
    const QByteArray bytes = QByteArray::fromHex("fbff00fe" + QByteArray(56, 'a'));
    // Ignores the requested size and always returns the same bytes.
    const SecureRandom fixed = [bytes](qsizetype) { return std::optional<QByteArray>(bytes); };
    QString expected = QString::fromLatin1(bytes.toBase64());
    expected.replace(u'+', u'-').replace(u'/', u'_').remove(u'=');
    QCOMPARE(OAuthHandoff::makeState(fixed), expected);
}

void tst_OAuthHandoff::failingRandomSourceStartsNothing_data()
{
    QTest::addColumn<SecureRandom>("random");
    QTest::newRow("source fails") << SecureRandom([](qsizetype) { return std::optional<QByteArray>(); });
    QTest::newRow("all zero") << SecureRandom([](qsizetype n) { return std::optional<QByteArray>(QByteArray(n, 0)); });
    QTest::newRow("too short") << SecureRandom([](qsizetype) { return std::optional<QByteArray>("abc"); });
}

void tst_OAuthHandoff::failingRandomSourceStartsNothing()
{
    QFETCH(SecureRandom, random);
    BackendFixture fixture;
    try {
        MetaServerAuth::start(*fixture.client, random);
        QFAIL("a hand-off started without a secure state");
    } catch (const SocialError &error) {
        QCOMPARE(error.kind(), SocialError::Kind::oauth);
        // Each is reported as an oauth error whose message starts with the interruption sentence;
        // no backend request is made.
        QVERIFY(error.message().startsWith(u"Connexion interrompue : "_s));
    }
    QVERIFY(fixture.backend.server().requests().isEmpty());
}

void tst_OAuthHandoff::startAddress_data()
{
    QTest::addColumn<QString>("function");
    QTest::newRow("meta") << u"meta-oauth"_s;
    QTest::newRow("linkedin") << u"linkedin-oauth"_s;
    QTest::newRow("tiktok") << u"tiktok-oauth"_s;
    QTest::newRow("x") << u"x-oauth"_s;
}

void tst_OAuthHandoff::startAddress()
{
    QFETCH(QString, function);
    BackendFixture fixture;
    XServerAuth x(*fixture.client, fixture.keychain);
    const TikTokServerAuth tiktok(*fixture.client);
    // Starters keyed by function name, so one test body covers all four networks. Meta and
    // LinkedIn start through static calls, TikTok and X through instances, and X also takes the
    // keychain.
    const QHash<QString, std::function<HandoffStart()>> starts{
        {u"meta-oauth"_s, [&] { return MetaServerAuth::start(*fixture.client); }},
        {u"linkedin-oauth"_s, [&] { return LinkedInServerAuth::start(*fixture.client); }},
        {u"tiktok-oauth"_s, [&] { return tiktok.start(); }},
        {u"x-oauth"_s, [&] { return x.start(); }},
    };
    const HandoffStart started = starts.value(function)();
    QCOMPARE(started.state.size(), 43);
    const QUrl expected = fixture.backend.server().url(
        u"/functions/v1/%1/start?state=%2"_s.arg(function, started.state));
    // The address is the fake backend's /functions/v1/<function>/start with the state as the only
    // query item.
    QCOMPARE(started.address, expected);
    // The textual form is checked too, so the state must appear unencoded at the very end.
    QVERIFY(started.address.toString().endsWith(u"/start?state="_s + started.state));
}

void tst_OAuthHandoff::callbackCheck_data()
{
    // Each row's query has %1 replaced by kState; failure is the expected detail of the oauth
    // error.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("failure"); // empty: the check passes; "-": fails with an empty message
    // The detail used for every state problem: missing, empty, valueless or different.
    const QString invalid = u"état de sécurité invalide"_s;
    QTest::newRow("ok") << u"state=%1&status=ok"_s << QString();
    QTest::newRow("ok with a message") << u"status=ok&message=ignored&state=%1"_s << QString();
    QTest::newRow("no state") << u"status=ok"_s << invalid;
    QTest::newRow("empty state") << u"state=&status=ok"_s << invalid;
    QTest::newRow("valueless state") << u"state&status=ok"_s << invalid;
    QTest::newRow("other state, status ok") << u"state=stale&status=ok"_s << invalid;
    // The state is checked first, so a wrong state reports the state error even when status says
    // error.
    QTest::newRow("state checked before status") << u"state=stale&status=error&message=non"_s << invalid;
    // Only the first state item counts: a stale first value fails even though the right one
    // follows.
    QTest::newRow("first state wins") << u"state=stale&state=%1&status=ok"_s << invalid;
    QTest::newRow("second state ignored") << u"state=%1&state=stale&status=ok"_s << QString();
    // status must be exactly lowercase "ok"; any other value, a missing status or a valueless
    // status is refused.
    QTest::newRow("OK in capitals") << u"state=%1&status=OK"_s << u"refusé"_s;
    QTest::newRow("no status") << u"state=%1"_s << u"refusé"_s;
    QTest::newRow("valueless status") << u"state=%1&status"_s << u"refusé"_s;
    QTest::newRow("error with message") << u"state=%1&status=error&message=access%20denied"_s << u"access denied"_s;
    // Percent escapes in message are decoded, but "+" is not turned into a space.
    QTest::newRow("plus stays plus") << u"state=%1&status=error&message=a+b"_s << u"a+b"_s;
    QTest::newRow("empty message") << u"state=%1&status=error&message="_s << u"-"_s;
    // A valueless message falls back to the generic refusal, while an empty one gives an empty
    // detail.
    QTest::newRow("valueless message") << u"state=%1&status=error&message"_s << u"refusé"_s;
}

void tst_OAuthHandoff::callbackCheck()
{
    QFETCH(QString, query);
    QFETCH(QString, failure);
    QUrl callback(u"vesko://auth-callback"_s);
    // StrictMode sets the query exactly as written; only rows containing %1 get the real state.
    callback.setQuery(query.contains(u"%1"_s) ? query.arg(kState) : query, QUrl::StrictMode);
    const std::optional<QString> outcome = callbackFailure(callback, kState);
    if (failure.isEmpty())
        QCOMPARE(outcome, std::nullopt);
    else
        QCOMPARE(outcome, std::optional<QString>(failure == u"-"_s ? QString() : failure));
    if (failure == u"-"_s) {
        // The user still reads a whole sentence, with nothing after it.
        try {
            OAuthHandoff::checkCallback(callback, kState);
        } catch (const SocialError &error) {
            QCOMPARE(error.message(), u"Connexion interrompue."_s);
        }
    }
}

void tst_OAuthHandoff::queryItemValueTakesTheFirstOccurrence()
{
    // The first "a" has no value while the later one does; the lookup must still return no value,
    // because the first occurrence decides.
    const QList<CallbackQueryItem> items{{u"a"_s, std::nullopt}, {u"a"_s, u"later"_s}, {u"b"_s, u""_s}};
    QCOMPARE(OAuthHandoff::queryItemValue(u"a"_s, items), std::nullopt);
    // An empty value is returned as an empty string, which is distinct from an absent item.
    QCOMPARE(OAuthHandoff::queryItemValue(u"b"_s, items), std::optional<QString>(QString()));
    QCOMPARE(OAuthHandoff::queryItemValue(u"c"_s, items), std::nullopt);
    // A default QUrl gives no items at all.
    QVERIFY(OAuthHandoff::queryItems(QUrl()).isEmpty());
}

void tst_OAuthHandoff::claimRequest()
{
    BackendFixture fixture;
    fixture.signIn(); // a session exists, and must still not be sent
    // authorise registers the record that the fake functions will hand back when this state is
    // claimed.
    const HandoffStart started = MetaServerAuth::start(*fixture.client);
    fixture.functions.authorise(u"meta-oauth"_s, started.state,
                                parse(R"({"user":{"id":"u1","name":"Léa"},"pages":[]})"));
    const MetaHandoff handoff = finish(
        MetaServerAuth::handleCallback(FakeHandoffFunctions::callback(started.state), started.state, *fixture.client));
    QCOMPARE(handoff.user.name, u"Léa"_s);
    const QList<FakeRequest> claims = fixture.functions.claims(u"meta-oauth"_s);
    QCOMPARE(claims.size(), 1);
    QCOMPARE(claims[0].header("apikey"), FakeBackend::publishableKey);
    QCOMPARE(claims[0].header("Content-Type"), "application/json");
    QVERIFY(!claims[0].hasHeader("Authorization"));
    // The claim body carries only the state, as JSON; apikey and Content-Type are set, and no
    // query items are added.
    QCOMPARE(claims[0].body, "{\"state\":\"" + started.state.toLatin1() + "\"}");
    QVERIFY(claims[0].query.isEmpty());
}

void tst_OAuthHandoff::refusedCallbackSendsNoClaim()
{
    BackendFixture fixture;
    const HandoffStart started = MetaServerAuth::start(*fixture.client);
    fixture.functions.authorise(u"meta-oauth"_s, started.state, parse(R"({"user":{"id":"u","name":"n"},"pages":[]})"));
    const auto task = start(
        MetaServerAuth::handleCallback(FakeHandoffFunctions::callback(u"forged"_s), started.state, *fixture.client));
    QVERIFY(task.wait());
    QCOMPARE(task.errorAs<SocialError>()->detail(), u"état de sécurité invalide"_s);
    QVERIFY(fixture.backend.server().requests().isEmpty());
}

void tst_OAuthHandoff::claimOfUnknownStateIsTheBackendError()
{
    BackendFixture fixture;
    const QString state = OAuthHandoff::makeState(systemSecureRandom());
    const XServerAuth x(*fixture.client, fixture.keychain);
    // The state is well formed but was never authorised, so the backend's 404 is what the task
    // fails with.
    const auto task = start(x.handleCallback(FakeHandoffFunctions::callback(state), state));
    QVERIFY(task.wait());
    const std::optional<SupabaseError> error = task.errorAs<SupabaseError>();
    QVERIFY(error);
    QCOMPARE(error->status(), 404);
    // The failure stays a SupabaseError carrying the backend's status and message rather than
    // being wrapped in a social error.
    QCOMPARE(error->serverMessage(), u"Autorisation introuvable ou déjà utilisée"_s);
}

void tst_OAuthHandoff::records_data()
{
    // missing is the member path that a DecodingError detail must contain, and summary is the text
    // records() builds when decoding succeeds.
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("missing"); // the member a decoding error names; empty when the record decodes
    QTest::addColumn<QString>("summary");

    QTest::newRow("meta, no pages") << u"meta-oauth"_s << R"({"user":{"id":"u1","name":"Léa"},"pages":[]})"_ba
                                    << QString() << u"u1 Léa pages=0"_s;
    // Unknown members such as "extra" and a null picture_url are accepted; a page without
    // instagram shows as "ig=-".
    QTest::newRow("meta, page without instagram")
        << u"meta-oauth"_s
        << R"({"user":{"id":"u1","name":"Léa"},"pages":[{"id":"p1","name":"Café","access_token":"tok","picture_url":null}],"extra":1})"_ba
        << QString() << u"u1 Léa pages=1 p1 tok ig=-"_s;
    QTest::newRow("meta, page with instagram")
        << u"meta-oauth"_s
        << R"({"user":{"id":"u1","name":"Léa"},"pages":[{"id":"p1","name":"Café","access_token":"tok","instagram":{"id":"ig1","username":"cafe"}}]})"_ba
        << QString() << u"u1 Léa pages=1 p1 tok ig=ig1 cafe"_s;
    // A page without access_token is rejected, and the error names its position, pages[0].
    QTest::newRow("meta, page without token")
        << u"meta-oauth"_s << R"({"user":{"id":"u1","name":"Léa"},"pages":[{"id":"p1","name":"Café"}]})"_ba
        << u"pages[0].access_token"_s << QString();
    QTest::newRow("meta, pages null") << u"meta-oauth"_s << R"({"user":{"id":"u1","name":"Léa"},"pages":null})"_ba
                                      << u"pages"_s << QString();
    // Types are strict: a numeric user.id is rejected rather than converted.
    QTest::newRow("meta, user id a number")
        << u"meta-oauth"_s << R"({"user":{"id":1,"name":"Léa"},"pages":[]})"_ba << u"user.id"_s << QString();

    const QByteArray linkedIn =
        R"({"accessToken":"li","expiresIn":5184000,"member":{"id":"m1","name":"Léa"},"organizations":[{"id":"o1","name":"Org"}]})";
    // refreshToken is optional for LinkedIn and shown as "-" when absent.
    QTest::newRow("linkedin") << u"linkedin-oauth"_s << linkedIn << QString() << u"li 5184000 refresh=- m1 orgs=1"_s;
    QTest::newRow("linkedin, no expiresIn")
        << u"linkedin-oauth"_s << R"({"accessToken":"li","member":{"id":"m1","name":"Léa"},"organizations":[]})"_ba
        << u"expiresIn"_s << QString();
    // expiresIn must be a whole number, so 1.5 is rejected just like a missing value.
    QTest::newRow("linkedin, expiresIn with fraction")
        << u"linkedin-oauth"_s
        << R"({"accessToken":"li","expiresIn":1.5,"member":{"id":"m1","name":"Léa"},"organizations":[]})"_ba
        << u"expiresIn"_s << QString();
    QTest::newRow("linkedin, organization without name")
        << u"linkedin-oauth"_s
        << R"({"accessToken":"li","expiresIn":1,"member":{"id":"m1","name":"Léa"},"organizations":[{"id":"o1"}]})"_ba
        << u"organizations[0].name"_s << QString();

    const QByteArray tikTok =
        R"({"accessToken":"tt","refreshToken":"tr","expiresIn":86400,"openId":"open","user":{"displayName":"Léa"}})";
    // creator and refreshExpiresIn are optional; refreshToken is required, as the next rows show.
    QTest::newRow("tiktok, no creator nor refresh lifetime")
        << u"tiktok-oauth"_s << tikTok << QString() << u"tt tr open Léa creator=-"_s;
    QTest::newRow("tiktok, creator")
        << u"tiktok-oauth"_s
        << R"({"accessToken":"tt","refreshToken":"tr","expiresIn":86400,"refreshExpiresIn":31536000,"openId":"open","user":{"displayName":"Léa"},"creator":{"privacyLevelOptions":["PUBLIC_TO_EVERYONE"],"maxVideoPostDurationSec":600}})"_ba
        << QString() << u"tt tr open Léa creator=PUBLIC_TO_EVERYONE 600"_s;
    QTest::newRow("tiktok, no refresh token")
        << u"tiktok-oauth"_s
        << R"({"accessToken":"tt","expiresIn":86400,"openId":"open","user":{"displayName":"Léa"}})"_ba
        << u"refreshToken"_s << QString();
    // A non-text privacy option is reported with its index, creator.privacyLevelOptions[0].
    QTest::newRow("tiktok, privacy options not texts")
        << u"tiktok-oauth"_s
        << R"({"accessToken":"tt","refreshToken":"tr","expiresIn":1,"openId":"o","user":{"displayName":"L"},"creator":{"privacyLevelOptions":[1]}})"_ba
        << u"creator.privacyLevelOptions[0]"_s << QString();

    // For X, refreshToken is optional but user.username is required.
    QTest::newRow("x, no refresh token")
        << u"x-oauth"_s
        << R"({"accessToken":"xa","expiresIn":7200,"user":{"id":"42","username":"lea","name":"Léa"}})"_ba << QString()
        << u"xa refresh=- 42 lea"_s;
    QTest::newRow("x, user without username")
        << u"x-oauth"_s << R"({"accessToken":"xa","expiresIn":7200,"user":{"id":"42","name":"Léa"}})"_ba
        << u"user.username"_s << QString();
    // A top-level array is rejected with a detail containing "objet".
    QTest::newRow("x, not an object") << u"x-oauth"_s << R"(["xa"])"_ba << u"objet"_s << QString();
}

void tst_OAuthHandoff::records()
{
    QFETCH(QString, function);
    QFETCH(QByteArray, record);
    QFETCH(QString, missing);
    QFETCH(QString, summary);

    BackendFixture fixture;
    const QString state = OAuthHandoff::makeState(systemSecureRandom());
    // The record is queued on the claim route directly, so the freshly made state needs no
    // authorise call.
    fixture.backend.server()
        .route("POST", u"/functions/v1/%1/claim"_s.arg(function))
        .queue(FakeResponse::rawJson(record));
    const QUrl callback = FakeHandoffFunctions::callback(state);
    const TikTokServerAuth tiktok(*fixture.client);
    const XServerAuth x(*fixture.client, fixture.keychain);

    // Each network's branch decodes through its own handleCallback and reduces the result to the
    // summary format used in the rows.
    std::function<QString()> claim;
    if (function == u"meta-oauth") {
        claim = [&] {
            const MetaHandoff h = finish(MetaServerAuth::handleCallback(callback, state, *fixture.client));
            QString text = u"%1 %2 pages=%3"_s.arg(h.user.id, h.user.name).arg(h.pages.size());
            for (const MetaPage &page : h.pages) {
                text += u" %1 %2 ig="_s.arg(page.id, page.accessToken);
                // instagram.username is optional and shown as "-" when absent.
                text += page.instagram ? page.instagram->id + u' ' + page.instagram->username.value_or(u"-"_s) : u"-"_s;
            }
            return text;
        };
    } else if (function == u"linkedin-oauth") {
        claim = [&] {
            const LinkedInHandoff h = finish(LinkedInServerAuth::handleCallback(callback, state, *fixture.client));
            // expiresIn goes through its own arg call because it is a number; the summary format
            // here has no place for the member's name.
            return u"%1 %2 refresh=%3 %4 orgs=%5"_s.arg(h.accessToken)
                .arg(h.expiresIn)
                .arg(h.refreshToken.value_or(u"-"_s), h.member.id)
                .arg(h.organizations.size());
        };
    } else if (function == u"tiktok-oauth") {
        claim = [&] {
            const TikTokServerAuth::Handoff h = finish(tiktok.handleCallback(callback, state));
            QString creator = u"-"_s;
            if (h.creator)
                creator = h.creator->privacyLevelOptions.value_or(QStringList()).join(u',') + u' '
                          + QString::number(h.creator->maxVideoPostDurationSec.value_or(-1));
            return u"%1 %2 %3 %4 creator=%5"_s.arg(h.accessToken, h.refreshToken, h.openId, h.user.displayName,
                                                   creator);
        };
    } else {
        claim = [&] {
            const XServerAuth::Handoff h = finish(x.handleCallback(callback, state));
            return u"%1 refresh=%2 %3 %4"_s.arg(h.accessToken, h.refreshToken.value_or(u"-"_s), h.user.id,
                                                h.user.username);
        };
    }

    try {
        const QString decoded = claim();
        // A record that was meant to fail but decoded fails the test and prints what was decoded.
        QVERIFY2(missing.isEmpty(), qPrintable(u"decoded: "_s + decoded));
        QCOMPARE(decoded, summary);
    } catch (const DecodingError &error) {
        QVERIFY2(!missing.isEmpty(), qPrintable(error.message()));
        // The member path must appear in the detail, which shows where decoding stopped.
        QVERIFY2(error.detail().contains(missing), qPrintable(error.detail()));
    }
}

VESKO_TEST_MAIN(tst_OAuthHandoff)
#include "tst_OAuthHandoff.moc"
