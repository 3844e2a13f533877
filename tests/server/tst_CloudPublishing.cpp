// Cloud publishing end to end: the desktop's CloudPublishingService mirrors its posts to the real server in this
// process (on SQLite and on a throw-away PostgreSQL cluster), the server publishes them at their date through fake
// Graph, LinkedIn, X and TikTok services, and the desktop's next sync brings the outcomes back. Also: withdrawn
// posts and platforms left out of a re-push send nothing, expired connections fail in French, an X or TikTok token
// is renewed once for the instances sharing it, a lapsed lease leaves an unknown outcome never sent again, moved
// posts go out at their new date, an older database gets the claim's index, a server process killed while it
// publishes leaves no job sent twice nor lost, and two instances on one PostgreSQL publish each of 200 due posts
// exactly once while the posts are pushed again.
#include "BackendProcess.h"
#include "CloudServerTest.h"
#include "TaskGroup.h"
#include "publishing/platforms/PublicationText.h"
#include "publishing/platforms/XServerAuth.h"
#include "server/CloudPublisher.h"
#include "support/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QUrlQuery>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_CloudPublishing : public CloudServerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void mirroredPostGoesOutAtItsDateAndComesBack();
    void withdrawnPostsAndDroppedPlatformsSendNothing();
    void failuresReachTheDesktopInFrench_data();
    void failuresReachTheDesktopInFrench();
    void tokenIsRenewedOnceAcrossInstances();
    void xGrantIsSharedWithTheDesktop();
    void lapsedLeaseLeavesAnUnknownOutcome();
    void rescheduledPostsGoOutAtTheirNewDate();
    void existingDatabasesGetTheClaimIndex();
    void killedServerProcessLeavesNoJobTwiceNorLost();
    void twoInstancesPublishEachPostOnce();
};

void tst_CloudPublishing::mirroredPostGoesOutAtItsDateAndComesBack()
{
    Post *post = makePost(SocialPlatforms::selectable());
    sync();
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    QVERIFY(post->cloudID());

    QCOMPARE(publish(*m_server), 0); // not yet due
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 5);
    QCOMPARE(publish(*m_server), 0);

    // Each network received the post once, its media as the network takes them.
    QCOMPARE(m_graph->publications().size(), 2);
    const QList<FakeGraphApi::Submission> photos = m_graph->submissionsTo(u"/photos"_s);
    QCOMPARE(photos.size(), 1);
    QVERIFY(photos.first().file);
    const QString stored = post->media().first()->remoteURL()->section(u"/media/"_s, 1);
    QFile storedFile(m_dir->filePath(u"storage/media/"_s + stored));
    QVERIFY(storedFile.open(QIODevice::ReadOnly));
    QCOMPARE(photos.first().file->data, storedFile.readAll());
    const QString mediaPrefix = m_server->publicUrl().toString() + u"/storage/v1/object/public/media/"_s;
    QVERIFY(m_graph->containers().first().fields.contains(
        std::pair<QString, QString>(u"image_url"_s, post->media().first()->remoteURL().value())));
    QVERIFY(post->media().first()->remoteURL()->startsWith(mediaPrefix));
    QCOMPARE(m_linkedIn->posts().size(), 1);
    QCOMPARE(m_x->posts().size(), 1);
    QCOMPARE(m_x->media().size(), 1);
    QCOMPARE(m_tiktok->published.size(), 1);
    QCOMPARE(m_tiktok->published.first().value(u"source_info"_s).toObject().value(u"photo_images"_s).toArray(),
             QJsonArray{*post->media().first()->remoteURL()});
    QCOMPARE(m_tiktok->published.first().value(u"post_info"_s).toObject().value(u"privacy_level"_s).toString(),
             u"PUBLIC_TO_EVERYONE"_s);

    // The desktop's next sync brings the outcomes into its store.
    sync();
    QCOMPARE(post->status(), PostStatus::published);
    for (const PostVariant *variant : post->variants()) {
        QCOMPARE(variant->publishState(), PublishState::published);
        QVERIFY(variant->externalID() && !variant->externalID()->isEmpty());
    }
    const auto variant = [&](SocialPlatform platform) {
        for (const PostVariant *v : post->variants())
            if (v->platform() == platform)
                return v;
        return static_cast<const PostVariant *>(nullptr);
    };
    QCOMPARE(variant(SocialPlatform::x)->permalink().value_or(QString()),
             publication::xPermalink(u"nova_cafe"_s, variant(SocialPlatform::x)->externalID().value_or(QString())));
    QVERIFY(variant(SocialPlatform::linkedin)->permalink()->startsWith(u"https://www.linkedin.com/feed/update/"_s));
}

