// The server's queue of waits under a flood, on 127.0.0.1 through raw connections from chosen loopback addresses:
// password checks and mails waiting their turn stay within their bounds per address and in all, those past them are
// answered at once, waiting work whose client left or whose connection the full server took back is dropped without
// being done (or still done, where its route promised it), a client served a moment ago gives its place to one that
// was not, and others' requests (their user, their sign-in) are answered meanwhile, a hung mail relay included. The
// password workers are held by a gate, and mails by a stand-in sender, where a test needs the queue to stand still;
// one test floods the real hash. On SQLite and, when the PostgreSQL server programs are installed, on a throw-away
// cluster.
#include "RawClient.h"
#include "ServerTestDatabase.h"
#include "backend/http/HttpClient.h"
#include "server/BackendServer.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <QCoroFuture>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

const QString kChecksKey = u"sb_publishable_checks-key-0123456789"_s;
const QString kChecksPassword = u"motdepasse-solide"_s;

// Holds the checks' workers, letting through as many checks as it is told in the order they reached it (a worker
// slow to wake never leaves its place to a later one), and counting those that reached it.
struct Gate {
    std::mutex mutex;
    std::condition_variable moved;
    int allowed = 0;
    std::atomic<int> reached = 0;
    std::function<void()> holder()
    {
        return [this] {
            const int ticket = reached++;
            std::unique_lock lock(mutex);
            moved.wait(lock, [&] { return ticket < allowed; });
        };
    }
    void let(int checks)
    {
        {
            const std::lock_guard lock(mutex);
            allowed += checks;
        }
        moved.notify_all();
    }
    void open() { let(1'000'000); }
};

struct RawAnswer {
    int status = 0;
    QByteArray retryAfter;
    QJsonObject json;
};

// Connections that each send their request, and again each time it is answered when `again` is set; their answers
// are read as they come.
class Flood {
public:
    Flood(quint16 port, bool again)
        : m_port(port)
        , m_again(again)
    {
    }

    // Opens `count` connections from `from`, each sending `request`; false when one could not be made.
    bool open(const QHostAddress &from, const QByteArray &request, int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<QTcpSocket> socket = openWith(m_port, request, from);
            if (!socket)
                return false;
            QTcpSocket *raw = socket.get();
            QObject::connect(raw, &QTcpSocket::readyRead, raw, [this, raw] { read(*raw); });
            m_sockets.push_back({std::move(socket), request, {}});
        }
        return true;
    }
    // Each request sent again is `next()`, after `pauseMs` when the last one was refused.
    void rotate(std::function<QByteArray()> next, int pauseMs)
    {
        m_next = std::move(next);
        m_pauseMs = pauseMs;
    }
    QTcpSocket &socket(int index) { return *m_sockets.at(index).socket; }
    const QList<RawAnswer> &answers() const { return m_answers; }
    int count(int status) const
    {
        return int(std::count_if(m_answers.cbegin(), m_answers.cend(),
                                 [status](const RawAnswer &answer) { return answer.status == status; }));
    }
    void stop()
    {
        m_again = false;
        m_sockets.clear();
    }

private:
    struct Held {
        std::unique_ptr<QTcpSocket> socket;
        QByteArray request;
        QByteArray buffer;
    };

    void read(QTcpSocket &socket)
    {
        const auto held = std::find_if(m_sockets.begin(), m_sockets.end(),
                                       [&](const Held &each) { return each.socket.get() == &socket; });
        if (held == m_sockets.end())
            return;
        held->buffer += socket.readAll();
        for (;;) {
            const qsizetype end = held->buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            RawAnswer answer;
            qsizetype length = 0;
            const QList<QByteArray> lines = held->buffer.left(end).split('\n');
            answer.status = lines.value(0).mid(9, 3).toInt();
            for (const QByteArray &line : lines) {
                const qsizetype colon = line.indexOf(':');
                const QByteArray name = line.left(colon).trimmed().toLower();
                if (name == "content-length")
                    length = line.mid(colon + 1).trimmed().toLongLong();
                else if (name == "retry-after")
                    answer.retryAfter = line.mid(colon + 1).trimmed();
            }
            if (held->buffer.size() < end + 4 + length)
                return;
            answer.json = QJsonDocument::fromJson(held->buffer.mid(end + 4, length)).object();
            held->buffer.remove(0, end + 4 + length);
            m_answers.append(answer);
            if (!m_again)
                continue;
            const QByteArray again = m_next ? m_next() : held->request;
            const auto send = [&socket, again] {
                socket.write(again);
                socket.flush();
            };
            if (m_pauseMs > 0 && (answer.status == 429 || answer.status == 503))
                QTimer::singleShot(m_pauseMs, &socket, send);
            else
                send();
        }
    }

    quint16 m_port;
    bool m_again;
    std::function<QByteArray()> m_next;
    int m_pauseMs = 0;
    std::vector<Held> m_sockets;
    QList<RawAnswer> m_answers;
};

} // namespace

