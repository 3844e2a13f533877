// What the server keeps of a post the user takes back, with the desktop's real CloudPublishingService and
// PublishScheduler against the real server: a withdrawal takes back whatever has not left the server, and keeps only
// what may be online (published, being sent, or with an unknown outcome), which the post then names while it is a
// draft. "Publier maintenant" on a post the server keeps has the refused networks sent again by the server, a post
// only refused goes out from here, TikTok still processing past its deadline waits for the user like any unknown
// outcome, and a post the server settled is withdrawn once, not at every sync. Nothing is sent a second time without
// the user's answer: "Publier maintenant" on states older than the server's leaves a job whose outcome is unknown
// to the user's question, a take-back or "Publier maintenant" while the server sends changes nothing of that send,
// a TikTok status the server could not read is an unknown outcome, nor is a creation the network accepted with an
// answer the server could not read (no identifier, not JSON, cut), and a retry counts against the pending bound.
#include "CloudSchedulerTest.h"
#include "publishing/platforms/PublicationText.h"
#include "support/TestMain.h"

#include <QUuid>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_CloudTakenBack : public CloudSchedulerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init();
    void cleanup();
    void withdrawalAfterARefusalTakesEverythingBack_data();
    void withdrawalAfterARefusalTakesEverythingBack();
    void withdrawalKeepsOnlyWhatMayBeOnline_data();
    void withdrawalKeepsOnlyWhatMayBeOnline();
    void publishNowHasTheServerRetryWhatWasRefused_data();
    void publishNowHasTheServerRetryWhatWasRefused();
    void publishNowSendsAPostOnlyRefusedFromHere();
    void tiktokStillProcessingWaitsForTheUser_data();
    void tiktokStillProcessingWaitsForTheUser();
    void settledPostIsWithdrawnOnce_data();
    void settledPostIsWithdrawnOnce();
    void publishNowOnStaleStatesLeavesUnknownOutcomesToTheUser_data();
    void publishNowOnStaleStatesLeavesUnknownOutcomesToTheUser();
    void publishNowOrTakeBackWhileTheServerSends_data();
    void publishNowOrTakeBackWhileTheServerSends();
    void tiktokStatusTheServerCouldNotReadIsAnUnknownOutcome_data();
    void tiktokStatusTheServerCouldNotReadIsAnUnknownOutcome();
    void acceptedCreationTheServerCouldNotReadWaitsForTheUser_data();
    void acceptedCreationTheServerCouldNotReadWaitsForTheUser();
    void retryCountsAgainstThePendingBound();
    void answerRefusedWithoutItsSentenceSaysNothingChanged_data();
    void answerRefusedWithoutItsSentenceSaysNothingChanged();

private:
    static PostVariant *variant(const Post &post, const QString &platform);
    // Writes the outcome of `platform`'s job on the server as its publishing pass would: "published", "refused" (a
    // definite refusal from the network) or "unknown".
    void endJob(const QString &platform, const QString &ending);
    // Publications that reached `platform`'s fake service.
    int sentTo(const QString &platform) const;
    int serverCount(const QString &sql) const { return m_server->database().scalar(sql)->toInt(); }
    // Deletes the post, or puts it back to draft, then syncs and waits for the withdrawal to end.
    void takeBack(Post *post, bool deleted);
    // Back to draft, then planned again 20 minutes ahead with a new text for `edited`, each step synced.
    void rescheduleWithNewText(Post *post, PostVariant *edited);
};

void tst_CloudTakenBack::init()
{
    setUpScheduler();
}

void tst_CloudTakenBack::cleanup()
{
    tearDownScheduler();
}

void tst_CloudTakenBack::takeBack(Post *post, bool deleted)
{
    if (deleted)
        m_context->deleteObject(post);
    else
        post->setStatus(PostStatus::draft);
    sync();
    // The withdrawal leaves beside the run, which does not wait for its answer: on a busy machine it comes after the
    // run's end.
    QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), 60000);
}

void tst_CloudTakenBack::rescheduleWithNewText(Post *post, PostVariant *edited)
{
    post->setStatus(PostStatus::draft);
    sync();
    edited->setText(u"Le nouveau café ouvre enfin."_s);
    post->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(1200));
    post->setStatus(PostStatus::scheduled);
    sync();
}

