/*
 * Brings up a whole cloud publishing round inside one test process: fake Graph, LinkedIn, X and
 * TikTok services, a BackendServer built from config() whose clock is the wall clock plus
 * m_clockOffset, and a desktop side (settings, in-memory store, AccountStore,
 * CloudPublishingService) that reaches the server either directly or through a FaultProxy. setUp
 * builds everything in a fixed order: the row's PostgreSQL database, the fakes, the server, the
 * desktop objects, the project with its five linked accounts and their keyring tokens, and finally
 * a user who is signed up and signed in. tearDown destroys the desktop objects before the server
 * and the fakes, then drops the database made for the row. Tests drive the server's jobs with
 * makePost, sync and publish, and read them back with jobState.
 */
#pragma once
// The real server in this process (on SQLite, and on a throw-away PostgreSQL cluster for the "postgresql" row) with
// fake Graph, LinkedIn, X and TikTok services, and the desktop's CloudPublishingService signed in to it over an
// in-memory store: one project linked to the five networks, tokens in an in-memory keyring. The tests move the
// server's clock (m_clockOffset) and run its publishing passes themselves.
#include "LocalServerConfig.h"
#include "TaskGroup.h"
#include "ThrowawayPostgres.h"
#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "backend/http/HttpClient.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "publishing/platforms/XToken.h"
#include "server/BackendServer.h"
#include "server/PublishingLoop.h"
#include "support/FakeGraphApi.h"
#include "support/FakeLinkedInApi.h"
#include "support/FakeServer.h"
#include "support/FakeXApi.h"
#include "support/FaultProxy.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace vesko::test {

using namespace Qt::StringLiterals;

// The publishable key the server is configured with. makeBackendServices and signUp both send it,
// so the server accepts their requests.
inline const QString kKey = u"sb_publishable_test-key-0123456789"_s;
// signUp and the sign-in at the end of setUp both use this password, so the account they create
// and the one they open match.
inline const QString kPassword = u"motdepasse-solide"_s;
// One of the two access tokens the fake TikTok accepts. setUp stores it in the TikTok account's
// token record.
inline const QString kTikTokToken = u"tt-access"_s;

// A small JPEG encoded in memory. makePost attaches it, so every post carries real, decodable
// image bytes.
inline QByteArray cloudJpeg()
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Builds a compact JSON token record holding an access token, a refresh token and an ISO-date
// expiry. setUp stores the TikTok account's token in this form.
inline QString tokenRecord(const QString &access, const QString &refresh, const QDateTime &expiresAt)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u"accessToken"_s, access},
                                                       {u"refreshToken"_s, refresh},
                                                       {u"expiresAt"_s, expiresAt.toString(Qt::ISODate)}})
                                 .toJson(QJsonDocument::Compact));
}

// TikTok's Content Posting API and the X and TikTok token endpoints, on one FakeServer.
class FakeTikTokApi {
public:
    // The publish prefix goes to post(). Each PUT /upload appends its body to `uploaded` and
    // answers 201 once the total reaches the size the last video init declared, and 206 before
    // that. For example, with a video_size of 1000, chunks of 600 and then 400 bytes get 206 and
    // then 201. Before any video init, m_videoSize is -1, so every upload answers 206.
    FakeTikTokApi()
    {
        m_server.routePrefix("POST", u"/v2/post/publish/"_s).handle([this](const FakeRequest &r) { return post(r); });
        m_server.route("PUT", u"/upload"_s).handle([this](const FakeRequest &r) {
            uploaded += r.body;
            return FakeResponse::withStatus(uploaded.size() == m_videoSize ? 201 : 206);
        });
    }
    FakeServer &server() { return m_server; }
    QUrl base() const { return m_server.baseUrl(); }

