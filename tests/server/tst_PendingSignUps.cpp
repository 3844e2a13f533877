// Sign-ups whose confirmation mail never left, with e-mail confirmation on: whatever kept the mail from leaving (the
// relay's refusal, a stop of the server while mails waited their turn, the server's process killed), the same
// sign-up can be made again once the server is back, and its mail then comes. Sign-ups arrive on raw connections,
// each from an address of its own network, so that the queue holds them all; mails go through a stand-in sender the
// test holds, or (for the killed process) a relay that never greets. On SQLite and, when the PostgreSQL server
// programs are installed, on a throw-away cluster.
#include "BackendProcess.h"
#include "RawClient.h"
#include "ServerTestDatabase.h"
#include "server/BackendServer.h"
#include "support/TestMain.h"

#include <QCoroFuture>

#include <QJsonDocument>
#include <QProcess>
#include <QPromise>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

const QString kSignUpKey = u"sb_publishable_signups-key-0123456789"_s;
const QString kSignUpPassword = u"motdepasse-solide"_s;

QString signUpAddress(int i)
{
    return u"inscrit%1@example.fr"_s.arg(i);
}

// The sign-up of signUpAddress(i) on a raw connection to `port`, from an address of a network of its own (so that
// the queue holds every one), not waited for; null when no connection could be made.
std::unique_ptr<QTcpSocket> openSignUp(quint16 port, int i)
{
    const QByteArray body = QJsonDocument(QJsonObject{{u"email"_s, signUpAddress(i)}, {u"password"_s, kSignUpPassword}})
                                .toJson(QJsonDocument::Compact);
    const QByteArray request = "POST /auth/v1/signup HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: "_ba + kSignUpKey.toUtf8()
                               + "\r\nContent-Type: application/json\r\nContent-Length: "_ba
                               + QByteArray::number(body.size()) + "\r\n\r\n"_ba + body;
    return openWith(port, request, QHostAddress(u"127.%1.0.1"_s.arg(10 + i)));
}

} // namespace

class tst_PendingSignUps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void aRefusedMailLeavesNoAccount();
    void aStopTakesBackTheSignUpsWaitingForTheirMail();
    void aKilledServerLeavesNoAccountWithoutMail();

private:
    ServerConfig config() const;
    void start();
    // openSignUp() to the server under test, its connection kept.
    void sendSignUp(int i);
    // The status of a sign-up made now and waited for.
    int signUp(int i);
    // The mails asked for so far: sent at once, or held until answered with finishHeldMails() while m_holdMails.
    QCoro::Task<bool> standInMail(QString to);
    void finishHeldMails(bool accepted);

    ServerTestDatabase m_database{u"signups"_s};
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BackendServer> m_server;
    int m_clockOffset = 0; // seconds added to the server's clock
    bool m_holdMails = false;
    bool m_acceptMails = true;
    QStringList m_mailsTo;
    QList<std::shared_ptr<QPromise<bool>>> m_heldMails;
    std::vector<std::unique_ptr<QTcpSocket>> m_connections;
};

void tst_PendingSignUps::initTestCase_data()
{
    ServerTestDatabase::addDrivers();
}

void tst_PendingSignUps::initTestCase()
{
    m_database.start();
}

void tst_PendingSignUps::init()
{
    QFETCH_GLOBAL(QString, driver);
    if (!m_database.runs(driver))
        QSKIP("no PostgreSQL server programs to start a throw-away cluster with");
    QVERIFY(m_database.create(driver));
    m_dir = std::make_unique<QTemporaryDir>();
    m_clockOffset = 0;
    m_holdMails = false;
    m_acceptMails = true;
}

void tst_PendingSignUps::cleanup()
{
    m_connections.clear();
    m_server.reset();
    finishHeldMails(false);
    m_mailsTo.clear();
    m_dir.reset();
    m_database.drop();
}

ServerConfig tst_PendingSignUps::config() const
{
    QFETCH_GLOBAL(QString, driver);
    ServerConfig config = localServerConfig(kSignUpKey, m_dir->filePath(u"storage"_s));
    config.publishing.enabled = false;
    config.confirmEmail = true;
    config.rateLimitPerAddress = 1'000'000;
    config.rateLimitPerEmail = 1'000'000;
    m_database.use(config, driver, m_dir->path());
    return config;
}

void tst_PendingSignUps::start()
{
    m_server = std::make_unique<BackendServer>(
        config(), [this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset); });
    m_server->setMailSender([this](QString to, QString, QString) { return standInMail(std::move(to)); });
    const std::optional<QString> error = m_server->start();
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
}

void tst_PendingSignUps::sendSignUp(int i)
{
    std::unique_ptr<QTcpSocket> socket = openSignUp(m_server->port(), i);
    QVERIFY(socket);
    m_connections.push_back(std::move(socket));
}

int tst_PendingSignUps::signUp(int i)
{
    sendSignUp(i);
    const QByteArray head = answerHead(*m_connections.back(), 60000);
    return head.mid(9, 3).toInt();
}

QCoro::Task<bool> tst_PendingSignUps::standInMail(QString to)
{
    if (!m_holdMails) {
        m_mailsTo << to;
        co_return m_acceptMails;
    }
    auto held = std::make_shared<QPromise<bool>>();
    held->start();
    m_heldMails << held;
    co_return co_await held->future();
}

