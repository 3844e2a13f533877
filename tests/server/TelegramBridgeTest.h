/*
 * Runs the server's Telegram bot against FakeBotApi and a FakeServer that answers like an AI chat
 * endpoint. Each Desk is a separate signed-up desktop talking to the same server. init creates the
 * row's database, the two fake bots, the AI route and the server. cleanup destroys the server
 * first, flushes posted events, then removes the fakes and the database. Tests make desks with
 * signedInDesk, pair a bot with kChat through connectAndPair, push a project with syncProject, and
 * watch the bot's outgoing messages with waitForSent and lastSentText.
 */
#pragma once
// The server's Telegram bot driven by the desktop's TelegramService, in this process: the real server (on SQLite, and
// on a throw-away PostgreSQL cluster for the "postgresql" row) against a fake Bot API and a fake AI provider
// (OpenAI's chat API), and desks signed in to it. The tests move the server's clock (m_clockOffset) and choose what
// the AI answers a proposal request with (m_aiContent).
#include "LocalServerConfig.h"
#include "ThrowawayPostgres.h"
#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "backend/SupabaseClient.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/cloud/TelegramService.h"
#include "server/BackendServer.h"
#include "support/FakeBotApi.h"
#include "support/FakeServer.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace vesko::test {

using namespace Qt::StringLiterals;

// The publishable key that both the server config and every Desk's services use.
inline const QString kTelegramKey = u"sb_publishable_telegram-key-0123456789"_s;
inline const QString kTelegramPassword = u"motdepasse-solide"_s;
// init registers both bot tokens with FakeBotApi, each with its own id and username.
inline const QString kBotToken = u"7001234567:AAHk1Lq2m3N4o5P6q7R8s9T0uVwXyZabcde"_s;
inline const QString kOtherToken = u"7009876543:AAFzYxWvUtSrQpOnMlKjIhGfEdCbA98765"_s;
// The only API key the fake AI accepts. signedInDesk saves it in each desk's keyring.
inline const QString kGoodKey = u"sk-good-0123456789"_s;
// The chat that connectAndPair pairs the bot with.
inline const qint64 kChat = 424242;

// One desktop: its keyring, settings, account store, store with one project, and Telegram service.
struct Desk {
    // settings is built from settingsFile, which is declared before it and so is constructed
    // first. The services talk straight to `server`, and the project gets an uppercase, braceless
    // UUID as its cloud ID.
    explicit Desk(const QUrl &server, QNetworkAccessManager &network)
        : settings(settingsFile.settings())
        , context(ModelContext::openInMemory(veskoSchema()))
    {
        services = makeBackendServices(SupabaseConfig{u"self"_s, kTelegramKey}, sessionKeychain, settings, network,
                                       server);
        account = std::make_unique<AccountStore>(services, settings);
        telegram = std::make_unique<TelegramService>(settings, keychain);
        telegram->setAccount(account.get());
        project = context->insert(std::make_unique<Project>(u"Nova"_s, u"Café"_s, QString(), u"5B5CF6"_s));
        project->setCloudID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    }
    // Drops the Telegram service, then the account, then the services, before the remaining
    // members are destroyed in reverse declaration order.
    ~Desk()
    {
        telegram.reset();
        account.reset();
        services = {};
    }
    InMemorySecretStore keychain;
    InMemorySecretStore sessionKeychain;
    TemporarySettings settingsFile;
    Settings settings;
    std::unique_ptr<ModelContext> context;
    BackendServices services;
    std::unique_ptr<AccountStore> account;
    std::unique_ptr<TelegramService> telegram;
    Project *project = nullptr;
};

// A base for test classes: Qt Test picks up the private slots for every derived class.
class TelegramBridgeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs these for each class derived from this one: every test once per driver, each on a fresh server.
    // The derived class's own initTestCase starts m_postgres.
    void initTestCase_data();
    void init();
    void cleanup();