    // The privacy options that creator_info/query/ answers with.
    QStringList privacyLevels{u"PUBLIC_TO_EVERYONE"_s, u"SELF_ONLY"_s};
    QList<QJsonObject> published;                        // init bodies of what was published
    QString status = QStringLiteral("PUBLISH_COMPLETE"); // what every status fetch answers
    std::optional<FakeResponse> statusAnswer;            // when set, the status fetch's whole answer instead
    // Every uploaded byte, concatenated across all PUTs of the fake's life.
    QByteArray uploaded;

private:
    // mid(7) drops the "Bearer " prefix of the Authorization header. Any token other than the two
    // accepted ones gets a 401 with access_token_invalid, whatever the path.
    FakeResponse post(const FakeRequest &request)
    {
        const QString token = QString::fromUtf8(request.header("Authorization").mid(7));
        if (token != kTikTokToken && token != u"tt-access-2"_s)
            return FakeResponse::json(
                QJsonObject{{u"error"_s, QJsonObject{{u"code"_s, u"access_token_invalid"_s},
                                                     {u"message"_s, u"The access token is invalid."_s}}}},
                401);
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // mid(17) strips "/v2/post/publish/", which is 17 characters long, so
        // "/v2/post/publish/status/fetch/" becomes "status/fetch/".
        const QString path = request.path.mid(17);
        QJsonObject data;
        if (path == u"creator_info/query/") {
            data.insert(u"privacy_level_options"_s, QJsonArray::fromStringList(privacyLevels));
        } else if (path == u"content/init/" || path == u"video/init/") {
            published.append(body);
            // Publish ids follow the count of init bodies: the first init answers p_pub_1, the
            // second p_pub_2.
            data.insert(u"publish_id"_s, u"p_pub_%1"_s.arg(published.size()));
            if (path == u"video/init/") {
                // The declared size that later decides when an upload is answered as complete.
                m_videoSize = body.value(u"source_info"_s).toObject().value(u"video_size"_s).toInteger();
                data.insert(u"upload_url"_s, m_server.url(u"/upload"_s).toString());
            }
        } else if (path == u"status/fetch/") {
            // When statusAnswer is set, it replaces the whole reply, including the error envelope.
            if (statusAnswer)
                return *statusAnswer;
            data.insert(u"status"_s, status);
            // Only a complete status carries a post id, and that id grows with the number of
            // published bodies.
            if (status == u"PUBLISH_COMPLETE")
                data.insert(u"publicaly_available_post_id"_s,
                            QJsonArray{QJsonValue(qint64(7400000000000000000LL) + published.size())});
        }
        // Paths that match no branch still get 200, with empty data and the "ok" error code.
        return FakeResponse::json(
            QJsonObject{{u"data"_s, data}, {u"error"_s, QJsonObject{{u"code"_s, u"ok"_s}, {u"message"_s, u""_s}}}});
    }

    FakeServer m_server;
    // Stays -1 until the first video init.
    qint64 m_videoSize = -1;
};

// A base for test classes: they call addDrivers from initTestCase_data, setUp from init and
// tearDown from cleanup.
class CloudServerTest : public QObject {
protected:
    // initTestCase_data, init and cleanup of a test class. `throughProxy`: the desktop reaches the server through
    // m_proxy, whose rules break or hold chosen requests.
    void addDrivers();
    void setUp(bool throughProxy = false);
    void tearDown();

    ServerConfig config() const;
    std::unique_ptr<BackendServer> startServer();
    SocialAccount *addAccount(SocialPlatform platform, const QString &name, const QString &id, const QString &key,
                              const QString &token);
    Post *makePost(const QList<SocialPlatform> &enabled, qint64 secondsAhead = 600);
    void sync() { settle(m_cloud->syncAll(*m_context)); }
    // One pass of `server`'s loop at the server's clock.
    int publish(BackendServer &server) { return settle(server.publishingLoop()->runOnce()); }
    QString jobState(const QString &platform, QString *error = nullptr, const QString &postId = {});
    void signUp(const QString &email);

    ThrowawayPostgres m_postgres;
    // Numbers the PostgreSQL databases cloud_1, cloud_2 and so on. config() must read the same
    // value that setUp used to create the database.
    int m_databaseCounter = 0;
    // Set only after a database was created, so tearDown drops only a database that exists.
    bool m_databaseCreated = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The number of seconds added to the server's clock. It is read on every clock call, so
    // changing it moves the already running server's time.
    qint64 m_clockOffset = 0;
    std::unique_ptr<FakeGraphApi> m_graph;
    std::unique_ptr<FakeLinkedInApi> m_linkedIn;
    std::unique_ptr<FakeXApi> m_x;
    std::unique_ptr<FakeTikTokApi> m_tiktok;
    std::unique_ptr<BackendServer> m_server;
    // Null unless setUp was given throughProxy.
    std::unique_ptr<FaultProxy> m_proxy;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<InMemorySecretStore> m_keychain;
    std::unique_ptr<InMemorySecretStore> m_sessionKeychain;
    std::unique_ptr<TemporarySettings> m_settingsFile;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<ModelContext> m_context;
    BackendServices m_services;
    std::unique_ptr<AccountStore> m_account;
    std::unique_ptr<CloudPublishingService> m_cloud;
    // Owned by m_context.
    Project *m_project = nullptr;
};

// Every test of a derived class runs once on SQLite and once on PostgreSQL.
inline void CloudServerTest::addDrivers()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("sqlite") << u"sqlite"_s;
    QTest::newRow("postgresql") << u"postgresql"_s;
}