void tst_CloudPublishing::withdrawnPostsAndDroppedPlatformsSendNothing()
{
    Post *withdrawn = makePost({SocialPlatform::linkedin});
    Post *kept = makePost({SocialPlatform::linkedin, SocialPlatform::x});
    sync();
    QVERIFY(withdrawn->cloudID() && kept->cloudID());

    // Back to draft: the next sync withdraws it. X is switched off on the other one: its re-push skips X.
    withdrawn->setStatus(PostStatus::draft);
    for (PostVariant *variant : kept->variants())
        if (variant->platform() == SocialPlatform::x)
            variant->setIsEnabled(false);
    sync();
    // The withdrawal leaves beside the run, which does not wait for its answer: on a busy machine it comes after the
    // run's end.
    QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), 60000);
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    QCOMPARE(jobState(u"x"_s), u"skipped"_s);

    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 1);
    QCOMPARE(m_linkedIn->posts().size(), 1);
    QVERIFY(m_x->posts().isEmpty());
    QVERIFY(m_x->media().isEmpty());
    QVERIFY(!m_server->database().scalar(u"SELECT id FROM cloud_posts WHERE id = ?"_s, {*withdrawn->cloudID()}));
}

void tst_CloudPublishing::failuresReachTheDesktopInFrench_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("expected");

    QTest::newRow("LinkedIn token expired")
        << u"linkedin"_s << u"401"_s << CloudPublisher::reconnectText(u"LinkedIn"_s);
    QTest::newRow("Page token expired") << u"facebook"_s << u"190"_s << CloudPublisher::reconnectText(u"Facebook"_s);
    QTest::newRow("Page refusal, token still valid")
        << u"facebook"_s << u"refused"_s << u"Le réseau a refusé la publication : (#200) Permissions error."_s;
    QTest::newRow("X renewal refused") << u"x"_s << u"renewal"_s << CloudPublisher::reconnectText(u"X"_s);
    QTest::newRow("TikTok text alone")
        << u"tiktok"_s << u"text"_s
        << u"Envoi du média impossible : TikTok n'accepte pas un texte seul : ajoute une vidéo ou des photos au "
           u"post."_s;
    QTest::newRow("TikTok privacy level not offered")
        << u"tiktok"_s << u"privacy"_s
        << u"Le réseau a refusé la publication : ce compte TikTok ne permet pas la visibilité « PUBLIC_TO_EVERYONE » "
           u"choisie sur le serveur."_s;
}

void tst_CloudPublishing::failuresReachTheDesktopInFrench()
{
    QFETCH(QString, platform);
    QFETCH(QString, scenario);
    QFETCH(QString, expected);
    const SocialPlatform target = *SocialPlatforms::fromRaw(platform);
    Post *post = makePost({target});
    if (scenario == u"text")
        post->setMedia({});
    if (scenario == u"renewal")
        XToken::save(*m_keychain,
                     XToken{FakeXApi::userToken, u"x-refresh"_s, QDateTime::currentDateTimeUtc().addSecs(60)},
                     u"social.x.x-1"_s);
    if (scenario == u"privacy")
        m_tiktok->privacyLevels = {u"SELF_ONLY"_s};
    if (scenario == u"401")
        m_linkedIn->queueAnswer("POST", u"/posts"_s,
                                FakeResponse::json(QJsonObject{{u"message"_s, u"Expired access token"_s}}, 401));
    if (scenario == u"190" || scenario == u"refused") {
        m_graph->queueAnswer(
            "POST", u"/page-1/photos"_s,
            FakeResponse::json(QJsonObject{{u"error"_s, FakeGraphApi::errorObject(
                                                            scenario == u"190" ? u"Error validating access token"_s
                                                                               : u"(#200) Permissions error"_s,
                                                            scenario == u"190" ? 190 : 200)}},
                               400));
        if (scenario == u"190")
            m_graph->queueAnswer(
                "GET", u"/me"_s,
                FakeResponse::json(QJsonObject{{u"error"_s, FakeGraphApi::errorObject(u"Session has expired"_s, 190)}},
                                   400));
    }
    m_tiktok->server()
        .route("POST", u"/2/oauth2/token"_s)
        .reply(FakeResponse::json(
            QJsonObject{{u"error"_s, u"invalid_request"_s}, {u"error_description"_s, u"Token was invalid"_s}}, 400));
    sync();
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 1);
    QString error;
    QCOMPARE(jobState(platform, &error), u"failed"_s);
    QCOMPARE(error, expected);
    sync();
    QCOMPARE(post->status(), PostStatus::failed);
    QCOMPARE(post->variants().at(SocialPlatforms::selectable().indexOf(target))->errorMessage().value_or(QString()),
             expected);
}