PostVariant *tst_CloudTakenBack::variant(const Post &post, const QString &platform)
{
    return post.variants().at(SocialPlatforms::selectable().indexOf(*SocialPlatforms::fromRaw(platform)));
}

void tst_CloudTakenBack::endJob(const QString &platform, const QString &ending)
{
    if (ending == u"published") {
        m_server->database().exec(u"UPDATE cloud_jobs SET state = 'published', platform_post_id = 'online-1', "
                                  u"published_at = ?, error = NULL WHERE platform = ?"_s,
                                  {QDateTime::currentMSecsSinceEpoch(), platform});
        return;
    }
    const QString error = ending == u"unknown" ? publication::unknownOutcomeText()
                                               : u"Le réseau a refusé la publication : (#200) Permissions error"_s;
    m_server->database().exec(u"UPDATE cloud_jobs SET state = 'failed', error = ? WHERE platform = ?"_s,
                              {error, platform});
}

int tst_CloudTakenBack::sentTo(const QString &platform) const
{
    if (platform == u"linkedin")
        return int(m_linkedIn->posts().size());
    if (platform == u"x")
        return int(m_x->posts().size());
    if (platform == u"tiktok")
        return int(m_tiktok->published.size());
    const QString owner = platform == u"facebook" ? u"page-1"_s : u"ig-1"_s;
    const auto &all = m_graph->publications();
    return int(std::count_if(all.cbegin(), all.cend(), [&](const auto &p) { return p.owner == owner; }));
}

void tst_CloudTakenBack::withdrawalAfterARefusalTakesEverythingBack_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("movedTo");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("LinkedIn refused, moved to Facebook, deleted") << u"linkedin"_s << u"facebook"_s << true;
    QTest::newRow("LinkedIn refused, moved to Facebook, back to draft") << u"linkedin"_s << u"facebook"_s << false;
    QTest::newRow("Facebook refused, moved to X, back to draft") << u"facebook"_s << u"x"_s << false;
    QTest::newRow("TikTok refused, moved to Instagram, deleted") << u"tiktok"_s << u"instagram"_s << true;
}

void tst_CloudTakenBack::withdrawalAfterARefusalTakesEverythingBack()
{
    QFETCH(QString, refused);
    QFETCH(QString, movedTo);
    QFETCH(bool, deleted);
    Post *post = makePost({*SocialPlatforms::fromRaw(refused)});
    sync();
    endJob(refused, u"refused"_s);
    sync();
    QCOMPARE(post->status(), PostStatus::failed);

    // The user moves it to another network and plans it again: the server holds it with that network waiting.
    variant(*post, refused)->setIsEnabled(false);
    variant(*post, movedTo)->setIsEnabled(true);
    post->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(1200));
    post->setStatus(PostStatus::scheduled);
    sync();
    QCOMPARE(jobState(movedTo), u"pending"_s);

    // Taken back: nothing of it went online, so nothing of it stays.
    takeBack(post, deleted);
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    QCOMPARE(serverCount(u"SELECT COUNT(*) FROM cloud_posts"_s), 0);
    m_clockOffset = 1300;
    QCOMPARE(publish(*m_server), 0);
    QCOMPARE(sentTo(movedTo), 0);
    QCOMPARE(sentTo(refused), 0);
    if (!deleted) {
        QCOMPARE(post->status(), PostStatus::draft);
        QVERIFY(!post->lastError().value_or(QString()).contains(u"Retiré du serveur"_s));
    }
}

void tst_CloudTakenBack::withdrawalKeepsOnlyWhatMayBeOnline_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("added");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("line");
    QTest::newRow("LinkedIn published, Facebook added, back to draft")
        << u"linkedin"_s << u"published"_s << u"facebook"_s << false
        << u"Retiré du serveur VeskoDesk, sauf ce qui était déjà parti : publié sur LinkedIn."_s;
    QTest::newRow("X published, TikTok added, deleted") << u"x"_s << u"published"_s << u"tiktok"_s << true << QString();
    QTest::newRow("Facebook outcome unknown, LinkedIn added, back to draft")
        << u"facebook"_s << u"unknown"_s << u"linkedin"_s << false
        << u"Retiré du serveur VeskoDesk, sauf ce qui était déjà parti : résultat inconnu sur Facebook (vérifie sur "
           u"le réseau)."_s;
    QTest::newRow("LinkedIn outcome unknown, Instagram added, deleted")
        << u"linkedin"_s << u"unknown"_s << u"instagram"_s << true << QString();
}

