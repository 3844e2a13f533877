// The self-hosted backend in this process on 127.0.0.1, driven by the desktop's own backend client and uploader
// and by raw requests where the desktop has no client: accounts and their French errors, refresh-token rotation,
// sign-out and deletion, ownership, body caps, media types and storage, recovery links, and the request log.
// Every test runs on SQLite and, when the PostgreSQL server programs are installed, on a throw-away cluster started
// in a temporary folder (listening on a Unix socket there only).
#include "LocalServerConfig.h"
#include "ThrowawayPostgres.h"
#include "backend/KeychainSessionStore.h"
#include "backend/MediaUploader.h"
#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "backend/http/HttpClient.h"
#include "publishing/platforms/LinkedInServerAuth.h"
#include "publishing/platforms/MetaServerAuth.h"
#include "publishing/platforms/OAuthHandoff.h"
#include "publishing/platforms/TikTokServerAuth.h"
#include "publishing/platforms/XServerAuth.h"
#include "publishing/platforms/XToken.h"
#include "server/BackendServer.h"
#include "server/CloudPull.h"
#include "support/FakeServer.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

const QString kKey = u"sb_publishable_test-key-0123456789"_s;
const QString kPassword = u"motdepasse-solide"_s;

// Every line the suite logs, to prove no secret reaches the log.
QStringList &loggedLines()
{
    static QStringList lines;
    return lines;
}

QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    loggedLines() << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

QByteArray jpegBytes()
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(2000, 'j');
}

QByteArray mp4Bytes(qsizetype size)
{
    QByteArray bytes = QByteArray("\x00\x00\x00\x18"
                                  "ftypisom",
                                  12);
    bytes += QByteArray(size - bytes.size(), 'v');
    return bytes;
}

QCoro::Task<> tryToSignIn(SupabaseClient &client, QString email, QString password)
{
    co_await client.signIn(email, password);
}

QCoro::Task<> tryToSignUp(SupabaseClient &client, QString email, QString password)
{
    co_await client.signUp(email, password, u"Autre"_s);
}

} // namespace

class tst_BackendServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void authErrorsReachTheDesktopInFrench_data();
    void authErrorsReachTheDesktopInFrench();
    void updateUserAndProfile();
    void refreshTokensRotate();
    void signOutAndDeletionEndEverySignIn();
    void usersSeeOnlyTheirOwnRows();
    void mediaUploadsAndReads();
    void mediaTypesAreCheckedAgainstBytes();
    void oversizedBodiesAreRefusedBeforeReading();
    void recoveryAndEmailLinks();
    void anonymousWritesAreRateLimited();
    void handoffsDeliverTheirRecordOnce_data();
    void handoffsDeliverTheirRecordOnce();
    void handoffFailuresReachTheDesktop();
    void xRefreshGoesThroughTheServer();
    void cloudPushesNeverResetWhatStarted();
    void cloudMirrorBelongsToItsOwner();
    void largePullsArriveWhole();
    void logHoldsNoSecret();

private:
    ServerConfig config() const;
    void startServer(const ServerConfig &config);
    std::unique_ptr<SupabaseClient> makeClient();
    SupabaseClient &client(int index = 0) { return *m_clients.at(index); }
    SupabaseSession signUp(SupabaseClient &client, const QString &email);
    HttpResponse send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                      HttpHeaders headers = {});
    // Pushes a post through the cloud function; `variants` as "platform:enabled" items.
    HttpResponse pushPost(const SupabaseSession &session, const QString &id, const QStringList &variants,
                          const QJsonArray &media = {}, const QString &title = QStringLiteral("Titre"));
    // The user's cloud posts by id, as the GET lists them.
    QHash<QString, QJsonObject> cloudPosts(const SupabaseSession &session);
    // A GET whose redirect is not followed: its status and Location.
    std::pair<int, QByteArray> land(const QString &pathAndQuery);
    HttpResponse sendAs(const SupabaseSession &session, const QByteArray &method, const QString &path,
                        const QByteArray &body = {}, const QByteArray &type = "application/json");

    // The networks' APIs (token endpoints and account reads) on one fake server.
    void mountNetworks();

    std::unique_ptr<FakeServer> m_networks;
    int m_clockOffset = 0; // seconds added to the server's clock
    std::optional<ThrowawayPostgres> m_postgres;
    int m_databaseCounter = 0;
    bool m_databaseCreated = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BackendServer> m_server;
    QStringList m_mails;
    QStringList m_secrets; // tokens and passwords the tests handled
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::vector<std::unique_ptr<InMemorySecretStore>> m_keychains;
    std::vector<std::unique_ptr<KeychainSessionStore>> m_stores;
    std::vector<std::unique_ptr<SupabaseClient>> m_clients;
};

void tst_BackendServer::initTestCase_data()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("sqlite") << u"sqlite"_s;
    QTest::newRow("postgresql") << u"postgresql"_s;
}

void tst_BackendServer::initTestCase()
{
    previousHandler = qInstallMessageHandler(captureMessage);
    QLoggingCategory::setFilterRules(u"vesko.server.requests.info=true"_s);
    m_postgres.emplace();
}

void tst_BackendServer::cleanupTestCase()
{
    m_postgres.reset();
    qInstallMessageHandler(previousHandler);
}

ServerConfig tst_BackendServer::config() const
{
    QFETCH_GLOBAL(QString, driver);
    ServerConfig config = test::localServerConfig(kKey, m_dir->filePath(u"storage"_s));
    config.publishing.enabled = false;                     // due posts would go to the networks' real addresses
    config.accountLimits.textCharacters = 4 * 1024 * 1024; // these tests weigh the body cap, not the text bound
    config.database.driver = driver;
    for (const QString &network : {u"meta"_s, u"linkedin"_s, u"x"_s, u"tiktok"_s})
        config.apps.insert(network,
                           ServerConfig::App{u"app-"_s + network, u"app-secret-"_s + network, m_networks->baseUrl(),
                                             QUrl(u"https://consent.example/"_s + network)});
    config.database.path = m_dir->filePath(u"backend.db"_s);
    if (driver == u"postgresql") {
        config.database.host = m_postgres->host();
        config.database.user = u"postgres"_s;
        config.database.name = u"test_%1"_s.arg(m_databaseCounter);
    }
    return config;
}

