// The self-hosted backend facing clients that do not play fair, on 127.0.0.1 through raw requests: silent
// connections that time out at the connection limit, bodies sent without credentials or past the memory budget,
// replayed refresh tokens, one token granted many times at once by clients that leave, password guesses against someone
// else's address, accounts filling the disk or the publishing queue, forged log lines, absurd ranges and what expires.
// Every test runs on SQLite and, when the PostgreSQL server programs are installed, on a throw-away cluster.
#include "LocalServerConfig.h"
#include "PaddedPost.h"
#include "RawClient.h"
#include "ThrowawayPostgres.h"
#include "backend/http/HttpClient.h"
#include "server/BackendServer.h"
#include "server/ConnectionWatch.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

const QString kKey = u"sb_publishable_hostile-key-0123456789"_s;
const QString kPassword = u"motdepasse-solide"_s;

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

QByteArray jpeg(qsizetype size)
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(size - 4, 'j');
}

} // namespace

class tst_HostileClients : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void timedOutClientsNeverWedgeTheListener();
    void aFullServerMakesRoomForNewcomers();
    void oneAddressHoldsFewConnections_data();
    void oneAddressHoldsFewConnections();
    void trustedProxiesAloneGoUncounted();
    void clientsAreCountedByAddressGroup_data();
    void clientsAreCountedByAddressGroup();
    void theOldestOfEqualsGivesBackItsConnection();
    void slowHeadsAndBodiesLoseTheirConnection();
    void bodiesWaitForCredentials();
    void bufferedBodiesShareOneBudget();
    void bodiesThatDoNotComeHoldNoBudget();
    void oneGrantStreamsOnceWithinTheRoomLeft();
    void replayedRefreshTokenEndsTheSignInAfterItsGrace();
    void oneTokenGrantedAtOnceGivesOneSuccessor();
    void wrongPasswordsLockOnlyTheirAddress();
    void anIPv6BlockCountsAsOneAddress();
    void accountsStayWithinTheirLimits();
    void logLinesCannotBeForged();
    void brokenConnectionsCannotFloodTheLog();
    void rangesPastAnyFileAreRefused();
    void expiredRowsAndPartsArePruned();
    void initAndServerKeepTheirFilesPrivate();

private:
    ServerConfig config() const;
    void startServer(const ServerConfig &config);
    HttpResponse send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                      HttpHeaders headers = {});
    HttpHeaders keyed(const QByteArray &type = "application/json") const;
    HttpHeaders as(const QString &accessToken, const QByteArray &type = "application/json") const;
    // A new account's session (access_token, refresh_token, user).
    QJsonObject signUp(const QString &email);
    HttpResponse refresh(const QString &refreshToken);
    // Pushes a post with one enabled variant per platform.
    HttpResponse pushPost(const QString &accessToken, const QString &id, const QStringList &platforms);
    QByteArray head(const QByteArray &method, const QString &path, qint64 length, const QByteArray &headers) const;

    std::optional<ThrowawayPostgres> m_postgres;
    int m_databaseCounter = 0;
    bool m_databaseCreated = false;
    int m_clockOffset = 0; // seconds added to the server's clock
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BackendServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

void tst_HostileClients::initTestCase_data()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("sqlite") << u"sqlite"_s;
    QTest::newRow("postgresql") << u"postgresql"_s;
}

void tst_HostileClients::initTestCase()
{
    previousHandler = qInstallMessageHandler(captureMessage);
    QLoggingCategory::setFilterRules(u"vesko.server.requests.info=true"_s);
    m_postgres.emplace();
}

void tst_HostileClients::cleanupTestCase()
{
    m_postgres.reset();
    qInstallMessageHandler(previousHandler);
}

void tst_HostileClients::init()
{
    QFETCH_GLOBAL(QString, driver);
    if (driver == u"postgresql") {
        if (!m_postgres || !m_postgres->running())
            QSKIP("no PostgreSQL server programs to start a throw-away cluster with");
        ++m_databaseCounter;
        QVERIFY(m_postgres->createDatabase(u"hostile_%1"_s.arg(m_databaseCounter)));
        m_databaseCreated = true;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    m_clockOffset = 0;
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setProxy(QNetworkProxy::NoProxy);
    startServer(config());
}

void tst_HostileClients::cleanup()
{
    m_network.reset();
    m_server.reset();
    m_dir.reset();
    if (std::exchange(m_databaseCreated, false))
        m_postgres->dropDatabase(u"hostile_%1"_s.arg(m_databaseCounter));
}

ServerConfig tst_HostileClients::config() const
{
    QFETCH_GLOBAL(QString, driver);
    ServerConfig config = test::localServerConfig(kKey, m_dir->filePath(u"storage"_s));
    config.publishing.enabled = false;
    config.database.driver = driver;
    config.database.path = m_dir->filePath(u"backend.db"_s);
    if (driver == u"postgresql") {
        config.database.host = m_postgres->host();
        config.database.user = u"postgres"_s;
        config.database.name = u"hostile_%1"_s.arg(m_databaseCounter);
    }
    return config;
}

void tst_HostileClients::startServer(const ServerConfig &config)
{
    m_server.reset();
    m_server = std::make_unique<BackendServer>(
        config, [this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset); });
    const std::optional<QString> error = m_server->start();
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
}

