// The backend session as read from authentication answers and as kept in the keyring.
#include "backend/KeychainSessionStore.h"
#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "support/Golden.h"
#include "support/InMemorySecretStore.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// Fixed clock handed to the client in parseSession, so every expected expiry is exact: for
// example, an expires_in of 7200 gives kNow plus 7200 seconds, which is 14:00 UTC on the same day.
const QDateTime kNow = QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);

// Parses the bytes and returns the top-level object. Text that is not a JSON object yields an
// empty object, so callers still get an object to feed to the parser under test.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class tst_SupabaseSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseSession_data();
    void parseSession();
    void createdAt_data();
    void createdAt();
    void storedForm();
    void storedFormGolden();
    void unreadableStoredForms_data();
    void unreadableStoredForms();
    void keychainStoreIgnoresFailures();
};

// Each row pairs a raw authentication answer with whether it must parse and the expected expiry. A
// usable expires_in counts from kNow and beats expires_at, expires_at alone is read as epoch
// seconds in UTC, and anything else falls back to one hour after kNow.
void tst_SupabaseSession::parseSession_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QDateTime>("expiresAt");

    // The lifetime counts from this computer's clock, whatever the server's clock says the end is.
    QTest::newRow("expires_in wins over a server clock ahead")
        << R"({"access_token":"a","refresh_token":"r","user":{},"expires_at":1741612000,"expires_in":7200})"_ba << true
        << kNow.addSecs(7200);
    // An expires_at of 1000 lies long in the past, yet expires_in still decides, so a lagging
    // server clock cannot produce an already-expired session.
    QTest::newRow("expires_in wins over a server clock behind")
        << R"({"access_token":"a","refresh_token":"r","user":{},"expires_at":1000,"expires_in":3600})"_ba << true
        << kNow.addSecs(3600);
    // With no expires_in, the server's absolute end time is taken as it is, with no adjustment to
    // the local clock.
    QTest::newRow("expires_at alone")
        << R"({"access_token":"a","refresh_token":"r","user":{},"expires_at":1741612000})"_ba << true
        << QDateTime::fromSecsSinceEpoch(1741612000, Qt::UTC);
    QTest::newRow("expires_in only") << R"({"access_token":"a","refresh_token":"r","user":{},"expires_in":7200})"_ba
                                     << true << kNow.addSecs(7200);
    QTest::newRow("neither: one hour") << R"({"access_token":"a","refresh_token":"r","user":{}})"_ba << true
                                       << kNow.addSecs(3600);
    // A number sent as text is not read as a number, so the one-hour default applies.
    QTest::newRow("expires_at as text ignored")
        << R"({"access_token":"a","refresh_token":"r","user":{},"expires_at":"1741612000"})"_ba << true
        << kNow.addSecs(3600);
    // 1e20 seconds cannot be turned into a date, so expires_at is dropped and expires_in decides.
    QTest::newRow("expires_at beyond any date")
        << R"({"access_token":"a","refresh_token":"r","user":{},"expires_at":1e20,"expires_in":7200})"_ba << true
        << kNow.addSecs(7200);
    // A negative, out-of-range lifetime is discarded rather than giving a past expiry, and with no
    // expires_at the one-hour default applies.
    QTest::newRow("expires_in beyond any date")
        << R"({"access_token":"a","refresh_token":"r","user":{},"expires_in":-1e300})"_ba << true << kNow.addSecs(3600);
    // Rows that must fail carry an invalid QDateTime, which is never compared because the parse
    // throws first.
    QTest::newRow("no refresh token") << R"({"access_token":"a","user":{}})"_ba << false << QDateTime();
    QTest::newRow("token not text") << R"({"access_token":1,"refresh_token":"r","user":{}})"_ba << false << QDateTime();
    QTest::newRow("user not an object") << R"({"access_token":"a","refresh_token":"r","user":"u"})"_ba << false
                                        << QDateTime();
}