void tst_BackendServer::init()
{
    QFETCH_GLOBAL(QString, driver);
    if (driver == u"postgresql") {
        if (!m_postgres || !m_postgres->running())
            QSKIP("no PostgreSQL server programs to start a throw-away cluster with");
        ++m_databaseCounter;
        QVERIFY(m_postgres->createDatabase(u"test_%1"_s.arg(m_databaseCounter)));
        m_databaseCreated = true;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    m_mails.clear();
    m_clockOffset = 0;
    m_networks = std::make_unique<FakeServer>();
    mountNetworks();
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setProxy(QNetworkProxy::NoProxy);
    startServer(config());
    for (int i = 0; i < 3; ++i)
        m_clients.push_back(makeClient());
}

void tst_BackendServer::cleanup()
{
    m_clients.clear();
    m_stores.clear();
    m_keychains.clear();
    m_network.reset();
    m_server.reset();
    m_networks.reset();
    m_dir.reset();
    if (std::exchange(m_databaseCreated, false))
        m_postgres->dropDatabase(u"test_%1"_s.arg(m_databaseCounter));
}

void tst_BackendServer::startServer(const ServerConfig &config)
{
    m_server.reset();
    m_server = std::make_unique<BackendServer>(
        config, [this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset); });
    const std::optional<QString> error = m_server->start();
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
}

std::unique_ptr<SupabaseClient> tst_BackendServer::makeClient()
{
    m_keychains.push_back(std::make_unique<InMemorySecretStore>());
    m_stores.push_back(std::make_unique<KeychainSessionStore>(*m_keychains.back(), u"session"_s));
    return std::make_unique<SupabaseClient>(SupabaseConfig{u"self"_s, kKey}, *m_stores.back(), *m_network,
                                            m_server->publicUrl());
}

SupabaseSession tst_BackendServer::signUp(SupabaseClient &client, const QString &email)
{
    const SupabaseClient::SignUpResult result = finish(client.signUp(email, kPassword, u"Léa"_s));
    if (!result.session)
        throw std::runtime_error("sign-up gave no session");
    m_secrets << result.session->accessToken << result.session->refreshToken << kPassword;
    return *result.session;
}

HttpResponse tst_BackendServer::send(const QByteArray &method, const QString &path, const QByteArray &body,
                                     HttpHeaders headers)
{
    HttpRequest request;
    request.method = method;
    request.url = m_server->publicUrl().resolved(QUrl(path));
    request.body = body;
    request.headers = std::move(headers);
    HttpClient http(*m_network);
    return finish(http.send(std::move(request)));
}

std::pair<int, QByteArray> tst_BackendServer::land(const QString &pathAndQuery)
{
    QNetworkRequest request(m_server->publicUrl().resolved(QUrl(pathAndQuery)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
        return {0, {}};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location")};
}

HttpResponse tst_BackendServer::sendAs(const SupabaseSession &session, const QByteArray &method, const QString &path,
                                       const QByteArray &body, const QByteArray &type)
{
    return send(method, path, body,
                {{"apikey"_ba, kKey.toUtf8()},
                 {"Authorization"_ba, "Bearer "_ba + session.accessToken.toUtf8()},
                 {"Content-Type"_ba, type},
                 {"Prefer"_ba, "return=representation"_ba}});
}

void tst_BackendServer::authErrorsReachTheDesktopInFrench_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<QString>("expected");

    QTest::newRow("wrong password") << u"lea@example.fr"_s << u"pas-le-bon-mot"_s << true
                                    << u"E-mail ou mot de passe incorrect."_s;
    QTest::newRow("unknown address") << u"personne@example.fr"_s << kPassword << true
                                     << u"E-mail ou mot de passe incorrect."_s;
    QTest::newRow("taken address, other case")
        << u"LEA@example.fr"_s << kPassword << false << u"Un compte existe déjà avec cette adresse."_s;
    QTest::newRow("short password") << u"neuf@example.fr"_s << u"court"_s << false
                                    << u"Le mot de passe est trop faible."_s;
    QTest::newRow("password over 1024 bytes")
        << u"long@example.fr"_s << QString(1025, u'x') << false << u"Le mot de passe est trop faible."_s;
}

void tst_BackendServer::authErrorsReachTheDesktopInFrench()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, signIn);
    QFETCH(QString, expected);
    signUp(client(0), u"lea@example.fr"_s);

    StartedTask<> attempt(signIn ? tryToSignIn(client(1), email, password) : tryToSignUp(client(1), email, password));
    QVERIFY(attempt.wait());
    QVERIFY(attempt.failed());
    QCOMPARE(attempt.errorMessage(), expected);
}

void tst_BackendServer::updateUserAndProfile()
{
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    QCOMPARE(session.user.email, u"lea@example.fr"_s);

    const SupabaseSession renamed = finish(client(0).updateUser(u"Léa Martin"_s, std::nullopt));
    QCOMPARE(renamed.user.displayName, u"Léa Martin"_s);
    QCOMPARE(m_server->database().scalar(u"SELECT display_name FROM profiles"_s)->toString(), u"Léa Martin"_s);

    StartedTask<SupabaseSession> same(client(0).updateUser(std::nullopt, kPassword));
    QVERIFY(same.wait());
    QCOMPARE(same.errorMessage(), u"Le nouveau mot de passe doit être différent de l’ancien."_s);

    finish(client(0).updateUser(std::nullopt, u"un-autre-mot-de-passe"_s));
    m_secrets << u"un-autre-mot-de-passe"_s;
    StartedTask<SupabaseSession> oldPassword(client(1).signIn(u"lea@example.fr"_s, kPassword));
    QVERIFY(oldPassword.wait());
    QVERIFY(oldPassword.failed());
    QCOMPARE(finish(client(1).signIn(u"lea@example.fr"_s, u"un-autre-mot-de-passe"_s)).user.id, session.user.id);
}