void tst_CloudTakenBack::withdrawalKeepsOnlyWhatMayBeOnline()
{
    QFETCH(QString, first);
    QFETCH(QString, ending);
    QFETCH(QString, added);
    QFETCH(bool, deleted);
    QFETCH(QString, line);
    Post *post = makePost({*SocialPlatforms::fromRaw(first)});
    sync();
    endJob(first, ending);
    // Before this computer learns it, the user adds a network: the push leaves it waiting on the server.
    variant(*post, added)->setIsEnabled(true);
    sync();
    QCOMPARE(post->status(), PostStatus::scheduled);
    QCOMPARE(jobState(added), u"pending"_s);

    takeBack(post, deleted);
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    // What may be online stays as it was; what waited is taken back and never sent.
    QCOMPARE(jobState(first), ending == u"published" ? u"published"_s : u"failed"_s);
    QCOMPARE(jobState(added), u"skipped"_s);
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 0);
    QCOMPARE(sentTo(added), 0);
    QCOMPARE(sentTo(first), 0);
    if (!deleted) {
        QCOMPARE(post->status(), PostStatus::draft);
        QCOMPARE(post->lastError().value_or(QString()), line);
    }
}

void tst_CloudTakenBack::publishNowHasTheServerRetryWhatWasRefused_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("line");
    QTest::newRow("partial: LinkedIn published, Facebook refused")
        << u"linkedin"_s << u"published"_s << u"facebook"_s
        << u"Le serveur VeskoDesk publie de nouveau ce post sur Facebook."_s;
    QTest::newRow("partial: Facebook published, X refused")
        << u"facebook"_s << u"published"_s << u"x"_s << u"Le serveur VeskoDesk publie de nouveau ce post sur X."_s;
    // The unknown outcome stays the user's to settle; the line says so.
    QTest::newRow("failed: TikTok outcome unknown, Instagram refused")
        << u"tiktok"_s << u"unknown"_s << u"instagram"_s
        << u"Le serveur VeskoDesk publie de nouveau ce post sur Instagram.\nTikTok attend ta réponse : le résultat "
           u"de la dernière publication est inconnu. Ouvre la publication et choisis « Déjà publié » ou « Publier à "
           u"nouveau »."_s;
}

void tst_CloudTakenBack::publishNowHasTheServerRetryWhatWasRefused()
{
    QFETCH(QString, first);
    QFETCH(QString, ending);
    QFETCH(QString, refused);
    QFETCH(QString, line);
    Post *post = makePost({*SocialPlatforms::fromRaw(first), *SocialPlatforms::fromRaw(refused)});
    const PersistentIdentifier postID = post->persistentModelID();
    sync();
    endJob(first, ending);
    endJob(refused, u"refused"_s);
    sync();
    QCOMPARE(post->status(), ending == u"published" ? PostStatus::partial : PostStatus::failed);

    settle(m_scheduler->publishNow(postID));
    QCOMPARE(post->lastError().value_or(QString()), line);
    QCOMPARE(post->status(), PostStatus::publishing);
    QCOMPARE(jobState(refused), u"pending"_s);
    QCOMPARE(jobState(first), ending == u"published" ? u"published"_s : u"failed"_s);

    // Sent again once, by the server; what went online is left alone, and nothing leaves from here.
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 1);
    QCOMPARE(publish(*m_server), 0);
    QCOMPARE(sentTo(refused), 1);
    QCOMPARE(sentTo(first), 0);
    QVERIFY(m_localCalls.isEmpty());
    sync();
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    QCOMPARE(variant(*post, refused)->publishState(), PublishState::published);
    QCOMPARE(post->status(), ending == u"published" ? PostStatus::published : PostStatus::partial);
}

