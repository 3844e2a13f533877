// Browser callbacks reach exactly the hand-off waiting for their state, once; anything else is dropped, and a wait
// ends with nothing when withdrawn, timed out or replaced.
#include "publishing/platforms/HandoffRegistry.h"

#include "support/StartedTask.h"
#include "support/TestMain.h"
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;
using namespace std::chrono_literals;

class tst_HandoffRegistry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theCallbackWithItsStateIsTakenOnce()
    {
        HandoffRegistry registry;
        QSignalSpy taken(&registry, &HandoffRegistry::callbackTaken);
        // The wait starts before any delivery, so the registry already holds the state "abc" when
        // the links below arrive.
        test::StartedTask<std::optional<QUrl>> wait(registry.waitForCallback(u"abc"_s));
        QVERIFY(registry.isWaiting(u"abc"_s));

        // A matching link needs both the waited state and the vesko scheme. This link and the next
        // each miss one of them, so both are refused without ending the wait.
        QVERIFY(!registry.deliver(QUrl(u"vesko://oauth-callback?state=other&status=ok"_s)));
        QVERIFY(!registry.deliver(QUrl(u"https://oauth-callback?state=abc&status=ok"_s)));
        // The host differs from the oauth-callback links and the parameters come in another order;
        // neither stops the match on state.
        const QUrl callback(u"vesko://auth-callback?status=ok&state=abc"_s);
        QVERIFY(registry.deliver(callback));
        QVERIFY(wait.wait());
        QCOMPARE(wait.value(), std::optional<QUrl>(callback));
        QCOMPARE(taken.count(), 1);

        // A repeat of the same link finds nothing waiting.
        QVERIFY(!registry.deliver(callback));
        QCOMPARE(taken.count(), 1);
    }

    void withdrawnTimedOutAndReplacedWaitsEndWithNothing()
    {
        HandoffRegistry registry;
        test::StartedTask<std::optional<QUrl>> withdrawn(registry.waitForCallback(u"s1"_s));
        // Withdrawing ends the wait with nullopt and forgets the state, so a later link for it is
        // refused.
        registry.withdraw(u"s1"_s);
        QVERIFY(withdrawn.wait());
        QCOMPARE(withdrawn.value(), std::nullopt);
        QVERIFY(!registry.deliver(QUrl(u"vesko://oauth-callback?state=s1&status=ok"_s)));

        // A 20 ms limit lets the wait end on its own; afterwards the state is no longer
        // registered.
        test::StartedTask<std::optional<QUrl>> timedOut(registry.waitForCallback(u"s2"_s, 20ms));
        QVERIFY(timedOut.wait());
        QCOMPARE(timedOut.value(), std::nullopt);
        QVERIFY(!registry.deliver(QUrl(u"vesko://oauth-callback?state=s2&status=ok"_s)));

        test::StartedTask<std::optional<QUrl>> first(registry.waitForCallback(u"s3"_s));
        // A second wait on the same state replaces the first: the first ends empty, and only the
        // second gets the link, whatever its status.
        test::StartedTask<std::optional<QUrl>> second(registry.waitForCallback(u"s3"_s));
        QVERIFY(first.wait());
        QCOMPARE(first.value(), std::nullopt);
        QVERIFY(registry.deliver(QUrl(u"vesko://oauth-callback?state=s3&status=error&message=Refus"_s)));
        QVERIFY(second.wait());
        QVERIFY(second.value().has_value());
    }

    void aRegistryGoneEndsItsWaits()
    {
        auto registry = std::make_unique<HandoffRegistry>();
        test::StartedTask<std::optional<QUrl>> wait(registry->waitForCallback(u"s"_s));
        // Destroying the registry finishes the pending wait with nullopt instead of leaving it
        // hanging.
        registry.reset();
        QVERIFY(wait.wait());
        QCOMPARE(wait.value(), std::nullopt);
    }

    void onlyLinksWithAStateBelongHere_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("carries");
        // carriesState is checked without any wait. The vesko scheme and a non-empty state query
        // item decide it, on either host; a token in the fragment does not count.
        QTest::newRow("hand-off") << u"vesko://oauth-callback?state=abc&status=ok"_s << true;
        QTest::newRow("old host") << u"vesko://auth-callback?state=abc&status=ok"_s << true;
        QTest::newRow("e-mail link") << u"vesko://auth-callback#access_token=t&type=signup"_s << false;
        QTest::newRow("empty state") << u"vesko://oauth-callback?state=&status=ok"_s << false;
        QTest::newRow("other scheme") << u"https://example.com/?state=abc"_s << false;
    }
    void onlyLinksWithAStateBelongHere()
    {
        QFETCH(QString, url);
        QFETCH(bool, carries);
        QCOMPARE(HandoffRegistry::carriesState(QUrl(url)), carries);
    }
};

VESKO_TEST_MAIN(tst_HandoffRegistry)
#include "tst_HandoffRegistry.moc"