HttpResponse tst_HostileClients::send(const QByteArray &method, const QString &path, const QByteArray &body,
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

HttpHeaders tst_HostileClients::keyed(const QByteArray &type) const
{
    return {{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, type}};
}

HttpHeaders tst_HostileClients::as(const QString &accessToken, const QByteArray &type) const
{
    HttpHeaders headers = keyed(type);
    headers.append({"Authorization"_ba, "Bearer "_ba + accessToken.toUtf8()});
    return headers;
}

QJsonObject tst_HostileClients::signUp(const QString &email)
{
    const QByteArray body = QJsonDocument(QJsonObject{{u"email"_s, email}, {u"password"_s, kPassword}}).toJson();
    const HttpResponse answer = send("POST", u"/auth/v1/signup"_s, body, keyed());
    if (answer.status != 200)
        throw std::runtime_error("sign-up refused: " + answer.body.toStdString());
    return QJsonDocument::fromJson(answer.body).object();
}

HttpResponse tst_HostileClients::refresh(const QString &refreshToken)
{
    return send("POST", u"/auth/v1/token?grant_type=refresh_token"_s,
                QJsonDocument(QJsonObject{{u"refresh_token"_s, refreshToken}}).toJson(), keyed());
}

HttpResponse tst_HostileClients::pushPost(const QString &accessToken, const QString &id, const QStringList &platforms)
{
    QJsonArray variants;
    for (const QString &platform : platforms)
        variants.append(QJsonObject{{u"platform"_s, platform},
                                    {u"text"_s, u"Bonjour"_s},
                                    {u"enabled"_s, true},
                                    {u"externalId"_s, u"account-1"_s}});
    const QJsonObject post{{u"id"_s, id},
                           {u"title"_s, u"Titre"_s},
                           {u"scheduledAt"_s, u"2031-01-01T10:00:00Z"_s},
                           {u"variants"_s, variants},
                           {u"media"_s, QJsonArray()}};
    return send("POST", u"/functions/v1/cloud-sync/posts"_s, QJsonDocument(post).toJson(), as(accessToken));
}

QByteArray tst_HostileClients::head(const QByteArray &method, const QString &path, qint64 length,
                                    const QByteArray &headers) const
{
    return method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "_ba
           + QByteArray::number(length) + "\r\n"_ba + headers + "\r\n"_ba;
}

void tst_HostileClients::timedOutClientsNeverWedgeTheListener()
{
    ServerConfig small = config();
    small.connectionLimit = 3;
    small.connectionsPerAddress = 0;
    small.headerTimeoutSeconds = 1;
    startServer(small);
    // One more than the limit: the last waits in the listening queue until the others time out.
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(openWith(m_server->port(), "GET /auth/v1/user HTTP/1.1\r\nHost: 127.0.0.1\r\n"_ba));
        QVERIFY(silent.back());
    }
    QVERIFY(QTest::qWaitFor(
        [&] { return std::all_of(silent.begin(), silent.end(), [](const auto &s) { return closedByPeer(*s); }); },
        10000));
    // The listener accepts again once they are gone, with nobody left to wake it.
    for (int i = 0; i < 2; ++i) {
        const std::unique_ptr<QTcpSocket> next = openWith(
            m_server->port(), "GET /storage/v1/object/public/media/none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"_ba);
        QVERIFY(next);
        const QByteArray answer = answerHead(*next);
        QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.constData());
    }
}

void tst_HostileClients::aFullServerMakesRoomForNewcomers()
{
    ServerConfig small = config();
    small.connectionLimit = 4;
    small.connectionsPerAddress = 0;
    small.headerTimeoutSeconds = 60;
    startServer(small);
    // One client takes every slot with heads it never finishes.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(openWith(m_server->port(), "GET /auth/v1/user HTTP/1.1\r\nHost: 127.0.0.1\r\n"_ba,
                                QHostAddress(u"127.0.0.2"_s)));
        QVERIFY(held.back());
    }
    // Another is answered long before those heads' deadline, in a slot one of them gave up.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto next = openWith(
                m_server->port(), "GET /storage/v1/object/public/media/none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"_ba,
                QHostAddress(u"127.0.0.3"_s));
            return next && answerHead(*next, 1000).startsWith("HTTP/1.1 404");
        },
        10000));
    QVERIFY(QTest::qWaitFor(
        [&] { return std::any_of(held.begin(), held.end(), [](const auto &s) { return closedByPeer(*s); }); }, 5000));
}

void tst_HostileClients::oneAddressHoldsFewConnections_data()
{
    QTest::addColumn<QHostAddress>("address");
    QTest::newRow("IPv4") << QHostAddress(QHostAddress::LocalHost);
    QTest::newRow("IPv6") << QHostAddress(QHostAddress::LocalHostIPv6);
}

void tst_HostileClients::oneAddressHoldsFewConnections()
{
    QFETCH(QHostAddress, address);
    ServerConfig bounded = config();
    bounded.connectionsPerAddress = 2;
    bounded.listenAddress = address;
    m_server.reset();
    m_server = std::make_unique<BackendServer>(bounded, [] { return QDateTime::currentDateTimeUtc(); });
    if (m_server->start())
        QSKIP("this machine has no such loopback address");
    const QByteArray partial = "GET /auth/v1/user HTTP/1.1\r\nHost: localhost\r\n"_ba;
    auto first = openWith(m_server->port(), partial, {}, address);
    auto second = openWith(m_server->port(), partial, {}, address);
    auto third = openWith(m_server->port(), partial, {}, address);
    QVERIFY(first && second && third);
    QVERIFY(QTest::qWaitFor([&] { return closedByPeer(*third); }, 5000));
    QVERIFY(!closedByPeer(*first) && !closedByPeer(*second));
    first.reset();
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto next = openWith(
                m_server->port(), "GET /storage/v1/object/public/media/none HTTP/1.1\r\nHost: localhost\r\n\r\n"_ba, {},
                address);
            return next && answerHead(*next).startsWith("HTTP/1.1 404");
        },
        5000));
}