void tst_CloudTakenBack::publishNowSendsAPostOnlyRefusedFromHere()
{
    Post *post = makePost({SocialPlatform::linkedin});
    sync();
    endJob(u"linkedin"_s, u"refused"_s);
    sync();
    QCOMPARE(post->status(), PostStatus::failed);

    // The server keeps nothing of a refusal: the post comes back here and goes out once, from here.
    settle(m_scheduler->publishNow(post->persistentModelID()));
    QCOMPARE(m_localCalls.size(), 1);
    QCOMPARE(post->status(), PostStatus::published);
    QCOMPARE(serverCount(u"SELECT COUNT(*) FROM cloud_posts"_s), 0);
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 0);
    QCOMPARE(sentTo(u"linkedin"_s), 0);
}

void tst_CloudTakenBack::tiktokStillProcessingWaitsForTheUser_data()
{
    QTest::addColumn<bool>("newText");
    QTest::addColumn<bool>("publishAgain");
    QTest::newRow("new date, then Déjà publié") << false << false;
    QTest::newRow("new text, then Publier à nouveau") << true << true;
}

void tst_CloudTakenBack::tiktokStillProcessingWaitsForTheUser()
{
    QFETCH(bool, newText);
    QFETCH(bool, publishAgain);
    Post *post = makePost({SocialPlatform::tiktok});
    const PersistentIdentifier postID = post->persistentModelID();
    sync();
    m_tiktok->status = u"PROCESSING_DOWNLOAD"_s;
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 1);
    QString error;
    QCOMPARE(jobState(u"tiktok"_s, &error), u"failed"_s);
    QCOMPARE(error, publication::unknownOutcomeText());
    sync();
    PostVariant *tiktok = variant(*post, u"tiktok"_s);
    QVERIFY(SocialPublisher::awaitsUser(*tiktok));

    // "Repasser en brouillon", then planned again: the push never sends it again by itself.
    post->setStatus(PostStatus::draft);
    sync();
    if (newText)
        tiktok->setText(u"Le nouveau café ouvre enfin."_s);
    post->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(1200));
    post->setStatus(PostStatus::scheduled);
    sync();
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    QCOMPARE(jobState(u"tiktok"_s), u"failed"_s);
    m_clockOffset = 1300;
    QCOMPARE(publish(*m_server), 0);
    QCOMPARE(m_tiktok->published.size(), 1);

    // Only the user's answer settles it.
    m_tiktok->status = u"PUBLISH_COMPLETE"_s;
    settle(m_scheduler->settleUnknownOutcome(postID, SocialPlatform::tiktok,
                                             publishAgain ? UnknownOutcomeAnswer::publishAgain
                                                          : UnknownOutcomeAnswer::alreadyPublished));
    QCOMPARE(jobState(u"tiktok"_s), publishAgain ? u"pending"_s : u"published"_s);
    QCOMPARE(publish(*m_server), publishAgain ? 1 : 0);
    QCOMPARE(m_tiktok->published.size(), publishAgain ? 2 : 1);
}

void tst_CloudTakenBack::settledPostIsWithdrawnOnce_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("published, deleted") << u"published"_s << true;
    QTest::newRow("outcome unknown, deleted") << u"unknown"_s << true;
    QTest::newRow("refused, deleted") << u"refused"_s << true;
    QTest::newRow("published, back to draft") << u"published"_s << false;
}

void tst_CloudTakenBack::settledPostIsWithdrawnOnce()
{
    QFETCH(QString, ending);
    QFETCH(bool, deleted);
    Post *post = makePost({SocialPlatform::linkedin});
    sync();
    const QString cloudID = *post->cloudID();
    endJob(u"linkedin"_s, ending);
    sync();
    QVERIFY(post->status() != PostStatus::scheduled);
    takeBack(post, deleted);
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    if (deleted)
        QVERIFY(!m_cloud->heldPosts().holder(cloudID));

    // Any withdrawal from now on would be answered by the proxy, and counted.
    FaultProxy::Rule rule;
    rule.status = 409;
    rule.times = 100;
    rule.method = "DELETE";
    rule.pathEnding = u"/cloud-sync/posts"_s;
    rule.fault = FaultProxy::Fault::answerBeforeService;
    m_proxy->addRule(rule);
    const int before = m_proxy->faultsApplied();
    sync();
    sync();
    QCOMPARE(m_proxy->faultsApplied(), before);
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
}

