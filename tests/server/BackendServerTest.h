/*
 * Runs each derived test once per database driver, on SQLite and on PostgreSQL, against a freshly
 * started backend server. init builds a temporary folder, the fake network server, a network
 * manager that uses no proxy, the server and three clients, and cleanup releases them again.
 * initTestCase installs captureMessage as the message handler and starts the cluster once per
 * class. The server reads its clock as current UTC plus m_clockOffset, so a test moves time by
 * changing that field. Tests reach the server either through the SupabaseClient objects or through
 * raw requests made with send, sendAs and land.
 */
#pragma once
// The self-hosted backend in this process on 127.0.0.1, reached by the desktop's own backend clients (three, each
// with its keyring) and by raw requests: on SQLite and, for the "postgresql" row, on a throw-away cluster started in
// a temporary folder (listening on a Unix socket there only). The networks' token endpoints and account reads answer
// from one fake server. Every line the process logs is kept, and the tests add to m_secrets what they handled, so
// that checkLogHoldsNoSecret, run last, proves none of it reached the log.
#include "LocalServerConfig.h"
#include "ThrowawayPostgres.h"
#include "backend/KeychainSessionStore.h"
#include "backend/SupabaseClient.h"
#include "backend/http/HttpClient.h"
#include "server/BackendServer.h"
#include "support/FakeServer.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace vesko::test {

using namespace Qt::StringLiterals;

// Meant as a base class: it declares no test slots of its own, and its helpers are protected for
// the derived tests.
class BackendServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs these for each class derived from this one: every test once per driver, each on a fresh server.
    void initTestCase_data();
    void initTestCase();
    // Stops the cluster and puts back the handler that was active before initTestCase.
    void cleanupTestCase();
    void init();
    void cleanup();

protected:
    // Used as the server's publishable key and as the apikey header, and added to m_secrets at the
    // end, so it must never appear in any logged line.
    static inline const QString kKey = u"sb_publishable_test-key-0123456789"_s;
    static inline const QString kPassword = u"motdepasse-solide"_s;

    // The last test of a class: the log holds none of the secrets the class's tests handled.
    void checkLogHoldsNoSecret();

    // Every line the suite logs, to prove no secret reaches the log.
    static QStringList &loggedLines();
    // Keeps each message, then forwards it to the earlier handler so the output still shows it.
    static void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);
    // The four JPEG start bytes followed by 2000 filler bytes, 2004 bytes in all.
    static QByteArray jpegBytes();

    ServerConfig config() const;
    // Replaces any running server with a new one built on `config`, and fails the test if start()
    // reports an error.
    void startServer(const ServerConfig &config);
    // Each client gets its own keychain and session store, so the three clients hold separate
    // sessions.
    std::unique_ptr<SupabaseClient> makeClient();
    SupabaseClient &client(int index = 0) { return *m_clients.at(index); }
    // Throws instead of failing through QVERIFY, because it returns a value; the session's tokens
    // and the password join m_secrets.
    SupabaseSession signUp(SupabaseClient &client, const QString &email);
    HttpResponse send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                      HttpHeaders headers = {});
    // A GET whose redirect is not followed: its status and Location.
    std::pair<int, QByteArray> land(const QString &pathAndQuery);
    // Sends the key, the session's bearer token, the body type, and Prefer: return=representation.
    HttpResponse sendAs(const SupabaseSession &session, const QByteArray &method, const QString &path,
                        const QByteArray &body = {}, const QByteArray &type = "application/json");

    // The networks' APIs (token endpoints and account reads) on one fake server.
    void mountNetworks();

    // Static because captureMessage is a plain function pointer with no access to an instance.
    static inline QtMessageHandler previousHandler = nullptr;

    std::unique_ptr<FakeServer> m_networks;
    int m_clockOffset = 0; // seconds added to the server's clock
    std::optional<ThrowawayPostgres> m_postgres;
    // Incremented before each PostgreSQL case, so every case gets its own database test_N;
    // config() and cleanup() derive the same name from it.
    int m_databaseCounter = 0;
    // Set only once a database was actually created, so cleanup drops nothing for SQLite rows or
    // for skipped cases.
    bool m_databaseCreated = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BackendServer> m_server;
    QStringList m_mails;
    QStringList m_secrets; // tokens and passwords the tests handled
    std::unique_ptr<QNetworkAccessManager> m_network;
    // m_keychains, m_stores and m_clients grow together in makeClient; a store refers to its
    // keychain and a client to its store.
    std::vector<std::unique_ptr<InMemorySecretStore>> m_keychains;
    std::vector<std::unique_ptr<KeychainSessionStore>> m_stores;
    std::vector<std::unique_ptr<SupabaseClient>> m_clients;
};