void tst_HostileClients::trustedProxiesAloneGoUncounted()
{
    ServerConfig proxied = config();
    proxied.connectionsPerAddress = 2;
    proxied.trustedProxies = {QHostAddress(u"127.0.0.1"_s)};
    startServer(proxied);
    const QByteArray partial = "GET /auth/v1/user HTTP/1.1\r\nHost: 127.0.0.1\r\n"_ba;
    // The proxy carries many clients' connections; a peer reaching the server directly is bounded as any other.
    std::vector<std::unique_ptr<QTcpSocket>> viaProxy;
    std::vector<std::unique_ptr<QTcpSocket>> direct;
    for (int i = 0; i < 3; ++i) {
        viaProxy.push_back(openWith(m_server->port(), partial, QHostAddress(u"127.0.0.1"_s)));
        direct.push_back(openWith(m_server->port(), partial, QHostAddress(u"127.0.0.2"_s)));
        QVERIFY(viaProxy.back() && direct.back());
    }
    QVERIFY(QTest::qWaitFor([&] { return closedByPeer(*direct[2]); }, 5000));
    for (const auto &socket : viaProxy)
        QVERIFY(!closedByPeer(*socket));
    QVERIFY(!closedByPeer(*direct[0]) && !closedByPeer(*direct[1]));
}

void tst_HostileClients::clientsAreCountedByAddressGroup_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("together");
    QTest::newRow("one IPv6 /64") << u"2001:db8:1:2::1"_s << u"2001:db8:1:2:ffff:ffff:ffff:fffe"_s << true;
    QTest::newRow("neighbouring /64s") << u"2001:db8:1:2::1"_s << u"2001:db8:1:3::1"_s << false;
    QTest::newRow("IPv4 mapped in IPv6") << u"::ffff:203.0.113.7"_s << u"203.0.113.7"_s << true;
    QTest::newRow("IPv4 neighbours") << u"203.0.113.7"_s << u"203.0.113.8"_s << false;
}

void tst_HostileClients::clientsAreCountedByAddressGroup()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, together);
    ConnectionWatch watch;
    ConnectionWatch::Limits limits;
    limits.perAddress = 1;
    watch.setLimits(limits);
    ConnectionWatch::Connection held;
    QVERIFY(watch.opened(held, QHostAddress(first), 0));
    QCOMPARE(watch.admits(QHostAddress(second)), !together);
    watch.closed(held);
    QVERIFY(watch.admits(QHostAddress(second)));
}

// With every slot taken, two checks of one stranger that began waiting within the same millisecond: the connection
// opened first gives its place back, in whatever order the server lists its connections.
void tst_HostileClients::theOldestOfEqualsGivesBackItsConnection()
{
    ConnectionWatch watch;
    ConnectionWatch::Limits limits;
    limits.perAddress = 10;
    watch.setLimits(limits);
    ConnectionWatch::Connection first;
    ConnectionWatch::Connection second;
    for (ConnectionWatch::Connection *connection : {&first, &second}) {
        QVERIFY(watch.opened(*connection, QHostAddress(u"127.0.0.21"_s), 0));
        ConnectionWatch::headReceived(*connection, false, 5);
        ConnectionWatch::handling(*connection, true, 7);
    }
    QCOMPARE(watch.toEnd({&first, &second}, 10), &first);
    QCOMPARE(watch.toEnd({&second, &first}, 10), &first);
}

void tst_HostileClients::slowHeadsAndBodiesLoseTheirConnection()
{
    ServerConfig strict = config();
    strict.headerTimeoutSeconds = 1;
    strict.bodyGraceMs = 1000;
    strict.minimumBodyRate = 64 * 1024;
    startServer(strict);
    const QString token = signUp(u"lea@example.fr"_s).value(u"access_token"_s).toString();
    const QByteArray credentials = "apikey: "_ba + kKey.toUtf8() + "\r\nAuthorization: Bearer "_ba + token.toUtf8()
                                   + "\r\nContent-Type: image/jpeg\r\n"_ba;
    const QByteArray answered = "GET /storage/v1/object/public/media/none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"_ba;
    struct Case {
        const char *name;
        QByteArray start; // sent at once
        QByteArray drop;  // then sent again and again, never silent for long
    };
    const Case cases[] = {
        {"head", "GET /auth/v1/user HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "_ba, "a"_ba},
        {"next head on a kept connection", answered + "GET /auth/v1/user HTTP/1.1\r\nX-Slow: "_ba, "a"_ba},
        {"body with its length", head("POST", u"/functions/v1/media-upload"_s, 40000, credentials) + jpeg(8), "j"_ba},
        {"body without its length",
         "POST /functions/v1/media-upload HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n"_ba
             + credentials + "\r\n"_ba,
         "1\r\nj\r\n"_ba},
    };
    for (const Case &test : cases) {
        const auto socket = openWith(m_server->port(), test.start);
        QVERIFY2(socket, test.name);
        QVERIFY2(closedWhileTrickling(*socket, test.drop, 10000), test.name);
    }
    QCOMPARE(send("GET", u"/storage/v1/object/public/media/none"_s).status, 404);
}

