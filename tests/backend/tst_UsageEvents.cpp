// Usage events: the launch events, the row sent, the installation identifier, and silence on every failure.
#include "backend/BuildVersion.h"
#include "backend/SupabaseConfig.h"
#include "backend/UsageEvents.h"
#include "model/Settings.h"
#include "support/FakeBackend.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// Uses the fake backend's publishable key, which rowAndIdentifier expects back in the apikey
// header.
SupabaseConfig fakeConfig()
{
    return SupabaseConfig{u"abcd"_s, QString::fromLatin1(FakeBackend::publishableKey)};
}

} // namespace

class tst_UsageEvents : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void nothingWithoutConfiguration();
    void launches();
    void rowAndIdentifier();
    void failuresAreSilent();
    void fromAnotherThread();

private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<TemporarySettings> m_file;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<UsageEvents> m_events;
};

// Each test gets a fresh fake backend, settings file and UsageEvents pointed at the fake's base
// URL, so no events or identifier carry over between tests.
void tst_UsageEvents::init()
{
    m_backend = std::make_unique<FakeBackend>();
    m_network = std::make_unique<QNetworkAccessManager>();
    // Requests to the local fake server must not be routed through any system proxy.
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_file = std::make_unique<TemporarySettings>();
    m_settings = std::make_unique<Settings>(m_file->settings());
    m_events = std::make_unique<UsageEvents>(*m_settings, *m_network, fakeConfig(), m_backend->baseUrl());
}

// Torn down in reverse order: UsageEvents goes before the settings and network it holds references
// to, and the settings go before their file.
void tst_UsageEvents::cleanup()
{
    m_events.reset();
    m_settings.reset();
    m_file.reset();
    m_network.reset();
    m_backend.reset();
}

// With no configuration nothing is sent, yet the installed flag is still set and no installation
// identifier is created.
void tst_UsageEvents::nothingWithoutConfiguration()
{
    UsageEvents unconfigured(*m_settings, *m_network, std::nullopt, m_backend->baseUrl());
    unconfigured.trackLaunch();
    unconfigured.trackAnalyticsEvent(u"project_created"_s, {{u"source"_s, u"sidebar"_s}});
    // Gives any asynchronous request time to reach the fake before asserting there was none.
    QTest::qWait(100);
    QVERIFY(m_backend->server().requests().isEmpty());
    QCOMPARE(m_settings->boolean(UsageEvents::installedKey, false), true);
    QVERIFY(!m_settings->contains(UsageEvents::installIDKey));
}

// The first launch sends both install and app_launch. A later launch sends only app_launch,
// because the installed flag is already set.
void tst_UsageEvents::launches()
{
    m_events->trackLaunch();
    QTRY_COMPARE(m_backend->analyticsEvents().size(), 2);
    QStringList names;
    for (const QJsonObject &row : m_backend->analyticsEvents())
        names << row.value(u"event"_s).toString();
    // Sorted because the two rows may arrive in either order.
    names.sort();
    QCOMPARE(names, (QStringList{u"app_launch"_s, u"install"_s}));
    QVERIFY(m_settings->boolean(UsageEvents::installedKey, false));

    m_events->trackLaunch();
    QTRY_COMPARE(m_backend->analyticsEvents().size(), 3);
    // Waits to make sure no late install row arrives after the third row.
    QTest::qWait(50);
    QCOMPARE(m_backend->analyticsEvents().size(), 3);
    QCOMPARE(m_backend->analyticsEvents().constLast().value(u"event"_s).toString(), u"app_launch"_s);
}