class tst_WorkQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void checksPastTheBoundsAreAnsweredAtOnce_data();
    void checksPastTheBoundsAreAnsweredAtOnce();
    void passwordChangesAreBoundedPerAccount();
    void addressesTakeTurns();
    void aWaitingCheckGoesWithItsConnection();
    void othersAreServedDuringAFloodOfRealHashes();
    void othersAreServedWhileTheMailRelayHangs();
    void aWaitingMailGoesAsItsRoutePromises();
    void aGroupNotServedTakesThePlaceOfOnesJustServed();
    void twoUsersBehindOneAddressKeepTheirPlaces();
    void othersAreServedBesideAStrangerRotatingItsAddresses_data();
    void othersAreServedBesideAStrangerRotatingItsAddresses();
    void aStopWhileChecksAreComputedLeavesTheServerAlone();

private:
    ServerConfig config() const;
    void start(const ServerConfig &config);
    // Starts the server with two accounts, Léa's and a stranger's, from a client that then keeps no connection open:
    // Léa's access token.
    QString startWithAccounts(const ServerConfig &config);
    // Starts with accounts, the queue bounded to `total` and `perAddress`, its password workers held by the gate.
    void startHeld(int total, int perAddress);
    QByteArray strangersGuess() const { return signInRequest(u"intrus@example.fr"_s, u"devinette"_s); }
    // A client with no connection open yet: the next call opens one.
    void newClient();
    // A complete request kept alive, for a raw connection; as forwarded by a proxy for `from` when set.
    QByteArray request(const QString &pathAndQuery, const QJsonObject &body, const QByteArray &method = "POST",
                       const QString &token = {}, const QString &from = {}) const;
    QByteArray signInRequest(const QString &email, const QString &password) const;
    RawAnswer call(const QByteArray &method, const QString &path, const QJsonObject &body = {},
                   const QString &token = {});
    // A new account's access token.
    QString signUp(const QString &email);
    RawAnswer signIn(const QString &email, const QString &password);
    int held() const { return m_server->passwordChecks().waiting() + m_server->passwordChecks().running(); }
    int queued() const
    {
        const WorkQueue &queue = m_server->workQueue();
        int all = 0;
        for (const WorkQueue::Kind kind : {WorkQueue::Kind::password, WorkQueue::Kind::mail, WorkQueue::Kind::exchange})
            all += queue.waiting(kind) + queue.running(kind);
        return all;
    }
    int mails() const
    {
        const WorkQueue &queue = m_server->workQueue();
        return queue.waiting(WorkQueue::Kind::mail) + queue.running(WorkQueue::Kind::mail);
    }
    // Sends every mail, holding those asked for while `m_holdMails` is set until releaseMails().
    static QCoro::Task<bool> standInMail(tst_WorkQueue *test, QString to);
    void releaseMails();

    QStringList m_mailsTo;
    bool m_holdMails = false;
    QList<std::shared_ptr<QPromise<bool>>> m_heldMails;
    // A relay that takes connections and never greets.
    std::unique_ptr<QTcpServer> m_relay;

    ServerTestDatabase m_database{u"checks"_s};
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<Gate> m_gate;
    std::unique_ptr<BackendServer> m_server;
};

void tst_WorkQueue::initTestCase_data()
{
    ServerTestDatabase::addDrivers();
}

void tst_WorkQueue::initTestCase()
{
    m_database.start();
}

void tst_WorkQueue::init()
{
    QFETCH_GLOBAL(QString, driver);
    if (!m_database.runs(driver))
        QSKIP("no PostgreSQL server programs to start a throw-away cluster with");
    QVERIFY(m_database.create(driver));
    m_dir = std::make_unique<QTemporaryDir>();
    newClient();
    m_gate = std::make_unique<Gate>();
}

void tst_WorkQueue::cleanup()
{
    // The server waits for its workers, which the gate may hold; the requests whose checks ran end before it stops,
    // none left to resume on a server no longer there.
    m_gate->open();
    releaseMails();
    if (m_server)
        QTRY_COMPARE_WITH_TIMEOUT(held(), 0, 60000);
    m_server.reset();
    // Its connections closed, the mails still waiting for it end at once.
    m_relay.reset();
    m_mailsTo.clear();
    m_gate.reset();
    m_network.reset();
    m_dir.reset();
    m_database.drop();
}

ServerConfig tst_WorkQueue::config() const
{
    QFETCH_GLOBAL(QString, driver);
    ServerConfig config = test::localServerConfig(kChecksKey, m_dir->filePath(u"storage"_s));
    config.publishing.enabled = false;
    // The bounds under test, not the rate limits, answer the flood.
    config.rateLimitPerAddress = 1'000'000;
    config.rateLimitPerEmail = 1'000'000;
    m_database.use(config, driver, m_dir->path());
    return config;
}

void tst_WorkQueue::start(const ServerConfig &config)
{
    m_server = std::make_unique<BackendServer>(config);
    const std::optional<QString> error = m_server->start();
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
}

