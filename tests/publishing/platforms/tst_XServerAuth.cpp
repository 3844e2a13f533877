// X tokens: the stored record, the load outcomes, the two-minute rule, the refresh through the backend (kept and
// replaced refresh tokens, saving, one refresh shared by overlapping callers, failures that leave the token) and
// the token records handed to the cloud.
#include "BackendFixture.h"

#include "backend/DecodingError.h"
#include "backend/SupabaseError.h"
#include "model/social/SocialError.h"
#include "publishing/platforms/TikTokServerAuth.h"
#include "publishing/platforms/XServerAuth.h"
#include "publishing/platforms/XToken.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// The keychain account that holds the tested token; overlappingCallersShareOneRefresh adds a
// second account, social.x.7.
const QString kAccount = u"social.x.42"_s;

QJsonObject jsonOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Builds the backend's refresh reply. The refreshToken key is left out when refresh is nullopt, so
// a test can check that the old one is kept.
QJsonObject refreshed(const char *access, std::optional<const char *> refresh, double expiresIn)
{
    QJsonObject reply{{u"accessToken"_s, QString::fromUtf8(access)}, {u"expiresIn"_s, expiresIn}};
    if (refresh)
        reply.insert(u"refreshToken"_s, QString::fromUtf8(*refresh));
    return reply;
}

} // namespace

// Tests XServerAuth and XToken over a BackendFixture with a signed-in client, the fixture's
// keychain and its settable now.
class tst_XServerAuth : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void tokenJson_data();
    void tokenJson();
    void loadOutcomes_data();
    void loadOutcomes();
    void twoMinuteRule_data();
    void twoMinuteRule();
    void refreshRequest();
    void refreshKeepsOrReplacesRefreshToken_data();
    void refreshKeepsOrReplacesRefreshToken();
    void overlappingCallersShareOneRefresh();
    void laterExpiryRefreshesAgain();
    void failedRefreshLeavesTheToken_data();
    void failedRefreshLeavesTheToken();
    void unsavedTokenIsNotReturned();
    void lockedKeyringIsNotNotConnected();
    void tokenRecords();

private:
    // Saves a token with access "old-access" that expires secondsLeft after the fixture's now,
    // with refresh token r1 unless overridden, and returns it for later comparison.
    XToken storeToken(qint64 secondsLeft, std::optional<QString> refreshToken = u"r1"_s);
    // Reads back whatever is stored under kAccount, ignoring the lookup outcome.
    std::optional<XToken> stored() const { return XToken::load(m_fixture->keychain, kAccount).token; }

    std::unique_ptr<BackendFixture> m_fixture;
    std::unique_ptr<XServerAuth> m_auth;
};

void tst_XServerAuth::init()
{
    m_fixture = std::make_unique<BackendFixture>();
    // Signing in comes first because refresh calls are authorised with the session's token.
    m_fixture->signIn();
    m_auth = std::make_unique<XServerAuth>(*m_fixture->client, m_fixture->keychain);
}

void tst_XServerAuth::cleanup()
{
    m_auth.reset();
    m_fixture.reset();
}

XToken tst_XServerAuth::storeToken(qint64 secondsLeft, std::optional<QString> refreshToken)
{
    const XToken token{u"old-access"_s, std::move(refreshToken), m_fixture->now.addSecs(secondsLeft)};
    XToken::save(m_fixture->keychain, token, kAccount);
    return token;
}

void tst_XServerAuth::tokenJson_data()
{
    QTest::addColumn<std::optional<QString>>("refreshToken");
    QTest::newRow("with refresh token") << std::optional<QString>(u"r1"_s);
    QTest::newRow("without") << std::optional<QString>();
}

