// Local accounts on the in-memory keychain: the credential rule, the password hash and the whole account life.
#include "backend/AccountError.h"
#include "backend/LocalAccountService.h"
#include "backend/PasswordVerifier.h"
#include "model/KeychainError.h"
#include "support/Golden.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <sodium.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Tests the local account service against an in-memory keychain, driving each coroutine to
// completion through StartedTask or finish and reading back the JSON items it writes under keys
// "account.user.<e-mail>" and "account.session". Data-driven slots pair a _data table with a
// checking slot that fetches its columns. Most account tests build a fresh keychain and service,
// so no state crosses slots. The fixed clock kAccountNow, 2025-03-10 12:00 UTC, makes createdAt
// predictable wherever it is passed to the service.
const QDateTime kAccountNow = QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);

// The kind of AccountError the task failed with; nothing when it succeeded or failed otherwise.
template <typename T>
std::optional<AccountError::Kind> accountFailure(QCoro::Task<T> task)
{
    // Starting the task and waiting on it before asking for the error means a task that never
    // finishes cannot be mistaken for a success.
    StartedTask<T> started(std::move(task));
    started.wait();
    const std::optional<AccountError> error = started.template errorAs<AccountError>();
    // A success and an error of another type both give nullopt, so comparing the result with a
    // Kind fails in either case instead of passing.
    return error ? std::optional(error->kind()) : std::nullopt;
}

} // namespace

class tst_LocalAccountService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void credentialRule_data();
    void credentialRule();
    void sha256();
    void verifiers_data();
    void verifiers();
    void accountLife();
    void olderRecordUpgradedAtSignIn();
    void refusals();
    void unreadableItems();
    void extremeDatesAreUnreadable_data();
    void extremeDatesAreUnreadable();
    void signUpOverAnUnreadableRecord_data();
    void signUpOverAnUnreadableRecord();
    void keychainFailures();
    void storedFormsGolden();
};

void tst_LocalAccountService::credentialRule_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    // Holds an AccountError::Kind as an int so one column can also carry -1 for inputs the rule
    // accepts.
    QTest::addColumn<int>("failure"); // -1: passes

    const int invalidEmail = int(AccountError::Kind::invalidEmail);
    const int weakPassword = int(AccountError::Kind::weakPassword);
    QTest::newRow("five characters inside spaces") << u"  a@b.c\t"_s << u"12345678"_s << -1;
    QTest::newRow("four characters") << u"a@b."_s << u"12345678"_s << invalidEmail;
    QTest::newRow("no dot") << u"lea@example"_s << u"12345678"_s << invalidEmail;
    QTest::newRow("no at") << u"lea.example.fr"_s << u"12345678"_s << invalidEmail;
    QTest::newRow("at first still passes") << u"@lea.fr"_s << u"12345678"_s << -1;
    QTest::newRow("line break is not trimmed") << u"a@b.c\n"_s << u"12345678"_s << -1;
    // Both fields are bad here, and the e-mail error wins, so the e-mail is checked before the
    // password.
    QTest::newRow("e-mail tested first") << u"nope"_s << u"short"_s << invalidEmail;
    QTest::newRow("seven characters") << u"a@b.cd"_s << u"1234567"_s << weakPassword;
    // Passwords are neither trimmed nor checked for content: eight spaces reach the
    // eight-character minimum.
    QTest::newRow("eight spaces") << u"a@b.cd"_s << u"        "_s << -1;
    QTest::newRow("seven accented letters") << u"a@b.cd"_s << u"ééééééé"_s << weakPassword;
    // Length is counted so that "e" plus a combining acute counts as one character. Seven such
    // pairs are fourteen UTF-16 units, yet they fail like seven precomposed "é".
    QTest::newRow("eight decomposed letters") << u"a@b.cd"_s << QString(u"e\u0301"_s.repeated(8)) << -1;
    QTest::newRow("seven decomposed letters") << u"a@b.cd"_s << QString(u"e\u0301"_s.repeated(7)) << weakPassword;
}