QString tst_WorkQueue::startWithAccounts(const ServerConfig &config)
{
    start(config);
    const QString lea = signUp(u"lea@example.fr"_s);
    signUp(u"intrus@example.fr"_s);
    newClient();
    return lea;
}

void tst_WorkQueue::startHeld(int total, int perAddress)
{
    ServerConfig bounded = config();
    bounded.passwordChecks = total;
    bounded.passwordChecksPerAddress = perAddress;
    startWithAccounts(bounded);
    m_server->passwordChecks().setGate(m_gate->holder());
}

void tst_WorkQueue::newClient()
{
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setProxy(QNetworkProxy::NoProxy);
}

QByteArray tst_WorkQueue::request(const QString &pathAndQuery, const QJsonObject &body, const QByteArray &method,
                                  const QString &token, const QString &from) const
{
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const QByteArray bearer = token.isEmpty() ? QByteArray() : "Authorization: Bearer "_ba + token.toUtf8() + "\r\n"_ba;
    const QByteArray forwarded = from.isEmpty() ? QByteArray() : "X-Forwarded-For: "_ba + from.toUtf8() + "\r\n"_ba;
    return method + ' ' + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: "_ba + kChecksKey.toUtf8()
           + "\r\n"_ba + bearer + forwarded + "Content-Type: application/json\r\nContent-Length: "_ba
           + QByteArray::number(json.size()) + "\r\n\r\n"_ba + json;
}

