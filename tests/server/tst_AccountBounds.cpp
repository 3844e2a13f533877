// What one account, or one address, can make the server keep or check: a bounded number of posts (variants all off
// included), texts of a bounded length, a bounded media list and connections, usage events an hour per address, and
// password guesses sent all at once held to the failed-password limit, by every instance sharing the database. On
// SQLite and, when the PostgreSQL server programs are installed, on a throw-away cluster.
#include "LocalServerConfig.h"
#include "ThrowawayPostgres.h"
#include "backend/http/HttpClient.h"
#include "server/BackendServer.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

const QString kBoundsKey = u"sb_publishable_bounds-key-0123456789"_s;
const QString kBoundsPassword = u"motdepasse-solide"_s;

struct Answer {
    int status = 0;
    QJsonObject json;
    QString error() const { return json.value(u"error"_s).toString(); }
};

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

class tst_AccountBounds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void accountsKeepBoundedRows();
    void usageEventsAreBoundedPerAddress();
    void guessesSentAtOnceStayWithinTheLimit();

private:
    ServerConfig config() const;
    std::unique_ptr<BackendServer> started(const ServerConfig &config);
    Answer call(const QByteArray &method, const QString &path, const QJsonObject &body, const QString &token = {});
    // A new account's access token.
    QString signUp(const QString &email);
    Answer push(const QString &token, const QString &id, const QString &title, const QString &text, bool enabled,
                const QJsonArray &media = {});

    std::optional<ThrowawayPostgres> m_postgres;
    int m_databaseCounter = 0;
    bool m_databaseCreated = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<BackendServer> m_server;
    int m_clockOffset = 0; // seconds added to the servers' clock
};

void tst_AccountBounds::initTestCase_data()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("sqlite") << u"sqlite"_s;
    QTest::newRow("postgresql") << u"postgresql"_s;
}

void tst_AccountBounds::initTestCase()
{
    m_postgres.emplace();
}

void tst_AccountBounds::init()
{
    QFETCH_GLOBAL(QString, driver);
    if (driver == u"postgresql") {
        if (!m_postgres->running())
            QSKIP("no PostgreSQL server programs to start a throw-away cluster with");
        ++m_databaseCounter;
        QVERIFY(m_postgres->createDatabase(u"bounds_%1"_s.arg(m_databaseCounter)));
        m_databaseCreated = true;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_clockOffset = 0;
}

void tst_AccountBounds::cleanup()
{
    m_server.reset();
    m_network.reset();
    m_dir.reset();
    if (m_databaseCreated)
        m_postgres->dropDatabase(u"bounds_%1"_s.arg(m_databaseCounter));
    m_databaseCreated = false;
}

ServerConfig tst_AccountBounds::config() const
{
    QFETCH_GLOBAL(QString, driver);
    ServerConfig config = test::localServerConfig(kBoundsKey, m_dir->filePath(u"storage"_s));
    config.publishing.enabled = false;
    test::useDatabase(config, driver, m_dir->path(), m_postgres->host(), u"bounds_%1"_s.arg(m_databaseCounter));
    return config;
}

std::unique_ptr<BackendServer> tst_AccountBounds::started(const ServerConfig &config)
{
    auto server = std::make_unique<BackendServer>(
        config, [this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset); });
    if (const std::optional<QString> error = server->start())
        throw std::runtime_error("server not started: " + error->toStdString());
    return server;
}

Answer tst_AccountBounds::call(const QByteArray &method, const QString &path, const QJsonObject &body,
                               const QString &token)
{
    HttpRequest request;
    request.method = method;
    request.url = m_server->publicUrl().resolved(QUrl(path));
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.withHeader("apikey"_ba, kBoundsKey.toUtf8());
    request.withHeader("Content-Type"_ba, "application/json"_ba);
    if (!token.isEmpty())
        request.withHeader("Authorization"_ba, "Bearer "_ba + token.toUtf8());
    HttpClient http(*m_network);
    const HttpResponse response = finish(http.send(std::move(request)));
    return Answer{response.status, QJsonDocument::fromJson(response.body).object()};
}