void tst_LocalAccountService::credentialRule()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(int, failure);
    try {
        validateCredentials(email, password);
        // Reaching this line means no AccountError was thrown, so the row must expect -1.
        QCOMPARE(failure, -1);
    } catch (const AccountError &error) {
        QCOMPARE(int(error.kind()), failure);
    }
}

void tst_LocalAccountService::sha256()
{
    // These are the standard SHA-256 test vectors for the empty input and "abc", so sha256Hex
    // returns lower-case hex of the raw digest.
    QCOMPARE(sha256Hex({}), u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);
    QCOMPARE(sha256Hex("abc"), u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
    // The legacy verifier is the hash of the id's UTF-8 bytes followed directly by the password's,
    // with no separator.
    QCOMPARE(PasswordVerifier::legacy(u"pässword"_s, u"ID-1"_s), sha256Hex(u"ID-1pässword"_s.toUtf8()));
}

void tst_LocalAccountService::verifiers_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("check");

    const QString id = u"ID-1"_s;
    const QString fresh = PasswordVerifier::make(u"pässword"_s);
    const QString legacy = PasswordVerifier::legacy(u"pässword"_s, id);
    const int mismatch = int(PasswordVerifier::Check::mismatch);
    const int match = int(PasswordVerifier::Check::match);
    const int upgrade = int(PasswordVerifier::Check::matchToUpgrade);
    QTest::newRow("argon2id, right password") << fresh << u"pässword"_s << match;
    QTest::newRow("argon2id, wrong password") << fresh << u"password"_s << mismatch;
    // Overwrites two characters three places from the end of the encoded string, which damages the
    // hash while keeping the "$argon2id$" form.
    QTest::newRow("argon2id, damaged") << QString(fresh).replace(fresh.size() - 3, 2, u"AA"_s) << u"pässword"_s
                                       << mismatch;
    QTest::newRow("legacy, right password") << legacy << u"pässword"_s << upgrade;
    QTest::newRow("legacy, wrong password") << legacy << u"pässwort"_s << mismatch;
    // Upper-casing the hex turns a right password into a mismatch, so legacy hashes are compared
    // case-sensitively.
    QTest::newRow("legacy in upper case") << legacy.toUpper() << u"pässword"_s << mismatch;
    QTest::newRow("legacy of another id")
        << PasswordVerifier::legacy(u"pässword"_s, u"ID-2"_s) << u"pässword"_s << mismatch;
    QTest::newRow("empty") << QString() << QString() << mismatch;
    QTest::newRow("plain password stored") << u"pässword"_s << u"pässword"_s << mismatch;
    // Gives a string longer than crypto_pwhash_STRBYTES that starts like an argon2id hash.
    QTest::newRow("oversized") << QString(u"$argon2id$"_s + QString(200, u'a')) << u"x"_s << mismatch;
    char weaker[crypto_pwhash_STRBYTES];
    // The 9 is the UTF-8 byte length of "pässword": seven ASCII bytes plus two for "ä". The string
    // is hashed with opslimit 1 and memlimit 8192, and the row below expects a right password
    // under those limits to ask for an upgrade.
    QCOMPARE(crypto_pwhash_str_alg(weaker, "pässword", 9, 1, 8192, crypto_pwhash_ALG_ARGON2ID13), 0);
    QTest::newRow("argon2id under weaker limits") << QString::fromLatin1(weaker) << u"pässword"_s << upgrade;
}

void tst_LocalAccountService::verifiers()
{
    QFETCH(QString, stored);
    QFETCH(QString, password);
    QFETCH(int, check);
    // Every row checks against "ID-1", so only legacy hashes made with another id are affected by
    // the id. Argon2id strings do not use it.
    QCOMPARE(int(PasswordVerifier::check(password, stored, u"ID-1"_s)), check);
}