void tst_HostileClients::bodiesWaitForCredentials()
{
    const QJsonObject session = signUp(u"lea@example.fr"_s);
    const QByteArray key = "apikey: "_ba + kKey.toUtf8() + "\r\n"_ba;
    const QByteArray bearer = "Authorization: Bearer "_ba + session.value(u"access_token"_s).toString().toUtf8()
                              + "\r\n"_ba;
    const QByteArray forged = "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.c2lnbmF0dXJl\r\n"_ba;
    struct Case {
        const char *name;
        QByteArray method;
        QString path;
        qint64 length;
        QByteArray headers;
        QByteArray status;
    };
    const Case cases[] = {
        {"no key", "POST", u"/functions/v1/media-upload"_s, 8 << 20, bearer, "401"},
        {"no session", "POST", u"/functions/v1/media-upload"_s, 8 << 20, key, "401"},
        {"forged session", "POST", u"/functions/v1/cloud-sync/posts"_s, 4 << 20, key + forged, "401"},
        {"table without session", "PATCH", u"/rest/v1/profiles"_s, 60000, key, "401"},
        {"user without session", "PUT", u"/auth/v1/user"_s, 60000, key, "401"},
        {"sign-up without key", "POST", u"/auth/v1/signup"_s, 60000, {}, "401"},
        {"unknown upload grant", "PUT", u"/storage/v1/object/upload/sign/media/a/b.mp4?token=forged"_s, 200 << 20,
         key + "Content-Type: video/mp4\r\n"_ba, "400"},
        // The session's own request goes on to wait for its body.
        {"signed in", "POST", u"/functions/v1/media-upload"_s, 8 << 20, key + bearer, {}},
    };
    for (const Case &test : cases) {
        const auto socket = openWith(m_server->port(), head(test.method, test.path, test.length, test.headers));
        QVERIFY(socket);
        const QByteArray answer = answerHead(*socket, test.status.isEmpty() ? 500 : 5000);
        if (test.status.isEmpty())
            QVERIFY2(answer.isEmpty(), test.name);
        else
            QVERIFY2(answer.startsWith("HTTP/1.1 " + test.status), (test.name + ": "_ba + answer).constData());
    }
}

void tst_HostileClients::bufferedBodiesShareOneBudget()
{
    ServerConfig budget = config();
    budget.bufferedBodyBytes = 64 * 1024;
    startServer(budget);
    const QString token = signUp(u"lea@example.fr"_s).value(u"access_token"_s).toString();
    const QByteArray headers = "apikey: "_ba + kKey.toUtf8() + "\r\nAuthorization: Bearer "_ba + token.toUtf8()
                               + "\r\nContent-Type: application/json\r\n"_ba;
    const QString posts = u"/functions/v1/cloud-sync/posts"_s;
    // A slow push holds what of its body came while the rest arrives.
    auto slow = openWith(m_server->port(), head("POST", posts, 40000, headers) + paddedPostBody(40000).left(39000));
    QVERIFY(slow);
    QByteArray answer;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto refused = openWith(m_server->port(), head("POST", posts, 40000, headers));
            answer = refused ? answerHead(*refused, 200) : QByteArray();
            return !answer.isEmpty();
        },
        5000));
    QVERIFY2(answer.startsWith("HTTP/1.1 503") && answer.contains("Retry-After: 5"), answer.constData());
    // Its share comes back when it ends.
    slow.reset();
    QVERIFY(QTest::qWaitFor([&] { return send("POST", posts, paddedPostBody(40000), as(token)).status == 200; }, 5000));
}

void tst_HostileClients::bodiesThatDoNotComeHoldNoBudget()
{
    ServerConfig budget = config();
    budget.bufferedBodyBytes = 96 * 1024;
    budget.bufferedBodyBytesPerAddress = 48 * 1024;
    startServer(budget);
    const QJsonObject session = signUp(u"lea@example.fr"_s);
    const QString token = session.value(u"access_token"_s).toString();
    const QString stranger = signUp(u"intrus@example.fr"_s).value(u"access_token"_s).toString();
    const QByteArray headers = "apikey: "_ba + kKey.toUtf8() + "\r\nAuthorization: Bearer "_ba + stranger.toUtf8()
                               + "\r\nContent-Type: application/json\r\n"_ba;
    const QString posts = u"/functions/v1/cloud-sync/posts"_s;
    // A stranger's connections, from several addresses, announce large bodies and send one byte each.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 12; ++i) {
        idle.push_back(openWith(m_server->port(), head("POST", posts, 40000, headers) + "{"_ba,
                                QHostAddress(u"127.0.0.%1"_s.arg(2 + i % 3))));
        QVERIFY(idle.back());
    }
    // Everyone's writes go on.
    const QByteArray signIn =
        QJsonDocument(QJsonObject{{u"email"_s, u"lea@example.fr"_s}, {u"password"_s, kPassword}}).toJson();
    QCOMPARE(send("POST", u"/auth/v1/token?grant_type=password"_s, signIn, keyed()).status, 200);
    QCOMPARE(refresh(session.value(u"refresh_token"_s).toString()).status, 200);
    QCOMPARE(pushPost(token, QUuid::createUuid().toString(QUuid::WithoutBraces), {u"facebook"_s}).status, 200);
    QCOMPARE(send("POST", posts, paddedPostBody(40000), as(token)).status, 200);
    QCOMPARE(send("POST", u"/functions/v1/media-upload"_s, jpeg(40000), as(token, "image/jpeg")).status, 200);
    for (const auto &socket : idle)
        QVERIFY(!closedByPeer(*socket) && answerHead(*socket, 0).isEmpty());

    // What did come counts, and one address holds no more than its share of it.
    const QHostAddress greedy(u"127.0.0.5"_s);
    auto holding = openWith(m_server->port(), head("POST", posts, 45000, headers) + paddedPostBody(45000).left(40000),
                            greedy);
    QVERIFY(holding);
    QByteArray answer;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto more = openWith(m_server->port(), head("POST", posts, 20000, headers), greedy);
            answer = more ? answerHead(*more, 200) : QByteArray();
            return !answer.isEmpty();
        },
        5000));
    QVERIFY2(answer.startsWith("HTTP/1.1 503"), answer.constData());
    const auto elsewhere = openWith(m_server->port(), head("POST", posts, 20000, headers) + paddedPostBody(20000),
                                    QHostAddress(u"127.0.0.6"_s));
    QVERIFY(elsewhere);
    answer = answerHead(*elsewhere);
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
}