void tst_CloudPublishing::tokenIsRenewedOnceAcrossInstances()
{
    // The TikTok token has a minute left: both instances need it renewed for their post at once.
    m_keychain->save(tokenRecord(u"tt-old"_s, u"tt-refresh"_s, QDateTime::currentDateTimeUtc().addSecs(60)),
                     u"social.tiktok.tt-1"_s);
    makePost({SocialPlatform::tiktok});
    makePost({SocialPlatform::tiktok});
    sync();
    FakeServer::Route &renewal = m_tiktok->server().route("POST", u"/v2/oauth/token/"_s);
    renewal
        .reply(FakeResponse::json(QJsonObject{{u"access_token"_s, u"tt-access-2"_s},
                                              {u"refresh_token"_s, u"tt-refresh-2"_s},
                                              {u"expires_in"_s, 86400},
                                              {u"refresh_expires_in"_s, 31536000},
                                              {u"open_id"_s, u"tt-1"_s}}))
        .hold();
    std::unique_ptr<BackendServer> other = startServer();
    m_clockOffset = 700;
    StartedTask<int> first(m_server->publishingLoop()->runOnce());
    QTRY_COMPARE(renewal.hitCount(), 1);
    StartedTask<int> second(other->publishingLoop()->runOnce());
    // The second instance waits for the first one's renewal instead of spending the refresh token again.
    QTRY_COMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE state = 'processing'"_s)->toInt(),
                 2);
    QCOMPARE(renewal.hitCount(), 1);
    m_tiktok->server().release();
    QVERIFY(first.wait(60000));
    QVERIFY(second.wait(60000));
    QCOMPARE(first.value() + second.value(), 2);
    QCOMPARE(renewal.hitCount(), 1);
    QCOMPARE(m_tiktok->published.size(), 2);
    QCOMPARE(m_tiktok->server().requests().constLast().header("Authorization"), "Bearer tt-access-2"_ba);
    QCOMPARE(QUrlQuery(QString::fromUtf8(renewal.hitCount() ? m_tiktok->server().requests().at(0).body : QByteArray()))
                 .queryItemValue(u"refresh_token"_s),
             u"tt-refresh"_s);
    QCOMPARE(jobState(u"tiktok"_s), u"published"_s);
}