QByteArray tst_WorkQueue::signInRequest(const QString &email, const QString &password) const
{
    return request(u"/auth/v1/token?grant_type=password"_s,
                   QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
}

RawAnswer tst_WorkQueue::call(const QByteArray &method, const QString &path, const QJsonObject &body,
                              const QString &token)
{
    HttpRequest request;
    request.method = method;
    request.url = m_server->publicUrl().resolved(QUrl(path));
    request.withHeader("apikey"_ba, kChecksKey.toUtf8());
    if (method != "GET") {
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        request.withHeader("Content-Type"_ba, "application/json"_ba);
    }
    if (!token.isEmpty())
        request.withHeader("Authorization"_ba, "Bearer "_ba + token.toUtf8());
    HttpClient http(*m_network);
    try {
        const HttpResponse response = finish(http.send(std::move(request)));
        return RawAnswer{response.status, response.header("retry-after"_ba),
                         QJsonDocument::fromJson(response.body).object()};
    } catch (const std::exception &) {
        return {}; // no answer: the connection was ended
    }
}

QString tst_WorkQueue::signUp(const QString &email)
{
    const RawAnswer answer = call("POST", u"/auth/v1/signup"_s,
                                  QJsonObject{{u"email"_s, email}, {u"password"_s, kChecksPassword}});
    if (answer.status != 200)
        throw std::runtime_error("sign-up refused");
    return answer.json.value(u"access_token"_s).toString();
}

RawAnswer tst_WorkQueue::signIn(const QString &email, const QString &password)
{
    return call("POST", u"/auth/v1/token?grant_type=password"_s,
                QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
}

void tst_WorkQueue::checksPastTheBoundsAreAnsweredAtOnce_data()
{
    QTest::addColumn<bool>("signUps");
    QTest::addColumn<int>("heldAnswer"); // what the checks let through are answered once hashed
    QTest::newRow("wrong passwords for the stranger's own account") << false << 400;
    QTest::newRow("sign-ups") << true << 200;
}

void tst_WorkQueue::checksPastTheBoundsAreAnsweredAtOnce()
{
    QFETCH(bool, signUps);
    QFETCH(int, heldAnswer);
    ServerConfig bounded = config();
    bounded.passwordChecks = 6;
    bounded.passwordChecksPerAddress = 2;
    const QString lea = startWithAccounts(bounded);
    m_server->passwordChecks().setGate(m_gate->holder());

    // Six addresses one after the other, five checks each, while no hash ends. Every check is either held, within
    // the bounds, or answered without waiting for a hash.
    constexpr int addresses = 6;
    constexpr int perAddress = 5;
    Flood flood(m_server->port(), false);
    for (int a = 0; a < addresses; ++a) {
        for (int i = 0; i < perAddress; ++i) {
            const QJsonObject signUpBody{{u"email"_s, u"intrus-%1-%2@example.fr"_s.arg(a).arg(i)},
                                         {u"password"_s, kChecksPassword}};
            QVERIFY(flood.open(QHostAddress(u"127.0.0.%1"_s.arg(11 + a)),
                               signUps ? request(u"/auth/v1/signup"_s, signUpBody)
                                       : signInRequest(u"intrus@example.fr"_s, u"devinette-%1"_s.arg(i))));
        }
        QTRY_COMPARE(int(flood.answers().size()) + held(), (a + 1) * perAddress);
    }
    QCOMPARE(m_server->passwordChecks().running(), PasswordChecks::workers);
    QCOMPARE(held(), bounded.passwordChecks);
    QSet<int> statuses;
    for (const RawAnswer &answer : flood.answers()) {
        statuses << answer.status;
        QVERIFY2(answer.status == 429 || answer.status == 503, qPrintable(QString::number(answer.status)));
        QVERIFY(!answer.retryAfter.isEmpty());
        QVERIFY2(answer.json.value(u"message"_s).toString().contains(u"réessaie"_s),
                 QJsonDocument(answer.json).toJson().constData());
    }
    // Past an address's bound, and past the queue's.
    QCOMPARE(statuses, (QSet<int>{429, 503}));

    // Another user is served meanwhile, from another address.
    const RawAnswer user = call("GET", u"/auth/v1/user"_s, {}, lea);
    QCOMPARE(user.status, 200);

    m_gate->open();
    QTRY_COMPARE(int(flood.answers().size()), addresses * perAddress);
    QCOMPARE(flood.count(heldAnswer), bounded.passwordChecks);
    QCOMPARE(m_gate->reached.load(), bounded.passwordChecks);
    QCOMPARE(signIn(u"lea@example.fr"_s, kChecksPassword).status, 200);
}

void tst_WorkQueue::passwordChangesAreBoundedPerAccount()
{
    ServerConfig bounded = config();
    bounded.passwordChecks = 10;
    bounded.passwordChecksPerAddress = 2;
    const QString lea = startWithAccounts(bounded);
    m_server->passwordChecks().setGate(m_gate->holder());
    // One account from five addresses holds no more checks than one address.
    Flood changes(m_server->port(), false);
    for (int i = 0; i < 5; ++i) {
        const QJsonObject body{{u"password"_s, u"nouveau-mot-de-passe-%1"_s.arg(i)}};
        QVERIFY(changes.open(QHostAddress(u"127.0.0.%1"_s.arg(41 + i)), request(u"/auth/v1/user"_s, body, "PUT", lea)));
    }
    QTRY_COMPARE(changes.count(429) + held(), 5);
    QCOMPARE(held(), bounded.passwordChecksPerAddress);
    m_gate->open();
    QTRY_COMPARE(changes.count(200), bounded.passwordChecksPerAddress);
}

void tst_WorkQueue::addressesTakeTurns()
{
    startHeld(10, 4);
    const QByteArray guess = strangersGuess();
    Flood first(m_server->port(), false);
    QVERIFY(first.open(QHostAddress(u"127.0.0.51"_s), guess, 4));
    QTRY_COMPARE(held(), 4);
    Flood second(m_server->port(), false);
    QVERIFY(second.open(QHostAddress(u"127.0.0.52"_s), guess));
    QTRY_COMPARE(held(), 5);
    // The first address's two checks computed, the next turns go to each address in turn, not to its two others.
    QTRY_COMPARE(m_gate->reached.load(), 2);
    m_gate->let(2);
    QTRY_COMPARE(first.count(400), 2);
    m_gate->let(2);
    QTRY_COMPARE(second.count(400), 1);
    QTRY_COMPARE(first.count(400), 3);
    QCOMPARE(held(), 1);
}

void tst_WorkQueue::aWaitingCheckGoesWithItsConnection()
{
    ServerConfig full = config();
    full.connectionLimit = 6;
    full.connectionsPerAddress = 10;
    full.passwordChecks = 10;
    full.passwordChecksPerAddress = 10;
    const QString lea = startWithAccounts(full);
    QTRY_COMPARE(m_server->http().connectionCount(), 0);
    m_server->passwordChecks().setGate(m_gate->holder());
    Flood flood(m_server->port(), false);
    const QHostAddress stranger(u"127.0.0.21"_s);
    const QByteArray guess = signInRequest(u"intrus@example.fr"_s, u"devinette"_s);
    QVERIFY(flood.open(stranger, guess, 2));
    QTRY_COMPARE(m_server->passwordChecks().running(), 2);
    for (int waiting = 1; waiting <= 3; ++waiting) {
        QVERIFY(flood.open(stranger, guess));
        QTRY_COMPARE(m_server->passwordChecks().waiting(), waiting);
    }

    // A client that leaves takes its check with it.
    flood.socket(2).abort();
    QTRY_COMPARE(m_server->passwordChecks().waiting(), 2);
    QTRY_COMPARE(m_server->http().connectionCount(), 4);
    QVERIFY(flood.open(stranger, guess));
    QTRY_COMPARE(m_server->passwordChecks().waiting(), 3);
    // With every connection taken, the stranger's oldest waiting check gives its connection back, and its place.
    QTRY_COMPARE(m_server->http().connectionCount(), 5);
    const RawAnswer user = call("GET", u"/auth/v1/user"_s, {}, lea);
    QCOMPARE(user.status, 200);
    QCOMPARE(m_server->passwordChecks().waiting(), 2);
    QTRY_VERIFY(closedByPeer(flood.socket(3)));
    QVERIFY(flood.answers().isEmpty());

    m_gate->open();
    QTRY_COMPARE(flood.count(400), 4);
    QCOMPARE(m_gate->reached.load(), 4);
}

void tst_WorkQueue::othersAreServedDuringAFloodOfRealHashes()
{
    // The real hash, and a flood that asks again as soon as it is answered, from four addresses holding every
    // connection the server has.
    ServerConfig hashed = config();
    hashed.lightPasswordHashing = false;
    hashed.passwordChecks = 8;
    hashed.passwordChecksPerAddress = 2;
    hashed.connectionLimit = 24;
    hashed.connectionsPerAddress = 6;
    const QString lea = startWithAccounts(hashed);
    int most = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] { most = std::max(most, held()); });
    watch.start(1);
    Flood flood(m_server->port(), true);
    for (int a = 0; a < 4; ++a)
        QVERIFY(flood.open(QHostAddress(u"127.0.0.%1"_s.arg(31 + a)),
                           signInRequest(u"intrus@example.fr"_s, u"devinette"_s), 6));
    QTRY_VERIFY(flood.count(400) >= 4);

    for (int i = 0; i < 5; ++i)
        QCOMPARE(call("GET", u"/auth/v1/user"_s, {}, lea).status, 200);
    const RawAnswer signedIn = signIn(u"lea@example.fr"_s, kChecksPassword);
    QCOMPARE(signedIn.status, 200);
    QVERIFY(!signedIn.json.value(u"access_token"_s).toString().isEmpty());
    flood.stop();
    QVERIFY(flood.count(429) + flood.count(503) > 0);
    QVERIFY2(most <= hashed.passwordChecks, qPrintable(QString::number(most)));
}