void tst_CloudTakenBack::publishNowOnStaleStatesLeavesUnknownOutcomesToTheUser_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("refused");
    QTest::newRow("LinkedIn outcome unknown") << u"linkedin"_s << u"unknown"_s << QString();
    QTest::newRow("X outcome unknown, Facebook refused") << u"x"_s << u"unknown"_s << u"facebook"_s;
    QTest::newRow("TikTok outcome unknown, Instagram refused") << u"tiktok"_s << u"unknown"_s << u"instagram"_s;
    QTest::newRow("Instagram outcome unknown, LinkedIn refused") << u"instagram"_s << u"unknown"_s << u"linkedin"_s;
    QTest::newRow("Facebook published, X refused") << u"facebook"_s << u"published"_s << u"x"_s;
}

// The server sent the post, and its commit was lost (or it published it) while this computer was closed: the
// desktop has not pulled since and still shows the post planned when the user presses "Publier maintenant".
void tst_CloudTakenBack::publishNowOnStaleStatesLeavesUnknownOutcomesToTheUser()
{
    QFETCH(QString, first);
    QFETCH(QString, ending);
    QFETCH(QString, refused);
    QList<SocialPlatform> enabled{*SocialPlatforms::fromRaw(first)};
    if (!refused.isEmpty())
        enabled.append(*SocialPlatforms::fromRaw(refused));
    Post *post = makePost(enabled);
    const PersistentIdentifier postID = post->persistentModelID();
    sync();
    endJob(first, ending);
    if (!refused.isEmpty())
        endJob(refused, u"refused"_s);
    QCOMPARE(post->status(), PostStatus::scheduled);

    settle(m_scheduler->publishNow(postID));
    // Only what was refused for certain goes out again, once, from the server; the rest is left as it was.
    QCOMPARE(jobState(first), ending == u"published" ? u"published"_s : u"failed"_s);
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), refused.isEmpty() ? 0 : 1);
    QCOMPARE(publish(*m_server), 0);
    QCOMPARE(sentTo(first), 0);
    if (!refused.isEmpty())
        QCOMPARE(sentTo(refused), 1);
    QVERIFY(m_localCalls.isEmpty());
    if (ending != u"unknown")
        return;
    // The question is asked here at once, and the post does not claim to be published.
    PostVariant *unknown = variant(*post, first);
    QVERIFY(SocialPublisher::awaitsUser(*unknown));
    QVERIFY2(post->lastError().value_or(QString()).contains(u"attend ta réponse"_s),
             qPrintable(post->lastError().value_or(QString())));
    sync();
    QVERIFY(SocialPublisher::awaitsUser(*unknown));
    QCOMPARE(post->status(), refused.isEmpty() ? PostStatus::failed : PostStatus::partial);

    // The user's own "Publier à nouveau" sends it again, once.
    settle(m_scheduler->settleUnknownOutcome(postID, *SocialPlatforms::fromRaw(first),
                                             UnknownOutcomeAnswer::publishAgain));
    QCOMPARE(jobState(first), u"pending"_s);
    QCOMPARE(publish(*m_server), 1);
    QCOMPARE(publish(*m_server), 0);
    QCOMPARE(sentTo(first), 1);
    QVERIFY(m_localCalls.isEmpty());
}

void tst_CloudTakenBack::publishNowOrTakeBackWhileTheServerSends_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Publier maintenant") << u"publish now"_s;
    QTest::newRow("back to draft") << u"draft"_s;
    QTest::newRow("deleted") << u"deleted"_s;
}