protected:
    ServerConfig config() const;
    std::unique_ptr<BackendServer> startServer();
    std::unique_ptr<Desk> signedInDesk(BackendServer &server, const QString &email);
    // Connects the desk's bot and pairs it with kChat through the deep link's code.
    void connectAndPair(Desk &desk, BackendServer &server, const QString &token = kBotToken);
    void syncProject(BackendServer &server, Desk &desk, const QJsonArray &connections);
    bool waitForSent(const QString &token, int count);
    QString lastSentText(const QString &token) const;

    std::optional<ThrowawayPostgres> m_postgres;
    int m_databaseCounter = 0;
    bool m_databaseCreated = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBotApi> m_bots;
    std::unique_ptr<FakeServer> m_ai;
    QString m_aiContent; // what the fake AI answers a proposal request with
    int m_aiRequests = 0;
    int m_clockOffset = 0;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<BackendServer> m_server;
};

inline void TelegramBridgeTest::initTestCase_data()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("sqlite") << u"sqlite"_s;
    QTest::newRow("postgresql") << u"postgresql"_s;
}

// m_postgres is empty until a derived class starts it, and the PostgreSQL row is skipped in that
// case. Each test gets the next tg_N database, and the flag is set only once creation succeeds.
inline void TelegramBridgeTest::init()
{
    QFETCH_GLOBAL(QString, driver);
    if (driver == u"postgresql") {
        if (!m_postgres || !m_postgres->running())
            QSKIP("no PostgreSQL server programs to start a throw-away cluster with");
        ++m_databaseCounter;
        QVERIFY(m_postgres->createDatabase(u"tg_%1"_s.arg(m_databaseCounter)));
        m_databaseCreated = true;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    m_bots = std::make_unique<FakeBotApi>();
    m_bots->addBot(kBotToken, 7001234567, u"nova_bot"_s);
    m_bots->addBot(kOtherToken, 7009876543, u"autre_bot"_s);
    m_aiRequests = 0;
    m_clockOffset = 0;
    m_ai = std::make_unique<FakeServer>();
    // A wrong bearer key gets a 401, and the model "absent-model" gets a 404. A body containing
    // "Réponds seulement" is answered "ok" and is not counted. Every other request increments
    // m_aiRequests and receives m_aiContent.
    m_ai->route("POST", u"/v1/chat/completions"_s).handle([this](const FakeRequest &request) {
        if (request.header("Authorization") != "Bearer " + kGoodKey.toUtf8())
            return FakeResponse::json(
                QJsonObject{{u"error"_s, QJsonObject{{u"message"_s, u"Incorrect API key provided"_s}}}}, 401);
        const QJsonObject body = request.json().object();
        if (body.value(u"model"_s).toString() == u"absent-model")
            return FakeResponse::json(
                QJsonObject{{u"error"_s, QJsonObject{{u"message"_s, u"The model does not exist"_s}}}}, 404);
        const bool check = request.body.contains("Réponds seulement");
        if (!check)
            ++m_aiRequests;
        const QString content = check ? u"ok"_s : m_aiContent;
        return FakeResponse::json(QJsonObject{
            {u"choices"_s, QJsonArray{QJsonObject{
                               {u"message"_s, QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, content}}}}}}});
    });
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_server = startServer();
    // startServer returns null when start() failed.
    QVERIFY(m_server);
}

inline void TelegramBridgeTest::cleanup()
{
    // The server goes first, while the fakes it polls and calls still exist.
    m_server.reset();
    // The polls the server's end cancelled resume from the event loop, and end there: after the last test no loop
    // would run them.
    QCoreApplication::sendPostedEvents();
    m_network.reset();
    m_ai.reset();
    m_bots.reset();
    m_dir.reset();
    if (std::exchange(m_databaseCreated, false))
        m_postgres->dropDatabase(u"tg_%1"_s.arg(m_databaseCounter));
}