QCoro::Task<bool> tst_WorkQueue::standInMail(tst_WorkQueue *test, QString to)
{
    test->m_mailsTo << to;
    if (!test->m_holdMails)
        co_return true;
    auto held = std::make_shared<QPromise<bool>>();
    held->start();
    test->m_heldMails << held;
    QFuture<bool> sent = held->future();
    co_return co_await sent;
}

void tst_WorkQueue::releaseMails()
{
    m_holdMails = false;
    for (const std::shared_ptr<QPromise<bool>> &held : std::exchange(m_heldMails, {})) {
        held->addResult(true);
        held->finish();
    }
}

void tst_WorkQueue::othersAreServedWhileTheMailRelayHangs()
{
    m_relay = std::make_unique<QTcpServer>();
    QVERIFY(m_relay->listen(QHostAddress::LocalHost));
    ServerConfig mailing = config();
    mailing.smtp = ServerConfig::Smtp{
        u"smtp://127.0.0.1:%1"_s.arg(m_relay->serverPort()), {}, {}, u"serveur@example.fr"_s};
    mailing.passwordChecks = 6;
    mailing.passwordChecksPerAddress = 2;
    mailing.connectionLimit = 12;
    mailing.connectionsPerAddress = 3;
    const QString lea = startWithAccounts(mailing);
    QTRY_COMPARE(m_server->http().connectionCount(), 0);

    // A stranger asks for its own account's recovery mail from four addresses, on every connection the server has.
    Flood flood(m_server->port(), false);
    const QByteArray recovery = request(u"/auth/v1/recover"_s, QJsonObject{{u"email"_s, u"intrus@example.fr"_s}});
    for (int a = 0; a < 4; ++a)
        QVERIFY(flood.open(QHostAddress(u"127.0.0.%1"_s.arg(61 + a)), recovery, 3));
    QTRY_COMPARE(mails(), mailing.passwordChecks);
    QCOMPARE(m_server->workQueue().running(WorkQueue::Kind::mail), WorkQueue::lanes(WorkQueue::Kind::mail));
    QTRY_VERIFY(flood.answers().size() >= 12 - 2 * mailing.passwordChecks);
    for (const RawAnswer &answer : flood.answers()) {
        QVERIFY2(answer.status == 429 || answer.status == 503, qPrintable(QString::number(answer.status)));
        QVERIFY(!answer.retryAfter.isEmpty());
        QVERIFY(answer.json.value(u"message"_s).toString().contains(u"réessaie"_s));
    }

    // Léa is answered meanwhile: her user, and her sign-in from home, where she was not served a moment ago.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(call("GET", u"/auth/v1/user"_s, {}, lea).status, 200);
    Flood home(m_server->port(), false);
    QVERIFY(home.open(QHostAddress(u"127.0.0.2"_s), signInRequest(u"lea@example.fr"_s, kChecksPassword)));
    QTRY_COMPARE(home.count(200), 1);
    // All of it while the relay still holds the stranger's mails, not once they timed out.
    QCOMPARE(flood.count(502), 0);
}