void tst_BackendServer::refreshTokensRotate()
{
    const SupabaseSession first = signUp(client(0), u"lea@example.fr"_s);
    const SupabaseSession second = finish(client(0).refreshSession());
    QVERIFY(second.refreshToken != first.refreshToken);

    const auto grant = [&](const QString &token) {
        return send("POST", u"/auth/v1/token?grant_type=refresh_token"_s,
                    QJsonDocument(QJsonObject{{u"refresh_token"_s, token}}).toJson(),
                    {{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, "application/json"_ba}});
    };
    // The answer to the first grant was lost: the same token again gets the same successor, while it is unused.
    const HttpResponse retried = grant(first.refreshToken);
    QCOMPARE(retried.status, 200);
    QCOMPARE(QJsonDocument::fromJson(retried.body).object().value(u"refresh_token"_s).toString(), second.refreshToken);

    // Once the successor is spent, the first token is a stolen one: the sign-in ends.
    const SupabaseSession third = finish(client(0).refreshSession());
    m_secrets << second.accessToken << second.refreshToken << third.accessToken << third.refreshToken;
    // A grant's answer is written as QJsonDocument writes it, with the members of every other session answer.
    const HttpResponse fresh = grant(third.refreshToken);
    QCOMPARE(fresh.status, 200);
    const QJsonObject freshSession = QJsonDocument::fromJson(fresh.body).object();
    m_secrets << freshSession[u"access_token"_s].toString() << freshSession[u"refresh_token"_s].toString();
    QCOMPARE(QJsonDocument(freshSession).toJson(QJsonDocument::Compact), fresh.body);
    const QJsonObject retriedSession = QJsonDocument::fromJson(retried.body).object();
    QCOMPARE(freshSession.keys(), retriedSession.keys());
    QCOMPARE(freshSession[u"user"_s], retriedSession[u"user"_s]);
    QCOMPARE(freshSession[u"expires_in"_s], retriedSession[u"expires_in"_s]);
    const HttpResponse reused = grant(first.refreshToken);
    QCOMPARE(reused.status, 400);
    QCOMPARE(QJsonDocument::fromJson(reused.body).object().value(u"error_code"_s).toString(),
             u"refresh_token_already_used"_s);
    QCOMPARE(sendAs(third, "GET", u"/auth/v1/user"_s).status, 403);
    QCOMPARE(grant(third.refreshToken).status, 400);
}

void tst_BackendServer::signOutAndDeletionEndEverySignIn()
{
    const SupabaseSession a = signUp(client(0), u"lea@example.fr"_s);
    const SupabaseSession b = finish(client(1).signIn(u"lea@example.fr"_s, kPassword));
    QCOMPARE(sendAs(b, "GET", u"/auth/v1/user"_s).status, 200);
    finish(client(0).signOut());
    QCOMPARE(sendAs(b, "GET", u"/auth/v1/user"_s).status, 403);

    const SupabaseSession c = finish(client(1).signIn(u"lea@example.fr"_s, kPassword));
    const SupabaseSession d = finish(client(2).signIn(u"lea@example.fr"_s, kPassword));
    const QUrl media = finish(MediaUploader(client(1)).upload(PublishableMedia{jpegBytes(), u"image/jpeg"_s}));
    StartedTask<> refused(client(1).deleteAccount(u"autre@example.fr"_s));
    QVERIFY(refused.wait());
    QCOMPARE(refused.errorMessage(), u"La confirmation ne correspond pas à l'adresse du compte."_s);

    finish(client(1).deleteAccount(u"  LEA@Example.fr "_s));
    QCOMPARE(sendAs(d, "GET", u"/auth/v1/user"_s).status, 403);
    QCOMPARE(send("GET", media.path()).status, 404);
    QVERIFY(QDir(m_dir->filePath(u"storage/media/"_s) + c.user.id).isEmpty());
    for (const QString &table : {u"users"_s, u"profiles"_s, u"sign_ins"_s, u"refresh_tokens"_s, u"media"_s})
        QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM "_s + table)->toInt(), 0);
    StartedTask<SupabaseSession> gone(client(2).signIn(u"lea@example.fr"_s, kPassword));
    QVERIFY(gone.wait());
    QCOMPARE(gone.errorMessage(), u"E-mail ou mot de passe incorrect."_s);
    m_secrets << a.accessToken << b.accessToken << c.accessToken << d.accessToken;
}

void tst_BackendServer::usersSeeOnlyTheirOwnRows()
{
    const SupabaseSession a = signUp(client(0), u"lea@example.fr"_s);
    const SupabaseSession b = signUp(client(1), u"tom@example.fr"_s);

    // B aiming at A's profile row changes nothing and sees nothing.
    const HttpResponse patched = sendAs(b, "PATCH", u"/rest/v1/profiles?id=eq."_s + a.user.id,
                                        R"({"display_name":"Pirate"})"_ba);
    QCOMPARE(patched.status, 200);
    QCOMPARE(QJsonDocument::fromJson(patched.body).array().size(), 0);
    QCOMPARE(finish(client(0).updateUser(std::nullopt, std::nullopt)).user.displayName, u"Léa"_s);

    // A's signed upload address is A's alone: B's file never lands on it, by another path or another type.
    const HttpResponse granted = sendAs(a, "POST", u"/functions/v1/media-upload"_s,
                                        R"({"contentType":"video/mp4"})"_ba);
    const QJsonObject grant = QJsonDocument::fromJson(granted.body).object();
    const QUrl signedUrl(grant.value(u"signedUrl"_s).toString());
    const QString token = QUrlQuery(signedUrl).queryItemValue(u"token"_s);
    m_secrets << token;
    const auto put = [&](const QString &path, const QByteArray &type) {
        return send("PUT", u"/storage/v1/object/upload/sign/media/"_s + path + u"?token="_s + token, mp4Bytes(100),
                    {{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, type}});
    };
    QCOMPARE(put(b.user.id + u"/00000000000000000000000000000000.mp4"_s, "video/mp4").status, 400);
    QCOMPARE(put(grant.value(u"path"_s).toString(), "video/quicktime").status, 400);
    QCOMPARE(put(grant.value(u"path"_s).toString(), "video/mp4").status, 200);
    QCOMPARE(put(grant.value(u"path"_s).toString(), "video/mp4").status, 400); // single use
    QCOMPARE(m_server->database()
                 .scalar(u"SELECT user_id FROM media WHERE path = ?"_s, {grant.value(u"path"_s).toString()})
                 ->toString(),
             a.user.id);
    m_secrets << a.accessToken << b.accessToken;
}

