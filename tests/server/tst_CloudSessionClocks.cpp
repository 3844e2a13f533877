// The desktop's session against the real server when the two clocks disagree: the desktop's cloud sync keeps
// working through the hour of its session and past it, whether this computer's clock is behind the server's, ahead
// of it, or the server's clock moved after the sign-in.
#include "CloudServerTest.h"
#include "backend/SupabaseClient.h"
#include "support/TestMain.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_CloudSessionClocks : public CloudServerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void cloudSyncOutlastsTheSessionsHour_data();
    void cloudSyncOutlastsTheSessionsHour();
};

void tst_CloudSessionClocks::cloudSyncOutlastsTheSessionsHour_data()
{
    QTest::addColumn<int>("skew");          // this computer's clock minus the server's, in seconds
    QTest::addColumn<int>("serverElapsed"); // seconds since the sign-in, by the server's clock
    QTest::addColumn<int>("deskElapsed");   // the same, by this computer's clock
    for (const auto &[name, skew] : {std::pair{"behind", -600}, {"ahead", 600}, {"together", 0}}) {
        // Within the token's hour, near its end, and past it.
        for (const int elapsed : {1800, 3570, 3700, 4150, 7300})
            QTest::addRow("clock %s, %d s later", name, elapsed) << skew << elapsed << elapsed;
    }
    // The server's clock was set forward after the sign-in (or this computer slept without its clock knowing): the
    // token the desktop finds fresh is expired there.
    QTest::newRow("server clock set an hour forward") << 0 << 3700 << 0;
    QTest::newRow("server clock set a day forward") << -600 << 86400 << 10;
}

void tst_CloudSessionClocks::cloudSyncOutlastsTheSessionsHour()
{
    QFETCH(int, skew);
    QFETCH(int, serverElapsed);
    QFETCH(int, deskElapsed);
    qint64 deskOffset = skew;
    const WallClock deskClock = [&deskOffset] { return QDateTime::currentDateTimeUtc().addSecs(deskOffset); };

    InMemorySecretStore sessions;
    BackendServices services = makeBackendServices(SupabaseConfig{u"self"_s, vesko::test::kKey}, sessions, *m_settings,
                                                   *m_network, m_server->publicUrl(), deskClock);
    AccountStore account(services, *m_settings);
    QVERIFY(settle(account.signIn(u"lea@example.fr"_s, vesko::test::kPassword)));
    CloudPublishingService cloud(*m_settings, *m_keychain);
    cloud.setAccount(&account);
    cloud.setContext(m_context.get());
    cloud.setClock([&] { return deskClock(); });

    // Due well after every moment of the test, by either clock.
    Post *post = makePost({SocialPlatform::linkedin}, 3 * 86400);
    settle(cloud.syncAll(*m_context));
    QCOMPARE(cloud.lastError(), std::nullopt);
    QVERIFY(post->cloudSyncedAt());

    m_clockOffset = serverElapsed;
    deskOffset = skew + deskElapsed;
    post->setTitle(u"Lancement, nouvelle version"_s);
    settle(cloud.syncAll(*m_context));
    QVERIFY2(!cloud.lastError(), qPrintable(cloud.lastError().value_or(QString())));
    QCOMPARE(m_server->database()
                 .scalar(u"SELECT COUNT(*) FROM cloud_posts WHERE id = ? AND title = ?"_s,
                         {*post->cloudID(), u"Lancement, nouvelle version"_s})
                 ->toInt(),
             1);
    QVERIFY(account.session());
}

VESKO_TEST_MAIN(tst_CloudSessionClocks)
#include "tst_CloudSessionClocks.moc"
