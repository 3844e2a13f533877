// The cloud card of Réglages › Publication, shown over the real server reached through a proxy that can make it
// unreachable, says what is true: « Dernière synchro » and the count are those of the last run that went through,
// and the banner naming the posts a switch-off could not take back shrinks as the application's own retries confirm
// them, and goes with the last. The sentence each such post holds goes with its confirmation. While a cloud step
// waits on the server, the Telegram import included, « Synchroniser » is disabled and the badge pulses, so that no
// press piles a step up behind it; both come back when the step ends.
#include "CloudSchedulerTest.h"
#include "publishing/cloud/TelegramService.h"
#include "support/TestMain.h"
#include "ui/common/AccountSignOut.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/settings/PublishingSettingsSection.h"
#include "ui/settings/SettingsServices.h"
#include "ui/theme/Motion.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include <QLabel>
#include <QSignalSpy>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// What the user sees: shown in its shown window, whole, inside the window and not cut by the edges of its parents.
bool seen(const QWidget *widget)
{
    const QWidget *window = widget->window();
    if (!window->isVisible() || !widget->isVisibleTo(window))
        return false;
    const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->rect().contains(inWindow) && widget->visibleRegion().boundingRect() == widget->rect();
}

// The server cannot be reached for `times` requests of that kind: the proxy answers them itself.
void refuse(FaultProxy &proxy, QByteArray method, const QString &pathEnding, int times)
{
    FaultProxy::Rule rule;
    rule.method = std::move(method);
    rule.pathEnding = pathEnding;
    rule.fault = FaultProxy::Fault::answerBeforeService;
    rule.status = 503;
    rule.times = times;
    proxy.addRule(rule);
}

} // namespace

class tst_CloudPublishingPage : public CloudSchedulerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data()
    {
        // What the page shows does not depend on the server's database.
        QTest::addColumn<QString>("driver");
        QTest::newRow("sqlite") << u"sqlite"_s;
    }
    void init() { setUpScheduler(); }
    void cleanup()
    {
        m_section.reset();
        // The scheduler first: nothing of it resumes on the import after it went.
        m_scheduler.reset();
        m_telegram.reset();
        tearDownScheduler();
    }
    void lastSyncIsTheLastThatWentThrough_data();
    void lastSyncIsTheLastThatWentThrough();
    void switchOffBannerFollowsTheConfirmations_data();
    void switchOffBannerFollowsTheConfirmations();
    void syncShowsWhileAStepWaitsOnTheServer_data();
    void syncShowsWhileAStepWaitsOnTheServer();

private:
    void showSection();

    std::unique_ptr<PublishingSettingsSection> m_section;
    std::unique_ptr<TelegramService> m_telegram;
};

void tst_CloudPublishingPage::showSection()
{
    SettingsServices services{*m_context, *m_settings, *m_keychain};
    services.account = m_account.get();
    services.scheduler = m_scheduler.get();
    services.cloud = m_cloud.get();
    m_section = std::make_unique<PublishingSettingsSection>(services);
    m_section->resize(900, std::max(900, m_section->sizeHint().height()));
    m_section->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_section.get()));
}

void tst_CloudPublishingPage::lastSyncIsTheLastThatWentThrough_data()
{
    QTest::addColumn<QString>("refused");
    // The pull of the states, which ends the run, after the new post went up.
    QTest::newRow("state pull refused") << u"states"_s;
    // The projects, a step the run goes on after.
    QTest::newRow("projects refused") << u"projects"_s;
}

void tst_CloudPublishingPage::lastSyncIsTheLastThatWentThrough()
{
    QFETCH(QString, refused);
    // The first run two hours ago: a time written by a later run shows on the page.
    qint64 clockOffset = -7200;
    m_cloud->setClock([&clockOffset] { return QDateTime::currentDateTimeUtc().addSecs(clockOffset); });
    makePost({SocialPlatform::linkedin});
    showSection();
    settle(m_scheduler->syncNow());
    QVERIFY(!m_cloud->lastError());
    QVERIFY(seen(m_section->lastSyncLabel()));
    const QString lastSync = m_section->lastSyncLabel()->text();
    QVERIFY(lastSync.startsWith(u"· Dernière synchro "_s));
    QCOMPARE(m_section->statusLabel()->text(), u"1 publication(s) synchronisée(s)"_s);

    // Now: a second post goes up, and the run fails.
    clockOffset = 0;
    Post *second = makePost({SocialPlatform::linkedin}, 900);
    if (refused == u"states") {
        refuse(*m_proxy, "GET", u"/cloud-sync/posts"_s, 1000);
    } else {
        m_project->setName(u"Nova Café"_s);
        refuse(*m_proxy, "POST", u"/project-sync"_s, 1000);
    }
    settle(m_scheduler->syncNow());
    QVERIFY(second->cloudSyncedAt());
    QTRY_VERIFY(seen(m_section->cloudErrorBanner()));
    QVERIFY(m_cloud->lastError());
    QCOMPARE(m_section->cloudErrorBanner()->text(), *m_cloud->lastError());
    QVERIFY(seen(m_section->lastSyncLabel()));
    QCOMPARE(m_section->lastSyncLabel()->text(), lastSync);
    QCOMPARE(m_section->statusLabel()->text(), u"1 publication(s) synchronisée(s)"_s);

    // Through again: the page tells this run.
    m_proxy->clearRules();
    settle(m_scheduler->syncNow());
    QVERIFY(!m_cloud->lastError());
    QTRY_VERIFY(!seen(m_section->cloudErrorBanner()));
    QVERIFY(seen(m_section->lastSyncLabel()));
    QVERIFY(m_section->lastSyncLabel()->text() != lastSync);
    QCOMPARE(m_section->statusLabel()->text(), u"2 publication(s) synchronisée(s)"_s);
}