// Checks that fractional seconds survive, that refreshToken is left out rather than nulled when
// absent, that the JSON is compact, and that fromJson rebuilds an equal token.
void tst_XServerAuth::tokenJson()
{
    QFETCH(std::optional<QString>, refreshToken);
    // 2025-06-01T08:30:00.250Z is 770459400.25 s after 2001-01-01.
    const XToken token{u"a"_s, refreshToken, QDateTime(QDate(2025, 6, 1), QTime(8, 30, 0, 250), Qt::UTC)};
    const QJsonObject json = QJsonDocument::fromJson(token.toJson()).object();
    QCOMPARE(json.value(u"expiresAt"_s).toDouble(), 770459400.25);
    QCOMPARE(json.contains(u"refreshToken"_s), refreshToken.has_value());
    QVERIFY(!token.toJson().contains(' '));
    QCOMPARE(XToken::fromJson(token.toJson()), std::optional<XToken>(token));
}

// An unreadable record counts as absent, just like no item: not JSON, an ISO string instead of a
// number for expiresAt, or no accessToken. Only a keychain failure gives keyringUnavailable, even
// though an item is present in that row.
void tst_XServerAuth::loadOutcomes_data()
{
    QTest::addColumn<std::optional<QString>>("item");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<XTokenLookup::Outcome>("outcome");
    using O = XTokenLookup::Outcome;
    QTest::newRow("no item") << std::optional<QString>() << false << O::absent;
    QTest::newRow("record") << std::optional<QString>(uR"({"accessToken":"a","expiresAt":770459400})"_s) << false
                            << O::found;
    QTest::newRow("not JSON") << std::optional<QString>(u"hello"_s) << false << O::absent;
    QTest::newRow("ISO date") << std::optional<QString>(uR"({"accessToken":"a","expiresAt":"2025-06-01T08:30:00Z"})"_s)
                              << false << O::absent;
    QTest::newRow("no access token") << std::optional<QString>(uR"({"expiresAt":1})"_s) << false << O::absent;
    QTest::newRow("locked keyring") << std::optional<QString>(u"{}"_s) << true << O::keyringUnavailable;
}

void tst_XServerAuth::loadOutcomes()
{
    QFETCH(std::optional<QString>, item);
    QFETCH(bool, locked);
    QFETCH(XTokenLookup::Outcome, outcome);
    if (item)
        m_fixture->keychain.save(*item, kAccount);
    if (locked)
        m_fixture->keychain.setFailure(KeychainError(-25308, u"Le trousseau est verrouillé."_s));
    const XTokenLookup lookup = XToken::load(m_fixture->keychain, kAccount);
    QCOMPARE(lookup.outcome, outcome);
    QCOMPARE(lookup.token.has_value(), outcome == XTokenLookup::Outcome::found);
    QCOMPARE(lookup.keyringError.has_value(), locked);
    // A token absent for any of these reasons makes validAccessToken fail with the "no account
    // linked" message.
    if (!locked && outcome == XTokenLookup::Outcome::absent) {
        const auto task = start(m_auth->validAccessToken(kAccount));
        QVERIFY(task.wait());
        QCOMPARE(task.errorAs<SocialError>()->message(), u"Aucun compte X n'est relié à ce projet."_s);
    }
}

// At exactly 120 s left the stored token is kept; at 119 s it is refreshed. Without a refresh
// token, a near-expiry token means notConnected, while one with a day left is still returned.
void tst_XServerAuth::twoMinuteRule_data()
{
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<bool>("hasRefreshToken");
    QTest::addColumn<QString>("expected"); // the access token returned, or "notConnected"
    QTest::newRow("121 s left") << qint64(121) << true << u"old-access"_s;
    QTest::newRow("exactly 120 s") << qint64(120) << true << u"old-access"_s;
    QTest::newRow("119 s left") << qint64(119) << true << u"new-access"_s;
    QTest::newRow("expired an hour ago") << qint64(-3600) << true << u"new-access"_s;
    QTest::newRow("119 s, no refresh token") << qint64(119) << false << u"notConnected"_s;
    QTest::newRow("a day left, no refresh token") << qint64(86400) << false << u"old-access"_s;
}