void tst_CloudPublishing::xGrantIsSharedWithTheDesktop()
{
    // X spends each refresh token once: a renewal by either side must not leave the other with a spent one.
    XToken::save(*m_keychain, XToken{u"x-old"_s, u"x-refresh"_s, QDateTime::currentDateTimeUtc().addSecs(60)},
                 u"social.x.x-1"_s);
    makePost({SocialPlatform::x});
    sync();
    QStringList spent;
    FakeServer::Route &exchange = m_tiktok->server().route("POST", u"/2/oauth2/token"_s);
    exchange.handle([&spent](const FakeRequest &request) {
        const QString token = QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(u"refresh_token"_s);
        if (spent.contains(token))
            return FakeResponse::json(QJsonObject{{u"error"_s, u"invalid_request"_s}}, 400);
        spent.append(token);
        return FakeResponse::json(QJsonObject{{u"access_token"_s, FakeXApi::userToken},
                                              {u"refresh_token"_s, token + u"-next"_s},
                                              {u"expires_in"_s, 7200}});
    });

    // The server publishes first and renews; the desktop, still holding the spent token, gets the new pair.
    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 1);
    QCOMPARE(jobState(u"x"_s), u"published"_s);
    XServerAuth auth(*m_services.supabase, *m_keychain);
    XToken desktop = settle(auth.validAccessToken(u"social.x.x-1"_s));
    QCOMPARE(desktop.accessToken, FakeXApi::userToken);
    QCOMPARE(desktop.refreshToken.value_or(QString()), u"x-refresh-next"_s);
    QCOMPARE(spent, QStringList{u"x-refresh"_s});

    // The desktop renews first; the server then publishes with the pair it stored for both.
    XToken::save(*m_keychain,
                 XToken{FakeXApi::userToken, u"x-refresh-next"_s, QDateTime::currentDateTimeUtc().addSecs(60)},
                 u"social.x.x-1"_s);
    desktop = settle(auth.validAccessToken(u"social.x.x-1"_s));
    QCOMPARE(desktop.refreshToken.value_or(QString()), u"x-refresh-next-next"_s);
    Post *later = makePost({SocialPlatform::x});
    sync();
    QCOMPARE(publish(*m_server), 1);
    QString error;
    QCOMPARE(jobState(u"x"_s, &error, *later->cloudID()), u"published"_s);
    QCOMPARE(spent, (QStringList{u"x-refresh"_s, u"x-refresh-next"_s}));
}

void tst_CloudPublishing::lapsedLeaseLeavesAnUnknownOutcome()
{
    makePost({SocialPlatform::x});
    sync();
    FakeServer::Route &create = m_x->server().route("POST", u"/2/tweets"_s);
    create.reply(FakeResponse::json(QJsonObject{{u"data"_s, QJsonObject{{u"id"_s, u"1"_s}}}})).hold();
    m_clockOffset = 700;
    {
        // The first instance sends the post and stops before the answer comes: its lease is never renewed again.
        StartedTask<int> running(m_server->publishingLoop()->runOnce());
        QTRY_COMPARE(m_x->server().heldCount(), 1);
        QCOMPARE(jobState(u"x"_s), u"processing"_s);
        m_server.reset();
    }
    m_clockOffset = 700 + 60;
    m_server = startServer();
    QCOMPARE(publish(*m_server), 0);
    QString error;
    QCOMPARE(jobState(u"x"_s, &error), u"failed"_s);
    QCOMPARE(error, publication::unknownOutcomeText());
    QCOMPARE(publish(*m_server), 0);
    QCOMPARE(create.hitCount(), 1);
}

void tst_CloudPublishing::rescheduledPostsGoOutAtTheirNewDate()
{
    Post *postponed = makePost({SocialPlatform::linkedin}, 600);
    Post *advanced = makePost({SocialPlatform::x}, 3000);
    sync();
    postponed->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(3000));
    advanced->setScheduledAt(QDateTime::currentDateTimeUtc().addSecs(600));
    sync();
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));

    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 1);
    QCOMPARE(m_x->posts().size(), 1);
    QVERIFY(m_linkedIn->posts().isEmpty());
    m_clockOffset = 3100;
    QCOMPARE(publish(*m_server), 1);
    QCOMPARE(m_linkedIn->posts().size(), 1);
}