void tst_BackendServer::mediaUploadsAndReads()
{
    signUp(client(0), u"lea@example.fr"_s);
    MediaUploader uploader(client(0));
    const QUrl image = finish(uploader.upload(PublishableMedia{jpegBytes(), u"image/jpeg"_s}));
    const QByteArray video = mp4Bytes(3 * 1024 * 1024);
    const QUrl movie = finish(uploader.upload(PublishableMedia{video, u"video/mp4"_s, MediaKind::video}));

    const HttpResponse read = send("GET", image.path());
    QCOMPARE(read.status, 200);
    QCOMPARE(read.body, jpegBytes());
    QCOMPARE(read.header("Content-Type"), "image/jpeg"_ba);
    QCOMPARE(read.header("X-Content-Type-Options"), "nosniff"_ba);

    const HttpResponse part = send("GET", movie.path(), {}, {{"Range"_ba, "bytes=100-199"_ba}});
    QCOMPARE(part.status, 206);
    QCOMPARE(part.body, video.mid(100, 100));
    QCOMPARE(part.header("Content-Range"), "bytes 100-199/"_ba + QByteArray::number(video.size()));
    QCOMPARE(send("GET", movie.path(), {}, {{"Range"_ba, "bytes=-10"_ba}}).body, video.right(10));
    QCOMPARE(send("GET", movie.path(), {}, {{"Range"_ba, "bytes=99999999-"_ba}}).status, 416);
    QCOMPARE(send("GET", u"/storage/v1/object/public/media/../backend.db"_s).status, 404);
    QVERIFY(QDir(m_dir->filePath(u"storage/.incoming"_s)).isEmpty());
}

void tst_BackendServer::mediaTypesAreCheckedAgainstBytes()
{
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(100, 'p');
    struct Case {
        QByteArray type;
        QByteArray body;
        int status;
    };
    const Case cases[] = {
        {"image/png", png, 200},
        {"image/jpeg", png, 415},             // PNG bytes called JPEG
        {"image/gif", "GIF89a-----"_ba, 415}, // a type that is not taken
        {"text/html", "<script>"_ba, 415},
        {"image/jpeg", {}, 400},
    };
    for (const Case &test : cases) {
        const HttpResponse answer = sendAs(session, "POST", u"/functions/v1/media-upload"_s, test.body, test.type);
        QVERIFY2(answer.status == test.status, test.type + ": " + answer.body);
        if (answer.status != 200)
            QVERIFY(!QJsonDocument::fromJson(answer.body).object().value(u"message"_s).toString().isEmpty());
    }
    const HttpResponse signedGrant = sendAs(session, "POST", u"/functions/v1/media-upload"_s,
                                            R"({"contentType":"video/quicktime"})"_ba);
    const QUrl signedUrl(QJsonDocument::fromJson(signedGrant.body).object().value(u"signedUrl"_s).toString());
    const HttpResponse disguised = send("PUT", signedUrl.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority),
                                        jpegBytes(),
                                        {{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, "video/quicktime"_ba}});
    QCOMPARE(disguised.status, 415);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM media"_s)->toInt(), 1);
    QVERIFY(QDir(m_dir->filePath(u"storage/.incoming"_s)).isEmpty());
}

void tst_BackendServer::oversizedBodiesAreRefusedBeforeReading()
{
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    struct Case {
        QString path;
        qint64 length;
    };
    const Case cases[] = {
        {u"/storage/v1/object/upload/sign/media/x/y.mp4?token=t"_s, 300LL * 1024 * 1024},
        {u"/functions/v1/media-upload"_s, 8 * 1024 * 1024 + 1},
        {u"/functions/v1/feedback"_s, 64 * 1024 + 1},
        {u"/auth/v1/signup"_s, 64 * 1024 + 1},
    };
    for (const Case &test : cases) {
        // Only the head is sent: the answer must come without the body.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(5000));
        const QByteArray method = test.path.startsWith(u"/storage"_s) ? "PUT"_ba : "POST"_ba;
        socket.write(method + ' ' + test.path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "_ba
                     + QByteArray::number(test.length) + "\r\nAuthorization: Bearer "_ba + session.accessToken.toUtf8()
                     + "\r\napikey: "_ba + kKey.toUtf8() + "\r\nContent-Type: video/mp4\r\n\r\n"_ba);
        QByteArray answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                return answer.contains("\r\n\r\n");
            },
            5000));
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());
    }
    m_secrets << session.accessToken;
}

void tst_BackendServer::recoveryAndEmailLinks()
{
    signUp(client(0), u"lea@example.fr"_s);
    StartedTask<> noMail(client(1).recoverPassword(u"lea@example.fr"_s));
    QVERIFY(noMail.wait());
    QVERIFY(noMail.failed());
    QVERIFY(noMail.errorMessage().contains(u"SMTP"_s));

    m_server->setMailSender([this](QString to, QString, QString text) -> QCoro::Task<bool> {
        m_mails << to + u'\n' + text;
        co_return true;
    });
    finish(client(1).recoverPassword(u"inconnu@example.fr"_s));
    QVERIFY(m_mails.isEmpty());
    finish(client(1).recoverPassword(u"lea@example.fr"_s));
    QCOMPARE(m_mails.size(), 1);
    const QRegularExpressionMatch found = QRegularExpression(u"(http://\\S+)"_s).match(m_mails.first());
    QVERIFY2(found.hasMatch(), qPrintable(m_mails.first()));
    const QUrl link(found.captured(1));
    m_secrets << QUrlQuery(link).queryItemValue(u"token"_s);

    const auto [status, location] = land(link.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    QCOMPARE(status, 303);
    const QUrl callback(QString::fromUtf8(location));
    QCOMPARE(callback.scheme() + u"://"_s + callback.host(), u"vesko://auth-callback"_s);
    const std::optional<SupabaseSession> linked = finish(client(1).completeAuth(callback));
    QVERIFY(linked);
    QCOMPARE(linked->user.email, u"lea@example.fr"_s);
    m_secrets << linked->accessToken << linked->refreshToken;

    // A link works once; another redirect is refused.
    QVERIFY(land(link.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)).second.contains("error_code=otp_expired"));
    QUrlQuery elsewhere(link);
    elsewhere.removeAllQueryItems(u"redirect_to"_s);
    elsewhere.addQueryItem(u"redirect_to"_s, u"https://evil.example"_s);
    QUrl redirected = link;
    redirected.setQuery(elsewhere);
    QCOMPARE(land(redirected.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)).first, 400);
}