void tst_HostileClients::oneGrantStreamsOnceWithinTheRoomLeft()
{
    ServerConfig limited = config();
    limited.accountLimits.storedBytes = 64 * 1024;
    startServer(limited);
    const QString token = signUp(u"lea@example.fr"_s).value(u"access_token"_s).toString();
    const auto grant = [&] {
        const HttpResponse answer = send("POST", u"/functions/v1/media-upload"_s, R"({"contentType":"video/mp4"})"_ba,
                                         as(token));
        return QUrl(QJsonDocument::fromJson(answer.body).object().value(u"signedUrl"_s).toString())
            .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    };
    const QByteArray mp4 = QByteArray("\0\0\0\x18"
                                      "ftypmp42",
                                      12);
    const auto chunked = [&](const QString &path) {
        return openWith(m_server->port(), "PUT "_ba + path.toUtf8()
                                              + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n"
                                                "Content-Type: video/mp4\r\napikey: "_ba
                                              + kKey.toUtf8() + "\r\n\r\nc\r\n"_ba + mp4 + "\r\n"_ba);
    };
    const QString first = grant();
    const auto streaming = chunked(first);
    QVERIFY(streaming);
    QVERIFY(answerHead(*streaming, 300).isEmpty());
    // The same grant on another connection meanwhile is refused at once.
    const auto again = chunked(first);
    QVERIFY(again);
    QVERIFY2(answerHead(*again).startsWith("HTTP/1.1 409"), "a grant streams once at a time");
    // A stream without a length took all the room left: another grant finds none.
    const auto other = chunked(grant());
    QVERIFY(other);
    QVERIFY(answerHead(*other).startsWith("HTTP/1.1 413"));
    // The stream is cut once it passes that room, and leaves nothing behind.
    const QByteArray chunk = "1000\r\n"_ba + QByteArray(0x1000, 'v') + "\r\n"_ba;
    QVERIFY(QTest::qWaitFor(
        [&] {
            streaming->write(chunk);
            return closedByPeer(*streaming);
        },
        10000));
    const QDir incoming(m_dir->filePath(u"storage/.incoming"_s));
    QVERIFY(QTest::qWaitFor([&] { return incoming.entryList(QDir::Files).isEmpty(); }, 5000));
    // The grant was not spent: an upload that fits goes through with it.
    const QByteArray video = mp4 + QByteArray(2000, 'v');
    const HttpResponse stored = send("PUT", first, video,
                                     {{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, "video/mp4"_ba}});
    QVERIFY2(stored.status == 200, stored.body.constData());
}

void tst_HostileClients::replayedRefreshTokenEndsTheSignInAfterItsGrace()
{
    const QJsonObject session = signUp(u"lea@example.fr"_s);
    const QString first = session.value(u"refresh_token"_s).toString();
    const HttpResponse rotated = refresh(first);
    QCOMPARE(rotated.status, 200);
    const QString second = QJsonDocument::fromJson(rotated.body).object().value(u"refresh_token"_s).toString();
    // A retry right after a lost answer gets the same successor.
    const HttpResponse retried = refresh(first);
    QCOMPARE(retried.status, 200);
    QCOMPARE(QJsonDocument::fromJson(retried.body).object().value(u"refresh_token"_s).toString(), second);

    // Past the grace, the spent token is a stolen copy even though its successor was never used.
    m_clockOffset = BackendServer::refreshGraceSeconds + 1;
    const HttpResponse replayed = refresh(first);
    QCOMPARE(replayed.status, 400);
    QCOMPARE(QJsonDocument::fromJson(replayed.body).object().value(u"error_code"_s).toString(),
             u"refresh_token_already_used"_s);
    QCOMPARE(refresh(second).status, 400);
    const QString access = QJsonDocument::fromJson(rotated.body).object().value(u"access_token"_s).toString();
    QCOMPARE(send("GET", u"/auth/v1/user"_s, {}, as(access)).status, 403);
}