void tst_WorkQueue::aWaitingMailGoesAsItsRoutePromises()
{
    ServerConfig mailing = config();
    mailing.confirmEmail = true;
    mailing.passwordChecks = 10;
    mailing.passwordChecksPerAddress = 4;
    start(mailing);
    m_server->setMailSender([this](QString to, QString, QString) { return standInMail(this, std::move(to)); });
    signUp(u"lea@example.fr"_s);
    signUp(u"intrus@example.fr"_s);
    newClient();
    QCOMPARE(m_mailsTo.size(), 2);

    // Every mail lane held by recoveries the relay has not taken yet.
    m_holdMails = true;
    const int lanes = WorkQueue::lanes(WorkQueue::Kind::mail);
    Flood busy(m_server->port(), false);
    const QByteArray recovery = request(u"/auth/v1/recover"_s, QJsonObject{{u"email"_s, u"intrus@example.fr"_s}});
    for (int i = 0; i < lanes; ++i)
        QVERIFY(busy.open(QHostAddress(u"127.0.0.%1"_s.arg(71 + i)), recovery));
    QTRY_COMPARE(m_server->workQueue().running(WorkQueue::Kind::mail), lanes);

    // A recovery and a sign-up wait their turn; both clients leave. The recovery goes with its client; the account is
    // written, so its confirmation mail is still sent, once.
    Flood leaving(m_server->port(), false);
    QVERIFY(leaving.open(QHostAddress(u"127.0.0.81"_s),
                         request(u"/auth/v1/recover"_s, QJsonObject{{u"email"_s, u"lea@example.fr"_s}})));
    QVERIFY(leaving.open(QHostAddress(u"127.0.0.82"_s),
                         request(u"/auth/v1/signup"_s, QJsonObject{{u"email"_s, u"nouvelle@example.fr"_s},
                                                                   {u"password"_s, kChecksPassword}})));
    QTRY_COMPARE(m_server->workQueue().waiting(WorkQueue::Kind::mail), 2);
    leaving.socket(0).abort();
    leaving.socket(1).abort();
    QTRY_COMPARE(m_server->workQueue().waiting(WorkQueue::Kind::mail), 1);

    releaseMails();
    QTRY_COMPARE(busy.count(200), lanes);
    QTRY_COMPARE(mails(), 0);
    QCOMPARE(m_mailsTo.count(u"nouvelle@example.fr"_s), 1);
    QCOMPARE(m_mailsTo.count(u"lea@example.fr"_s), 1); // her sign-up's only
    const std::optional<QVariant> links = m_server->database().scalar(
        u"SELECT COUNT(*) FROM email_links WHERE kind = 'recovery' AND user_id = "
        u"(SELECT id FROM users WHERE email = 'lea@example.fr')"_s);
    QVERIFY(links);
    QCOMPARE(links->toInt(), 0);
}

void tst_WorkQueue::aGroupNotServedTakesThePlaceOfOnesJustServed()
{
    // Forty address groups, each holding one check and asking again as soon as answered, more than the queue holds.
    ServerConfig crowded = config();
    crowded.passwordChecks = 32;
    crowded.passwordChecksPerAddress = 4;
    startWithAccounts(crowded);
    constexpr int groups = 40;
    const QByteArray guess = signInRequest(u"intrus@example.fr"_s, u"devinette"_s);
    Flood served(m_server->port(), false);
    for (int g = 0; g < groups; ++g)
        QVERIFY(served.open(QHostAddress(u"127.0.1.%1"_s.arg(10 + g)), guess));
    QTRY_COMPARE(int(served.answers().size()), groups);
    m_server->passwordChecks().setGate(m_gate->holder());
    Flood again(m_server->port(), false);
    for (int g = 0; g < groups; ++g)
        QVERIFY(again.open(QHostAddress(u"127.0.1.%1"_s.arg(10 + g)), guess));
    QTRY_COMPARE(int(again.answers().size()) + held(), groups);
    QCOMPARE(held(), crowded.passwordChecks);

    // Léa, not served a moment ago, takes a place at once, and the first lane freed.
    Flood lea(m_server->port(), false);
    QVERIFY(lea.open(QHostAddress(u"127.0.0.2"_s), signInRequest(u"lea@example.fr"_s, kChecksPassword)));
    QTRY_COMPARE(m_server->workQueue().held(u"127.0.0.2"_s), 1);
    QCOMPARE(held(), crowded.passwordChecks);
    m_gate->let(2 * PasswordChecks::workers);
    QTRY_COMPARE(lea.count(200), 1);
}

void tst_WorkQueue::twoUsersBehindOneAddressKeepTheirPlaces()
{
    startHeld(4, 4);
    const QByteArray guess = strangersGuess();
    const QHostAddress stranger(u"127.0.0.91"_s);
    // The stranger's checks run.
    Flood running(m_server->port(), false);
    QVERIFY(running.open(stranger, guess, 2));
    QTRY_COMPARE(m_server->passwordChecks().running(), 2);

    // Léa and a colleague sign in from one address, which then holds as many places as the stranger's.
    const QHostAddress home(u"127.0.0.93"_s);
    Flood homeUsers(m_server->port(), false);
    QVERIFY(homeUsers.open(home, signInRequest(u"lea@example.fr"_s, kChecksPassword)));
    QVERIFY(homeUsers.open(home, signInRequest(u"intrus@example.fr"_s, kChecksPassword)));
    QTRY_COMPARE(m_server->workQueue().held(home.toString()), 2);

    // The stranger, asking for more, is refused rather than take their place.
    Flood later(m_server->port(), false);
    QVERIFY(later.open(stranger, guess));
    QTRY_COMPARE(later.count(503), 1);
    QCOMPARE(m_server->workQueue().held(home.toString()), 2);
    m_gate->let(4);
    QTRY_COMPARE(homeUsers.count(200), 2);
}