// A row that parses must be valid and carry tokens "a" and "r" and the expected expiry. A row that
// throws must be invalid, and the error must be of kind invalidResponse and not some other
// failure.
void tst_SupabaseSession::parseSession()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, valid);
    QFETCH(QDateTime, expiresAt);
    test::InMemorySecretStore keychain;
    KeychainSessionStore store(keychain);
    QNetworkAccessManager network;
    // The last argument is the client's clock, so the expiries computed from expires_in use kNow
    // instead of the real time.
    SupabaseClient client(SupabaseConfig{u"abcd"_s, u"key"_s}, store, network, {}, [] { return kNow; });
    try {
        const SupabaseSession session = client.parseSession(object(answer));
        QVERIFY(valid);
        QCOMPARE(session.accessToken, u"a"_s);
        QCOMPARE(session.refreshToken, u"r"_s);
        QCOMPARE(session.expiresAt, expiresAt);
    } catch (const SupabaseError &error) {
        // If a valid row throws, the failure message shows the error's own text.
        QVERIFY2(!valid, qPrintable(error.toString()));
        QCOMPARE(error.kind(), SupabaseError::Kind::invalidResponse);
    }
}

// User objects as the server sends them. The display name is expected to be empty whenever it is
// absent or is not text.
void tst_SupabaseSession::createdAt_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QDateTime>("createdAt"); // invalid for none
    QTest::addColumn<QString>("email");       // "-" for none
    QTest::addColumn<QString>("displayName");

    const QDateTime day(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    // The six fractional digits are kept only to the millisecond: .123456 becomes 123 ms.
    QTest::newRow("fractional seconds")
        << R"({"id":"u","email":"a@b.fr","created_at":"2024-05-01T10:00:00.123456Z","user_metadata":{"display_name":"Léa"}})"_ba
        << day.addMSecs(123) << u"a@b.fr"_s << u"Léa"_s;
    // 12:00 at +02:00 is the same instant as 10:00 UTC, so it equals `day`. A missing e-mail comes
    // back absent.
    QTest::newRow("whole seconds, offset")
        << R"({"id":"u","created_at":"2024-05-01T12:00:00+02:00"})"_ba << day << u"-"_s << QString();
    // A null e-mail counts as absent, and a free-text date gives no createdAt instead of an error.
    QTest::newRow("not a date") << R"({"id":"u","email":null,"created_at":"yesterday"})"_ba << QDateTime() << u"-"_s
                                << QString();
    // 30 February is rejected rather than rolled over into March.
    QTest::newRow("impossible date") << R"({"id":"u","created_at":"2024-02-30T10:00:00Z"})"_ba << QDateTime() << u"-"_s
                                     << QString();
    // Every field of the wrong type turns into absent or empty. parseUser does not throw here,
    // since this test has no try block.
    QTest::newRow("wrong types") << R"({"id":5,"email":5,"created_at":5,"user_metadata":{"display_name":5}})"_ba
                                 << QDateTime() << u"-"_s << QString();
}

void tst_SupabaseSession::createdAt()
{
    QFETCH(QByteArray, user);
    QFETCH(QDateTime, createdAt);
    QFETCH(QString, email);
    QFETCH(QString, displayName);
    // parseUser is static and is called without building a client.
    const SupabaseUser parsed = SupabaseClient::parseUser(object(user));
    // Presence must match first, and the value is dereferenced only when a date is expected.
    QCOMPARE(parsed.createdAt.has_value(), createdAt.isValid());
    if (createdAt.isValid())
        QCOMPARE(*parsed.createdAt, createdAt);
    QCOMPARE(parsed.email.value_or(u"-"_s), email);
    QCOMPARE(parsed.displayName, displayName);
}

void tst_SupabaseSession::storedForm()
{
    SupabaseSession session{u"access"_s, u"refresh"_s, kNow.addMSecs(1234),
                            SupabaseUser{u"id-1"_s, u"a@b.fr"_s, kNow.addDays(-3), u"Léa"_s}};
    const QByteArray json = session.toStoredJson();
    const QJsonObject stored = object(json);
    // 1234 ms after kNow must survive as a fraction of a second (.234), so the stored form keeps
    // milliseconds.
    QCOMPARE(stored.value(u"expiresAt"_s).toDouble(), 763300801.234); // seconds since 2001-01-01 UTC
    QCOMPARE(stored.value(u"user"_s).toObject().value(u"displayName"_s).toString(), u"Léa"_s);
    // The read-back session must equal the original in every field, including the user.
    QCOMPARE(SupabaseSession::fromStoredJson(json), session);

    // Absent e-mail and date are left out and come back absent.
    session.user.email.reset();
    session.user.createdAt.reset();
    const QByteArray bare = session.toStoredJson();
    // An absent e-mail leaves no key at all, not a null value.
    QVERIFY(!object(bare).value(u"user"_s).toObject().contains(u"email"_s));
    QCOMPARE(SupabaseSession::fromStoredJson(bare), session);
}