void tst_LocalAccountService::accountLife()
{
    InMemorySecretStore keychain;
    // The clock lambda fixes createdAt, so the stored value can be compared exactly.
    LocalAccountService service(keychain, LocalAccountService::defaultSessionKey, [] { return kAccountNow; });
    QVERIFY(!service.isRemote());
    QVERIFY(!finish(service.restoreSession()));

    // Sign-up trims and lower-cases the e-mail, trims the display name and signs the new user in.
    // The user record is then keyed by the normalised address.
    const SignUpOutcome outcome = finish(service.signUp(u" Lea@Example.FR "_s, u"secret-pass"_s, u"  Léa  "_s));
    QVERIFY(outcome.isSignedIn());
    const UserSession created = *outcome.session;
    QCOMPARE(created.email, u"lea@example.fr"_s);
    QCOMPARE(created.displayName, u"Léa"_s);
    QCOMPARE(created.createdAt, kAccountNow);
    // The id is an upper-case, hyphenated UUID.
    QVERIFY(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s)
                .match(created.id)
                .hasMatch());
    const QJsonObject record =
        QJsonDocument::fromJson(keychain.items().value(u"account.user.lea@example.fr"_s).toUtf8()).object();
    const QString verifier = record.value(u"passwordHash"_s).toString();
    QVERIFY2(verifier.startsWith(u"$argon2id$"_s), qPrintable(verifier));
    QCOMPARE(PasswordVerifier::check(u"secret-pass"_s, verifier, created.id), PasswordVerifier::Check::match);
    // createdAt is stored as seconds since 2001-01-01 UTC: 1741608000 Unix seconds for
    // kAccountNow, minus 978307200, gives 763300800.
    QCOMPARE(record.value(u"createdAt"_s).toDouble(), 763300800.0);
    QCOMPARE(finish(service.restoreSession()), created);

    // Another user with the same password gets another hash.
    finish(service.signUp(u"max@example.fr"_s, u"secret-pass"_s, u"Max"_s));
    const QJsonObject other =
        QJsonDocument::fromJson(keychain.items().value(u"account.user.max@example.fr"_s).toUtf8()).object();
    QVERIFY(other.value(u"passwordHash"_s) != record.value(u"passwordHash"_s));
    QCOMPARE(finish(service.restoreSession())->email, u"max@example.fr"_s);

    // The duplicate check runs on the normalised address, so a case change alone still collides.
    QCOMPARE(accountFailure(service.signUp(u"LEA@example.fr"_s, u"other-pass"_s, u"x"_s)),
             AccountError::Kind::emailAlreadyUsed);
    QCOMPARE(finish(service.signIn(u"  LEA@EXAMPLE.FR\t"_s, u"secret-pass"_s)), created);

    const UserSession renamed = finish(service.updateProfile(u"  Léa M. "_s));
    // Unlike sign-up, updateProfile stores the display name untrimmed.
    QCOMPARE(renamed.displayName, u"  Léa M. "_s);
    QCOMPARE(finish(service.restoreSession()), renamed);
    QCOMPARE(service.loadUser(u"LEA@example.fr"_s)->displayName, u"  Léa M. "_s);

    finish(service.changePassword(u"new-secret"_s));
    QCOMPARE(finish(service.restoreSession()), renamed); // the session item is left alone
    QCOMPARE(accountFailure(service.signIn(u"lea@example.fr"_s, u"secret-pass"_s)),
             AccountError::Kind::invalidCredentials);
    QCOMPARE(finish(service.signIn(u"lea@example.fr"_s, u"new-secret"_s)).displayName, u"  Léa M. "_s);

    // Deletion takes the e-mail as confirmation. The comparison ignores case but not the trailing
    // space, and the failed attempt leaves the record in place.
    QCOMPARE(accountFailure(service.deleteAccount(u"lea@example.fr "_s)), AccountError::Kind::invalidCredentials);
    QVERIFY(service.loadUser(u"lea@example.fr"_s));
    finish(service.deleteAccount(u"LEA@EXAMPLE.FR"_s));
    // Deleting the signed-in account removes both its session and its user record. Max's record
    // stays.
    QVERIFY(!finish(service.restoreSession()));
    QVERIFY(!service.loadUser(u"lea@example.fr"_s));
    QVERIFY(service.loadUser(u"max@example.fr"_s));
    QCOMPARE(accountFailure(service.signIn(u"lea@example.fr"_s, u"new-secret"_s)),
             AccountError::Kind::invalidCredentials);

    finish(service.signIn(u"max@example.fr"_s, u"secret-pass"_s));
    finish(service.signOut());
    QVERIFY(!finish(service.restoreSession()));
    QVERIFY(!keychain.items().contains(u"account.session"_s));
    finish(service.signOut()); // nothing to remove: silent
}

