// An account unlinked here leaves the server with its sealed token, whatever the network does: the removal is owed
// on disk until the server confirms it, sent before anything else by the next run (after a restart too), and a quit
// that could not confirm it names the account the server may still publish with. With the desktop's real
// CloudPublishingService, PublishScheduler and unlinking against the real server.
#include "CloudSchedulerTest.h"
#include "app/QuitTakeBacks.h"
#include "support/TestMain.h"
#include "ui/networks/NetworkAccounts.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_CloudUnlink : public CloudSchedulerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUpScheduler(); }
    void cleanup() { tearDownScheduler(); }
    void unlinkedAccountLeavesTheServer_data();
    void unlinkedAccountLeavesTheServer();

private:
    // The server holds LinkedIn's connection, and the sealed token it publishes with.
    bool serverHoldsLinkedIn() const
    {
        return m_server->database()
                   .scalar(u"SELECT COUNT(*) FROM cloud_connections WHERE platform = 'linkedin'"_s)
                   ->toInt()
               > 0;
    }
    // Nothing the desktop sends reaches the server.
    void cutTheNetwork()
    {
        for (const QByteArray &method : {"GET"_ba, "POST"_ba, "DELETE"_ba}) {
            FaultProxy::Rule rule;
            rule.method = method;
            rule.fault = FaultProxy::Fault::answerBeforeService;
            rule.status = 503;
            rule.times = 1000;
            m_proxy->addRule(rule);
        }
    }
    // The application ends and starts again on what it left on disk.
    void restartCloud()
    {
        m_scheduler->setCloud(nullptr);
        m_cloud = std::make_unique<CloudPublishingService>(*m_settings, *m_keychain);
        m_cloud->setAccount(m_account.get());
        m_cloud->setContext(m_context.get());
        m_scheduler->setCloud(m_cloud.get());
    }
};

void tst_CloudUnlink::unlinkedAccountLeavesTheServer_data()
{
    QTest::addColumn<QString>("network");
    // The quit names the account; after a restart with the network back, the next run removes it first.
    QTest::newRow("server unreachable, quit, restart") << u"unreachable"_s;
    // Switched off, the cloud still publishes what the server kept: the server forgets the connection at once.
    QTest::newRow("cloud switched off") << u"cloud off"_s;
}

void tst_CloudUnlink::unlinkedAccountLeavesTheServer()
{
    QFETCH(QString, network);
    Post *post = makePost({SocialPlatform::linkedin, SocialPlatform::facebook});
    sync();
    QVERIFY(post->cloudSyncedAt());
    QVERIFY(serverHoldsLinkedIn());
    SocialAccount *linkedIn = nullptr;
    for (SocialAccount *account : m_project->accounts()) {
        if (account->platform() == SocialPlatform::linkedin)
            linkedIn = account;
    }
    QVERIFY(linkedIn);
    if (network == u"cloud off")
        m_settings->setValue(CloudPublishingService::enabledKey, false);
    else
        cutTheNetwork();
    const int faultsBefore = m_proxy->faultsApplied();

    // « Déconnecter » on the only LinkedIn account.
    QVERIFY(NetworkAccounts::unlinkAccount(linkedIn, *m_context, *m_keychain, m_cloud.get()).deleted);

    if (network == u"unreachable") {
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy->faultsApplied() > faultsBefore && !m_cloud->isTakingBack(), 60000);
        // The quit says which account the server may still publish with.
        const QuitUnconfirmed unconfirmed = QCoro::waitFor(
            takeBacksBeforeQuit(*m_cloud, *m_context, std::chrono::seconds(5)));
        const QString text = takeBacksUnconfirmedText(unconfirmed);
        QVERIFY2(text.contains(u"n'a pas confirmé la déconnexion de ces comptes : il peut encore publier avec eux"_s)
                     && text.contains(u"LinkedIn « Léa »"_s),
                 qPrintable(text));
        QVERIFY(serverHoldsLinkedIn());
        // The debt is on disk; the application starts again, the network back.
        QVERIFY(m_settingsFile->fileText().contains("connectionRemovals"));
        restartCloud();
        QCOMPARE(m_cloud->unconfirmedRemovals(), QStringList{u"LinkedIn « Léa »"_s});
        m_proxy->clearRules();
        settle(m_scheduler->syncNow());
        QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
        // The removal leaves beside the pass, which does not wait for its answer.
        QTRY_VERIFY(m_cloud->unconfirmedRemovals().isEmpty());
        QVERIFY(QCoro::waitFor(takeBacksBeforeQuit(*m_cloud, *m_context, std::chrono::seconds(5))).isEmpty());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!serverHoldsLinkedIn(), 60000);
    // The server's answer reaches this computer after the server has carried the removal out.
    QTRY_VERIFY_WITH_TIMEOUT(m_cloud->connectionRemovals().entries().isEmpty(), 60000);

    // The server's pass after the date publishes nothing with the unlinked account.
    m_clockOffset = 700;
    publish(*m_server);
    QVERIFY(m_linkedIn->posts().isEmpty());
    QVERIFY(m_localCalls.isEmpty());
}

VESKO_TEST_MAIN(tst_CloudUnlink)
#include "tst_CloudUnlink.moc"