// The user acts at the second the server claimed the job: its send is under way, and it ends once.
void tst_CloudTakenBack::publishNowOrTakeBackWhileTheServerSends()
{
    QFETCH(QString, action);
    Post *post = makePost({SocialPlatform::x});
    const PersistentIdentifier postID = post->persistentModelID();
    sync();
    FakeServer::Route &create = m_x->server().route("POST", u"/2/tweets"_s);
    create.reply(FakeResponse::json(QJsonObject{{u"data"_s, QJsonObject{{u"id"_s, u"1"_s}}}})).hold();
    m_clockOffset = 700;
    StartedTask<int> running(m_server->publishingLoop()->runOnce());
    QTRY_COMPARE_WITH_TIMEOUT(m_x->server().heldCount(), 1, 30000);
    QCOMPARE(jobState(u"x"_s), u"processing"_s);

    if (action == u"publish now")
        settle(m_scheduler->publishNow(postID));
    else
        takeBack(post, action == u"deleted");
    QCOMPARE(jobState(u"x"_s), u"processing"_s);
    QVERIFY(m_localCalls.isEmpty());

    m_x->server().release();
    QVERIFY(running.wait());
    QCOMPARE(jobState(u"x"_s), u"published"_s);
    // Pressed again once the send ended, and passes after it: nothing more leaves.
    if (action == u"publish now")
        settle(m_scheduler->publishNow(postID));
    sync();
    QCOMPARE(publish(*m_server), 0);
    QCOMPARE(create.hitCount(), 1);
    QVERIFY(m_localCalls.isEmpty());
    if (action == u"publish now")
        QCOMPARE(post->status(), PostStatus::published);
}

void tst_CloudTakenBack::tiktokStatusTheServerCouldNotReadIsAnUnknownOutcome_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("answer"); // the status fetch's HTTP status; 0: the connection is cut
    QTest::addColumn<bool>("unknown");
    QTest::newRow("server error") << QString() << 500 << true;
    QTest::newRow("rate limited") << QString() << 429 << true;
    QTest::newRow("token refused") << QString() << 401 << true;
    QTest::newRow("connection cut") << QString() << 0 << true;
    // TikTok's own word: the post did not go out.
    QTest::newRow("FAILED") << u"FAILED"_s << 200 << false;
}

// TikTok took the upload, then its status could not be read: a new date or text never sends it a second time; only
// TikTok's own FAILED does.
void tst_CloudTakenBack::tiktokStatusTheServerCouldNotReadIsAnUnknownOutcome()
{
    QFETCH(QString, status);
    QFETCH(int, answer);
    QFETCH(bool, unknown);
    Post *post = makePost({SocialPlatform::tiktok});
    sync();
    if (!status.isEmpty()) {
        m_tiktok->status = status;
    } else {
        FakeResponse failure = FakeResponse::json(
            QJsonObject{
                {u"error"_s, QJsonObject{{u"code"_s, u"internal_error"_s}, {u"message"_s, u"Something broke"_s}}}},
            answer == 0 ? 200 : answer);
        if (answer == 0)
            failure.dropAfterBodyBytes = 3;
        m_tiktok->statusAnswer = failure;
    }
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 1);
    QString error;
    QCOMPARE(jobState(u"tiktok"_s, &error), u"failed"_s);
    QCOMPARE(error == publication::unknownOutcomeText(), unknown);
    sync();
    PostVariant *tiktok = variant(*post, u"tiktok"_s);
    QCOMPARE(SocialPublisher::awaitsUser(*tiktok), unknown);

    // Rescheduled with a new text: sent again only after a refusal.
    m_tiktok->statusAnswer.reset();
    m_tiktok->status = u"PUBLISH_COMPLETE"_s;
    rescheduleWithNewText(post, tiktok);
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    m_clockOffset = 1300;
    QCOMPARE(publish(*m_server), unknown ? 0 : 1);
    QCOMPARE(m_tiktok->published.size(), unknown ? 1 : 2);
}

void tst_CloudTakenBack::acceptedCreationTheServerCouldNotReadWaitsForTheUser_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("creationPath");
    QTest::addColumn<FakeResponse>("answer");

    const struct {
        const char *name;
        const char *platform;
        const char *path;
    } networks[] = {
        {"Facebook", "facebook", "/v23.0/page-1/photos"},
        {"Instagram", "instagram", "/v23.0/ig-1/media_publish"},
        {"LinkedIn", "linkedin", "/rest/posts"},
        {"X", "x", "/2/tweets"},
        {"TikTok", "tiktok", "/v2/post/publish/content/init/"},
    };
    // Where each network names what it created, had the answer not been cut.
    const QByteArray named = R"({"id":"1","post_id":"1_1","data":{"id":"1","publish_id":"p_1"}})";
    const struct {
        const char *name;
        FakeResponse answer;
    } answers[] = {
        {"accepted without its identifier", FakeResponse::json(QJsonObject{{u"success"_s, true}}, 201)},
        {"accepted, body not JSON", FakeResponse::text("OK", 200)},
        {"accepted, body cut", FakeResponse::rawJson(named).droppedAfter(4)},
    };
    for (const auto &network : networks)
        for (const auto &answer : answers)
            QTest::addRow("%s, %s", network.name, answer.name)
                << QString::fromLatin1(network.platform) << QString::fromLatin1(network.path) << answer.answer;
}