void tst_WorkQueue::othersAreServedBesideAStrangerRotatingItsAddresses_data()
{
    QTest::addColumn<bool>("ipv6");       // the stranger's pool: in 10.20.0.0/16, or /64s of 2001:db8:42::/48
    QTest::addColumn<int>("addresses");   // how many it rotates through, each request from the next
    QTest::addColumn<bool>("spread");     // each request in the next /24 (or /56) of the pool, but the user's
    QTest::addColumn<int>("pauseMs");     // how long it waits after a refusal before asking again
    QTest::addColumn<bool>("recoveries"); // recoveries behind a hung relay, rather than sign-ups
    QTest::addColumn<int>("accounts");    // its own accounts, each request a password change proven by the next
    QTest::addColumn<QString>("lea");     // Léa's address
    QTest::addColumn<QString>("asks");    // what Léa asks: a sign-in, a change of her password, a new account
    QTest::addColumn<int>("atLeast");     // of her three tries, those answered
    const QString signIn = u"sign-in"_s;
    const QString change = u"password change"_s;
    const QString signUp = u"sign-up"_s;
    QTest::newRow("sign-in beside sign-ups from 1,000 addresses of one IPv4 /16")
        << false << 1000 << false << 0 << false << 0 << u"192.0.2.10"_s << signIn << 2;
    QTest::newRow("sign-in beside sign-ups from the 256 /64s of one IPv6 /56, pausing after a refusal")
        << true << 256 << false << 1000 << false << 0 << u"2001:db8:beef::10"_s << signIn << 2;
    QTest::newRow("password change beside sign-ups from the 64 /64s of one IPv6 /58")
        << true << 64 << false << 0 << false << 0 << u"2001:db8:beef::10"_s << change << 2;
    QTest::newRow("password change from within the stranger's /16, pausing after a refusal")
        << false << 256 << false << 1000 << false << 0 << u"10.20.200.7"_s << change << 2;
    QTest::newRow("sign-in beside recoveries from 1,000 /64s of one IPv6 /48, the relay hung")
        << true << 1000 << false << 0 << true << 0 << u"2001:db8:beef::10"_s << signIn << 2;
    QTest::newRow("password change beside recoveries from 64 addresses of one IPv4 /16, the relay hung, pausing")
        << false << 64 << false << 1000 << true << 0 << u"192.0.2.10"_s << change << 2;
    QTest::newRow("sign-in beside 68 accounts of a stranger's own in one /24, pausing")
        << false << 250 << false << 1000 << false << 68 << u"192.0.2.10"_s << signIn << 2;
    QTest::newRow("password change beside 68 accounts of a stranger's own over every /24 of one /16, pausing")
        << false << 1000 << true << 1000 << false << 68 << u"192.0.2.10"_s << change << 2;
    QTest::newRow("sign-up beside 68 accounts of a stranger's own over one IPv6 /48, pausing")
        << true << 1000 << true << 1000 << false << 68 << u"2001:db8:beef::10"_s << signUp << 2;
    // A user inside the stranger's /16 (or /48) is one more of its /24s (or /56s): whether she keeps her place until
    // her turn depends on how fast the stranger's refused requests come back against how fast checks end, which on
    // a real server is this machine's speed. tst_WorkQueueShares holds her share at a fixed pace.
}

