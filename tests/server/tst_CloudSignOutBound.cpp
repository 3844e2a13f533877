// A sign-out with posts mirrored to a server that answers late, never, or never even gets the requests ends within
// its bound, whatever the number of posts. What it could not learn is said: the posts it names are those the server
// may still publish, each left held and unmarked (the next sign-in asks again) and saying so on its sheet.
#include "CloudServerTest.h"
#include "TaskGroup.h"
#include "support/TestMain.h"
#include "ui/common/AccountSignOut.h"

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_CloudSignOutBound : public CloudServerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUp(true); }
    void cleanup() { tearDown(); }
    void signOutEndsWithinItsBound_data();
    void signOutEndsWithinItsBound();
    void slowAnswersWithinTheBoundAreAllHeard();
    void switchOffEndsWithinItsBound();
};

void tst_CloudSignOutBound::signOutEndsWithinItsBound_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("posts");
    QTest::newRow("answers withheld") << int(FaultProxy::Fault::withholdAnswer) << 0 << 3;
    QTest::newRow("requests never arrive") << int(FaultProxy::Fault::holdRequest) << 0 << 3;
    // Each answer alone is well within a request's time-out; one after another they are not.
    QTest::newRow("slow answers, several posts") << int(FaultProxy::Fault::delayAnswer) << 10000 << 6;
}

void tst_CloudSignOutBound::signOutEndsWithinItsBound()
{
    QFETCH(int, fault);
    QFETCH(int, delayMs);
    QFETCH(int, posts);
    QList<Post *> made;
    QStringList titles;
    for (int i = 1; i <= posts; ++i) {
        Post *post = makePost({SocialPlatform::linkedin});
        post->setTitle(u"Lancement %1"_s.arg(i));
        titles.append(u"« Lancement %1 »"_s.arg(i));
        made.append(post);
    }
    sync();
    for (const Post *post : std::as_const(made))
        QVERIFY(post->cloudSyncedAt());
    const QString userID = m_account->session()->id;

    // The withdrawals, the state pull and the server's sign-out alike.
    for (const auto &[method, path] :
         {std::pair{"DELETE"_ba, u"/cloud-sync/posts"_s}, std::pair{"GET"_ba, u"/cloud-sync/posts"_s},
          std::pair{"POST"_ba, u"/auth/v1/logout"_s}}) {
        FaultProxy::Rule rule;
        rule.method = method;
        rule.pathEnding = path;
        rule.fault = FaultProxy::Fault(fault);
        rule.delay = std::chrono::milliseconds(delayMs);
        rule.times = 1000;
        m_proxy->addRule(rule);
    }

    TaskGroup group;
    const auto failures = group.start(signOutWithdrawingMirrored(*m_account, *m_context, m_cloud.get()));
    // About ten seconds; one request's time-out alone is two minutes. The limit lies between, with room for a machine
    // whose cores are all busy.
    QVERIFY(group.wait(60000));
    QVERIFY(*failures);
    QCOMPARE(**failures, posts);
    QVERIFY(!m_account->session());
    QStringList named = m_cloud->unconfirmedWithdrawals();
    named.sort();
    QCOMPARE(named, titles);
    QCOMPARE(signOutWithdrawalFailureText(**failures, named).count(u"« Lancement"_s), posts);
    for (const Post *post : std::as_const(made)) {
        QVERIFY(!post->cloudSyncedAt());
        QCOMPARE(m_cloud->heldPosts().holder(*post->cloudID()), std::optional(userID));
        QCOMPARE(post->lastError(), std::optional(CloudPublishing::withdrawalUnconfirmedSignedOutText));
    }
    m_proxy->clearRules();
    m_proxy->releaseHeld();
}

// Several withdrawals whose answers each take a while are sent together: all answered within the bound, none is named.
// One after another they would not be: the four answers end to end take longer than the bound, each alone leaves it
// room for a machine whose cores are all busy.
void tst_CloudSignOutBound::slowAnswersWithinTheBoundAreAllHeard()
{
    constexpr std::chrono::milliseconds confirmFor{18000};
    constexpr std::chrono::milliseconds answerDelay{6000};
    static_assert(4 * answerDelay > confirmFor + kSignOutAnswerRoom);
    QList<Post *> made;
    for (int i = 0; i < 4; ++i)
        made.append(makePost({SocialPlatform::linkedin}));
    sync();
    FaultProxy::Rule rule;
    rule.method = "DELETE"_ba;
    rule.pathEnding = u"/cloud-sync/posts"_s;
    rule.fault = FaultProxy::Fault::delayAnswer;
    rule.delay = answerDelay;
    rule.times = 1000;
    m_proxy->addRule(rule);

    TaskGroup group;
    const auto failures = group.start(signOutWithdrawingMirrored(*m_account, *m_context, m_cloud.get(), confirmFor));
    QVERIFY(group.wait(60000));
    QVERIFY(*failures);
    QCOMPARE(**failures, 0);
    QVERIFY(m_cloud->unconfirmedWithdrawals().isEmpty());
    for (const Post *post : std::as_const(made)) {
        QVERIFY(!post->cloudSyncedAt());
        QVERIFY(!m_cloud->heldPosts().holder(*post->cloudID()));
        QVERIFY(!m_cloud->isLeftToBackend(*post));
    }
}

// Switching the cloud off takes the posts back the same way, within the same bound, and the user stays signed in.
void tst_CloudSignOutBound::switchOffEndsWithinItsBound()
{
    QList<Post *> made;
    for (int i = 0; i < 3; ++i)
        made.append(makePost({SocialPlatform::linkedin}));
    sync();
    const QString userID = m_account->session()->id;
    FaultProxy::Rule rule;
    rule.method = "DELETE"_ba;
    rule.pathEnding = u"/cloud-sync/posts"_s;
    rule.fault = FaultProxy::Fault::holdRequest;
    rule.times = 1000;
    m_proxy->addRule(rule);

    m_settings->setValue(CloudPublishingService::enabledKey, false);
    TaskGroup group;
    const auto failures = group.start(withdrawMirroredWithinBound(m_account.get(), *m_context, *m_cloud));
    QVERIFY(group.wait(60000));
    QVERIFY(*failures);
    QCOMPARE(**failures, 3);
    QVERIFY(m_account->session());
    for (const Post *post : std::as_const(made)) {
        QVERIFY(!post->cloudSyncedAt());
        QCOMPARE(m_cloud->heldPosts().holder(*post->cloudID()), std::optional(userID));
    }
    m_proxy->clearRules();
    m_proxy->releaseHeld();
}

VESKO_TEST_MAIN(tst_CloudSignOutBound)
#include "tst_CloudSignOutBound.moc"
