/*
 * Runs each test once per database driver, SQLite and PostgreSQL, against a freshly started
 * BackendServer reached over HTTP. init prepares a new numbered PostgreSQL database when that
 * driver is used, plus a temporary directory and a proxy-free network manager. cleanup tears them
 * down again, stopping the server first. config and started build and launch the server with a
 * clock shifted by m_clockOffset seconds. The request helpers send the shared key, while the count
 * helpers query the server's database directly.
 */
#include "AccountBoundsFixture.h"

#include "support/StartedTask.h"

#include <QDir>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTest>

namespace vesko::test::bounds {

void AccountBoundsFixture::initTestCase_data()
{
    // Global data: every test function runs once for each driver row.
    QTest::addColumn<QString>("driver");
    QTest::newRow("sqlite") << u"sqlite"_s;
    QTest::newRow("postgresql") << u"postgresql"_s;
}

void AccountBoundsFixture::initTestCase()
{
    // One cluster helper lasts the whole run; init checks before each PostgreSQL row that it is
    // running.
    m_postgres.emplace();
}

void AccountBoundsFixture::init()
{
    QFETCH_GLOBAL(QString, driver);
    if (driver == u"postgresql") {
        if (!m_postgres->running())
            QSKIP("no PostgreSQL server programs to start a throw-away cluster with");
        // Each test gets a new name, bounds_1, bounds_2 and so on, so no row sees data left by an
        // earlier one.
        ++m_databaseCounter;
        QVERIFY(m_postgres->createDatabase(u"bounds_%1"_s.arg(m_databaseCounter)));
        // Tells cleanup to drop the database; a skipped row never sets it.
        m_databaseCreated = true;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    m_network = std::make_unique<QNetworkAccessManager>();
    // Requests go straight to the local server instead of through any system proxy.
    m_network->setProxy(QNetworkProxy::NoProxy);
    // Each test starts on the real clock; moving the offset shifts the server's time.
    m_clockOffset = 0;
}

void AccountBoundsFixture::cleanup()
{
    // The server goes first, before the directory holding its storage and the database it uses are
    // removed.
    m_server.reset();
    m_network.reset();
    m_dir.reset();
    if (m_databaseCreated)
        m_postgres->dropDatabase(u"bounds_%1"_s.arg(m_databaseCounter));
    m_databaseCreated = false;
}

ServerConfig AccountBoundsFixture::config() const
{
    QFETCH_GLOBAL(QString, driver);
    ServerConfig config = test::localServerConfig(kBoundsKey, m_dir->filePath(u"storage"_s));
    config.publishing.enabled = false;
    // The name uses the current counter, so it matches the database init created for this test.
    test::useDatabase(config, driver, m_dir->path(), m_postgres->host(), u"bounds_%1"_s.arg(m_databaseCounter));
    return config;
}

std::unique_ptr<BackendServer> AccountBoundsFixture::started(const ServerConfig &config)
{
    // The clock lambda reads m_clockOffset on every call, so a test can shift time while the
    // server runs.
    auto server = std::make_unique<BackendServer>(
        config, [this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset); });
    // start returns an error text on failure; throwing turns it into a test failure with that
    // text.
    if (const std::optional<QString> error = server->start())
        throw std::runtime_error("server not started: " + error->toStdString());
    return server;
}

Answer AccountBoundsFixture::call(const QByteArray &method, const QString &path, const QJsonObject &body,
                                  const QString &token, const QByteArray &from)
{
    HttpRequest request;
    request.method = method;
    // Paths are resolved against the server's public URL, so callers pass only the path.
    request.url = m_server->publicUrl().resolved(QUrl(path));
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.withHeader("apikey"_ba, kBoundsKey.toUtf8());
    request.withHeader("Content-Type"_ba, "application/json"_ba);
    // An empty token or from leaves that header out, giving an anonymous request from the direct
    // peer.
    if (!token.isEmpty())
        request.withHeader("Authorization"_ba, "Bearer "_ba + token.toUtf8());
    if (!from.isEmpty())
        request.withHeader("X-Forwarded-For"_ba, from);
    HttpClient http(*m_network);
    const HttpResponse response = finish(http.send(std::move(request)));
    // A body that is not a JSON object gives an empty object; the status is returned either way.
    return Answer{response.status, QJsonDocument::fromJson(response.body).object()};
}

HttpResponse AccountBoundsFixture::post(const QString &path, const QByteArray &body, const QString &token,
                                        const QByteArray &type)
{
    HttpRequest request;
    request.method = "POST";
    request.url = m_server->publicUrl().resolved(QUrl(path));
    request.body = body;
    request.withHeader("apikey"_ba, kBoundsKey.toUtf8());
    request.withHeader("Content-Type"_ba, type);
    // Unlike call, Authorization is always sent, even with an empty token.
    request.withHeader("Authorization"_ba, "Bearer "_ba + token.toUtf8());
    HttpClient http(*m_network);
    return finish(http.send(std::move(request)));
}

QByteArray AccountBoundsFixture::rawHead(const QString &path, qint64 length, const QString &token,
                                         const QByteArray &type) const
{
    // Only the head is built, ending with the blank line, so the test writes the body itself and
    // can make it differ from the declared length.
    QByteArray head = "POST "_ba + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: "_ba + kBoundsKey.toUtf8()
                      + "\r\nContent-Type: "_ba + type + "\r\n"_ba;
    if (!token.isEmpty())
        head += "Authorization: Bearer "_ba + token.toUtf8() + "\r\n"_ba;
    // A negative length switches to chunked transfer; e.g. -1 sends no Content-Length at all.
    if (length >= 0)
        head += "Content-Length: "_ba + QByteArray::number(length) + "\r\n"_ba;
    else
        head += "Transfer-Encoding: chunked\r\n"_ba;
    return head + "\r\n"_ba;
}

QString AccountBoundsFixture::signUp(const QString &email)
{
    const Answer answer = call("POST", u"/auth/v1/signup"_s,
                               QJsonObject{{u"email"_s, email}, {u"password"_s, kBoundsPassword}});
    // Any status but 200 throws; otherwise the answer's access token is returned.
    if (answer.status != 200)
        throw std::runtime_error("sign-up refused");
    return answer.json.value(u"access_token"_s).toString();
}

qint64 AccountBoundsFixture::incomingBytes() const
{
    qint64 bytes = 0;
    // Sums the sizes of the files directly in storage/.incoming, skipping subdirectories.
    const QFileInfoList files = QDir(m_dir->filePath(u"storage/.incoming"_s)).entryInfoList(QDir::Files);
    for (const QFileInfo &file : files)
        bytes += file.size();
    return bytes;
}

QString AccountBoundsFixture::userIdOf(const QString &email)
{
    return m_server->database().scalar(u"SELECT id FROM users WHERE email = ?"_s, {email})->toString();
}

Answer AccountBoundsFixture::push(const QString &token, const QString &id, const QString &title, const QString &text,
                                  bool enabled, const QJsonArray &media)
{
    // One Facebook variant with a fixed external id; the post is scheduled at a fixed future time.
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

int AccountBoundsFixture::usageEvent(const QString &installId, const QJsonObject &properties, const QByteArray &from)
{
    // Sent without a token; from, when given, becomes X-Forwarded-For, and only the status is
    // returned.
    return call("POST", u"/rest/v1/analytics_events"_s,
                QJsonObject{{u"event"_s, u"app_opened"_s}, {u"install_id"_s, installId}, {u"properties"_s, properties}},
                {}, from)
        .status;
}

int AccountBoundsFixture::count(const QString &table)
{
    // Counts all rows of the named table straight from the database, bypassing HTTP.
    return m_server->database().scalar(u"SELECT COUNT(*) FROM "_s + table)->toInt();
}

QVariantList AccountBoundsFixture::keptCounts(const QString &table)
{
    // Reads the row and byte totals the server records for the table in bounded_tables.
    const QVariantList counts = *m_server->database().row(
        u"SELECT row_count, byte_count FROM bounded_tables WHERE name = ?"_s, {table});
    return {counts[0].toLongLong(), counts[1].toLongLong()};
}

QVariantList AccountBoundsFixture::rowCounts(const QString &table)
{
    // Recomputes the same two totals from the table itself, with 0 bytes when it is empty, for
    // comparison with keptCounts.
    const QVariantList counts = *m_server->database().row(u"SELECT COUNT(*), COALESCE(SUM(bytes), 0) FROM "_s + table);
    return {counts[0].toLongLong(), counts[1].toLongLong()};
}

} // namespace vesko::test::bounds
