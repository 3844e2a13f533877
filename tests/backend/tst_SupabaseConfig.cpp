// Backend configuration, URL building, answer checking and the backend error's texts.
#include "backend/SupabaseClient.h"
#include "backend/SupabaseConfig.h"
#include "backend/SupabaseError.h"
#include "support/InMemorySecretStore.h"

#include "backend/KeychainSessionStore.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

// Holds the data-driven tests for SupabaseConfig, SupabaseClient::url and validate, and
// SupabaseError's texts; each *_data slot builds the table that its matching slot reads row by
// row.
class tst_SupabaseConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusals_data();
    void refusals();
    void selfHostedAddress_data();
    void selfHostedAddress();
    void loadsTheFile_data();
    void loadsTheFile();
    void filePath();
    void urls_data();
    void urls();
    void validate_data();
    void validate();
    void messages_data();
    void messages();

private:
    // Temporary folder for loadsTheFile. Each row writes its own file here, named after the row's
    // tag, and the folder lasts as long as the test object.
    QTemporaryDir m_dir;
};

void tst_SupabaseConfig::refusals_data()
{
    // The expected columns are read only for accepted rows, so refused rows carry null strings
    // that are never fetched.
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("expectedRef");
    QTest::addColumn<QString>("expectedKey");

    QTest::newRow("plain") << u"abcd"_s << u"sb_publishable_x"_s << true << u"abcd"_s << u"sb_publishable_x"_s;
    QTest::newRow("spaces and tabs trimmed") << u" \tabcd\u00A0 "_s << u"\tkey "_s << true << u"abcd"_s << u"key"_s;
    // A trailing line break is not trimmed: the key keeps its "\n" and is still accepted.
    QTest::newRow("line break kept") << u"abcd"_s << u"key\n"_s << true << u"abcd"_s << u"key\n"_s;
    QTest::newRow("empty ref") << u""_s << u"key"_s << false << QString() << QString();
    QTest::newRow("blank ref") << u"  \t"_s << u"key"_s << false << QString() << QString();
    QTest::newRow("empty key") << u"abcd"_s << u""_s << false << QString() << QString();
    // Values still holding a "$(...)" placeholder are refused, and so is one that only reaches the
    // placeholder after a leading space, as in the next row.
    QTest::newRow("unsubstituted ref") << u"$(SUPABASE_REF)"_s << u"key"_s << false << QString() << QString();
    QTest::newRow("unsubstituted key") << u"abcd"_s << u" $(KEY)"_s << false << QString() << QString();
    // Keys with the secret prefix are refused, and so are the two rows named for the service role,
    // whether that text opens the key or sits in its dot-separated middle part.
    QTest::newRow("secret key") << u"abcd"_s << u"sb_secret_abc"_s << false << QString() << QString();
    QTest::newRow("service role at start") << u"abcd"_s << u"c2VydmljZV9yb2xlabc"_s << false << QString() << QString();
    QTest::newRow("service role inside") << u"abcd"_s << u"eyJhbGciOi.eyJyb2xlIjoic2VydmljZV9yb2xlIn0.sig"_s << false
                                         << QString() << QString();
    // A ref with an inner space is refused because it cannot form a host name.
    QTest::newRow("ref that makes no host") << u"ab cd"_s << u"key"_s << false << QString() << QString();
}

void tst_SupabaseConfig::refusals()
{
    QFETCH(QString, ref);
    QFETCH(QString, key);
    QFETCH(bool, accepted);
    // With no address argument, the hosted address is derived from the ref alone.
    const std::optional<SupabaseConfig> config = SupabaseConfig::fromValues(ref, key);
    QCOMPARE(config.has_value(), accepted);
    if (config) {
        QFETCH(QString, expectedRef);
        QFETCH(QString, expectedKey);
        QCOMPARE(config->projectRef, expectedRef);
        QCOMPARE(config->publishableKey, expectedKey);
    }
}

void tst_SupabaseConfig::selfHostedAddress_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected"); // empty: refused

    QTest::newRow("https, no reference") << u""_s << u"https://vesko.example.org"_s << u"https://vesko.example.org"_s;
    // When the address is usable, it is kept as given, path included, and the ref plays no part.
    QTest::newRow("https wins over the reference")
        << u"abcd"_s << u"https://vesko.example.org/base"_s << u"https://vesko.example.org/base"_s;
    QTest::newRow("http on loopback") << u""_s << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8080"_s;
    QTest::newRow("http on localhost") << u""_s << u" http://localhost:8080\t"_s << u"http://localhost:8080"_s;
    QTest::newRow("http elsewhere") << u"abcd"_s << u"http://vesko.example.org"_s << QString();
    QTest::newRow("another scheme") << u""_s << u"ftp://vesko.example.org"_s << QString();
    QTest::newRow("no host") << u""_s << u"https://"_s << QString();
    // An address carrying a query is refused.
    QTest::newRow("with a query") << u""_s << u"https://vesko.example.org?x=1"_s << QString();
    QTest::newRow("none: the hosted project") << u"abcd"_s << u""_s << u"https://abcd.supabase.co"_s;
}