void tst_HostileClients::oneTokenGrantedAtOnceGivesOneSuccessor()
{
    const QJsonObject session = signUp(u"lea@example.fr"_s);
    const QByteArray body = QJsonDocument(QJsonObject{{u"refresh_token"_s, session.value(u"refresh_token"_s)}})
                                .toJson(QJsonDocument::Compact);
    const QByteArray request = head("POST", u"/auth/v1/token?grant_type=refresh_token"_s, body.size(),
                                    "apikey: "_ba + kKey.toUtf8() + "\r\nContent-Type: application/json\r\n"_ba)
                               + body;
    // Twelve copies of one grant at once; half of their clients leave before any answer.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 12; ++i) {
        sockets.push_back(openWith(m_server->port(), request));
        QVERIFY(sockets.back());
    }
    for (int i = 0; i < 6; ++i)
        sockets[size_t(i)]->abort();
    QSet<QString> successors;
    for (int i = 6; i < 12; ++i) {
        QTcpSocket &socket = *sockets[size_t(i)];
        QByteArray answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                const qsizetype end = answer.indexOf("\r\n\r\n");
                static const QRegularExpression length(u"(?i)content-length: *(\\d+)"_s);
                const QRegularExpressionMatch match = length.match(QString::fromLatin1(answer.left(end)));
                return end >= 0 && match.hasMatch() && answer.size() - end - 4 >= match.captured(1).toLongLong();
            },
            10000));
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        const QJsonObject granted = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
        successors.insert(granted.value(u"refresh_token"_s).toString());
    }
    // The token rotated once: every answer names the same successor, which is the one live token.
    QCOMPARE(successors.size(), 1);
    const QString successor = *successors.cbegin();
    QVERIFY(!successor.isEmpty());
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM refresh_tokens WHERE used = 0"_s)->toInt(), 1);
    QCOMPARE(refresh(successor).status, 200);
}

void tst_HostileClients::wrongPasswordsLockOnlyTheirAddress()
{
    ServerConfig proxied = config();
    proxied.trustedProxies = {QHostAddress::LocalHost};
    proxied.rateLimitPerEmail = 3;
    startServer(proxied);
    signUp(u"lea@example.fr"_s);
    const auto signIn = [&](const QByteArray &address, const QString &password) {
        HttpHeaders headers = keyed();
        headers.append({"X-Forwarded-For"_ba, address});
        return send("POST", u"/auth/v1/token?grant_type=password"_s,
                    QJsonDocument(QJsonObject{{u"email"_s, u"lea@example.fr"_s}, {u"password"_s, password}}).toJson(),
                    headers)
            .status;
    };
    for (int i = 0; i < 3; ++i)
        QCOMPARE(signIn("203.0.113.7", u"devinette-%1"_s.arg(i)), 400);
    QCOMPARE(signIn("203.0.113.7", u"devinette-4"_s), 429);
    // Sign-up attempts on the address count elsewhere too.
    for (int i = 0; i < 4; ++i)
        send("POST", u"/auth/v1/signup"_s,
             QJsonDocument(QJsonObject{{u"email"_s, u"lea@example.fr"_s}, {u"password"_s, kPassword}}).toJson(),
             keyed());
    // The owner, elsewhere, signs in; a few of their own typos cost nothing more.
    QCOMPARE(signIn("198.51.100.2", u"faute-de-frappe"_s), 400);
    QCOMPARE(signIn("198.51.100.2", kPassword), 200);
    QCOMPARE(signIn("198.51.100.2", kPassword), 200);
}

void tst_HostileClients::anIPv6BlockCountsAsOneAddress()
{
    ServerConfig proxied = config();
    proxied.trustedProxies = {QHostAddress::LocalHost};
    proxied.rateLimitPerAddress = 3;
    startServer(proxied);
    const auto signUpFrom = [&](const QByteArray &address, int n) {
        HttpHeaders headers = keyed();
        headers.append({"X-Forwarded-For"_ba, address});
        const QJsonObject body{{u"email"_s, u"client%1@example.fr"_s.arg(n)}, {u"password"_s, kPassword}};
        return send("POST", u"/auth/v1/signup"_s, QJsonDocument(body).toJson(), headers).status;
    };
    // Each sign-up from another address of one /64 counts against the same bound.
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(signUpFrom("2001:db8:1:2::" + QByteArray::number(i), i), 200);
    QCOMPARE(signUpFrom("2001:db8:1:2:8000::9", 4), 429);
    QCOMPARE(signUpFrom("2001:db8:1:3::1", 5), 200);
}