void tst_LocalAccountService::olderRecordUpgradedAtSignIn()
{
    InMemorySecretStore keychain;
    LocalAccountService service(keychain, LocalAccountService::defaultSessionKey, [] { return kAccountNow; });
    const QString id = u"5D1C7E0A-1B2C-4D3E-8F90-A1B2C3D4E5F6"_s;
    const QString key = u"account.user.lea@example.fr"_s;
    // Writes a record whose hash is the legacy form, sha256 of id then password, as an older
    // record would hold it.
    service.saveUser({id, u"lea@example.fr"_s, u"Léa"_s, sha256Hex(id.toUtf8() + "secret-pass"), kAccountNow});
    const QString older = keychain.items().value(key);

    // A wrong password leaves the record as it was.
    QCOMPARE(accountFailure(service.signIn(u"lea@example.fr"_s, u"secret-pasS"_s)),
             AccountError::Kind::invalidCredentials);
    // The stored string is byte-for-byte unchanged, so a failed sign-in writes nothing.
    QCOMPARE(keychain.items().value(key), older);

    // A right password against a legacy hash gives matchToUpgrade, and sign-in then rewrites
    // passwordHash as argon2id while keeping id, name and date.
    QCOMPARE(finish(service.signIn(u"lea@example.fr"_s, u"secret-pass"_s)).id, id);
    const LocalAccountService::StoredUser upgraded = *service.loadUser(u"lea@example.fr"_s);
    QVERIFY2(upgraded.passwordHash.startsWith(u"$argon2id$"_s), qPrintable(upgraded.passwordHash));
    QCOMPARE(upgraded.id, id);
    QCOMPARE(upgraded.displayName, u"Léa"_s);
    QCOMPARE(upgraded.createdAt, kAccountNow);

    // The upgraded record keeps working, and the old hash no longer does.
    QCOMPARE(finish(service.signIn(u"lea@example.fr"_s, u"secret-pass"_s)).id, id);
    // A second sign-in finds a current argon2id hash and leaves the record as it is.
    QCOMPARE(service.loadUser(u"lea@example.fr"_s)->passwordHash, upgraded.passwordHash);
    QCOMPARE(PasswordVerifier::check(u"secret-pass"_s, upgraded.passwordHash, id), PasswordVerifier::Check::match);
}

void tst_LocalAccountService::refusals()
{
    InMemorySecretStore keychain;
    LocalAccountService service(keychain);
    // With nobody signed in, a short password still reports weakPassword, so strength is checked
    // before the session.
    QCOMPARE(accountFailure(service.changePassword(u"1234567"_s)), AccountError::Kind::weakPassword);
    QCOMPARE(accountFailure(service.changePassword(u"12345678"_s)), AccountError::Kind::invalidCredentials);
    QCOMPARE(accountFailure(service.updateProfile(u"x"_s)), AccountError::Kind::invalidCredentials);
    QCOMPARE(accountFailure(service.deleteAccount(u"x"_s)), AccountError::Kind::invalidCredentials);
    QCOMPARE(accountFailure(service.sendPasswordReset(u"lea@example.fr"_s)), AccountError::Kind::unsupported);
    QCOMPARE(accountFailure(service.signIn(u"nobody@example.fr"_s, u"whatever1"_s)),
             AccountError::Kind::invalidCredentials);
    QCOMPARE(accountFailure(service.signUp(u"lea@example"_s, u"secret-pass"_s, {})), AccountError::Kind::invalidEmail);
    // The local service has no server flow: an auth callback yields no session, even with tokens
    // in the fragment.
    QVERIFY(!finish(service.handleAuthCallback(QUrl(u"vesko://auth-callback#access_token=a&refresh_token=b"_s))));
    // None of the refused calls above wrote to the keychain.
    QVERIFY(keychain.items().isEmpty());
    QCOMPARE(AccountError(AccountError::Kind::unsupported).message(),
             u"Cette action nécessite le serveur VeskoDesk."_s);
}