void tst_CloudPublishing::existingDatabasesGetTheClaimIndex()
{
    QFETCH_GLOBAL(QString, driver);
    makePost({SocialPlatform::linkedin}, 600);
    makePost({SocialPlatform::x}, 3000);
    sync();
    // Back to the schema before jobs carried their post's date (the fifth step), the steps after it undone too.
    {
        Database &db = m_server->database();
        db.exec(u"DROP INDEX cloud_jobs_claim"_s);
        db.exec(u"DROP INDEX cloud_jobs_account"_s);
        db.exec(u"DROP INDEX cloud_jobs_due_accounts"_s);
        db.exec(u"DROP TABLE bounded_tables"_s);
        db.exec(u"DROP INDEX refresh_tokens_sign_in"_s);
        db.exec(u"DROP INDEX sign_ins_revoked"_s);
        db.exec(u"ALTER TABLE analytics_events DROP COLUMN bytes"_s);
        db.exec(u"ALTER TABLE feedback DROP COLUMN bytes"_s);
        db.exec(u"DROP INDEX analytics_events_age"_s);
        db.exec(u"DROP INDEX feedback_age"_s);
        db.exec(u"DROP TABLE account_usage"_s);
        db.exec(u"ALTER TABLE cloud_jobs DROP COLUMN scheduled_at"_s);
        db.exec(u"ALTER TABLE refresh_tokens DROP COLUMN used_at"_s);
        db.exec(u"ALTER TABLE telegram_bots DROP COLUMN time_zone"_s);
        db.exec(u"ALTER TABLE telegram_proposals DROP COLUMN import_claim"_s);
        db.exec(u"ALTER TABLE telegram_proposals DROP COLUMN import_sign_in"_s);
        db.exec(u"ALTER TABLE telegram_proposals DROP COLUMN import_made"_s);
        db.exec(u"ALTER TABLE users DROP COLUMN confirmation_due"_s);
        db.exec(u"ALTER TABLE handoffs DROP COLUMN exchange_until"_s);
        db.exec(u"DELETE FROM schema_version WHERE version >= 5"_s);
    }
    m_server.reset();
    m_server = startServer();

    Database &db = m_server->database();
    const int jobs = db.scalar(u"SELECT COUNT(*) FROM cloud_jobs"_s)->toInt();
    QVERIFY(jobs >= 2);
    QCOMPARE(db.scalar(u"SELECT COUNT(*) FROM cloud_jobs j JOIN cloud_posts p ON p.user_id = j.user_id "
                       u"AND p.id = j.post_id WHERE j.scheduled_at = p.scheduled_at"_s)
                 ->toInt(),
             jobs);
    if (driver == u"sqlite") {
        // The claim walks the index in due order: no scan of the pending jobs, no sort.
        QStringList plan;
        QSqlQuery rows = db.exec(u"EXPLAIN QUERY PLAN "_s + PublishingLoop::claimQuery, {qint64(0), qint64(0)});
        while (rows.next())
            plan << rows.value(3).toString();
        QVERIFY2(plan.join(u'\n').contains(u"USING INDEX cloud_jobs_claim (state=? AND scheduled_at<?)"_s),
                 qPrintable(plan.join(u'\n')));
        QVERIFY2(!plan.join(u'\n').contains(u"TEMP B-TREE"_s), qPrintable(plan.join(u'\n')));
    } else {
        QVERIFY(db.scalar(u"SELECT indexname FROM pg_indexes WHERE indexname = 'cloud_jobs_claim'"_s));
    }

    m_clockOffset = 700;
    QCOMPARE(publish(*m_server), 1);
    QCOMPARE(m_linkedIn->posts().size(), 1);
    m_clockOffset = 3100;
    QCOMPARE(publish(*m_server), 1);
    QCOMPARE(m_x->posts().size(), 1);
}