void tst_HostileClients::accountsStayWithinTheirLimits()
{
    ServerConfig limited = config();
    limited.accountLimits.storedBytes = 5000;
    limited.accountLimits.uploadsPerHour = 4;
    limited.accountLimits.pendingJobs = 3;
    startServer(limited);
    const QString lea = signUp(u"lea@example.fr"_s).value(u"access_token"_s).toString();
    const QString tom = signUp(u"tom@example.fr"_s).value(u"access_token"_s).toString();
    const auto upload = [&](const QString &token, const QByteArray &bytes) {
        return send("POST", u"/functions/v1/media-upload"_s, bytes, as(token, "image/jpeg"));
    };
    const auto errorOf = [](const HttpResponse &answer) {
        return QJsonDocument::fromJson(answer.body).object().value(u"error"_s).toString();
    };

    // Stored bytes: the upload that would pass the limit is refused, in French.
    QCOMPARE(upload(lea, jpeg(2000)).status, 200);
    QCOMPARE(upload(lea, jpeg(2000)).status, 200);
    const HttpResponse full = upload(lea, jpeg(2000));
    QCOMPARE(full.status, 413);
    QCOMPARE(errorOf(full), u"storage_quota_exceeded"_s);
    QVERIFY(
        QJsonDocument::fromJson(full.body).object().value(u"message"_s).toString().contains(u"limite de stockage"_s));
    // A large upload's size is weighed before its bytes are taken.
    const HttpResponse grant = send("POST", u"/functions/v1/media-upload"_s, R"({"contentType":"video/mp4"})"_ba,
                                    as(tom));
    QCOMPARE(grant.status, 200);
    const QUrl signedUrl(QJsonDocument::fromJson(grant.body).object().value(u"signedUrl"_s).toString());
    const auto socket = openWith(m_server->port(),
                                 head("PUT", signedUrl.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority), 10000,
                                      "apikey: "_ba + kKey.toUtf8() + "\r\nContent-Type: video/mp4\r\n"_ba));
    QVERIFY(socket);
    QVERIFY(answerHead(*socket).startsWith("HTTP/1.1 413"));

    // Uploads per hour: the grant above was Tom's first.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(upload(tom, jpeg(100)).status, 200);
    const HttpResponse hurried = upload(tom, jpeg(100));
    QCOMPARE(hurried.status, 429);
    QCOMPARE(errorOf(hurried), u"upload_rate_exceeded"_s);

    // Pending publications: a post's own jobs are replaced, never counted twice.
    const QString first = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QCOMPARE(pushPost(lea, first, {u"facebook"_s, u"instagram"_s}).status, 200);
    const HttpResponse crowded = pushPost(lea, QUuid::createUuid().toString(QUuid::WithoutBraces),
                                          {u"x"_s, u"linkedin"_s});
    QCOMPARE(crowded.status, 429);
    QCOMPARE(errorOf(crowded), u"too_many_pending_publications"_s);
    QCOMPARE(pushPost(lea, first, {u"facebook"_s, u"instagram"_s, u"x"_s}).status, 200);
    QCOMPARE(pushPost(tom, QUuid::createUuid().toString(QUuid::WithoutBraces), {u"x"_s}).status, 200);
    // Platforms the server does not publish to are refused.
    for (const QString &platform : {u"threads"_s, u"youtube"_s})
        QCOMPARE(pushPost(tom, QUuid::createUuid().toString(QUuid::WithoutBraces), {platform}).status, 400);
}

void tst_HostileClients::logLinesCannotBeForged()
{
    loggedLines().clear();
    const QString token = signUp(u"lea@example.fr"_s).value(u"access_token"_s).toString();
    send("GET", u"/x%0A2026-01-01T00:00:00.000Z%20POST%20/auth/v1/token%20200%200ms%20admin%1B%5B2J"_s);
    // A signed-in caller's refusal names them.
    QCOMPARE(send("POST", u"/functions/v1/cloud-sync/posts"_s, "{}", as(token)).status, 400);
    const QString log = loggedLines().join(u'\n');
    QVERIFY2(!log.contains(u'\x1B') && log.contains(u"\\x{a}2026-01-01"_s) && log.contains(u"\\x{1b}[2J"_s),
             qPrintable(log));
    const QString userId = m_server->database().scalar(u"SELECT id FROM users"_s)->toString();
    const QRegularExpression line(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z POST "
                                  u"/functions/v1/cloud-sync/posts 400 \\d+ms "_s
                                  + userId + u'$');
    QVERIFY2(std::any_of(loggedLines().cbegin(), loggedLines().cend(),
                         [&](const QString &entry) { return line.match(entry).hasMatch(); }),
             qPrintable(log));
}

void tst_HostileClients::brokenConnectionsCannotFloodTheLog()
{
    loggedLines().clear();
    // Each connection leaves in the middle of its head, which the HTTP daemon has something to say about.
    for (int i = 0; i < 60; ++i) {
        const auto socket = openWith(m_server->port(), "GET /auth/v1/user HTTP/1.1\r\nHost: 127.0.0.1\r\nX-"_ba);
        QVERIFY(socket);
        QCOMPARE(send("GET", u"/storage/v1/object/public/media/none"_s).status, 404);
        socket->abort();
        QCOMPARE(send("GET", u"/storage/v1/object/public/media/none"_s).status, 404);
    }
    const auto daemonLines = std::count_if(loggedLines().cbegin(), loggedLines().cend(), [](const QString &line) {
        return !line.contains(u" 404 "_s) && !line.contains(u"/auth/v1/signup"_s);
    });
    QVERIFY2(daemonLines > 0 && daemonLines <= 20, qPrintable(loggedLines().join(u'\n')));
}

void tst_HostileClients::rangesPastAnyFileAreRefused()
{
    const QString token = signUp(u"lea@example.fr"_s).value(u"access_token"_s).toString();
    const HttpResponse stored = send("POST", u"/functions/v1/media-upload"_s, jpeg(2000), as(token, "image/jpeg"));
    QCOMPARE(stored.status, 200);
    const QString path = QUrl(QJsonDocument::fromJson(stored.body).object().value(u"publicUrl"_s).toString()).path();
    const std::pair<QByteArray, int> cases[] = {
        {"bytes=0-99999999999999999999", 416},
        {"bytes=99999999999999999999-", 416},
        {"bytes=-99999999999999999999", 416},
        {"bytes=0-9", 206},
        {"bytes=1990-99999", 206},
    };
    for (const auto &[range, status] : cases) {
        const HttpResponse answer = send("GET", path, {}, {{"Range"_ba, range}});
        QVERIFY2(answer.status == status, range.constData());
    }
    QCOMPARE(send("GET", path, {}, {{"Range"_ba, "bytes=1990-99999"_ba}}).body, jpeg(2000).mid(1990));
}