void tst_LocalAccountService::unreadableItems()
{
    InMemorySecretStore keychain;
    LocalAccountService service(keychain);
    finish(service.signUp(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s));

    keychain.save(u"{not json"_s, u"account.session"_s);
    QVERIFY(!finish(service.restoreSession()));
    // An unreadable session counts as no session, so operations that need one refuse with
    // invalidCredentials.
    QCOMPARE(accountFailure(service.updateProfile(u"x"_s)), AccountError::Kind::invalidCredentials);
    QCOMPARE(accountFailure(service.changePassword(u"another-pass"_s)), AccountError::Kind::invalidCredentials);
    QCOMPARE(accountFailure(service.deleteAccount(u"lea@example.fr"_s)), AccountError::Kind::invalidCredentials);
    // The refusals leave the user record in place.
    QVERIFY(keychain.items().contains(u"account.user.lea@example.fr"_s));

    // A user record missing a key reads as no user at all.
    QJsonObject record =
        QJsonDocument::fromJson(keychain.items().value(u"account.user.lea@example.fr"_s).toUtf8()).object();
    // Dropping any one required key, createdAt here, makes the whole record unreadable, and
    // sign-in reports invalidCredentials.
    record.remove(u"createdAt"_s);
    keychain.save(QString::fromUtf8(QJsonDocument(record).toJson()), u"account.user.lea@example.fr"_s);
    QCOMPARE(accountFailure(service.signIn(u"lea@example.fr"_s, u"secret-pass"_s)),
             AccountError::Kind::invalidCredentials);
}

void tst_LocalAccountService::extremeDatesAreUnreadable_data()
{
    QTest::addColumn<double>("createdAt");
    QTest::addColumn<bool>("readable");
    // Dates up to 1e12 seconds are accepted. Anything beyond, or far below, makes both UserSession
    // and StoredUser fail to parse.
    QTest::newRow("2025") << 763300800.0 << true;
    QTest::newRow("1e12 seconds") << 1e12 << true;
    QTest::newRow("just beyond 1e12") << 1.000001e12 << false;
    QTest::newRow("milliseconds overflow") << 9.2e15 << false;
    QTest::newRow("1e300") << 1e300 << false;
    QTest::newRow("-1e300") << -1e300 << false;
}

// The signed-in user and the user records: a date no clock can reach makes the record unreadable.
void tst_LocalAccountService::extremeDatesAreUnreadable()
{
    QFETCH(double, createdAt);
    QFETCH(bool, readable);
    const QJsonObject session{
        {u"id"_s, u"ID"_s}, {u"email"_s, u"a@b.fr"_s}, {u"displayName"_s, u""_s}, {u"createdAt"_s, createdAt}};
    QJsonObject user = session;
    // The user record is the session's fields plus passwordHash, so one date tests both readers.
    user.insert(u"passwordHash"_s, u"x"_s);
    QCOMPARE(UserSession::fromJson(QJsonDocument(session).toJson()).has_value(), readable);
    QCOMPARE(LocalAccountService::StoredUser::fromJson(QJsonDocument(user).toJson()).has_value(), readable);
}