QString tst_AccountBounds::signUp(const QString &email)
{
    const Answer answer = call("POST", u"/auth/v1/signup"_s,
                               QJsonObject{{u"email"_s, email}, {u"password"_s, kBoundsPassword}});
    if (answer.status != 200)
        throw std::runtime_error("sign-up refused");
    return answer.json.value(u"access_token"_s).toString();
}

Answer tst_AccountBounds::push(const QString &token, const QString &id, const QString &title, const QString &text,
                               bool enabled, const QJsonArray &media)
{
    const QJsonArray variants{QJsonObject{
        {u"platform"_s, u"facebook"_s}, {u"text"_s, text}, {u"enabled"_s, enabled}, {u"externalId"_s, u"page-1"_s}}};
    return call("POST", u"/functions/v1/cloud-sync/posts"_s,
                QJsonObject{{u"id"_s, id},
                            {u"title"_s, title},
                            {u"scheduledAt"_s, u"2031-01-01T10:00:00Z"_s},
                            {u"variants"_s, variants},
                            {u"media"_s, media}},
                token);
}

void tst_AccountBounds::accountsKeepBoundedRows()
{
    ServerConfig limited = config();
    limited.accountLimits.posts = 3;
    limited.accountLimits.connections = 2;
    limited.accountLimits.textCharacters = 100;
    limited.accountLimits.postCharacters = 250;
    m_server = started(limited);
    const QString lea = signUp(u"lea@example.fr"_s);
    const QString tom = signUp(u"tom@example.fr"_s);

    // Posts whose variants are all off wait for no publication, and still count.
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        ids << newId();
        QCOMPARE(push(lea, ids.last(), u"Titre"_s, u"Bonjour"_s, false).status, 200);
    }
    const Answer crowded = push(lea, newId(), u"Titre"_s, u"Bonjour"_s, false);
    QCOMPARE(crowded.status, 429);
    QCOMPARE(crowded.error(), u"too_many_posts"_s);
    QVERIFY(crowded.json.value(u"message"_s).toString().contains(u"Trop de publications sur ce serveur"_s));
    // A post already there is replaced; another account has its own count.
    QCOMPARE(push(lea, ids.first(), u"Titre"_s, QString(100, u'é'), true).status, 200);
    QCOMPARE(push(tom, newId(), u"Titre"_s, u"Bonjour"_s, false).status, 200);

    // Texts and the media list are bounded, whichever part of the post carries them.
    struct Oversized {
        QString title;
        QString text;
        QJsonArray media;
        QString error;
    };
    const QJsonArray bulkyMedia{QJsonObject{{u"url"_s, u"https://example.org/storage/v1/object/public/media/a.jpg"_s},
                                            {u"note"_s, QString(70 * 1024, u'm')}}};
    for (const Oversized &post : {Oversized{u"Titre"_s, QString(101, u'x'), {}, u"text_too_long"_s},
                                  Oversized{QString(101, u't'), u"Bonjour"_s, {}, u"text_too_long"_s},
                                  Oversized{u"Titre"_s, u"Bonjour"_s, bulkyMedia, u"media_list_too_long"_s}}) {
        const Answer refused = push(lea, ids.at(1), post.title, post.text, true, post.media);
        QCOMPARE(refused.status, 413);
        QCOMPARE(refused.error(), post.error);
    }
    QCOMPARE(m_server->database()
                 .scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE post_id = ? AND state = 'skipped'"_s, {ids.at(1)})
                 ->toInt(),
             1);

    // All the characters of an account's posts together: 14 for each short post, 107 for each long one.
    QCOMPARE(push(lea, ids.at(2), u"Titre"_s, QString(100, u'x'), true).status, 200);
    const Answer full = push(lea, ids.at(1), u"Titre"_s, QString(100, u'y'), true);
    QCOMPARE(full.status, 413);
    QCOMPARE(full.error(), u"post_text_quota_exceeded"_s);
    // A withdrawn post's characters are given back once the account is counted again (at most once a minute).
    QCOMPARE(call("DELETE", u"/functions/v1/cloud-sync/posts"_s, QJsonObject{{u"id"_s, ids.at(2)}}, lea).status, 200);
    m_clockOffset = 61;
    QCOMPARE(push(lea, ids.at(1), u"Titre"_s, QString(100, u'y'), true).status, 200);

    // Connections: a third one is refused, one already registered is replaced.
    const auto connect = [&](const QString &externalId) {
        return call("POST", u"/functions/v1/cloud-sync/connections"_s,
                    QJsonObject{{u"platform"_s, u"linkedin"_s},
                                {u"externalId"_s, externalId},
                                {u"displayName"_s, u"Léa"_s},
                                {u"token"_s, u"jeton"_s}},
                    lea);
    };
    QCOMPARE(connect(u"member-1"_s).status, 200);
    QCOMPARE(connect(u"member-2"_s).status, 200);
    const Answer third = connect(u"member-3"_s);
    QCOMPARE(third.status, 429);
    QCOMPARE(third.error(), u"too_many_connections"_s);
    QCOMPARE(connect(u"member-1"_s).status, 200);
}