void tst_HostileClients::expiredRowsAndPartsArePruned()
{
    const QJsonObject session = signUp(u"lea@example.fr"_s);
    const QString live = QJsonDocument::fromJson(refresh(session.value(u"refresh_token"_s).toString()).body)
                             .object()
                             .value(u"refresh_token"_s)
                             .toString();
    Database &db = m_server->database();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 old = now - 3LL * 24 * 3600 * 1000;
    const QString userId = db.scalar(u"SELECT id FROM users"_s)->toString();
    db.exec(u"INSERT INTO sign_ins (id, user_id, created_at, revoked) VALUES ('ended', ?, ?, 1)"_s, {userId, old});
    db.exec(u"INSERT INTO refresh_tokens (token_hash, user_id, sign_in_id, created_at) VALUES ('t-ended', ?, "
            u"'ended', ?)"_s,
            {userId, old});
    db.exec(u"UPDATE refresh_tokens SET used_at = ? WHERE used = 1"_s, {old});
    db.exec(u"INSERT INTO rate_limits (bucket, window_start, hits) VALUES ('old', ?, 3), ('current', ?, 3)"_s,
            {old, now});
    db.exec(u"INSERT INTO email_links (token_hash, user_id, kind, expires_at) VALUES ('l-old', ?, 'signup', ?), "
            u"('l-new', ?, 'signup', ?)"_s,
            {userId, old, userId, now + 3600000});
    db.exec(u"INSERT INTO upload_grants (token_hash, user_id, path, content_type, expires_at) VALUES "
            u"('g-old', ?, 'p', 'image/png', ?)"_s,
            {userId, old});
    db.exec(u"INSERT INTO handoffs (state_hash, function, expires_at) VALUES ('h-old', 'x', ?), ('h-new', 'x', ?)"_s,
            {old, now + 600000});
    db.exec(u"INSERT INTO telegram_updates (bot_id, update_id, handled_at) VALUES ('b', 1, ?), ('b', 2, ?)"_s,
            {old, now});
    const QDir incoming(m_dir->filePath(u"storage/.incoming"_s));
    for (const QString &name : {u"crashed.part"_s, u"arriving.part"_s}) {
        QFile part(incoming.filePath(name));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write("partial");
        part.flush();
        if (name == u"crashed.part")
            part.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime);
    }

    const QFuture<void> pruned = m_server->pruneExpired();
    QTRY_VERIFY_WITH_TIMEOUT(pruned.isFinished(), 30000);
    const auto count = [&](const QString &table) { return db.scalar(u"SELECT COUNT(*) FROM "_s + table)->toInt(); };
    QCOMPARE(count(u"refresh_tokens"_s), 1); // the live one
    QCOMPARE(count(u"sign_ins"_s), 1);
    QCOMPARE(db.scalar(u"SELECT bucket FROM rate_limits WHERE bucket IN ('old', 'current')"_s)->toString(),
             u"current"_s);
    QCOMPARE(count(u"email_links"_s), 1);
    QCOMPARE(count(u"upload_grants"_s), 0);
    QCOMPARE(count(u"handoffs"_s), 1);
    QCOMPARE(count(u"telegram_updates"_s), 1);
    QCOMPARE(incoming.entryList(QDir::Files), QStringList{u"arriving.part"_s});
    QCOMPARE(refresh(live).status, 200);
}

void tst_HostileClients::initAndServerKeepTheirFilesPrivate()
{
    QFETCH_GLOBAL(QString, driver);
    if (driver != u"sqlite")
        QSKIP("the files are the SQLite database's and the storage's");
    const QString folder = m_dir->filePath(u"fresh/backend"_s);
    QProcess init;
    init.start(QStringLiteral(VESKO_BACKEND_EXECUTABLE), {u"init"_s, folder});
    QVERIFY(init.waitForFinished(10000));
    QCOMPARE(init.exitCode(), 0);
    const QString configPath = QDir(folder).filePath(u"vesko-backend.conf"_s);
    QFile configFile(configPath);
    QVERIFY(configFile.open(QIODevice::ReadWrite));
    QJsonObject written = QJsonDocument::fromJson(configFile.readAll()).object();
    written.insert(u"listen"_s, u"127.0.0.1:0"_s);
    written.insert(u"lightPasswordHashing"_s, true);
    configFile.resize(0);
    configFile.write(QJsonDocument(written).toJson());
    configFile.close();

    QProcess server;
    server.start(QStringLiteral(VESKO_BACKEND_EXECUTABLE), {u"--config"_s, configPath});
    QVERIFY(QTest::qWaitFor([&] { return server.readAllStandardOutput().contains("listening"); }, 10000));
    server.terminate();
    QVERIFY(server.waitForFinished(10000));
    const auto mode = [](const QString &path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0777u;
    };
    QCOMPARE(mode(folder), 0700u);
    QCOMPARE(mode(configPath), 0600u);
    QCOMPARE(mode(QDir(folder).filePath(u"vesko-backend.db"_s)), 0600u);
    QCOMPARE(mode(QDir(folder).filePath(u"storage"_s)), 0700u);
    QCOMPARE(mode(QDir(folder).filePath(u"storage/media"_s)), 0700u);
}

VESKO_TEST_MAIN(tst_HostileClients)
#include "tst_HostileClients.moc"