void tst_CloudPublishingPage::switchOffBannerFollowsTheConfirmations_data()
{
    QTest::addColumn<int>("posts");
    // The first retry confirms it.
    QTest::newRow("one post") << 1;
    // The first retry confirms one: the banner names the other until the next.
    QTest::newRow("two posts, one confirmed at a time") << 2;
}

void tst_CloudPublishingPage::switchOffBannerFollowsTheConfirmations()
{
    QFETCH(int, posts);
    QList<Post *> made;
    for (const QString &title : QStringList{u"Lancement"_s, u"Ouverture"_s}.mid(0, posts)) {
        Post *post = makePost({SocialPlatform::linkedin});
        post->setTitle(title);
        made.append(post);
    }
    sync();
    for (const Post *post : std::as_const(made))
        QVERIFY(post->cloudSyncedAt());
    showSection();

    // Switched off with the server unreachable: the page names what the server may still publish.
    refuse(*m_proxy, "DELETE", u"/cloud-sync/posts"_s, 1000);
    QTest::mouseClick(m_section->cloudSwitch(), Qt::LeftButton);
    QTRY_VERIFY(!m_section->isWithdrawing());
    StatusBanner *banner = m_section->withdrawalBanner();
    QVERIFY(seen(banner));
    QCOMPARE(banner->text(), withdrawalFailureText(posts, m_cloud->unconfirmedWithdrawals()));
    for (const Post *post : std::as_const(made))
        QVERIFY(banner->text().contains(u"« %1 »"_s.arg(post->title())));
    // « Publier maintenant » on each: refused, and said on the post.
    for (Post *post : std::as_const(made)) {
        settle(m_scheduler->publishNow(post->persistentModelID()));
        QCOMPARE(post->lastError(), std::optional(CloudPublishing::withdrawalUnconfirmedText));
    }

    // The server answers again; the application's own retry (the cloud off, its pull of the kept states) asks for the
    // withdrawals again, the first of them refused once more when there are two. They leave beside the pass and may be
    // answered after its pull: the pull of the next pass confirms what they did (the one refused is refused again).
    m_proxy->clearRules();
    if (posts == 2)
        refuse(*m_proxy, "DELETE", u"/cloud-sync/posts"_s, 1);
    settle(m_scheduler->syncNow());
    QTRY_VERIFY(!m_cloud->isTakingBack());
    if (posts == 2)
        refuse(*m_proxy, "DELETE", u"/cloud-sync/posts"_s, 1000);
    settle(m_scheduler->syncNow());
    if (posts == 2) {
        QList<Post *> unconfirmed;
        for (Post *post : std::as_const(made)) {
            if (m_cloud->isLeftToBackend(*post))
                unconfirmed.append(post);
            else
                QVERIFY(!post->lastError());
        }
        QCOMPARE(unconfirmed.size(), 1);
        // What is still true stays: that post's withdrawal is not confirmed.
        QCOMPARE(unconfirmed.first()->lastError(), std::optional(CloudPublishing::withdrawalUnconfirmedText));
        const QString still = withdrawalFailureText(1, {u"« %1 »"_s.arg(unconfirmed.first()->title())});
        QTRY_COMPARE(banner->text(), still);
        QVERIFY(seen(banner));
        m_proxy->clearRules();
        settle(m_scheduler->syncNow());
        QTRY_VERIFY(!m_cloud->isTakingBack());
        settle(m_scheduler->syncNow());
    }
    QTRY_VERIFY(!seen(banner));
    QVERIFY(m_cloud->unconfirmedWithdrawals().isEmpty());
    for (const Post *post : std::as_const(made)) {
        QVERIFY(!m_cloud->isLeftToBackend(*post));
        QVERIFY(!post->lastError());
        QCOMPARE(post->status(), PostStatus::scheduled);
    }
    // Not due yet: this computer publishes them at their date.
    QCOMPARE(m_localCalls.size(), 0);
}