inline ServerConfig CloudServerTest::config() const
{
    // Reads the current row's driver, so config() works only while a test with global data is
    // running.
    QFETCH_GLOBAL(QString, driver);
    ServerConfig config = test::localServerConfig(kKey, m_dir->filePath(u"storage"_s));
    // Set high, so that the tests' many requests from the one local address stay under the limit.
    config.rateLimitPerAddress = 100000;
    config.database.driver = driver;
    config.database.path = m_dir->filePath(u"backend.db"_s);
    if (driver == u"postgresql") {
        config.database.host = m_postgres.host();
        config.database.user = u"postgres"_s;
        // Must name the database that setUp created under the same counter.
        config.database.name = u"cloud_%1"_s.arg(m_databaseCounter);
    }
    // The tests run the passes themselves.
    config.publishing.intervalSeconds = 24 * 3600;
    config.publishing.leaseSeconds = 30;
    config.publishing.graph = m_graph->graphBase();
    config.publishing.graphVideo = m_graph->videoBase();
    config.publishing.linkedIn = m_linkedIn->restBase();
    config.publishing.x = m_x->apiBase();
    config.publishing.tiktok = m_tiktok->base();
    // A TikTok publication still processing at its first status fetch is past its deadline.
    config.publishing.tiktokProcessingSeconds = 0;
    // The X and TikTok apps both point at the fake TikTok server, which also serves their token
    // endpoints.
    for (const QString &network : {u"x"_s, u"tiktok"_s})
        config.apps.insert(network, ServerConfig::App{u"app-"_s + network, u"secret-"_s + network, m_tiktok->base(),
                                                      QUrl(u"https://consent.example/"_s)});
    return config;
}

inline std::unique_ptr<BackendServer> CloudServerTest::startServer()
{
    auto server = std::make_unique<BackendServer>(
        config(), [this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset); });
    const std::optional<QString> error = server->start();
    // A server that fails to start, or that has no publishing loop, aborts the whole run instead
    // of failing a single test.
    if (error || !server->publishingLoop())
        qFatal("the server did not start: %s", qPrintable(error.value_or(u"no publishing loop"_s)));
    return server;
}