void tst_WorkQueue::othersAreServedBesideAStrangerRotatingItsAddresses()
{
    QFETCH(bool, ipv6);
    QFETCH(int, addresses);
    QFETCH(bool, spread);
    QFETCH(int, pauseMs);
    QFETCH(bool, recoveries);
    QFETCH(int, accounts);
    QFETCH(QString, lea);
    QFETCH(QString, asks);
    QFETCH(int, atLeast);
    // Every request comes through a trusted proxy, which names the client it forwards.
    ServerConfig proxied = config();
    proxied.trustedProxies = {QHostAddress::LocalHost};
    if (recoveries) {
        m_relay = std::make_unique<QTcpServer>();
        QVERIFY(m_relay->listen(QHostAddress::LocalHost));
        proxied.smtp = ServerConfig::Smtp{
            u"smtp://127.0.0.1:%1"_s.arg(m_relay->serverPort()), {}, {}, u"serveur@example.fr"_s};
    }
    const QString token = startWithAccounts(proxied);
    QStringList strangersTokens;
    for (int a = 0; a < accounts; ++a)
        strangersTokens << signUp(u"intrus-compte-%1@example.fr"_s.arg(a));
    newClient();
    const int places = proxied.passwordChecks;
    // The stranger's checks wait at the gate for the turns the test gives; its recoveries wait on the relay.
    m_server->passwordChecks().setGate(m_gate->holder());
    if (recoveries)
        m_gate->open();

    // More connections than the queue has places, each asking again as soon as answered, from the pool's next
    // address each time (spread: in the next of its /24s or /56s, which are all but Léa's).
    int sent = 0;
    const auto strangers = [&] {
        const int i = sent++;
        const int at = i % addresses;
        QString from;
        if (spread)
            from = ipv6 ? u"2001:db8:42:%1::1"_s.arg(((at % 250) << 8) | (at / 250), 0, 16)
                        : u"10.20.%1.%2"_s.arg(at % 250).arg(at / 250 + 1);
        else
            from = ipv6 ? u"2001:db8:42:%1::1"_s.arg(at, 0, 16) : u"10.20.%1.%2"_s.arg(at / 250).arg(at % 250 + 1);
        if (accounts > 0) // its own password again, proven by the next of its accounts: one check, answered 422
            return request(u"/auth/v1/user"_s, QJsonObject{{u"password"_s, kChecksPassword}}, "PUT",
                           strangersTokens.at(i % accounts), from);
        if (recoveries)
            return request(u"/auth/v1/recover"_s, QJsonObject{{u"email"_s, u"intrus@example.fr"_s}}, "POST", {}, from);
        const QJsonObject body{{u"email"_s, u"intrus-%1@example.fr"_s.arg(i)}, {u"password"_s, kChecksPassword}};
        return request(u"/auth/v1/signup"_s, body, "POST", {}, from);
    };
    constexpr int beyond = 8;
    Flood stranger(m_server->port(), true);
    stranger.rotate(strangers, pauseMs);
    for (int c = 0; c < places + beyond; ++c)
        QVERIFY(stranger.open({}, strangers()));

    int answered = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QTRY_COMPARE_WITH_TIMEOUT(queued(), places, 30000);
        Flood user(m_server->port(), false);
        QJsonObject body{{u"email"_s, u"lea@example.fr"_s}, {u"password"_s, kChecksPassword}};
        QByteArray asked = request(u"/auth/v1/token?grant_type=password"_s, body, "POST", {}, lea);
        if (asks == u"password change")
            asked = request(u"/auth/v1/user"_s, QJsonObject{{u"password"_s, u"nouveau-mot-de-passe-%1"_s.arg(attempt)}},
                            "PUT", token, lea);
        else if (asks == u"sign-up")
            asked = request(
                u"/auth/v1/signup"_s,
                QJsonObject{{u"email"_s, u"nouvelle-%1@example.fr"_s.arg(attempt)}, {u"password"_s, kChecksPassword}},
                "POST", {}, lea);
        QVERIFY(user.open({}, asked));
        // The stranger asks again from fresh addresses while her request waits.
        const qsizetype tried = stranger.answers().size();
        QTRY_VERIFY_WITH_TIMEOUT(stranger.answers().size() >= tried + beyond || !user.answers().isEmpty(), 30000);
        // Then the checks at the gate go, a lane's worth at a time, at most as many as the queue holds: hers come
        // before the stranger's many waiting, or at worst in the turn of a network of the stranger's.
        for (int round = 0; round < places / PasswordChecks::workers + 2 && user.answers().isEmpty(); ++round) {
            const int reached = m_gate->reached;
            m_gate->let(PasswordChecks::workers);
            QTRY_VERIFY_WITH_TIMEOUT(m_gate->reached >= reached + PasswordChecks::workers || !user.answers().isEmpty(),
                                     30000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!user.answers().isEmpty(), 30000);
        const RawAnswer answer = user.answers().constFirst();
        if (answer.status == 200)
            ++answered;
        else
            qWarning("try %d answered %d %s", attempt + 1, answer.status,
                     QJsonDocument(answer.json).toJson(QJsonDocument::Compact).constData());
    }
    QVERIFY2(answered >= atLeast, qPrintable(u"%1 of 3 answered"_s.arg(answered)));
}

void tst_WorkQueue::aStopWhileChecksAreComputedLeavesTheServerAlone()
{
    startHeld(32, 8);
    Flood flood(m_server->port(), false);
    const QJsonObject newcomer{{u"email"_s, u"nouveau@example.fr"_s}, {u"password"_s, u"motdepasse-solide"_s}};
    QVERIFY(flood.open(QHostAddress(u"127.0.0.31"_s), request(u"/auth/v1/signup"_s, newcomer)));
    QVERIFY(flood.open(QHostAddress(u"127.0.0.32"_s), strangersGuess()));
    QTRY_COMPARE(m_server->passwordChecks().running(), 2);

    // The checks end as the server stops; their requests resume only after it is gone, and touch nothing of it.
    m_gate->open();
    m_server.reset();
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

VESKO_TEST_MAIN(tst_WorkQueue)
#include "tst_WorkQueue.moc"