void tst_CloudPublishingPage::syncShowsWhileAStepWaitsOnTheServer_data()
{
    QTest::addColumn<QString>("silent");
    QTest::addColumn<bool>("cloudOn");
    // The import comes first in the step, before the mirror's run.
    QTest::newRow("Telegram import waits") << u"import"_s << true;
    QTest::newRow("mirror waits") << u"mirror"_s << true;
    // Switched off, the button stays disabled; the badge still says that the step runs.
    QTest::newRow("cloud off, Telegram import waits") << u"import"_s << false;
}

void tst_CloudPublishingPage::syncShowsWhileAStepWaitsOnTheServer()
{
    QFETCH(QString, silent);
    QFETCH(bool, cloudOn);
    // Far beyond what the server takes once it answers, on a machine whose cores are all busy; far below the two
    // minutes a request waits for an answer that does not come.
    constexpr int limitMs = 60000;
    m_telegram = std::make_unique<TelegramService>(*m_settings, *m_keychain);
    m_telegram->setAccount(m_account.get());
    m_scheduler->setProposalImport(m_telegram.get());
    makePost({SocialPlatform::linkedin});
    settle(m_scheduler->tick(), limitMs);
    settle(m_scheduler->tick(), limitMs);
    QVERIFY(!m_cloud->lastError());
    if (!cloudOn)
        m_settings->setValue(CloudPublishingService::enabledKey, false);
    showSection();
    ThemedButton *button = m_section->syncButton();
    MotionPulse *pulse = m_section->badgePulse();
    auto *badge = qobject_cast<QWidget *>(pulse->parent());
    QVERIFY(seen(badge));
    QCOMPARE(seen(button), cloudOn);
    QCOMPARE(button->isEnabled(), cloudOn);
    QVERIFY(!pulse->isPulsing());

    // The server carries every request out and its answers wait; the mirror's alone when the import is to answer.
    const QList<std::pair<QByteArray, QString>> held =
        silent == u"import" ? QList<std::pair<QByteArray, QString>>{{"GET"_ba, QString()},
                                                                    {"POST"_ba, QString()},
                                                                    {"PUT"_ba, QString()},
                                                                    {"PATCH"_ba, QString()},
                                                                    {"DELETE"_ba, QString()}}
                            : QList<std::pair<QByteArray, QString>>{{"GET"_ba, u"/functions/v1/cloud-sync/posts"_s},
                                                                    {"POST"_ba, u"/functions/v1/cloud-sync/posts"_s},
                                                                    {"POST"_ba, u"/functions/v1/project-sync"_s}};
    for (const auto &[method, path] : held)
        m_proxy->addRule({.method = method, .pathEnding = path, .fault = FaultProxy::Fault::holdAnswer, .times = 1000});
    QSignalSpy stepsEnded(m_scheduler.get(), &PublishScheduler::cloudStepEnded);
    // The loop's third pass syncs; the next would come in an hour.
    m_scheduler->setInterval(std::chrono::hours(1));
    QVERIFY(m_scheduler->start());
    QTRY_VERIFY_WITH_TIMEOUT(m_proxy->heldAnswers() >= 1, limitMs);
    QCOMPARE(m_scheduler->ticks(), 3);
    // Drawn through its pulse, on screen still.
    QVERIFY(badge->isVisible());
    QVERIFY(pulse->isPulsing());
    QVERIFY(!button->isEnabled());
    if (cloudOn) {
        // Pressed again and again while the server is silent: nothing queues behind the step.
        for (int press = 0; press < 3; ++press)
            QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->isEnabled());
        QVERIFY(pulse->isPulsing());
    }

    m_proxy->clearRules();
    m_proxy->releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(stepsEnded.count(), 1, limitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!pulse->isPulsing(), limitMs);
    QCOMPARE(button->isEnabled(), cloudOn);
    QVERIFY(!m_cloud->lastError());
    QCOMPARE(stepsEnded.count(), 1);
    QCOMPARE(m_scheduler->ticks(), 3);
    if (!cloudOn)
        return;
    // Back, and a press syncs.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!button->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(stepsEnded.count(), 2, limitMs);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), limitMs);
    QCOMPARE(m_scheduler->ticks(), 4);
}

VESKO_GUI_TEST_MAIN(tst_CloudPublishingPage)
#include "tst_CloudPublishingPage.moc"