void tst_SupabaseConfig::selfHostedAddress()
{
    QFETCH(QString, ref);
    QFETCH(QString, address);
    QFETCH(QString, expected);
    // Every row uses the same publishable key, so only the ref and the address decide the outcome.
    const std::optional<SupabaseConfig> config = SupabaseConfig::fromValues(ref, u"sb_publishable_k"_s, address);
    QCOMPARE(config.has_value(), !expected.isEmpty());
    if (config)
        QCOMPARE(config->address(), QUrl(expected));
}

void tst_SupabaseConfig::loadsTheFile_data()
{
    // An empty content column means no file is written, so loadFile gets a path that does not
    // exist.
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<bool>("accepted");

    QTest::newRow("valid") << R"({"SupabaseProjectRef":"abcd","SupabasePublishableKey":"sb_publishable_k"})"_ba << true;
    // The file as shipped has empty values and is refused, like empty values given to fromValues.
    QTest::newRow("as shipped") << R"({"SupabaseProjectRef":"","SupabasePublishableKey":""})"_ba << false;
    // A BackendURL with no SupabaseProjectRef is still accepted; the config then has an empty ref.
    QTest::newRow("self-hosted")
        << R"({"BackendURL":"https://vesko.example.org","SupabasePublishableKey":"sb_publishable_k"})"_ba << true;
    // A key that is not a JSON string is refused rather than converted.
    QTest::newRow("key not text") << R"({"SupabaseProjectRef":"abcd","SupabasePublishableKey":42})"_ba << false;
    QTest::newRow("key missing") << R"({"SupabaseProjectRef":"abcd"})"_ba << false;
    QTest::newRow("not JSON") << "SupabaseProjectRef=abcd"_ba << false;
    QTest::newRow("no file") << QByteArray() << false;
}

void tst_SupabaseConfig::loadsTheFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, accepted);
    // Spaces in the tag become underscores, so "key not text" is stored as "key_not_text" and each
    // row gets its own file.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile closes when the block ends, so the content is written out before loadFile
        // opens the same path.
        file.write(content);
    }
    const std::optional<SupabaseConfig> config = SupabaseConfig::loadFile(path);
    QCOMPARE(config.has_value(), accepted);
    if (!config)
        return;
    // Only two rows are accepted. "self-hosted" expects an empty ref plus the address, and "valid"
    // expects the two-field form.
    if (QTest::currentDataTag() == "self-hosted"_ba)
        QCOMPARE(*config, (SupabaseConfig{QString(), u"sb_publishable_k"_s, QUrl(u"https://vesko.example.org"_s)}));
    else
        QCOMPARE(*config, (SupabaseConfig{u"abcd"_s, u"sb_publishable_k"_s}));
}

// Without the variable and without a file beside the executable (as for this test), the installed configuration is
// read from the data folder relative to the executable, so a moved installation still finds its own.
void tst_SupabaseConfig::filePath()
{
    const QDir executableFolder(QCoreApplication::applicationDirPath());
    // The expected path below only holds when no backend.conf sits beside the executable, so the
    // test stops here if one does.
    QVERIFY(!QFileInfo::exists(executableFolder.filePath(u"backend.conf"_s)));
    // Clearing the variable first keeps a value from the caller's environment from deciding the
    // result.
    qunsetenv(SupabaseConfig::pathVariable);
    QCOMPARE(SupabaseConfig::filePath(),
             QDir::cleanPath(executableFolder.filePath(u"../share/veskodesk/backend.conf"_s)));
    // Once the variable is set, its value is returned as is, with no check that the file exists.
    qputenv(SupabaseConfig::pathVariable, "/etc/veskodesk/backend.conf");
    QCOMPARE(SupabaseConfig::filePath(), u"/etc/veskodesk/backend.conf"_s);
    // Clearing the variable again stops later tests in the same process from seeing it.
    qunsetenv(SupabaseConfig::pathVariable);
}