inline QStringList &BackendServerTest::loggedLines()
{
    // One list for the whole process, never cleared here, so checkLogHoldsNoSecret searches every
    // row and every class that ran before it.
    static QStringList lines;
    return lines;
}

inline void BackendServerTest::captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    loggedLines() << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

inline QByteArray BackendServerTest::jpegBytes()
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(2000, 'j');
}

inline void BackendServerTest::initTestCase_data()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("sqlite") << u"sqlite"_s;
    QTest::newRow("postgresql") << u"postgresql"_s;
}

inline void BackendServerTest::initTestCase()
{
    previousHandler = qInstallMessageHandler(captureMessage);
    // Turns on the per-request log lines; checkLogHoldsNoSecret depends on the "POST
    // /auth/v1/token 200" line they produce.
    QLoggingCategory::setFilterRules(u"vesko.server.requests.info=true"_s);
    // If the cluster cannot run, init skips the PostgreSQL row instead of failing it.
    m_postgres.emplace();
}

inline void BackendServerTest::cleanupTestCase()
{
    m_postgres.reset();
    qInstallMessageHandler(previousHandler);
}

inline ServerConfig BackendServerTest::config() const
{
    QFETCH_GLOBAL(QString, driver);
    ServerConfig config = test::localServerConfig(kKey, m_dir->filePath(u"storage"_s));
    config.publishing.enabled = false;                     // due posts would go to the networks' real addresses
    config.accountLimits.textCharacters = 4 * 1024 * 1024; // these tests weigh the body cap, not the text bound
    config.database.driver = driver;
    // Each network's app has the secret "app-secret-<network>" and points at the fake server, and
    // the fake token endpoints only accept secrets that contain "app-secret-".
    for (const QString &network : {u"meta"_s, u"linkedin"_s, u"x"_s, u"tiktok"_s})
        config.apps.insert(network,
                           ServerConfig::App{u"app-"_s + network, u"app-secret-"_s + network, m_networks->baseUrl(),
                                             QUrl(u"https://consent.example/"_s + network)});
    // Set for both drivers; the PostgreSQL row adds host, user and a database name on top of it.
    config.database.path = m_dir->filePath(u"backend.db"_s);
    if (driver == u"postgresql") {
        config.database.host = m_postgres->host();
        config.database.user = u"postgres"_s;
        config.database.name = u"test_%1"_s.arg(m_databaseCounter);
    }
    return config;
}

inline void BackendServerTest::init()
{
    QFETCH_GLOBAL(QString, driver);
    if (driver == u"postgresql") {
        if (!m_postgres || !m_postgres->running())
            QSKIP("no PostgreSQL server programs to start a throw-away cluster with");
        ++m_databaseCounter;
        QVERIFY(m_postgres->createDatabase(u"test_%1"_s.arg(m_databaseCounter)));
        m_databaseCreated = true;
    }
    // config() reads m_dir and m_networks, so both must exist before startServer(config()) is
    // called.
    m_dir = std::make_unique<QTemporaryDir>();
    m_mails.clear();
    m_clockOffset = 0;
    m_networks = std::make_unique<FakeServer>();
    mountNetworks();
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setProxy(QNetworkProxy::NoProxy);
    startServer(config());
    // The server has to be started first, because makeClient reads its public URL.
    for (int i = 0; i < 3; ++i)
        m_clients.push_back(makeClient());
}

inline void BackendServerTest::cleanup()
{
    // Clients are released before the stores and keychains they refer to, and the server before
    // the fake networks it was configured to call.
    m_clients.clear();
    m_stores.clear();
    m_keychains.clear();
    m_network.reset();
    m_server.reset();
    m_networks.reset();
    m_dir.reset();
    // std::exchange clears the flag as it reads it, so a database is dropped at most once.
    if (std::exchange(m_databaseCreated, false))
        m_postgres->dropDatabase(u"test_%1"_s.arg(m_databaseCounter));
}