void tst_BackendServer::anonymousWritesAreRateLimited()
{
    ServerConfig limited = config();
    limited.rateLimitPerAddress = 3;
    m_clients.clear();
    m_server.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    limited.storageFolder = m_dir->filePath(u"storage"_s);
    limited.database.path = m_dir->filePath(u"backend.db"_s);
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setProxy(QNetworkProxy::NoProxy);
    startServer(limited);

    const HttpHeaders headers{{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, "application/json"_ba}};
    const QByteArray event = R"({"event":"app_launch","source":"app","install_id":"i","app_version":"1",
                                 "os_version":"Debian","properties":{}})"_ba;
    for (int i = 0; i < 3; ++i)
        QCOMPARE(send("POST", u"/rest/v1/analytics_events"_s, event, headers).status, 201);
    QCOMPARE(send("POST", u"/rest/v1/analytics_events"_s, event, headers).status, 429);
    QCOMPARE(send("POST", u"/rest/v1/analytics_events"_s, event, {}).status, 401);

    const QByteArray feedback = R"({"source":"app","kind":"bug","message":"Plantage","appVersion":"1"})"_ba;
    QCOMPARE(send("POST", u"/functions/v1/feedback"_s, feedback, headers).status, 200);
    QCOMPARE(send("POST", u"/functions/v1/feedback"_s, R"({"kind":"bug","message":" "})"_ba, headers).status, 400);
    QCOMPARE(send("POST", u"/functions/v1/feedback"_s, feedback, headers).status, 200);
    const HttpResponse limitedAnswer = send("POST", u"/functions/v1/feedback"_s, feedback, headers);
    QCOMPARE(limitedAnswer.status, 429);
    QCOMPARE(QJsonDocument::fromJson(limitedAnswer.body).object().value(u"error"_s).toString(),
             u"over_request_rate_limit"_s);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM feedback"_s)->toInt(), 2);

    // Refresh grants count apart from the rest, unknown tokens included.
    const auto refresh = [&] {
        return send("POST", u"/auth/v1/token?grant_type=refresh_token"_s, R"({"refresh_token":"inconnu"})"_ba, headers);
    };
    for (int i = 0; i < 3; ++i)
        QCOMPARE(refresh().status, 400);
    const HttpResponse refused = refresh();
    QCOMPARE(refused.status, 429);
    QCOMPARE(QJsonDocument::fromJson(refused.body).object().value(u"error_code"_s).toString(),
             u"over_request_rate_limit"_s);
}