void tst_CloudPublishing::killedServerProcessLeavesNoJobTwiceNorLost()
{
    constexpr int posts = 10;
    for (int i = 0; i < posts; ++i)
        makePost({SocialPlatform::x})->setBody(u"Ouverture n°%1"_s.arg(i));
    sync();
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    // Due now on the real clock, the one the server process goes by.
    const qint64 due = QDateTime::currentMSecsSinceEpoch() - 1000;
    m_server->database().exec(u"UPDATE cloud_posts SET scheduled_at = ?"_s, {due});
    m_server->database().exec(u"UPDATE cloud_jobs SET scheduled_at = ?"_s, {due});

    // X takes five posts; the sixth request is left unanswered, and the process is killed while it waits.
    QStringList sent;
    m_x->server().route("POST", u"/2/tweets"_s).handle([&sent](const FakeRequest &request) {
        sent << QJsonDocument::fromJson(request.body).object().value(u"text"_s).toString();
        const FakeResponse created = FakeResponse::json(
            QJsonObject{{u"data"_s, QJsonObject{{u"id"_s, u"%1"_s.arg(sent.size())}}}}, 201);
        return sent.size() == 6 ? created.heldBack() : created;
    });
    const ServerConfig base = config();
    const auto url = [](const QUrl &address) { return address.toString(); };
    QJsonObject apps;
    for (auto it = base.apps.cbegin(); it != base.apps.cend(); ++it)
        apps.insert(it.key(), QJsonObject{{u"clientId"_s, it->clientId},
                                          {u"clientSecret"_s, it->clientSecret},
                                          {u"apiBase"_s, url(it->apiBase)},
                                          {u"authorize"_s, url(it->authorize)}});
    QJsonObject settings = backendProcessSettings(base);
    settings.insert(u"publicUrl"_s, m_server->publicUrl().toString());
    settings.insert(u"publishing"_s,
                    QJsonObject{{u"intervalSeconds"_s, 1},
                                {u"leaseSeconds"_s, 10},
                                {u"apis"_s, QJsonObject{{u"graph"_s, url(base.publishing.graph)},
                                                        {u"graphVideo"_s, url(base.publishing.graphVideo)},
                                                        {u"linkedin"_s, url(base.publishing.linkedIn)},
                                                        {u"x"_s, url(base.publishing.x)},
                                                        {u"tiktok"_s, url(base.publishing.tiktok)}}}});
    settings.insert(u"apps"_s, apps);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_LOGGING_RULES"_s, u"vesko.server.requests.info=false"_s);
    process.setProcessEnvironment(environment);
    QVERIFY2(startBackendProcess(process, m_dir->filePath(u"process.conf"_s), settings),
             qPrintable(process.errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(m_x->server().heldCount() == 1, qPrintable(QString::fromUtf8(process.readAll())), 120000);
    process.kill();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(m_server->database()
                 .scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE state = 'processing' AND platform = 'x'"_s)
                 ->toInt(),
             1);

    // Another instance, once the lease lapsed: the job in flight reads unknown and is never sent again; the others
    // go out once each.
    m_clockOffset = 60;
    QCOMPARE(publish(*m_server), posts - 6);
    QCOMPARE(publish(*m_server), 0);
    QCOMPARE(sent.size(), posts);
    QCOMPARE(QSet<QString>(sent.cbegin(), sent.cend()).size(), posts);
    QSqlQuery jobs = m_server->database().exec(u"SELECT state, error, text FROM cloud_jobs WHERE platform = 'x'"_s);
    int published = 0;
    int unknown = 0;
    while (jobs.next()) {
        if (jobs.value(0).toString() == u"published")
            ++published;
        else if (jobs.value(0).toString() == u"failed" && jobs.value(1).toString() == publication::unknownOutcomeText())
            ++unknown;
        QCOMPARE(sent.count(jobs.value(2).toString()), 1);
    }
    QCOMPARE(published, posts - 1);
    QCOMPARE(unknown, 1);
}

void tst_CloudPublishing::twoInstancesPublishEachPostOnce()
{
    QFETCH_GLOBAL(QString, driver);
    if (driver != u"postgresql")
        QSKIP("several instances share one PostgreSQL database");
    const QList<SocialPlatform> all = SocialPlatforms::selectable();
    for (int i = 0; i < 200; ++i)
        makePost(all);
    TaskGroup mirroring;
    mirroring.start(m_cloud->syncAll(*m_context));
    QVERIFY(mirroring.wait(600000));
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    std::unique_ptr<BackendServer> other = startServer();
    m_clockOffset = 700;
    TaskGroup running;
    const auto first = running.start(m_server->publishingLoop()->runOnce());
    const auto second = running.start(other->publishingLoop()->runOnce());
    // Meanwhile the desktop pushes every post again.
    for (Post *post : m_context->fetch<Post>())
        post->setTitle(post->title() + u" !"_s);
    running.start(m_cloud->syncAll(*m_context));
    QVERIFY(running.wait(600000));
    QVERIFY2(running.errors().isEmpty(), qPrintable(running.errors().join(u'\n')));
    QVERIFY2(!m_cloud->lastError(), qPrintable(m_cloud->lastError().value_or(QString())));
    QCOMPARE(first->value() + second->value(), 1000);
    QVERIFY(first->value() > 0 && second->value() > 0);

    // Each post's text went out once per network: the messages carry the post's own title-free text, so the
    // published identifiers are counted per network instead.
    QCOMPARE(m_graph->publications().size(), 400);
    QCOMPARE(m_linkedIn->posts().size(), 200);
    QCOMPARE(m_x->posts().size(), 200);
    QCOMPARE(m_tiktok->published.size(), 200);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE state = 'published'"_s)->toInt(),
             1000);
}

VESKO_TEST_MAIN(tst_CloudPublishing)
#include "tst_CloudPublishing.moc"