inline void CloudServerTest::setUp(bool throughProxy)
{
    QFETCH_GLOBAL(QString, driver);
    // Without a cluster, the PostgreSQL row is skipped. The counter rises before each creation, so
    // every test gets a fresh database name. If creation fails, QVERIFY returns from setUp with
    // m_databaseCreated still false.
    if (driver == u"postgresql") {
        if (!m_postgres.running())
            QSKIP("no PostgreSQL server programs to start a throw-away cluster with");
        ++m_databaseCounter;
        QVERIFY(m_postgres.createDatabase(u"cloud_%1"_s.arg(m_databaseCounter)));
        m_databaseCreated = true;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    // Each test starts with the server's clock on the wall clock.
    m_clockOffset = 0;
    m_graph = std::make_unique<FakeGraphApi>();
    // Registering the page token lets the fake Graph accept the Facebook and Instagram accounts
    // saved below with it.
    m_graph->addToken(FakeGraphApi::pageToken);
    m_linkedIn = std::make_unique<FakeLinkedInApi>();
    m_x = std::make_unique<FakeXApi>();
    m_tiktok = std::make_unique<FakeTikTokApi>();
    // The server starts before the desktop objects, because they need its publicUrl.
    m_server = startServer();

    m_network = std::make_unique<QNetworkAccessManager>();
    // NoProxy keeps the local requests off any system proxy.
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_keychain = std::make_unique<InMemorySecretStore>();
    m_sessionKeychain = std::make_unique<InMemorySecretStore>();
    m_settingsFile = std::make_unique<TemporarySettings>();
    m_settings = std::make_unique<Settings>(m_settingsFile->settings());
    m_context = ModelContext::openInMemory(veskoSchema());
    // With a proxy, the services talk to its address for the server. Without one, they talk to the
    // server directly.
    if (throughProxy)
        m_proxy = std::make_unique<FaultProxy>(m_server->publicUrl());
    m_services = makeBackendServices(SupabaseConfig{u"self"_s, kKey}, *m_sessionKeychain, *m_settings, *m_network,
                                     m_proxy ? m_proxy->through(m_server->publicUrl()) : m_server->publicUrl());
    m_account = std::make_unique<AccountStore>(m_services, *m_settings);
    m_cloud = std::make_unique<CloudPublishingService>(*m_settings, *m_keychain);
    m_cloud->setAccount(m_account.get());
    m_cloud->setContext(m_context.get());
    m_settings->setValue(CloudPublishingService::enabledKey, true);

    m_project = m_context->insert(std::make_unique<Project>(u"Nova"_s, u"Café"_s, QString(), u"5B5CF6"_s));
    addAccount(SocialPlatform::facebook, u"Nova Page"_s, u"page-1"_s, u"social.facebook.page-1"_s,
               FakeGraphApi::pageToken);
    addAccount(SocialPlatform::instagram, u"nova"_s, u"ig-1"_s, u"social.instagram.ig-1"_s, FakeGraphApi::pageToken);
    addAccount(SocialPlatform::linkedin, u"Léa"_s, u"urn:li:person:abc"_s, u"social.linkedin.abc"_s,
               FakeLinkedInApi::memberToken);
    // An empty token skips addAccount's keychain save. XToken::save then stores the X record under
    // the same key.
    addAccount(SocialPlatform::x, u"@nova_cafe"_s, u"x-1"_s, u"social.x.x-1"_s, QString());
    XToken::save(*m_keychain, XToken{FakeXApi::userToken, u"x-refresh"_s, QDateTime::currentDateTimeUtc().addDays(1)},
                 u"social.x.x-1"_s);
    addAccount(SocialPlatform::tiktok, u"Nova TikTok"_s, u"tt-1"_s, u"social.tiktok.tt-1"_s,
               tokenRecord(kTikTokToken, u"tt-refresh"_s, QDateTime::currentDateTimeUtc().addDays(1)));
    // The user is signed up over raw HTTP, then signed in through AccountStore; a failed sign-in
    // ends setUp through QVERIFY.
    signUp(u"lea@example.fr"_s);
    QVERIFY(settle(m_account->signIn(u"lea@example.fr"_s, kPassword)));
}

// The desktop objects go first, while the server they talk to still exists. std::exchange clears
// the flag, so the database is dropped at most once.
inline void CloudServerTest::tearDown()
{
    m_cloud.reset();
    m_account.reset();
    m_services = {};
    m_context.reset();
    m_settings.reset();
    m_settingsFile.reset();
    m_network.reset();
    m_proxy.reset();
    m_server.reset();
    m_tiktok.reset();
    m_x.reset();
    m_linkedIn.reset();
    m_graph.reset();
    m_dir.reset();
    if (std::exchange(m_databaseCreated, false))
        m_postgres.dropDatabase(u"cloud_%1"_s.arg(m_databaseCounter));
}

// Posts straight to the server, never through the proxy. Resolving the absolute path
// "/auth/v1/signup" replaces any path in publicUrl. Any status other than 200 fails the test.
inline void CloudServerTest::signUp(const QString &email)
{
    HttpRequest request;
    request.method = "POST"_ba;
    request.url = m_server->publicUrl().resolved(QUrl(u"/auth/v1/signup"_s));
    request.body = QJsonDocument(QJsonObject{{u"email"_s, email}, {u"password"_s, kPassword}}).toJson();
    request.withHeader("apikey"_ba, kKey.toUtf8()).withHeader("Content-Type"_ba, "application/json"_ba);
    HttpClient http(*m_network);
    QCOMPARE(settle(http.send(std::move(request))).status, 200);
}

// Links the account to m_project. It saves the token under `key` only when the token is not empty.
SocialAccount *CloudServerTest::addAccount(SocialPlatform platform, const QString &name, const QString &id,
                                           const QString &key, const QString &token)
{
    auto *linked = m_context->insert(std::make_unique<SocialAccount>(platform, name, id, key));
    linked->setProject(m_project);
    if (!token.isEmpty())
        m_keychain->save(token, key);
    return linked;
}

// Creates one variant per selectable platform, enabled only for the platforms in `enabled`, plus
// one JPEG medium. The scheduled time uses the wall clock, not the server's. For example,
// makePost({SocialPlatform::linkedin}) schedules the post 600 s ahead with only the LinkedIn
// variant enabled.
Post *CloudServerTest::makePost(const QList<SocialPlatform> &enabled, qint64 secondsAhead)
{
    auto *post = m_context->insert(std::make_unique<Post>(u"Lancement"_s, u"Le nouveau café ouvre."_s,
                                                          QDateTime::currentDateTimeUtc().addSecs(secondsAhead),
                                                          PostStatus::scheduled));
    post->setProject(m_project);
    QList<PostVariant *> variants;
    for (SocialPlatform platform : SocialPlatforms::selectable())
        variants.append(
            m_context->insert(std::make_unique<PostVariant>(platform, QString(), enabled.contains(platform))));
    post->setVariants(variants);
    post->addMedia(
        m_context->insert(std::make_unique<PostMedia>(cloudJpeg(), u"image/jpeg"_s, MediaKind::image, QString())));
    return post;
}

// With an empty postId, "? = ''" holds, so any post matches and the first row found is read. It
// returns an empty string when no row exists, and fills `error` only when a pointer is given.
inline QString CloudServerTest::jobState(const QString &platform, QString *error, const QString &postId)
{
    QSqlQuery row = m_server->database().exec(
        u"SELECT state, error FROM cloud_jobs WHERE platform = ? AND (post_id = ? OR ? = '')"_s,
        {platform, postId, postId});
    if (!row.next())
        return {};
    if (error)
        *error = row.value(1).toString();
    return row.value(0).toString();
}

} // namespace vesko::test