inline void BackendServerTest::startServer(const ServerConfig &config)
{
    // The old server is destroyed before the new one is built, so the two never run at the same
    // time over the same database and storage.
    m_server.reset();
    // The lambda reads m_clockOffset each time it is called, so changing the offset later moves
    // the server's clock immediately.
    m_server = std::make_unique<BackendServer>(
        config, [this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset); });
    const std::optional<QString> error = m_server->start();
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
}

inline std::unique_ptr<SupabaseClient> BackendServerTest::makeClient()
{
    m_keychains.push_back(std::make_unique<InMemorySecretStore>());
    m_stores.push_back(std::make_unique<KeychainSessionStore>(*m_keychains.back(), u"session"_s));
    return std::make_unique<SupabaseClient>(SupabaseConfig{u"self"_s, kKey}, *m_stores.back(), *m_network,
                                            m_server->publicUrl());
}

inline SupabaseSession BackendServerTest::signUp(SupabaseClient &client, const QString &email)
{
    const SupabaseClient::SignUpResult result = finish(client.signUp(email, kPassword, u"Léa"_s));
    if (!result.session)
        throw std::runtime_error("sign-up gave no session");
    m_secrets << result.session->accessToken << result.session->refreshToken << kPassword;
    return *result.session;
}

inline HttpResponse BackendServerTest::send(const QByteArray &method, const QString &path, const QByteArray &body,
                                            HttpHeaders headers)
{
    HttpRequest request;
    request.method = method;
    // `path` is resolved against the server's public URL, so "/auth/v1/signup" becomes a request
    // to that host and port.
    request.url = m_server->publicUrl().resolved(QUrl(path));
    request.body = body;
    request.headers = std::move(headers);
    HttpClient http(*m_network);
    return finish(http.send(std::move(request)));
}