// The network took the creation and its answer could not be read: the post may be online, so neither "Publier
// maintenant" here (the server's retry) nor a push with a new date and text sends it again, and this computer
// does not publish it itself; only the user's own answer does.
void tst_CloudTakenBack::acceptedCreationTheServerCouldNotReadWaitsForTheUser()
{
    QFETCH(QString, platform);
    QFETCH(QString, creationPath);
    QFETCH(FakeResponse, answer);
    const SocialPlatform target = *SocialPlatforms::fromRaw(platform);
    FakeServer *service = &m_tiktok->server();
    if (target == SocialPlatform::facebook || target == SocialPlatform::instagram)
        service = &m_graph->server();
    else if (target == SocialPlatform::linkedin)
        service = &m_linkedIn->server();
    else if (target == SocialPlatform::x)
        service = &m_x->server();
    // Creation requests that reached the network, whatever it answered.
    const auto creations = [&] {
        const QList<FakeRequest> &all = service->requests();
        return int(std::count_if(all.cbegin(), all.cend(),
                                 [&](const FakeRequest &r) { return r.method == "POST" && r.path == creationPath; }));
    };
    service->route("POST", creationPath).queue(answer);
    Post *post = makePost({target});
    const PersistentIdentifier postID = post->persistentModelID();
    sync();
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 1);
    QCOMPARE(creations(), 1);
    QString error;
    QCOMPARE(jobState(platform, &error), u"failed"_s);
    QCOMPARE(error, publication::unknownOutcomeText());
    sync();
    PostVariant *unclear = variant(*post, platform);
    QVERIFY(SocialPublisher::awaitsUser(*unclear));

    // "Publier maintenant": the server is asked to retry, and refuses; nothing goes out from here either.
    settle(m_scheduler->publishNow(postID));
    QCOMPARE(jobState(platform), u"failed"_s);
    QCOMPARE(publish(*m_server), 0);
    // Moved to a new date with a new text: the push leaves the job to the user's answer.
    rescheduleWithNewText(post, unclear);
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    m_clockOffset = 1300;
    QCOMPARE(publish(*m_server), 0);
    QCOMPARE(jobState(platform), u"failed"_s);
    QCOMPARE(creations(), 1);
    QVERIFY(m_localCalls.isEmpty());
    sync();
    QVERIFY(SocialPublisher::awaitsUser(*unclear));
}