void tst_PendingSignUps::finishHeldMails(bool accepted)
{
    for (const std::shared_ptr<QPromise<bool>> &held : std::exchange(m_heldMails, {})) {
        held->addResult(accepted);
        held->finish();
    }
}

void tst_PendingSignUps::aRefusedMailLeavesNoAccount()
{
    start();
    m_acceptMails = false;
    QCOMPARE(signUp(1), 500);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM users"_s)->toInt(), 0);
    m_acceptMails = true;
    QCOMPARE(signUp(1), 200);
    QCOMPARE(m_mailsTo, QStringList({signUpAddress(1), signUpAddress(1)}));
    // A confirmed account, or one whose mail left, is kept.
    QCOMPARE(signUp(1), 422);
}

void tst_PendingSignUps::aStopTakesBackTheSignUpsWaitingForTheirMail()
{
    QFETCH_GLOBAL(QString, driver);
    start();
    // The relay holds the mails of every lane; the others wait their turn.
    m_holdMails = true;
    const int lanes = WorkQueue::lanes(WorkQueue::Kind::mail);
    const int signUps = 2 * lanes;
    for (int i = 0; i < signUps; ++i)
        sendSignUp(i);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->workQueue().waiting(WorkQueue::Kind::mail), signUps - lanes, 60000);
    QCOMPARE(m_server->workQueue().running(WorkQueue::Kind::mail), lanes);

    // A stop, as SIGTERM makes one; the relay never answers the mails it held.
    m_connections.clear();
    m_server.reset();
    finishHeldMails(false);
    m_holdMails = false;
    start();

    // Every sign-up is made again and its mail comes. The mails the relay held when the server stopped: at once on
    // SQLite, which this server alone uses; on PostgreSQL, where another instance could still be sending them, once
    // the time their sign-up was kept for passed.
    QList<int> statuses;
    for (int i = 0; i < signUps; ++i)
        statuses << signUp(i);
    const int keptFor = driver == u"postgresql" ? lanes : 0;
    QCOMPARE(statuses.count(200), signUps - keptFor);
    QCOMPARE(statuses.count(422), keptFor);
    m_clockOffset = BackendServer::confirmationLeaseSeconds + 1;
    for (int i = 0; i < signUps; ++i) {
        if (statuses[i] != 200)
            QCOMPARE(signUp(i), 200);
    }
    QCOMPARE(m_mailsTo.size(), signUps);
    for (int i = 0; i < signUps; ++i)
        QVERIFY(m_mailsTo.contains(signUpAddress(i)));
    QCOMPARE(m_server->database()
                 .scalar(u"SELECT COUNT(*) FROM users WHERE confirmation_due IS NULL AND confirmed = 0"_s)
                 ->toInt(),
             signUps);
}

void tst_PendingSignUps::aKilledServerLeavesNoAccountWithoutMail()
{
    QFETCH_GLOBAL(QString, driver);
    // A relay that takes connections and never greets.
    QTcpServer relay;
    QVERIFY(relay.listen(QHostAddress::LocalHost));
    const ServerConfig base = config();
    QJsonObject settings = backendProcessSettings(base);
    settings.insert(u"publicUrl"_s, u"http://127.0.0.1:9"_s);
    settings.insert(u"confirmEmail"_s, true);
    settings.insert(u"smtp"_s, QJsonObject{{u"url"_s, u"smtp://127.0.0.1:%1"_s.arg(relay.serverPort())},
                                           {u"from"_s, u"serveur@example.fr"_s}});
    settings.insert(u"rateLimit"_s, QJsonObject{{u"perAddress"_s, 1'000'000}, {u"perEmail"_s, 1'000'000}});
    settings.insert(u"publishing"_s, QJsonObject{{u"enabled"_s, false}});
    QProcess process;
    QVERIFY2(startBackendProcess(process, m_dir->filePath(u"process.conf"_s), settings),
             qPrintable(process.errorString()));
    QByteArray output;
    QTRY_VERIFY2_WITH_TIMEOUT((output += process.readAll()).contains("listening on port "), output.constData(), 60000);
    const quint16 port = quint16(output.mid(output.indexOf("listening on port ") + 18).split('\n').value(0).toUInt());
    QVERIFY(port != 0);

    // Sign-ups whose mails the relay holds, and others waiting their turn; the process is killed meanwhile.
    const int signUps = WorkQueue::lanes(WorkQueue::Kind::mail) + 2;
    for (int i = 0; i < signUps; ++i) {
        std::unique_ptr<QTcpSocket> socket = openSignUp(port, i);
        QVERIFY(socket);
        m_connections.push_back(std::move(socket));
    }
    {
        Database watch(base.database);
        QVERIFY(QTest::qWaitFor(
            [&] { return watch.scalar(u"SELECT COUNT(*) FROM users"_s).value_or(QVariant(0)).toInt() == signUps; },
            60000));
    }
    process.kill();
    QVERIFY(process.waitForFinished(10000));
    m_connections.clear();

    // Back on the same database (on PostgreSQL once the time the sign-ups were kept for passed): every sign-up is made
    // again and its mail comes.
    if (driver == u"postgresql")
        m_clockOffset = BackendServer::confirmationLeaseSeconds + 1;
    start();
    for (int i = 0; i < signUps; ++i)
        QCOMPARE(signUp(i), 200);
    QCOMPARE(m_mailsTo.size(), signUps);
}

VESKO_TEST_MAIN(tst_PendingSignUps)
#include "tst_PendingSignUps.moc"