void tst_SupabaseConfig::urls_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QueryItems>("query");
    QTest::addColumn<QString>("url");

    // An empty list of query items must produce no trailing question mark.
    QTest::newRow("no query, no question mark")
        << u"functions/v1/feedback"_s << QueryItems() << u"https://abcd.supabase.co/functions/v1/feedback"_s;
    // The items are given as b then a but come out as a then b, sorted by name, and the space is
    // encoded as %20.
    QTest::newRow("names sorted, space encoded")
        << u"rest/v1/posts"_s << QueryItems{{u"b"_s, u"two words"_s}, {u"a"_s, u"1"_s}}
        << u"https://abcd.supabase.co/rest/v1/posts?a=1&b=two%20words"_s;
    // The colon, slashes, question mark, equals sign and ampersand inside the value are
    // percent-encoded, so redirect_to stays a single parameter.
    QTest::newRow("delimiters in a value stay inside it")
        << u"auth/v1/signup"_s << QueryItems{{u"redirect_to"_s, u"vesko://auth-callback?x=1&y=2"_s}}
        << u"https://abcd.supabase.co/auth/v1/signup?redirect_to=vesko%3A%2F%2Fauth-callback%3Fx%3D1%26y%3D2"_s;
}

void tst_SupabaseConfig::urls()
{
    QFETCH(QString, path);
    QFETCH(QueryItems, query);
    QFETCH(QString, url);
    // Only url() is checked, but the client cannot be built without a session store and a network
    // manager. The store sits on an in-memory secret store.
    test::InMemorySecretStore keychain;
    KeychainSessionStore store(keychain);
    QNetworkAccessManager network;
    SupabaseClient client(SupabaseConfig{u"abcd"_s, u"key"_s}, store, network);
    QCOMPARE(client.url(path, query).toString(QUrl::FullyEncoded), url);
    // Checks that the decoded query is empty exactly when no items were given.
    QCOMPARE(client.url(path, query).query(QUrl::FullyDecoded).isEmpty(), query.isEmpty());
}

void tst_SupabaseConfig::validate_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QString>("code"); // "-" for none
    QTest::addColumn<QString>("serverMessage");

    // Any status from 200 to 299 passes, whatever the body, even text that is not JSON.
    QTest::newRow("200") << 200 << "{}"_ba << false << QString() << QString();
    QTest::newRow("299") << 299 << "nonsense"_ba << false << QString() << QString();
    // The auth form supplies the code through error_code and the text through msg; the numeric
    // "code" there is not used.
    QTest::newRow("auth error") << 422 << R"({"code":422,"error_code":"weak_password","msg":"Too weak"})"_ba << true
                                << u"weak_password"_s << u"Too weak"_s;
    // The OAuth form takes its code from "error" and its text from "error_description".
    QTest::newRow("OAuth form") << 400 << R"({"error":"invalid_grant","error_description":"Bad token"})"_ba << true
                                << u"invalid_grant"_s << u"Bad token"_s;
    // A numeric "code" is not taken as a code, but "message" is still read.
    QTest::newRow("numeric code is no code")
        << 404 << R"({"code":404,"message":"Not found"})"_ba << true << u"-"_s << u"Not found"_s;
    QTest::newRow("REST error") << 401 << R"({"code":"PGRST301","message":"JWT expired","hint":null})"_ba << true
                                << u"PGRST301"_s << u"JWT expired"_s;
    // When "error" is the only field, its text serves as both the code and the message.
    QTest::newRow("error text is code and message")
        << 500 << R"({"error":"boom"})"_ba << true << u"boom"_s << u"boom"_s;
    // With no message field, the whole raw body becomes the server message.
    QTest::newRow("object without message") << 503 << R"({"code":"x"})"_ba << true << u"x"_s << uR"({"code":"x"})"_s;
    // The body is 406 bytes and is cut to 300: the 6 of "<html>" plus 294 'x'.
    QTest::newRow("HTML page") << 500 << QByteArray("<html>" + QByteArray(400, 'x')) << true << u"-"_s
                               << QString(u"<html>"_s + QString(294, u'x'));
    // The cut counts bytes, not characters. With 299 'a' and a two-byte é, byte 300 is the first
    // half of the é, which decodes as the replacement character.
    QTest::newRow("character cut at 300 bytes")
        << 502 << QByteArray(QByteArray(299, 'a') + "\xC3\xA9") << true << u"-"_s
        << QString(QString(299, u'a') + QChar(QChar::ReplacementCharacter));
    // A JSON array is not read as an error object, so the raw body is kept.
    QTest::newRow("JSON array") << 400 << R"(["x"])"_ba << true << u"-"_s << uR"(["x"])"_s;
    // Status 0 means there was no HTTP answer, yet it still throws an api error carrying status 0,
    // no code and an empty message.
    QTest::newRow("not HTTP") << 0 << QByteArray() << true << u"-"_s << QString();
    // A redirect fails too, because only 2xx statuses count as success.
    QTest::newRow("redirect is no success") << 302 << QByteArray() << true << u"-"_s << QString();
}