void tst_AccountBounds::usageEventsAreBoundedPerAddress()
{
    ServerConfig limited = config();
    limited.accountLimits.eventsPerHour = 3;
    m_server = started(limited);
    const auto event = [&](const QJsonObject &properties) {
        return call("POST", u"/rest/v1/analytics_events"_s,
                    QJsonObject{
                        {u"event"_s, u"app_opened"_s}, {u"install_id"_s, newId()}, {u"properties"_s, properties}})
            .status;
    };
    QCOMPARE(event(QJsonObject{{u"blob"_s, QString(17 * 1024, u'b')}}), 400);
    QCOMPARE(event({}), 201);
    QCOMPARE(event({}), 201);
    QCOMPARE(event(QJsonObject{{u"screen"_s, u"calendar"_s}}), 429);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM analytics_events"_s)->toInt(), 2);
}

void tst_AccountBounds::guessesSentAtOnceStayWithinTheLimit()
{
    QFETCH_GLOBAL(QString, driver);
    // The real hash: each check takes long enough for all the guesses to arrive while the first ones are hashed.
    ServerConfig hashed = config();
    hashed.lightPasswordHashing = false;
    hashed.rateLimitPerEmail = 4;
    m_server = started(hashed);
    signUp(u"lea@example.fr"_s);
    // Two instances share the count on PostgreSQL.
    std::unique_ptr<BackendServer> other = driver == u"postgresql" ? started(hashed) : nullptr;

    const auto request = [](const QString &password) {
        const QByteArray body = QJsonDocument(QJsonObject{{u"email"_s, u"lea@example.fr"_s}, {u"password"_s, password}})
                                    .toJson(QJsonDocument::Compact);
        return "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: "_ba
               + kBoundsKey.toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: "_ba
               + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n"_ba + body;
    };
    constexpr int guesses = 14;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < guesses; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, (other && i % 2 == 1) ? other->port() : m_server->port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write(request(i == guesses - 1 ? kBoundsPassword : u"devinette-%1"_s.arg(i)));
        socket->flush();
        sockets.push_back(std::move(socket));
    }
    QMap<QByteArray, int> statuses;
    for (const auto &socket : sockets) {
        QByteArray answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += socket->readAll();
                return answer.contains("\r\n\r\n");
            },
            60000));
        statuses[answer.mid(9, 3)] += 1;
    }
    // At most the limit's worth were checked against the hash; the rest were refused before.
    QStringList shown;
    for (auto it = statuses.cbegin(); it != statuses.cend(); ++it)
        shown << QString::fromLatin1(it.key()) + u" x"_s + QString::number(it.value());
    QVERIFY2(statuses.value("400") + statuses.value("200") <= hashed.rateLimitPerEmail,
             qPrintable(shown.join(u", "_s)));
    QCOMPARE(statuses.value("429") + statuses.value("400") + statuses.value("200"), guesses);
}

VESKO_TEST_MAIN(tst_AccountBounds)
#include "tst_AccountBounds.moc"