void tst_UsageEvents::rowAndIdentifier()
{
    m_events->trackAnalyticsEvent(u"draft_created"_s, {{u"source"_s, u"assistant"_s}, {u"count"_s, u"3"_s}});
    QTRY_COMPARE(m_backend->analyticsEvents().size(), 1);
    const QJsonObject row = m_backend->analyticsEvents().constFirst();
    // QJsonObject::keys returns its keys sorted, so this pins the exact set of six columns with no
    // extras.
    QCOMPARE(row.keys(), (QStringList{u"app_version"_s, u"event"_s, u"install_id"_s, u"os_version"_s, u"properties"_s,
                                      u"source"_s}));
    QCOMPARE(row.value(u"source"_s).toString(), u"app"_s);
    // The build's own version, never empty.
    QCOMPARE(row.value(u"app_version"_s).toString(), QString::fromLatin1(buildVersion));
    QVERIFY(QRegularExpression(u"^\\d+\\.\\d+\\.\\d+$"_s).match(row.value(u"app_version"_s).toString()).hasMatch());
    QCOMPARE(row.value(u"properties"_s).toObject(), (QJsonObject{{u"source"_s, u"assistant"_s}, {u"count"_s, u"3"_s}}));
    const QString id = row.value(u"install_id"_s).toString();
    // A lowercase UUID in the 8-4-4-4-12 form.
    QVERIFY(
        QRegularExpression(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s).match(id).hasMatch());
    QCOMPARE(m_events->analyticsInstallID(), id);

    const FakeRequest request = m_backend->server().requests().constFirst();
    QCOMPARE(request.path, u"/rest/v1/analytics_events"_s);
    QCOMPARE(request.header("Prefer"), "return=minimal"_ba);
    QCOMPARE(request.header("apikey"), FakeBackend::publishableKey);
    QCOMPARE(request.header("Content-Type"), "application/json"_ba);
    // Only the publishable key is sent, with no user token.
    QVERIFY(!request.hasHeader("Authorization"));
    QVERIFY(request.query.isEmpty());

    m_events->trackAnalyticsEvent(u"post_published"_s, {{u"networks"_s, u"2"_s}});
    QTRY_COMPARE(m_backend->analyticsEvents().size(), 2);
    // The identifier is reused for later events.
    QCOMPARE(m_backend->analyticsEvents().at(1).value(u"install_id"_s).toString(), id);

    m_settings->remove(UsageEvents::installIDKey);
    // The identifier lives in the settings under installIDKey, so removing that key makes a new
    // one.
    QVERIFY(m_events->analyticsInstallID() != id);
}

// A 500 answer and an unreachable backend must both pass without any error surfacing. The test
// passes as long as nothing throws or crashes.
void tst_UsageEvents::failuresAreSilent()
{
    m_backend->server().route("POST", u"/rest/v1/analytics_events"_s).queue(FakeResponse::text("down", 500));
    m_events->trackAnalyticsEvent(u"app_launch"_s);
    QTRY_COMPARE(m_backend->server().requests().size(), 1);

    // A backend that cannot be reached: the call returns at once and nothing surfaces.
    quint16 closedPort = 0;
    {
        FakeServer gone;
        // The port of a server destroyed at the end of the block.
        closedPort = gone.port();
    }
    UsageEvents unreachable(*m_settings, *m_network, fakeConfig(), QUrl(u"http://127.0.0.1:%1"_s.arg(closedPort)));
    unreachable.trackAnalyticsEvent(u"app_launch"_s);
    // Lets the failed connection run its course while the test objects are still alive.
    QTest::qWait(100);
}

void tst_UsageEvents::fromAnotherThread()
{
    // Events may be tracked from a thread other than the one that owns the network manager.
    QThread *worker = QThread::create([this] {
        m_events->trackAnalyticsEvent(u"visual_rendered"_s, {{u"mode"_s, u"auto"_s}});
    });
    worker->start();
    QVERIFY(worker->wait(5000));
    // QThread::create returns a thread nobody owns, so it is deleted once it has finished.
    delete worker;
    QTRY_COMPARE(m_backend->analyticsEvents().size(), 1);
    QCOMPARE(m_backend->analyticsEvents().constFirst().value(u"event"_s).toString(), u"visual_rendered"_s);
}

VESKO_TEST_MAIN(tst_UsageEvents)
#include "tst_UsageEvents.moc"