void tst_BackendServer::mountNetworks()
{
    // A token endpoint answers only to the app's own secret and the code "good-code".
    const auto grant = [](const QString &secretField, bool basic, const QJsonObject &answer) {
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
    m_networks->route("GET", u"/oauth/access_token"_s).handle([](const FakeRequest &request) {
        if (request.query.queryItemValue(u"client_secret"_s) != u"app-secret-meta"_s
            || request.query.queryItemValue(u"code"_s) != u"good-code"_s)
            return FakeResponse::json(QJsonObject{{u"error"_s, QJsonObject{{u"message"_s, u"bad code"_s}}}}, 400);
        return FakeResponse::json(QJsonObject{{u"access_token"_s, u"meta-user-token"_s}});
    });
    m_networks->route("GET", u"/me"_s)
        .reply(FakeResponse::json(QJsonObject{{u"id"_s, u"fb-1"_s}, {u"name"_s, u"Léa"_s}}));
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

void tst_BackendServer::handoffsDeliverTheirRecordOnce_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("account"); // what the decoded record names
    QTest::newRow("meta") << u"meta"_s << u"page-1 ig-1 page-2"_s;
    QTest::newRow("linkedin") << u"linkedin"_s << u"li-member 42"_s;
    QTest::newRow("x") << u"x"_s << u"x-1 lea"_s;
    QTest::newRow("tiktok") << u"tiktok"_s << u"tt-open SELF_ONLY"_s;
}

void tst_BackendServer::handoffsDeliverTheirRecordOnce()
{
    QFETCH(QString, network);
    QFETCH(QString, account);
    const OAuthHandoff handoff(network + u"-oauth"_s);
    const HandoffStart started = handoff.start(client(0));

    // The browser: the start page sends it to the network's consent with the state and the callback address.
    const auto [startStatus, consent] = land(started.address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    QCOMPARE(startStatus, 302);
    const QUrlQuery consentQuery{QUrl(QString::fromUtf8(consent))};
    QCOMPARE(consentQuery.queryItemValue(u"state"_s), started.state);
    const QUrl back(consentQuery.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
    QCOMPARE(back.path(), u"/functions/v1/%1-oauth/callback"_s.arg(network));
    QCOMPARE(consentQuery.hasQueryItem(u"code_challenge"_s), network == u"x" || network == u"tiktok");

    // The network sends the browser back with a code; the server exchanges it and calls the application.
    const auto [status, location] = land(back.path() + u"?code=good-code&state="_s
                                         + QString::fromLatin1(QUrl::toPercentEncoding(started.state)));
    QCOMPARE(status, 303);
    const QUrl callback(QString::fromUtf8(location));
    QCOMPARE(callback.host(), u"oauth-callback"_s);

    QStringList names;
    if (network == u"meta") {
        const MetaHandoff record = finish(MetaServerAuth::handleCallback(callback, started.state, client(0)));
        for (const MetaPage &page : record.pages)
            names << page.id << (page.instagram ? page.instagram->id : QString());
        QCOMPARE(record.pages.first().accessToken, u"page-token-1"_s);
    } else if (network == u"linkedin") {
        const LinkedInHandoff record = finish(LinkedInServerAuth::handleCallback(callback, started.state, client(0)));
        names << record.member.id << record.organizations.value(0).id;
    } else if (network == u"x") {
        InMemorySecretStore store;
        const XServerAuth::Handoff record = finish(
            XServerAuth(client(0), store).handleCallback(callback, started.state));
        names << record.user.id << record.user.username;
        // The verifier the server kept matches the challenge the consent page was given.
        const QUrlQuery exchange(QString::fromUtf8(m_networks->requests().constFirst().body));
        QCOMPARE(ServerCrypto::base64Url(QCryptographicHash::hash(
                     exchange.queryItemValue(u"code_verifier"_s).toLatin1(), QCryptographicHash::Sha256)),
                 consentQuery.queryItemValue(u"code_challenge"_s).toLatin1());
    } else {
        const TikTokServerAuth::Handoff record = finish(
            TikTokServerAuth(client(0)).handleCallback(callback, started.state));
        names << record.openId << record.creator->privacyLevelOptions.value().value(0);
    }
    names.removeAll(QString());
    QCOMPARE(names.join(u' '), account);

    // The record is handed over once.
    const HttpResponse again = send("POST", u"/functions/v1/%1-oauth/claim"_s.arg(network),
                                    QJsonDocument(QJsonObject{{u"state"_s, started.state}}).toJson(),
                                    {{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, "application/json"_ba}});
    QCOMPARE(again.status, 404);
    const QString stored =
        m_server->database().scalar(u"SELECT COUNT(*) FROM handoffs WHERE record_sealed IS NOT NULL"_s)->toString();
    QCOMPARE(stored, u"0"_s);
    m_secrets << started.state << u"app-secret-"_s + network << u"good-code"_s;
}

void tst_BackendServer::handoffFailuresReachTheDesktop()
{
    struct Case {
        const char *name;
        QString code;
        int minutesLater;
        QString message;
    };
    const Case cases[] = {
        {"refused code", u"bad-code"_s, 0, u"X a refusé l'autorisation (HTTP 400)."_s},
        {"consent declined", {}, 0, u"Connexion à X refusée."_s},
        {"state expired", u"good-code"_s, 11, u"La demande de connexion a expiré : recommence depuis l'application."_s},
    };
    for (const Case &test : cases) {
        m_clockOffset = 0;
        const OAuthHandoff handoff(u"x-oauth"_s);
        const HandoffStart started = handoff.start(client(0));
        QCOMPARE(land(started.address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)).first, 302);
        m_clockOffset = test.minutesLater * 60;
        QString back = u"/functions/v1/x-oauth/callback?state="_s + started.state;
        if (!test.code.isEmpty())
            back += u"&code="_s + test.code;
        const auto [status, location] = land(back);
        QCOMPARE(status, 303);
        InMemorySecretStore store;
        StartedTask<XServerAuth::Handoff> claimed(
            XServerAuth(client(0), store).handleCallback(QUrl(QString::fromUtf8(location)), started.state));
        QVERIFY(claimed.wait());
        QVERIFY2(claimed.errorMessage().contains(test.message), test.name);
    }
    // A state is used for one start only, and an unreadable one is refused.
    const HandoffStart started = OAuthHandoff(u"meta-oauth"_s).start(client(0));
    const QString start = started.address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    QCOMPARE(land(start).first, 302);
    QCOMPARE(land(start).first, 409);
    QCOMPARE(land(u"/functions/v1/meta-oauth/start?state=court"_s).first, 400);
}

void tst_BackendServer::xRefreshGoesThroughTheServer()
{
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    const auto refresh = [&](const QString &token) {
        return sendAs(session, "POST", u"/functions/v1/x-oauth/refresh"_s,
                      QJsonDocument(QJsonObject{{u"refreshToken"_s, token}}).toJson());
    };
    const HttpResponse renewed = refresh(u"x-refresh-1"_s);
    QCOMPARE(renewed.status, 200);
    const XServerAuth::Refreshed tokens = XServerAuth::Refreshed::fromJson(renewed.body);
    QCOMPARE(tokens.accessToken, u"x-access"_s);
    QCOMPARE(tokens.refreshToken, u"x-refresh-2"_s);
    QCOMPARE(refresh(u"unknown"_s).status, 400);
    // A renewal X refuses reads, on the desktop, as the X connection to make again, never as a wrong password.
    InMemorySecretStore store;
    XToken::save(store, XToken{u"x-old"_s, u"unknown"_s, QDateTime::currentDateTimeUtc().addSecs(-60)},
                 u"social.x.x-1"_s);
    XServerAuth auth(client(0), store);
    StartedTask<XToken> renewal(auth.validAccessToken(u"social.x.x-1"_s));
    QVERIFY(renewal.wait());
    QCOMPARE(renewal.errorMessage(), CloudPublisher::reconnectText(u"X"_s));
    QCOMPARE(send("POST", u"/functions/v1/x-oauth/refresh"_s, R"({"refreshToken":"x-refresh-1"})"_ba,
                  {{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, "application/json"_ba}})
                 .status,
             401);
    m_secrets << session.accessToken << u"x-refresh-1"_s << u"x-refresh-2"_s << u"x-access"_s;
}

HttpResponse tst_BackendServer::pushPost(const SupabaseSession &session, const QString &id, const QStringList &variants,
                                         const QJsonArray &media, const QString &title)
{
    QJsonArray entries;
    for (const QString &variant : variants)
        entries.append(QJsonObject{{u"platform"_s, variant.section(u':', 0, 0)},
                                   {u"text"_s, u"Texte "_s + variant},
                                   {u"enabled"_s, variant.section(u':', 1) == u"true"_s},
                                   {u"externalId"_s, u"account-1"_s}});
    const QJsonObject body{{u"id"_s, id},
                           {u"title"_s, title},
                           {u"scheduledAt"_s, u"2026-05-04T16:00:00Z"_s},
                           {u"variants"_s, entries},
                           {u"media"_s, media}};
    return sendAs(session, "POST", u"/functions/v1/cloud-sync/posts"_s, QJsonDocument(body).toJson());
}

QHash<QString, QJsonObject> tst_BackendServer::cloudPosts(const SupabaseSession &session)
{
    QHash<QString, QJsonObject> posts;
    const HttpResponse answer = sendAs(session, "GET", u"/functions/v1/cloud-sync/posts"_s);
    for (const QJsonValue &post : QJsonDocument::fromJson(answer.body).object().value(u"posts"_s).toArray())
        posts.insert(post.toObject().value(u"id"_s).toString(), post.toObject());
    return posts;
}

namespace {

// "platform=state" for each variant of a listed post, in platform order.
QString variantStates(const QJsonObject &post)
{
    QStringList states;
    for (const QJsonValue &variant : post.value(u"variants"_s).toArray())
        states << variant.toObject().value(u"platform"_s).toString() + u'='
                      + variant.toObject().value(u"state"_s).toString();
    states.sort();
    return states.join(u' ');
}

const QString kPostA = u"0f8fad5b-d9cb-469f-a165-70867728950e"_s;
const QString kPostB = u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_s;

} // namespace

void tst_BackendServer::cloudPushesNeverResetWhatStarted()
{
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    QCOMPARE(pushPost(session, kPostA, {u"x:true"_s, u"linkedin:true"_s, u"instagram:false"_s}).status, 200);
    QCOMPARE(variantStates(cloudPosts(session).value(kPostA)), u"instagram=skipped linkedin=pending x=pending"_s);
    QCOMPARE(cloudPosts(session).value(kPostA).value(u"status"_s).toString(), u"scheduled"_s);

    // Publishing began elsewhere: LinkedIn went out, X is on its way.
    m_server->database().exec(u"UPDATE cloud_jobs SET state = 'published', platform_post_id = 'li-1', "
                              u"published_at = 1777910400000 WHERE platform = 'linkedin'"_s);
    m_server->database().exec(u"UPDATE cloud_jobs SET state = 'processing' WHERE platform = 'x'"_s);

    // The desktop pushes again after a restart, without X and with Instagram now enabled.
    QCOMPARE(pushPost(session, kPostA, {u"linkedin:true"_s, u"instagram:true"_s}).status, 200);
    QJsonObject post = cloudPosts(session).value(kPostA);
    QCOMPARE(variantStates(post), u"instagram=pending linkedin=published x=processing"_s);
    QCOMPARE(post.value(u"status"_s).toString(), u"publishing"_s);
    for (const QJsonValue &variant : post.value(u"variants"_s).toArray()) {
        if (variant.toObject().value(u"platform"_s) == u"linkedin"_s) {
            QCOMPARE(variant.toObject().value(u"postId"_s).toString(), u"li-1"_s);
            QCOMPARE(variant.toObject().value(u"publishedAt"_s).toString(), u"2026-05-04T16:00:00Z"_s);
        }
    }
    // A push without Instagram skips its pending job. A withdrawal of the started post keeps it: whole when the
    // desktop means to publish it itself, with what went out alone when the user took it back.
    QCOMPARE(pushPost(session, kPostA, {u"linkedin:true"_s}).status, 200);
    QCOMPARE(variantStates(cloudPosts(session).value(kPostA)), u"instagram=skipped linkedin=published x=processing"_s);
    QCOMPARE(pushPost(session, kPostA, {u"linkedin:true"_s, u"instagram:true"_s}).status, 200);
    QCOMPARE(sendAs(session, "DELETE", u"/functions/v1/cloud-sync/posts"_s,
                    R"({"id":")"_ba + kPostA.toUtf8() + R"(","ifUnstarted":true})"_ba)
                 .status,
             409);
    QCOMPARE(variantStates(cloudPosts(session).value(kPostA)), u"instagram=pending linkedin=published x=processing"_s);
    QCOMPARE(
        sendAs(session, "DELETE", u"/functions/v1/cloud-sync/posts"_s, R"({"id":")"_ba + kPostA.toUtf8() + R"("})"_ba)
            .status,
        409);
    QCOMPARE(variantStates(cloudPosts(session).value(kPostA)), u"instagram=skipped linkedin=published x=processing"_s);

    // A post none of whose jobs started is withdrawn entirely; an unknown one is fine.
    QCOMPARE(pushPost(session, kPostB, {u"facebook:true"_s}).status, 200);
    QCOMPARE(
        sendAs(session, "DELETE", u"/functions/v1/cloud-sync/posts"_s, R"({"id":")"_ba + kPostB.toUtf8() + R"("})"_ba)
            .status,
        200);
    QVERIFY(!cloudPosts(session).contains(kPostB));
    QCOMPARE(sendAs(session, "DELETE", u"/functions/v1/cloud-sync/posts"_s, R"({"id":"inconnu"})"_ba).status, 200);

    // Bodies: a 3 MB post is taken, a malformed one refused with a French message.
    QCOMPARE(pushPost(session, kPostB, {u"x:true"_s}, {}, QString(3 * 1024 * 1024, u'a')).status, 200);
    const HttpResponse malformed = pushPost(session, u"pas-un-uuid"_s, {u"x:true"_s});
    QCOMPARE(malformed.status, 400);
    QVERIFY(!QJsonDocument::fromJson(malformed.body).object().value(u"message"_s).toString().isEmpty());
    QCOMPARE(pushPost(session, kPostB, {u"myspace:true"_s}).status, 400);
    m_secrets << session.accessToken;
}

namespace {

// GETs `request` twice on one keep-alive connection from a thread of its own, reading as fast as the answers come
// (as a busy server's clients do); the bodies, empty when an answer did not come whole within ten seconds.
QList<QByteArray> fetchTwiceFromAnotherThread(quint16 port, const QByteArray &request)
{
    QList<QByteArray> bodies;
    std::atomic<bool> done = false;
    std::thread client([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int roomy = 8 * 1024 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &roomy, sizeof roomy);
        const timeval patience{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QByteArray received;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            for (int n = 0; n < 2; ++n) {
                if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
                    break;
                qsizetype headEnd = -1;
                qsizetype length = -1;
                char chunk[65536];
                while (headEnd < 0 || received.size() < headEnd + 4 + length) {
                    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
                    if (got <= 0)
                        break;
                    received.append(chunk, got);
                    if (headEnd < 0 && (headEnd = received.indexOf("\r\n\r\n")) >= 0) {
                        const QRegularExpressionMatch match = QRegularExpression(
                                                                  u"content-length: *(\\d+)"_s,
                                                                  QRegularExpression::CaseInsensitiveOption)
                                                                  .match(QString::fromLatin1(received.left(headEnd)));
                        length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
                    }
                }
                if (headEnd < 0 || received.size() < headEnd + 4 + length)
                    break;
                bodies.append(received.mid(headEnd + 4, length));
                received.remove(0, headEnd + 4 + length);
            }
        }
        ::close(fd);
        done = true;
    });
    while (!done) // the server answers on this thread; the client gives up after its own time-out
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    client.join();
    while (bodies.size() < 2)
        bodies.append(QByteArray());
    return bodies;
}

} // namespace

// A pull of many posts (more than one system call sends) arrives whole, twice in a row on the same connection, as the
// database holds it.
void tst_BackendServer::largePullsArriveWhole()
{
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    Database &db = m_server->database();
    const QByteArray request = "GET /functions/v1/cloud-sync/posts HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: "
                               + kKey.toUtf8() + "\r\nAuthorization: Bearer " + session.accessToken.toUtf8()
                               + "\r\n\r\n";
    int seeded = 0;
    for (const int posts : {600, 1100}) {
        db.transaction([&] {
            for (; seeded < posts; ++seeded) {
                const QString id = u"post-%1"_s.arg(seeded, 5, 10, QChar(u'0'));
                db.run(u"INSERT INTO cloud_posts (user_id, id, title, scheduled_at, media, created_at, updated_at) "
                       u"VALUES (?, ?, 'Titre', ?, '[]', 0, 0)"_s,
                       {session.user.id, id, 1'800'000'000'000LL - seeded});
                db.run(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, error, "
                       u"updated_at) VALUES (?, ?, 'facebook', 'page', 'Texte', 'failed', ?, 0)"_s,
                       {session.user.id, id, u"Refusée : « jeton expiré », réessaie plus tard. "_s.repeated(4)});
                db.run(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, updated_at) "
                       u"VALUES (?, ?, 'x', 'account', 'Texte', 'pending', 0)"_s,
                       {session.user.id, id});
            }
        });
        const QByteArray expected = cloudPullJson(db, session.user.id);
        QCOMPARE(QJsonDocument::fromJson(expected)[u"posts"_s].toArray().size(), posts);
        const QList<QByteArray> bodies = fetchTwiceFromAnotherThread(m_server->port(), request);
        for (const QByteArray &body : bodies) {
            QCOMPARE(body.size(), expected.size());
            QVERIFY(body == expected);
        }
    }
}