inline std::pair<int, QByteArray> BackendServerTest::land(const QString &pathAndQuery)
{
    QNetworkRequest request(m_server->publicUrl().resolved(QUrl(pathAndQuery)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    // Waits for up to 10 seconds; on a timeout it returns status 0 with no Location.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
        return {0, {}};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location")};
}

inline HttpResponse BackendServerTest::sendAs(const SupabaseSession &session, const QByteArray &method,
                                              const QString &path, const QByteArray &body, const QByteArray &type)
{
    return send(method, path, body,
                {{"apikey"_ba, kKey.toUtf8()},
                 {"Authorization"_ba, "Bearer "_ba + session.accessToken.toUtf8()},
                 {"Content-Type"_ba, type},
                 {"Prefer"_ba, "return=representation"_ba}});
}

inline void BackendServerTest::mountNetworks()
{
    // A token endpoint answers only to the app's own secret and the code "good-code".
    const auto grant = [](const QString &secretField, bool basic, const QJsonObject &answer) {
        // The secret comes from Basic authentication when `basic` is set (the header minus its
        // six-character "Basic " prefix, then base64-decoded), otherwise from the form field. A
        // refresh grant is only accepted with the token "x-refresh-1", and a code grant only with
        // "good-code".
        return [=](const FakeRequest &request) {
            const QUrlQuery form(QString::fromUtf8(request.body));
            const QString secret = basic ? QString::fromUtf8(
                                       QByteArray::fromBase64(request.header("Authorization").mid(6)))
                                         : form.queryItemValue(secretField);
            const bool refresh = form.queryItemValue(u"grant_type"_s) == u"refresh_token"_s;
            const bool known = refresh ? form.queryItemValue(u"refresh_token"_s) == u"x-refresh-1"_s
                                       : form.queryItemValue(u"code"_s) == u"good-code"_s;
            if (!secret.contains(u"app-secret-"_s) || !known)
                return FakeResponse::json(QJsonObject{{u"error"_s, u"invalid_grant"_s}}, 400);
            return FakeResponse::json(answer);
        };
    };
    // Meta's endpoint takes its secret and code as query items on a GET and reports errors as a
    // nested object, so it does not use `grant`.
    m_networks->route("GET", u"/oauth/access_token"_s).handle([](const FakeRequest &request) {
        if (request.query.queryItemValue(u"client_secret"_s) != u"app-secret-meta"_s
            || request.query.queryItemValue(u"code"_s) != u"good-code"_s)
            return FakeResponse::json(QJsonObject{{u"error"_s, QJsonObject{{u"message"_s, u"bad code"_s}}}}, 400);
        return FakeResponse::json(QJsonObject{{u"access_token"_s, u"meta-user-token"_s}});
    });
    m_networks->route("GET", u"/me"_s)
        .reply(FakeResponse::json(QJsonObject{{u"id"_s, u"fb-1"_s}, {u"name"_s, u"Léa"_s}}));
    // Only the first page has an Instagram account, so the tests can see pages both with and
    // without one.
    m_networks->route("GET", u"/me/accounts"_s)
        .reply(FakeResponse::json(QJsonObject{
            {u"data"_s, QJsonArray{QJsonObject{{u"id"_s, u"page-1"_s},
                                               {u"name"_s, u"Boulangerie"_s},
                                               {u"access_token"_s, u"page-token-1"_s},
                                               {u"instagram_business_account"_s,
                                                QJsonObject{{u"id"_s, u"ig-1"_s}, {u"username"_s, u"boulangerie"_s}}}},
                                   QJsonObject{{u"id"_s, u"page-2"_s},
                                               {u"name"_s, u"Atelier"_s},
                                               {u"access_token"_s, u"page-token-2"_s}}}}}));
    m_networks->route("POST", u"/oauth/v2/accessToken"_s)
        .handle(grant(u"client_secret"_s, false,
                      QJsonObject{{u"access_token"_s, u"li-token"_s}, {u"expires_in"_s, 5184000}}));
    m_networks->route("GET", u"/v2/userinfo"_s)
        .reply(FakeResponse::json(QJsonObject{{u"sub"_s, u"li-member"_s}, {u"name"_s, u"Léa Martin"_s}}));
    m_networks->route("GET", u"/rest/organizationAcls"_s)
        .reply(FakeResponse::json(
            QJsonObject{{u"elements"_s, QJsonArray{QJsonObject{{u"organization"_s, u"urn:li:organization:42"_s}}}}}));
    m_networks->route("GET", u"/rest/organizations/42"_s)
        .reply(FakeResponse::json(QJsonObject{{u"localizedName"_s, u"Boulangerie SAS"_s}}));
    // X sends its app secret through Basic authentication, so no form field name is given.
    m_networks->route("POST", u"/2/oauth2/token"_s)
        .handle(grant({}, true,
                      QJsonObject{{u"access_token"_s, u"x-access"_s},
                                  {u"refresh_token"_s, u"x-refresh-2"_s},
                                  {u"expires_in"_s, 7200}}));
    m_networks->route("GET", u"/2/users/me"_s)
        .reply(FakeResponse::json(QJsonObject{
            {u"data"_s, QJsonObject{{u"id"_s, u"x-1"_s}, {u"username"_s, u"lea"_s}, {u"name"_s, u"Léa"_s}}}}));
    m_networks->route("POST", u"/v2/oauth/token/"_s)
        .handle(grant(u"client_secret"_s, false,
                      QJsonObject{{u"access_token"_s, u"tt-access"_s},
                                  {u"refresh_token"_s, u"tt-refresh"_s},
                                  {u"expires_in"_s, 86400},
                                  {u"open_id"_s, u"tt-open"_s}}));
    m_networks->route("GET", u"/v2/user/info/"_s)
        .reply(FakeResponse::json(
            QJsonObject{{u"data"_s, QJsonObject{{u"user"_s, QJsonObject{{u"display_name"_s, u"Léa"_s}}}}}}));
    m_networks->route("POST", u"/v2/post/publish/creator_info/query/"_s)
        .reply(FakeResponse::json(
            QJsonObject{{u"data"_s, QJsonObject{{u"privacy_level_options"_s, QJsonArray{u"SELF_ONLY"_s}},
                                                {u"max_video_post_duration_sec"_s, 600}}}}));
}

inline void BackendServerTest::checkLogHoldsNoSecret()
{
    // Signing up and refreshing the session makes the server log the token request that the next
    // check looks for.
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    finish(client(0).refreshSession());
    QVERIFY(!loggedLines().isEmpty());
    QVERIFY(loggedLines().join(u'\n').contains(u"POST /auth/v1/token 200"_s));
    // The latest tokens and the key join the secrets collected by earlier tests.
    m_secrets << session.accessToken << session.refreshToken << kKey;
    const QString log = loggedLines().join(u'\n');
    for (const QString &secret : std::as_const(m_secrets)) {
        // An empty secret would be found in any log, so this guards the check that follows.
        QVERIFY(!secret.isEmpty());
        // Only the first six characters are printed, so the failure message does not repeat the
        // whole secret.
        QVERIFY2(!log.contains(secret), qPrintable(u"secret in the log: "_s + secret.left(6)));
    }
}

} // namespace vesko::test