// The keyring item as written: a key renamed in both the writer and the reader would sign every user out.
void tst_SupabaseSession::storedFormGolden()
{
    const SupabaseSession session{u"access-token"_s, u"refresh-token"_s, kNow.addSecs(3600),
                                  SupabaseUser{u"8c1f0b52-5d0e-4f5e-9a57-3f1a2b7c9d10"_s, u"lea@example.fr"_s,
                                               kNow.addDays(-30), u"Léa Martin"_s}};
    const QString path = u"backend/stored-session.json"_s;
    QString why;
    // On a mismatch, `why` receives the explanation shown in the failure message.
    QVERIFY2(vesko::test::matchesGoldenJson(path, session.toStoredJson(), &why), qPrintable(why));
    QCOMPARE(SupabaseSession::fromStoredJson(vesko::test::goldenBytes(path)), session);
}

// Each row pairs stored JSON with whether fromStoredJson yields a session. displayName is required
// even when empty, e-mail and createdAt may be null or absent, expiresAt must be a number, and
// dates must lie within 1e12 seconds either side.
void tst_SupabaseSession::unreadableStoredForms_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::newRow("null optionals")
        << R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"user":{"id":"u","displayName":"","email":null,"createdAt":null}})"_ba
        << true;
    QTest::newRow("not JSON") << "access=a"_ba << false;
    // Without displayName the whole item is refused, even though an empty name is accepted.
    QTest::newRow("no displayName") << R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"user":{"id":"u"}})"_ba
                                    << false;
    QTest::newRow("date as text")
        << R"({"accessToken":"a","refreshToken":"r","expiresAt":"1","user":{"id":"u","displayName":""}})"_ba << false;
    QTest::newRow("e-mail of wrong type")
        << R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"user":{"id":"u","displayName":"","email":3}})"_ba
        << false;
    // Dates beyond 1e12 seconds either way are no dates: no overflow, and no year -292 million passing as valid.
    QTest::newRow("far but real dates")
        << R"({"accessToken":"a","refreshToken":"r","expiresAt":1e12,"user":{"id":"u","displayName":"","createdAt":-1e12}})"_ba
        << true;
    QTest::newRow("expiry beyond any date")
        << R"({"accessToken":"a","refreshToken":"r","expiresAt":1e300,"user":{"id":"u","displayName":""}})"_ba << false;
    // 9.2e15 seconds is past the 1e12 bound, so it is refused before any conversion to
    // milliseconds.
    QTest::newRow("expiry overflowing milliseconds")
        << R"({"accessToken":"a","refreshToken":"r","expiresAt":9.2e15,"user":{"id":"u","displayName":""}})"_ba
        << false;
    QTest::newRow("creation before any date")
        << R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"user":{"id":"u","displayName":"","createdAt":-1e300}})"_ba
        << false;
}

void tst_SupabaseSession::unreadableStoredForms()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    // Only the outcome is checked; readable rows are not compared field by field.
    QCOMPARE(SupabaseSession::fromStoredJson(json).has_value(), readable);
}

// Saving and loading through a named keyring item. An unreadable item or a keychain failure makes
// load return nothing and never throws, and saving no session removes the item.
void tst_SupabaseSession::keychainStoreIgnoresFailures()
{
    test::InMemorySecretStore keychain;
    KeychainSessionStore store(keychain, u"supabase.session"_s);
    // A user with only an id, the optional fields absent.
    const SupabaseSession session{u"a"_s, u"r"_s, kNow, SupabaseUser{u"u"_s, {}, {}, {}}};

    store.save(session);
    QCOMPARE(store.load(), session);
    // Writes directly to the fake keyring under the store's item name, bypassing the store.
    keychain.save(u"garbage"_s, u"supabase.session"_s);
    QVERIFY(!store.load());
    QVERIFY(keychain.items().contains(u"supabase.session"_s)); // an unreadable item is left alone

    // With a failure set on the fake keychain, load yields nothing and save returns normally.
    keychain.setFailure(KeychainError(-25308));
    QVERIFY(!store.load());
    store.save(session); // swallowed
    keychain.setFailure(std::nullopt);
    // Saving nullopt, with the failure cleared, deletes the item from the keyring.
    store.save(std::nullopt);
    QVERIFY(!keychain.items().contains(u"supabase.session"_s));
}

VESKO_TEST_MAIN(tst_SupabaseSession)
#include "tst_SupabaseSession.moc"