void tst_XServerAuth::twoMinuteRule()
{
    QFETCH(qint64, secondsLeft);
    QFETCH(bool, hasRefreshToken);
    QFETCH(QString, expected);
    storeToken(secondsLeft, hasRefreshToken ? std::optional<QString>(u"r1"_s) : std::nullopt);
    m_fixture->functions.addXRefreshToken(u"r1"_s, refreshed("new-access", "r2", 7200));
    // Clears the sign-in traffic so the check below sees only requests made by validAccessToken.
    m_fixture->backend.server().clearRequests();

    const auto task = start(m_auth->validAccessToken(kAccount));
    QVERIFY(task.wait());
    if (expected == u"notConnected") {
        QCOMPARE(task.errorAs<SocialError>()->kind(), SocialError::Kind::notConnected);
        QCOMPARE(task.errorAs<SocialError>()->platform(), SocialPlatform::x);
    } else {
        QVERIFY(task.succeeded());
        QCOMPARE(task.value().accessToken, expected);
    }
    // Only the rows expecting new-access may reach the backend, and then exactly once.
    const bool refreshes = expected == u"new-access";
    QCOMPARE(m_fixture->functions.refreshes().size(), refreshes ? 1 : 0);
    if (!refreshes)
        QVERIFY(m_fixture->backend.server().requests().isEmpty());
}

// The refresh call carries the publishable apikey, a JSON content type and the signed-in session's
// access token as bearer. Its body holds only the stored refresh token, compactly encoded.
void tst_XServerAuth::refreshRequest()
{
    storeToken(10);
    m_fixture->functions.addXRefreshToken(u"r1"_s, refreshed("new-access", "r2", 7200));
    finish(m_auth->validAccessToken(kAccount));
    const QList<FakeRequest> requests = m_fixture->functions.refreshes();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].header("apikey"), FakeBackend::publishableKey);
    QCOMPARE(requests[0].header("Content-Type"), "application/json");
    QCOMPARE(requests[0].header("Authorization"), "Bearer "_ba + m_fixture->client->session()->accessToken.toUtf8());
    QCOMPARE(requests[0].body, R"({"refreshToken":"r1"})"_ba);
}

// A missing or null refreshToken in the reply keeps r1; only a string replaces it.
void tst_XServerAuth::refreshKeepsOrReplacesRefreshToken_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("savedRefreshToken");
    QTest::newRow("new refresh token") << refreshed("new-access", "r2", 7200) << u"r2"_s;
    QTest::newRow("none returned") << refreshed("new-access", std::nullopt, 7200) << u"r1"_s;
    QTest::newRow("null returned") << QJsonObject{{u"accessToken"_s, u"new-access"_s},
                                                  {u"refreshToken"_s, QJsonValue::Null},
                                                  {u"expiresIn"_s, 7200}}
                                   << u"r1"_s;
}

void tst_XServerAuth::refreshKeepsOrReplacesRefreshToken()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, savedRefreshToken);
    // Zero seconds left, so a refresh is due at once.
    storeToken(0);
    m_fixture->functions.addXRefreshToken(u"r1"_s, reply);
    const XToken returned = finish(m_auth->validAccessToken(kAccount));
    // The new expiry is now + expiresIn, here now + 7200 s.
    const XToken expected{u"new-access"_s, savedRefreshToken, m_fixture->now.addSecs(7200)};
    QCOMPARE(returned, expected);
    // Saved before it was handed out.
    QCOMPARE(stored(), std::optional<XToken>(expected));
}