// Jobs a push made without counting (its networks switched off) do not pass the bound when they are retried.
void tst_CloudTakenBack::retryCountsAgainstThePendingBound()
{
    ServerConfig limited = config();
    limited.accountLimits.pendingJobs = 2;
    BackendServer other(limited, [this] { return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset); });
    QVERIFY(!other.start());
    HttpClient http(*m_network);
    const auto call = [&](const QString &path, const QJsonObject &body, const QString &token) {
        HttpRequest request;
        request.method = "POST"_ba;
        request.url = other.publicUrl().resolved(QUrl(path));
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        request.withHeader("apikey"_ba, kKey.toUtf8()).withHeader("Content-Type"_ba, "application/json"_ba);
        if (!token.isEmpty())
            request.withHeader("Authorization"_ba, "Bearer "_ba + token.toUtf8());
        return settle(http.send(std::move(request)));
    };
    const QString token = QJsonDocument::fromJson(
                              call(u"/auth/v1/token?grant_type=password"_s,
                                   QJsonObject{{u"email"_s, u"lea@example.fr"_s}, {u"password"_s, kPassword}}, {})
                                  .body)
                              .object()
                              .value(u"access_token"_s)
                              .toString();
    QVERIFY(!token.isEmpty());
    const QStringList platforms{u"facebook"_s, u"instagram"_s, u"x"_s, u"linkedin"_s, u"tiktok"_s};
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QJsonArray variants;
    for (const QString &platform : platforms)
        variants.append(QJsonObject{
            {u"platform"_s, platform}, {u"text"_s, u"Bonjour"_s}, {u"externalId"_s, u"e"_s}, {u"enabled"_s, false}});
    const QJsonObject post{{u"id"_s, id},
                           {u"title"_s, u"Lancement"_s},
                           {u"scheduledAt"_s, QDateTime::currentDateTimeUtc().addSecs(600).toString(Qt::ISODate)},
                           {u"variants"_s, variants},
                           {u"media"_s, QJsonArray()}};
    QCOMPARE(call(u"/functions/v1/cloud-sync/posts"_s, post, token).status, 200);
    QCOMPARE(serverCount(u"SELECT COUNT(*) FROM cloud_jobs WHERE state = 'skipped'"_s), 5);

    // Two are retried; the others are refused as a push would be, whichever way they are asked.
    QStringList answers;
    for (qsizetype i = 0; i < platforms.size(); ++i) {
        QJsonObject retry{{u"id"_s, id}, {u"platform"_s, platforms.at(i)}, {u"outcome"_s, u"retry"_s}};
        if (i % 2 == 1)
            retry.insert(u"unknownOutcome"_s, true);
        const HttpResponse answered = call(u"/functions/v1/cloud-sync/outcome"_s, retry, token);
        const QJsonObject refusal = QJsonDocument::fromJson(answered.body).object();
        answers.append(answered.status == 200 ? u"ok"_s : refusal.value(u"error"_s).toString());
        if (answered.status != 200)
            QVERIFY(refusal.value(u"message"_s).toString().contains(u"Trop de publications en attente"_s));
    }
    QCOMPARE(answers, (QStringList{u"ok"_s, u"ok"_s, u"too_many_pending_publications"_s,
                                   u"too_many_pending_publications"_s, u"too_many_pending_publications"_s}));
    QCOMPARE(serverCount(u"SELECT COUNT(*) FROM cloud_jobs WHERE state = 'pending'"_s), 2);
    // A job already waiting is no new one: asking again for it is taken.
    const QJsonObject again{{u"id"_s, id}, {u"platform"_s, platforms.first()}, {u"outcome"_s, u"retry"_s}};
    QCOMPARE(call(u"/functions/v1/cloud-sync/outcome"_s, again, token).status, 200);
}

void tst_CloudTakenBack::answerRefusedWithoutItsSentenceSaysNothingChanged_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("404") << 404;
    QTest::newRow("409") << 409;
}

void tst_CloudTakenBack::answerRefusedWithoutItsSentenceSaysNothingChanged()
{
    QFETCH(int, status);
    Post *post = makePost({SocialPlatform::linkedin});
    sync();
    endJob(u"linkedin"_s, u"unknown"_s);
    sync();
    PostVariant *linkedIn = variant(*post, u"linkedin"_s);
    QVERIFY(SocialPublisher::awaitsUser(*linkedIn));

    FaultProxy::Rule rule;
    rule.status = status;
    rule.method = "POST";
    rule.pathEnding = u"/cloud-sync/outcome"_s;
    rule.fault = FaultProxy::Fault::answerBeforeService;
    rule.body.clear();
    m_proxy->addRule(rule);
    settle(m_scheduler->settleUnknownOutcome(post->persistentModelID(), SocialPlatform::linkedin,
                                             UnknownOutcomeAnswer::publishAgain));
    QVERIFY(SocialPublisher::awaitsUser(*linkedIn));
    const QString line = post->lastError().value_or(QString());
    QVERIFY2(line.contains(u"rien n'a été changé"_s), qPrintable(line));
    QVERIFY2(!line.split(u'\n').contains(QString()), qPrintable(line));
    QCOMPARE(jobState(u"linkedin"_s), u"failed"_s);
}

VESKO_TEST_MAIN(tst_CloudTakenBack)
#include "tst_CloudTakenBack.moc"
