// Signing out takes the mirrored posts back from the cloud first: the session stays until the withdrawal has
// ended, whatever it gives, and the failures come back as the orange notice's number.
#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/FakeCloudPublishing.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"
#include "ui/common/AccountSignOut.h"

#include "support/TestMain.h"
#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;
using namespace vesko::test;

// Every test starts signed in, with in-memory secrets, temporary settings and an empty in-memory
// store handed to sign-out.
class tst_AccountSignOut : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TemporarySettings> m_temp;
    std::unique_ptr<Settings> m_settings;
    InMemorySecretStore m_secrets;
    QNetworkAccessManager m_network;
    std::unique_ptr<BackendServices> m_backend;
    std::unique_ptr<AccountStore> m_account;
    std::unique_ptr<ModelContext> m_store;

private Q_SLOTS:
    void init()
    {
        m_temp = std::make_unique<TemporarySettings>();
        m_settings = std::make_unique<Settings>(m_temp->settings());
        // Replacing the secret store drops whatever the previous test's sign-up left in it.
        m_secrets = InMemorySecretStore();
        m_backend = std::make_unique<BackendServices>(
            makeBackendServices(std::nullopt, m_secrets, *m_settings, m_network));
        m_account = std::make_unique<AccountStore>(*m_backend, *m_settings);
        m_store = ModelContext::openInMemory(veskoSchema());
        // Sign-up must succeed and leave a session, which every test then expects sign-out to end.
        StartedTask<bool> signUp(m_account->signUp(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s));
        QVERIFY(signUp.wait());
        QVERIFY(m_account->session());
    }
    void cleanup()
    {
        // Dependents go first: the account store was built from the backend, and the settings from
        // the temporary settings.
        m_account.reset();
        m_backend.reset();
        m_store.reset();
        m_settings.reset();
        m_temp.reset();
    }

    // The count sign-out returns is the number of failures the cloud gives back, and a withdrawal
    // that throws counts as one failure.
    void waitsForTheWithdrawal_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("reported");
        QTest::newRow("all taken back") << false << 0 << 0;
        QTest::newRow("two kept") << false << 2 << 2;
        QTest::newRow("withdrawal throws") << true << 0 << 1;
    }
    void waitsForTheWithdrawal()
    {
        QFETCH(bool, throws);
        QFETCH(int, failures);
        QFETCH(int, reported);
        FakeCloudPublishing cloud;
        // With holds set, the withdrawal does not finish until release(), so the test can check
        // the state while it is under way.
        cloud.holds = true;
        cloud.throws = throws;
        cloud.failures = failures;
        StartedTask<int> signOut(
            signOutWithdrawingMirrored(*m_account, *m_store, &cloud, std::chrono::milliseconds(0)));
        // QTRY_COMPARE runs the event loop until the single withdrawal has begun.
        QTRY_COMPARE(cloud.withdrawals, 1);
        QVERIFY(!signOut.isDone());
        QVERIFY(m_account->session()); // still signed in while the cloud may publish
        cloud.release();
        QVERIFY(signOut.wait());
        QVERIFY(signOut.succeeded());
        QCOMPARE(signOut.value(), reported);
        // Whatever the withdrawal returned or threw, the session is gone once the task ends.
        QVERIFY(!m_account->session());
    }

    // answers are the fake cloud's successive replies and boundMs limits how long sign-out keeps
    // asking, the fake starting with one failure: with {2, 1, 0} the test expects exactly three
    // withdrawals and 0 reported; with no answers and a 3000 ms bound, the one failure reported.
    void asksAgainBeforeTheSessionEnds_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("boundMs");
        QTest::addColumn<int>("reported");
        QTest::newRow("confirmed when asked again") << QList<int>{2, 1, 0} << 60000 << 0;
        // Asked again after a quarter of a second, then at growing intervals: long enough for the second ask to come
        // on a machine whose cores are all busy.
        QTest::newRow("still unconfirmed at the bound") << QList<int>{} << 3000 << 1;
    }
    void asksAgainBeforeTheSessionEnds()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, boundMs);
        QFETCH(int, reported);
        FakeCloudPublishing cloud;
        cloud.answers = answers;
        cloud.failures = 1;
        StartedTask<int> signOut(
            signOutWithdrawingMirrored(*m_account, *m_store, &cloud, std::chrono::milliseconds(boundMs)));
        QVERIFY(signOut.wait());
        QCOMPARE(signOut.value(), reported);
        // At least the first withdrawal and one repeat; the exact count is checked only when the
        // answers fix it.
        QVERIFY(cloud.withdrawals >= 2);
        if (!answers.isEmpty())
            QCOMPARE(cloud.withdrawals, answers.size());
        QVERIFY(!m_account->session());
    }

    void withoutCloudSignsOutAtOnce()
    {
        // Without a cloud there is nothing to take back: no failures, and the session ends.
        StartedTask<int> signOut(signOutWithdrawingMirrored(*m_account, *m_store, nullptr));
        QVERIFY(signOut.wait());
        QCOMPARE(signOut.value(), 0);
        QVERIFY(!m_account->session());
    }

    void noticeText()
    {
        // No failure gives an empty text; names passed are appended after the sentence, following
        // "Concernées :".
        QCOMPARE(withdrawalFailureText(0), QString());
        const QString three =
            u"Le serveur VeskoDesk n'a pas confirmé le retrait de 3 publication(s) : il peut encore les "
            u"publier, et aucune ne partira de cet ordinateur tant qu'il ne l'aura pas confirmé."_s;
        QCOMPARE(withdrawalFailureText(3), three);
        QCOMPARE(
            withdrawalFailureText(2, {u"« Lancement »"_s, u"une publication supprimée"_s}),
            u"Le serveur VeskoDesk n'a pas confirmé le retrait de 2 publication(s) : il peut encore les publier, "
            u"et aucune ne partira de cet ordinateur tant qu'il ne l'aura pas confirmé. Concernées : « Lancement », "
            u"une publication supprimée."_s);
        // The sign-out text replaces the second sentence with one saying the withdrawal is asked
        // again at the next sign-in, and appends the names the same way.
        QCOMPARE(signOutWithdrawalFailureText(0), QString());
        QCOMPARE(signOutWithdrawalFailureText(1, {u"« Lancement »"_s}),
                 u"Le serveur VeskoDesk n'a pas confirmé le retrait de 1 publication(s) : il peut encore les publier. "
                 u"Aucune ne partira de cet ordinateur avant que tu te reconnectes : VeskoDesk lui redemandera alors "
                 u"leur retrait. Concernées : « Lancement »."_s);
    }
};

VESKO_TEST_MAIN(tst_AccountSignOut)
#include "tst_AccountSignOut.moc"