// Holding the refresh route makes requests wait on the fake server. A held count of 2 with four
// callers shows that the three callers for kAccount share one request, while social.x.7, whose
// token expires at now, sends its own.
void tst_XServerAuth::overlappingCallersShareOneRefresh()
{
    storeToken(30);
    m_fixture->functions.addXRefreshToken(u"r1"_s, refreshed("new-access", "r2", 7200));
    m_fixture->backend.server().route("POST", u"/functions/v1/x-oauth/refresh"_s).hold();
    // A second account refreshes on its own.
    XToken::save(m_fixture->keychain, {u"other"_s, u"o1"_s, m_fixture->now}, u"social.x.7"_s);
    m_fixture->functions.addXRefreshToken(u"o1"_s, refreshed("other-new", "o2", 60));

    QList<StartedTask<XToken>> callers;
    for (int i = 0; i < 3; ++i)
        callers.append(start(m_auth->validAccessToken(kAccount)));
    const auto other = start(m_auth->validAccessToken(u"social.x.7"_s));
    QTRY_COMPARE(m_fixture->backend.server().heldCount(), 2);
    // New requests are no longer held, and release lets the two waiting ones through.
    m_fixture->backend.server().route("POST", u"/functions/v1/x-oauth/refresh"_s).hold(false);
    m_fixture->backend.server().release();
    for (const StartedTask<XToken> &caller : callers) {
        QVERIFY(caller.wait());
        QVERIFY(caller.succeeded());
        QCOMPARE(caller.value().accessToken, u"new-access"_s);
    }
    QVERIFY(other.wait());
    QCOMPARE(other.value().accessToken, u"other-new"_s);
    QCOMPARE(m_fixture->functions.refreshes().size(), 2);
    // After the shared refresh the fake no longer counts r1 as valid.
    QVERIFY(m_fixture->functions.isXRefreshTokenValid(u"r1"_s) == false);
}

// Worked example: the first refresh sets expiry to now + 7200 s. Moving now forward 7140 s leaves
// 60 s, under the 120 s margin, so the second call refreshes again with r2 and r3 ends up stored.
void tst_XServerAuth::laterExpiryRefreshesAgain()
{
    storeToken(30);
    m_fixture->functions.addXRefreshToken(u"r1"_s, refreshed("second", "r2", 7200));
    m_fixture->functions.addXRefreshToken(u"r2"_s, refreshed("third", "r3", 7200));
    QCOMPARE(finish(m_auth->validAccessToken(kAccount)).accessToken, u"second"_s);
    m_fixture->now = m_fixture->now.addSecs(7200 - 60);
    QCOMPARE(finish(m_auth->validAccessToken(kAccount)).accessToken, u"third"_s);
    QCOMPARE(stored()->refreshToken, std::optional<QString>(u"r3"_s));
}

void tst_XServerAuth::failedRefreshLeavesTheToken_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("signed out") << u"signedOut"_s;
    QTest::newRow("refresh token refused") << u"refused"_s;
    QTest::newRow("reply without accessToken") << u"noAccessToken"_s;
    QTest::newRow("reply without expiresIn") << u"noExpiresIn"_s;
}

// The "refused" row registers no reply for r1, so the backend rejects it with 400. Signed out
// fails before any request, and replies missing accessToken or expiresIn fail to decode. In every
// row the stored token is left as it was.
void tst_XServerAuth::failedRefreshLeavesTheToken()
{
    QFETCH(QString, failure);
    const XToken before = storeToken(30);
    if (failure == u"signedOut")
        finish(m_fixture->client->signOut());
    else if (failure == u"noAccessToken")
        m_fixture->functions.addXRefreshToken(u"r1"_s, QJsonObject{{u"expiresIn"_s, 60}});
    else if (failure == u"noExpiresIn")
        m_fixture->functions.addXRefreshToken(u"r1"_s, QJsonObject{{u"accessToken"_s, u"n"_s}});
    m_fixture->backend.server().clearRequests();

    const auto task = start(m_auth->validAccessToken(kAccount));
    QVERIFY(task.wait());
    QVERIFY(!task.succeeded());
    if (failure == u"signedOut") {
        QCOMPARE(task.errorAs<SupabaseError>()->kind(), SupabaseError::Kind::notSignedIn);
        QVERIFY(m_fixture->functions.refreshes().isEmpty());
    } else if (failure == u"refused") {
        QCOMPARE(task.errorAs<SupabaseError>()->status(), 400);
    } else {
        QVERIFY(task.errorAs<DecodingError>());
    }
    QCOMPARE(stored(), std::optional<XToken>(before));
}