inline ServerConfig TelegramBridgeTest::config() const
{
    QFETCH_GLOBAL(QString, driver);
    ServerConfig config = test::localServerConfig(kTelegramKey, m_dir->filePath(u"storage"_s));
    config.publishing.enabled = false; // the posts "Planifier" mirrors would go to the networks' real addresses
    config.rateLimitPerAddress = 1000;
    config.telegramApiBase = m_bots->baseUrl();
    config.telegramPollSeconds = 30;
    config.aiBases.insert(u"openai"_s, m_ai->baseUrl());
    config.database.driver = driver;
    config.database.path = m_dir->filePath(u"backend.db"_s);
    if (driver == u"postgresql") {
        config.database.host = m_postgres->host();
        config.database.user = u"postgres"_s;
        config.database.name = u"tg_%1"_s.arg(m_databaseCounter);
    }
    return config;
}

inline std::unique_ptr<BackendServer> TelegramBridgeTest::startServer()
{
    auto server = std::make_unique<BackendServer>(
        config(), [this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset); });
    // start() returns an error text on failure; any error yields null, which init's QVERIFY
    // catches.
    if (server->start())
        return nullptr;
    return server;
}

inline std::unique_ptr<Desk> TelegramBridgeTest::signedInDesk(BackendServer &server, const QString &email)
{
    auto desk = std::make_unique<Desk>(server.publicUrl(), *m_network);
    // A failed sign-up throws instead of failing through a test macro. The AI key is then stored
    // under "ai.apikey.openai".
    if (!finish(desk->account->signUp(email, kTelegramPassword, u"Léa"_s)))
        throw std::runtime_error("sign-up failed");
    desk->keychain.save(kGoodKey, u"ai.apikey.openai"_s);
    return desk;
}

inline void TelegramBridgeTest::connectAndPair(Desk &desk, BackendServer &server, const QString &token)
{
    // The token is passed surrounded by spaces and a newline. A missing pairing fails the test
    // with the service's last error.
    finish(desk.telegram->connectBot(u"  "_s + token + u"\n"_s));
    QVERIFY2(desk.telegram->pairing(), qPrintable(desk.telegram->lastError().value_or(QString())));
    const QString code = desk.telegram->pairing()->pairingCode;
    // Waits until the server holds exactly one poll on this bot, so that the /start message is
    // only sent once the bot is listening.
    QVERIFY(QTest::qWaitFor([&] { return m_bots->waitingPolls(token) == 1; }, 10000));
    // The count of messages sent before /start, so that the wait below looks only for the server's
    // reply to it.
    const int sent = int(m_bots->sentMessages(token).size());
    m_bots->sendText(token, kChat, u"/start "_s + code);
    QVERIFY(waitForSent(token, sent + 1));
    Q_UNUSED(server);
    // Reads the status back from the server and requires it to report the bot as paired.
    finish(desk.telegram->refreshStatus());
    QVERIFY(desk.telegram->status() && desk.telegram->status()->paired);
}

// Builds the project-sync body by hand, with a fixed tone and the given connections, and sends it
// through the desk's signed-in client; the answer is not checked.
inline void TelegramBridgeTest::syncProject(BackendServer &server, Desk &desk, const QJsonArray &connections)
{
    // What the cloud service sends as "project-sync".
    const QJsonObject body{{u"projects"_s, QJsonArray{QJsonObject{{u"id"_s, desk.project->cloudID()},
                                                                  {u"name"_s, desk.project->name()},
                                                                  {u"tone"_s, u"chaleureux"_s},
                                                                  {u"connections"_s, connections}}}}};
    SupabaseClient::FunctionCall call;
    call.function = u"project-sync"_s;
    call.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    finish(desk.account->supabase()->functionRequest(std::move(call)));
    Q_UNUSED(server);
}

// Waits up to 10 s for at least `count` messages on that bot.
inline bool TelegramBridgeTest::waitForSent(const QString &token, int count)
{
    return QTest::qWaitFor([&] { return m_bots->sentMessages(token).size() >= count; }, 10000);
}

// The text of the bot's last sent message, or an empty string when it sent none.
inline QString TelegramBridgeTest::lastSentText(const QString &token) const
{
    const QList<QJsonObject> sent = m_bots->sentMessages(token);
    return sent.isEmpty() ? QString() : sent.last().value(u"text"_s).toString();
}

} // namespace vesko::test