void tst_SupabaseConfig::validate()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, throws);
    // validate returns normally on success and throws SupabaseError otherwise. An outcome that
    // does not match the row fails one of the two QVERIFYs.
    try {
        SupabaseClient::validate(status, body);
        QVERIFY(!throws);
    } catch (const SupabaseError &error) {
        QVERIFY(throws);
        QFETCH(QString, code);
        QFETCH(QString, serverMessage);
        // Every failure that validate raises is of the api kind and keeps the status it was given.
        QCOMPARE(error.kind(), SupabaseError::Kind::api);
        QCOMPARE(error.status(), status);
        QCOMPARE(error.code().value_or(u"-"_s), code);
        QCOMPARE(error.serverMessage(), serverMessage);
    }
}

void tst_SupabaseConfig::messages_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("code"); // "-" for none
    QTest::addColumn<QString>("message");

    const int api = int(SupabaseError::Kind::api);
    QTest::newRow("notConfigured") << int(SupabaseError::Kind::notConfigured) << u"-"_s
                                   << u"Le serveur VeskoDesk n'est pas configuré."_s;
    QTest::newRow("notSignedIn") << int(SupabaseError::Kind::notSignedIn) << u"-"_s
                                 << u"Connecte-toi à ton compte VeskoDesk pour continuer."_s;
    QTest::newRow("invalidResponse") << int(SupabaseError::Kind::invalidResponse) << u"-"_s
                                     << u"Réponse inattendue du serveur."_s;
    // Two different codes give the same French text; the same holds for the pairs further down.
    QTest::newRow("invalid_credentials") << api << u"invalid_credentials"_s << u"E-mail ou mot de passe incorrect."_s;
    QTest::newRow("invalid_grant") << api << u"invalid_grant"_s << u"E-mail ou mot de passe incorrect."_s;
    // Only the auth routes speak of a password: elsewhere the server's own line is shown.
    QTest::newRow("invalid_grant outside the auth routes") << api << u"other:invalid_grant"_s << u"server says"_s;
    QTest::newRow("email_not_confirmed") << api << u"email_not_confirmed"_s
                                         << u"Confirme ton adresse e-mail avant de te connecter."_s;
    QTest::newRow("user_already_exists") << api << u"user_already_exists"_s
                                         << u"Un compte existe déjà avec cette adresse."_s;
    QTest::newRow("email_exists") << api << u"email_exists"_s << u"Un compte existe déjà avec cette adresse."_s;
    QTest::newRow("weak_password") << api << u"weak_password"_s << u"Le mot de passe est trop faible."_s;
    QTest::newRow("over_email_send_rate_limit")
        << api << u"over_email_send_rate_limit"_s << u"Trop de tentatives. Réessaie dans quelques minutes."_s;
    QTest::newRow("over_request_rate_limit")
        << api << u"over_request_rate_limit"_s << u"Trop de tentatives. Réessaie dans quelques minutes."_s;
    // Codes are matched with exact case, so Weak_Password falls back to the server's own line.
    QTest::newRow("codes compared exactly") << api << u"Weak_Password"_s << u"server says"_s;
    QTest::newRow("other code") << api << u"bad_jwt"_s << u"server says"_s;
    // With no code at all, the server's own line is shown.
    QTest::newRow("no code") << api << u"-"_s << u"server says"_s;
}

void tst_SupabaseConfig::messages()
{
    QFETCH(int, kind);
    QFETCH(QString, code);
    QFETCH(QString, message);
    std::optional<SupabaseError> error;
    switch (SupabaseError::Kind(kind)) {
    case SupabaseError::Kind::api:
        // "other:<code>" is an answer of a route outside the auth ones.
        error = SupabaseError::api(
            400, code == u"-" ? std::nullopt : std::optional<QString>(code.section(u':', -1)), u"server says"_s,
            code.startsWith(u"other:"_s) ? SupabaseError::Route::other : SupabaseError::Route::auth);
        break;
    case SupabaseError::Kind::notConfigured:
        error = SupabaseError::notConfigured();
        break;
    case SupabaseError::Kind::notSignedIn:
        error = SupabaseError::notSignedIn();
        break;
    case SupabaseError::Kind::invalidResponse:
        error = SupabaseError::invalidResponse();
        break;
    // The table has no otherAccountLink row; this branch is never taken here.
    case SupabaseError::Kind::otherAccountLink:
        error = SupabaseError::otherAccountLink();
        break;
    }
    // Each row's kind has a case that sets error before this dereference. what() returns UTF-8
    // bytes and must decode to the same accented text as message().
    QCOMPARE(error->message(), message);
    QCOMPARE(QString::fromUtf8(error->what()), message);
}

VESKO_TEST_MAIN(tst_SupabaseConfig)
#include "tst_SupabaseConfig.moc"
