#include "support/FakeServerTest.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"

#include "AIMetaTypes.h"
#include "ai/AIService.h"
#include "model/Settings.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTest>

#include <memory>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

// Where each network provider's key may travel: its own header on requests to its own origin, and nowhere else —
// not in the address, not in an error text, not to another host that a redirect names.
class tst_ProviderKeys : public FakeServerTest {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void keyOnlyInItsHeader_data();
    void keyOnlyInItsHeader();
    void keyPastedWithLineEnd_data();
    void keyPastedWithLineEnd();
    void echoedKeyIsMasked_data();
    void echoedKeyIsMasked();
    void noRedirectToAnotherOrigin_data();
    void noRedirectToAnotherOrigin();

private:
    void providers();
    StartedTask<QString> ask(AIProviderKind kind);

    std::unique_ptr<TemporarySettings> m_settingsFile;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<InMemorySecretStore> m_keys;
    std::unique_ptr<FakeServer> m_elsewhere;
    std::unique_ptr<AIService> m_service;
};

namespace {
const QString kSecretKey = u"secret-key-0123456789abcdef"_s;
}

void tst_ProviderKeys::init()
{
    FakeServerTest::init();
    m_settingsFile = std::make_unique<TemporarySettings>();
    m_settings = std::make_unique<Settings>(m_settingsFile->settings());
    m_keys = std::make_unique<InMemorySecretStore>();
    m_elsewhere = std::make_unique<FakeServer>();
    QVERIFY(m_elsewhere->port() != 0);
    m_service = std::make_unique<AIService>(*m_keys, *m_settings, *m_network);
    for (AIProviderKind kind : {AIProviderKind::claude, AIProviderKind::openai, AIProviderKind::gemini}) {
        m_service->setBaseURL(kind, m_server->baseUrl());
        m_keys->save(kSecretKey, apiKeyAccount(kind));
    }
}

void tst_ProviderKeys::cleanup()
{
    m_service.reset();
    m_elsewhere.reset();
    m_keys.reset();
    m_settings.reset();
    m_settingsFile.reset();
    FakeServerTest::cleanup();
}

void tst_ProviderKeys::providers()
{
    QTest::addColumn<AIProviderKind>("kind");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("claude") << AIProviderKind::claude << "x-api-key"_ba << kSecretKey.toUtf8();
    QTest::newRow("openai") << AIProviderKind::openai << "authorization"_ba
                            << "Bearer " + kSecretKey.toUtf8();
    QTest::newRow("gemini") << AIProviderKind::gemini << "x-goog-api-key"_ba << kSecretKey.toUtf8();
}

StartedTask<QString> tst_ProviderKeys::ask(AIProviderKind kind)
{
    const std::unique_ptr<AIProvider> provider = m_service->makeProvider(kind);
    return runToEnd(provider->generateText(AITextRequest{u"s"_s, u"p"_s, std::nullopt, 50, {}}));
}

void tst_ProviderKeys::keyOnlyInItsHeader_data()
{
    providers();
}

void tst_ProviderKeys::keyOnlyInItsHeader()
{
    QFETCH(AIProviderKind, kind);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, value);

    m_server->routeWhere([](const FakeRequest &) { return true; }).reply(FakeResponse::withStatus(500));
    ask(kind);
    QCOMPARE(m_server->requests().size(), 1);
    const FakeRequest &sent = m_server->requests().first();
    QCOMPARE(sent.header(header), value);
    QVERIFY(!sent.url.toString(QUrl::FullyEncoded).contains(kSecretKey));
    QVERIFY(!sent.body.contains(kSecretKey.toUtf8()));
    int carrying = 0;
    for (const auto &[name, v] : sent.headers)
        carrying += v.contains(kSecretKey.toUtf8()) ? 1 : 0;
    QCOMPARE(carrying, 1);
}

void tst_ProviderKeys::keyPastedWithLineEnd_data()
{
    providers();
}

// A key stored with the line break it was pasted with still works: the header carries it trimmed.
void tst_ProviderKeys::keyPastedWithLineEnd()
{
    QFETCH(AIProviderKind, kind);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, value);

    m_keys->save(u" "_s + kSecretKey + u"\r\n"_s, apiKeyAccount(kind));
    m_server->routeWhere([](const FakeRequest &) { return true; }).reply(FakeResponse::withStatus(500));
    ask(kind);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().header(header), value);
}

void tst_ProviderKeys::echoedKeyIsMasked_data()
{
    providers();
}

void tst_ProviderKeys::echoedKeyIsMasked()
{
    QFETCH(AIProviderKind, kind);

    // Some APIs quote the key they refused; others answer with plain text that repeats the request.
    m_server->routeWhere([](const FakeRequest &) { return true; })
        .queue(FakeResponse::json(
            QJsonObject{{u"error"_s, QJsonObject{{u"message"_s, u"Incorrect API key provided: "_s + kSecretKey}}}},
            401))
        .queue(FakeResponse::text("bad key " + kSecretKey.toUtf8(), 403));
    for (int status : {401, 403}) {
        const StartedTask<QString> outcome = ask(kind);
        QVERIFY(outcome.failed());
        QVERIFY2(!outcome.errorMessage().contains(kSecretKey), qPrintable(outcome.errorMessage()));
        QVERIFY2(outcome.errorMessage().contains(QString::number(status)), qPrintable(outcome.errorMessage()));
    }
}

void tst_ProviderKeys::noRedirectToAnotherOrigin_data()
{
    providers();
}

void tst_ProviderKeys::noRedirectToAnotherOrigin()
{
    QFETCH(AIProviderKind, kind);

    const QByteArray target = m_elsewhere->url(u"/steal"_s).toEncoded();
    m_server->routeWhere([](const FakeRequest &) { return true; })
        .reply(FakeResponse::withStatus(307).withHeader("Location", target));
    m_elsewhere->routeWhere([](const FakeRequest &) { return true; }).reply(FakeResponse::json(QJsonObject()));
    const StartedTask<QString> outcome = ask(kind);
    QVERIFY(outcome.failed());
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(m_elsewhere->requests().isEmpty());
    QVERIFY2(!outcome.errorMessage().contains(kSecretKey), qPrintable(outcome.errorMessage()));
}

VESKO_TEST_MAIN(tst_ProviderKeys)
#include "tst_ProviderKeys.moc"