void tst_LocalAccountService::signUpOverAnUnreadableRecord_data()
{
    QTest::addColumn<QString>("record"); // empty: the keyring refuses reads
    QTest::newRow("locked keyring") << QString();
    QTest::newRow("damaged record") << u"{not json"_s;
    QTest::newRow("record of another form") << u"{\"id\":1}"_s;
}

void tst_LocalAccountService::signUpOverAnUnreadableRecord()
{
    QFETCH(QString, record);
    InMemorySecretStore keychain;
    LocalAccountService service(keychain);
    const QString key = u"account.user.lea@example.fr"_s;
    // The locked-keyring row still stores a record, so the test can check afterwards that the
    // failed sign-up left it unchanged.
    const QString existing = record.isEmpty() ? u"{\"id\":\"kept\"}"_s : record;
    keychain.save(existing, key);
    if (record.isEmpty())
        keychain.setReadFailure(KeychainError(2, u"le trousseau de clés est verrouillé"_s));

    StartedTask<SignUpOutcome> signUp(service.signUp(u"Lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s));
    QVERIFY(signUp.wait());
    // A read error reaches the caller as the KeychainError, prefixed with "Erreur Keychain : ". A
    // record that is present but cannot be parsed still blocks sign-up as an existing account.
    if (record.isEmpty())
        QCOMPARE(signUp.errorAs<KeychainError>()->message(),
                 u"Erreur Keychain : le trousseau de clés est verrouillé"_s);
    else
        QCOMPARE(signUp.errorAs<AccountError>()->message(), u"Un compte existe déjà avec cette adresse."_s);
    QCOMPARE(keychain.items().value(key), existing);
    // In all three rows sign-up leaves the existing item alone and writes no session.
    QVERIFY(!keychain.items().contains(u"account.session"_s));
}

void tst_LocalAccountService::keychainFailures()
{
    InMemorySecretStore keychain;
    LocalAccountService service(keychain);
    // setFailure makes the keychain refuse all access, so sign-up fails with the keychain's error
    // rather than an AccountError.
    keychain.setFailure(KeychainError(-25308, u"trousseau verrouillé"_s));
    StartedTask<SignUpOutcome> signUp(service.signUp(u"lea@example.fr"_s, u"secret-pass"_s, {}));
    QVERIFY(signUp.wait());
    QCOMPARE(signUp.errorAs<KeychainError>()->message(), u"Erreur Keychain : trousseau verrouillé"_s);
    // A keyring that cannot be read reads as nobody signed in, never as an error.
    QVERIFY(!finish(service.restoreSession()));
}

// The keyring items as written (the user record and the signed-in session): a key renamed in both the writer and
// the reader would lock every local user out of their account.
void tst_LocalAccountService::storedFormsGolden()
{
    const LocalAccountService::StoredUser user{
        u"5E0C3C1A-7B4D-4E2F-8A91-0D6B2C3E4F50"_s, u"lea@example.fr"_s, u"Léa Martin"_s,
        PasswordVerifier::legacy(u"motdepasse"_s, u"5E0C3C1A-7B4D-4E2F-8A91-0D6B2C3E4F50"_s), kAccountNow.addDays(-30)};
    QString why;
    QVERIFY2(matchesGoldenJson(u"backend/local-user.json"_s, user.toJson(), &why), qPrintable(why));
    const auto readUser = LocalAccountService::StoredUser::fromJson(goldenBytes(u"backend/local-user.json"_s));
    QVERIFY(readUser);
    // Reading the golden file back and writing it again must give the same JSON, so the reader and
    // the writer agree on every key.
    QCOMPARE(readUser->toJson(), user.toJson());

    const UserSession session = user.session();
    QVERIFY2(matchesGoldenJson(u"backend/user-session.json"_s, session.toJson(), &why), qPrintable(why));
    // The session derived from the stored user must match its own golden form and read back equal.
    QCOMPARE(UserSession::fromJson(goldenBytes(u"backend/user-session.json"_s)), session);
}

VESKO_TEST_MAIN(tst_LocalAccountService)
#include "tst_LocalAccountService.moc"
