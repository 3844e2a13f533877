// What the server still publishes while the cloud switch is off here, with the desktop's real CloudPublishingService
// and PublishScheduler against the real server: a mirrored post already due when the switch went off stays the
// server's, and the scheduler's passes bring its outcome back without switching anything on.
#include "CloudServerTest.h"
#include "publishing/PublishScheduler.h"
#include "publishing/SocialPublisher.h"
#include "support/TestMain.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_CloudSwitchedOff : public CloudServerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init();
    void cleanup();
    void duePostKeptByTheServerGetsItsOutcome_data();
    void duePostKeptByTheServerGetsItsOutcome();

private:
    QStringList m_localCalls; // publications sent from this computer
    std::unique_ptr<SocialPublisher> m_publisher;
    std::unique_ptr<PublishScheduler> m_scheduler;
};

void tst_CloudSwitchedOff::init()
{
    setUp();
    m_localCalls.clear();
    SocialPublisher::Clients clients;
    clients.keychain = m_keychain.get();
    clients.linkedIn = [this](QString, QString, QString text, QList<PublishableMedia>) -> QCoro::Task<QString> {
        m_localCalls.append(text);
        co_return u"urn:li:share:%1"_s.arg(m_localCalls.size());
    };
    m_publisher = std::make_unique<SocialPublisher>(std::move(clients));
    m_scheduler = std::make_unique<PublishScheduler>(*m_publisher, *m_settings);
    m_scheduler->setContext(m_context.get());
    m_scheduler->setCloud(m_cloud.get());
    m_scheduler->setBackendSource([this] { return m_services.supabase.get(); });
}

void tst_CloudSwitchedOff::cleanup()
{
    m_scheduler.reset();
    m_publisher.reset();
    tearDown();
}

void tst_CloudSwitchedOff::duePostKeptByTheServerGetsItsOutcome_data()
{
    QTest::addColumn<QStringList>("platforms");
    QTest::addColumn<bool>("facebookRefuses");
    QTest::addColumn<QString>("status");
    QTest::newRow("published") << QStringList{u"linkedin"_s} << false << u"published"_s;
    QTest::newRow("refused") << QStringList{u"facebook"_s} << true << u"failed"_s;
    QTest::newRow("partly published") << QStringList{u"linkedin"_s, u"facebook"_s} << true << u"partial"_s;
}

void tst_CloudSwitchedOff::duePostKeptByTheServerGetsItsOutcome()
{
    QFETCH(QStringList, platforms);
    QFETCH(bool, facebookRefuses);
    QFETCH(QString, status);
    QList<SocialPlatform> enabled;
    for (const QString &raw : std::as_const(platforms))
        enabled.append(*SocialPlatforms::fromRaw(raw));
    if (facebookRefuses)
        m_graph->queueAnswer(
            "POST", u"/page-1/photos"_s,
            FakeResponse::json(QJsonObject{{u"error"_s, FakeGraphApi::errorObject(u"(#200) Permissions error"_s, 200)}},
                               400));
    Post *post = makePost(enabled);
    sync();
    QVERIFY(post->cloudSyncedAt());

    // Switched off 20 s before the date: too late to take it back, the server publishes it.
    m_cloud->setClock([] { return QDateTime::currentDateTimeUtc().addSecs(580); });
    m_settings->setValue(CloudPublishingService::enabledKey, false);
    QCOMPARE(settle(m_cloud->withdrawMirrored(*m_context)), 0);
    QVERIFY(post->cloudSyncedAt());
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), int(enabled.size()));

    settle(m_scheduler->syncNow());
    QCOMPARE(post->statusRaw(), status);
    QVERIFY(m_localCalls.isEmpty());
    for (const PostVariant *variant : post->variants()) {
        if (!variant->isEnabled())
            continue;
        const bool refused = facebookRefuses && variant->platform() == SocialPlatform::facebook;
        QCOMPARE(variant->publishState(), refused ? PublishState::failed : PublishState::published);
        QCOMPARE(variant->externalID().has_value(), !refused);
    }
    QVERIFY(!m_cloud->isActive());

    // Settled: the passes that follow leave it as it is.
    settle(m_scheduler->syncNow());
    QCOMPARE(post->statusRaw(), status);
}

VESKO_TEST_MAIN(tst_CloudSwitchedOff)
#include "tst_CloudSwitchedOff.moc"