void tst_BackendServer::cloudMirrorBelongsToItsOwner()
{
    const SupabaseSession a = signUp(client(0), u"lea@example.fr"_s);
    const SupabaseSession b = signUp(client(1), u"tom@example.fr"_s);
    const QUrl image = finish(MediaUploader(client(0)).upload(PublishableMedia{jpegBytes(), u"image/jpeg"_s}));
    const QJsonArray media{
        QJsonObject{{u"url"_s, image.toString()}, {u"mimeType"_s, u"image/jpeg"_s}, {u"kind"_s, u"image"_s}}};
    QCOMPARE(pushPost(a, kPostA, {u"instagram:true"_s}, media).status, 200);

    // B cannot list, withdraw or borrow A's post or media.
    QVERIFY(cloudPosts(b).isEmpty());
    QCOMPARE(
        sendAs(b, "DELETE", u"/functions/v1/cloud-sync/posts"_s, R"({"id":")"_ba + kPostA.toUtf8() + R"("})"_ba).status,
        200);
    QVERIFY(cloudPosts(a).contains(kPostA));
    QCOMPARE(pushPost(b, kPostB, {u"instagram:true"_s}, media).status, 400);
    const QJsonArray elsewhere{QJsonObject{{u"url"_s, u"https://ailleurs.example/image.jpg"_s}}};
    QCOMPARE(pushPost(a, kPostB, {u"instagram:true"_s}, elsewhere).status, 400);
    // The same post id under B is B's own post.
    QCOMPARE(pushPost(b, kPostA, {u"x:true"_s}).status, 200);
    QCOMPARE(variantStates(cloudPosts(a).value(kPostA)), u"instagram=pending"_s);

    // Connections: the token is stored sealed, and only its owner removes it.
    const QByteArray connection =
        R"({"platform":"x","externalId":"x-1","displayName":"@lea","token":"{\"accessToken\":\"x-secret-token\"}"})"_ba;
    QCOMPARE(sendAs(a, "POST", u"/functions/v1/cloud-sync/connections"_s, connection).status, 200);
    QCOMPARE(sendAs(b, "DELETE", u"/functions/v1/cloud-sync/connections"_s, R"({"platform":"x","externalId":"x-1"})"_ba)
                 .status,
             200);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_connections"_s)->toInt(), 1);
    QVERIFY(!m_server->database()
                 .scalar(u"SELECT token_sealed FROM cloud_connections"_s)
                 ->toString()
                 .contains(u"x-secret-token"_s));

    // Projects are replaced as one set.
    const auto sync = [&](const QByteArray &body) {
        return sendAs(a, "POST", u"/functions/v1/project-sync"_s, body).status;
    };
    QCOMPARE(sync(R"({"projects":[{"id":"p1","name":"Un"},{"id":"p2","name":"Deux"}]})"_ba), 200);
    QCOMPARE(sync(R"({"projects":[{"id":"p2","name":"Deux bis"}]})"_ba), 200);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_projects"_s)->toInt(), 1);
    QCOMPARE(sync(R"({"projects":"aucun"})"_ba), 400);

    // Deleting A's account takes A's mirror with it and leaves B's.
    finish(client(0).deleteAccount(u"lea@example.fr"_s));
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_connections"_s)->toInt(), 0);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_projects"_s)->toInt(), 0);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_posts"_s)->toInt(), 1);
    m_secrets << a.accessToken << b.accessToken << u"x-secret-token"_s;
}

void tst_BackendServer::logHoldsNoSecret()
{
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    finish(client(0).refreshSession());
    QVERIFY(!loggedLines().isEmpty());
    QVERIFY(loggedLines().join(u'\n').contains(u"POST /auth/v1/token 200"_s));
    m_secrets << session.accessToken << session.refreshToken << kKey;
    const QString log = loggedLines().join(u'\n');
    for (const QString &secret : std::as_const(m_secrets)) {
        QVERIFY(!secret.isEmpty());
        QVERIFY2(!log.contains(secret), qPrintable(u"secret in the log: "_s + secret.left(6)));
    }
}

VESKO_TEST_MAIN(tst_BackendServer)
#include "tst_BackendServer.moc"