// The keychain starts failing while the refresh is held, so saving the new token fails. The caller
// gets the KeychainError, not a token that was never stored.
void tst_XServerAuth::unsavedTokenIsNotReturned()
{
    storeToken(30);
    m_fixture->functions.addXRefreshToken(u"r1"_s, refreshed("new-access", "r2", 7200));
    m_fixture->backend.server().route("POST", u"/functions/v1/x-oauth/refresh"_s).hold();
    const auto task = start(m_auth->validAccessToken(kAccount));
    QTRY_COMPARE(m_fixture->backend.server().heldCount(), 1);
    m_fixture->keychain.setFailure(KeychainError(-25308, u"verrouillé"_s));
    m_fixture->backend.server().release();
    QVERIFY(task.wait());
    QCOMPARE(task.errorAs<KeychainError>()->status(), -25308);
}

// With a still-valid stored token, a keychain failure passes through as a KeychainError with its
// "Erreur Keychain" prefix, not as a SocialError such as notConnected.
void tst_XServerAuth::lockedKeyringIsNotNotConnected()
{
    storeToken(3600);
    m_fixture->keychain.setFailure(KeychainError(-25308, u"Le trousseau est verrouillé."_s));
    const auto task = start(m_auth->validAccessToken(kAccount));
    QVERIFY(task.wait());
    QVERIFY(!task.errorAs<SocialError>());
    QCOMPARE(task.errorAs<KeychainError>()->message(), u"Erreur Keychain : Le trousseau est verrouillé."_s);
}

// The X record always has a refreshToken key, null when there is none, plus the username.
// expiresAt is ISO UTC with the 999 ms dropped rather than rounded up.
void tst_XServerAuth::tokenRecords()
{
    const QDateTime expiry(QDate(2025, 6, 1), QTime(8, 30, 0, 999), Qt::UTC);
    QCOMPARE(jsonOf(XServerAuth::tokenRecord({u"a"_s, std::nullopt, expiry}, u"lea"_s)),
             (QJsonObject{{u"accessToken"_s, u"a"_s},
                          {u"refreshToken"_s, QJsonValue::Null},
                          {u"expiresAt"_s, u"2025-06-01T08:30:00Z"_s},
                          {u"username"_s, u"lea"_s}}));
    QCOMPARE(jsonOf(XServerAuth::tokenRecord({u"a"_s, u"r"_s, expiry}, u"lea"_s)).value(u"refreshToken"_s),
             QJsonValue(u"r"_s));

    // The TikTok record computes expiresAt as now + expiresIn, so 86400 s is one day later.
    TikTokServerAuth::Handoff handoff;
    handoff.accessToken = u"tt"_s;
    handoff.refreshToken = u"tr"_s;
    handoff.expiresIn = 86400;
    const QDateTime now(QDate(2025, 6, 1), QTime(8, 30), Qt::UTC);
    QCOMPARE(jsonOf(TikTokServerAuth::tokenRecord(handoff, now)),
             (QJsonObject{{u"accessToken"_s, u"tt"_s},
                          {u"refreshToken"_s, u"tr"_s},
                          {u"expiresAt"_s, u"2025-06-02T08:30:00Z"_s}}));
    // refreshExpiresAt appears only once refreshExpiresIn is set; 31536000 s is 365 days after
    // now.
    handoff.refreshExpiresIn = 31536000;
    QCOMPARE(jsonOf(TikTokServerAuth::tokenRecord(handoff, now)).value(u"refreshExpiresAt"_s),
             QJsonValue(u"2026-06-01T08:30:00Z"_s));
}

VESKO_TEST_MAIN(tst_XServerAuth)
#include "tst_XServerAuth.moc"
