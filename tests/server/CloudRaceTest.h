#pragma once
// CloudSchedulerTest with what the tests of answers that come late, lost or never share: a post the server finished
// and left waiting for the user's answer, the two ways of putting it back on the server (« Publier à nouveau » on an
// unknown outcome, « Publier maintenant » on a post the server keeps), the user's take-backs, the quit, the restart
// of the application over what it left on disk, and the outcome every row checks on the server's own pass.
#include "CloudSchedulerTest.h"
#include "TaskGroup.h"
#include "app/ApplicationQuit.h"
#include "app/QuitTakeBacks.h"
#include "publishing/cloud/CloudOutcomeAnswer.h"
#include "publishing/platforms/PublicationText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vesko::test {

// What a post says once the answer to « Publier à nouveau » was lost after the request may have reached the server.
inline const QString kPutBackMayHaveBeenTakenText = putBackUnknownText;
// What it says when the request never left: the answer was not taken, and that is true.
inline const QString kPutBackNotTakenText = u"Le serveur VeskoDesk n'a pas pu être joint : ta réponse n'a pas été "
                                            u"prise en compte. Réessaie dans un moment."_s;

class CloudRaceTest : public CloudSchedulerTest {
protected:
    // How the user puts a finished post back on the server: "publish again" (« Publier à nouveau », LinkedIn's outcome
    // unknown) or "publish now" (« Publier maintenant » on a post the server keeps: LinkedIn's outcome unknown,
    // Facebook refused, which the server sends again).
    static bool isPublishAgain(const QString &putBack) { return putBack == u"publish again"; }
    static QString putBackPlatform(const QString &putBack)
    {
        return isPublishAgain(putBack) ? u"linkedin"_s : u"facebook"_s;
    }

    // A post mirrored, finished by the server as `putBack` needs it, and its states pulled: it waits for the user.
    Post *finishedPost(const QString &putBack)
    {
        Post *post = makePost(isPublishAgain(putBack) ? QList{SocialPlatform::linkedin}
                                                      : QList{SocialPlatform::linkedin, SocialPlatform::facebook});
        sync();
        if (!post->cloudSyncedAt())
            qFatal("the post was not mirrored");
        endJob(u"linkedin"_s, publication::unknownOutcomeText());
        if (!isPublishAgain(putBack))
            endJob(u"facebook"_s, u"Le réseau a refusé la publication : (#200) Permissions error"_s);
        sync();
        return post;
    }
    void endJob(const QString &platform, const QString &error)
    {
        m_server->database().exec(u"UPDATE cloud_jobs SET state = 'failed', error = ? WHERE platform = ?"_s,
                                  {error, platform});
    }
    // The user's answer, through the scheduler as the post's sheet sends it.
    QCoro::Task<> putBack(const QString &putBack, const PersistentIdentifier &postID)
    {
        if (isPublishAgain(putBack))
            return m_scheduler->settleUnknownOutcome(postID, SocialPlatform::linkedin,
                                                     UnknownOutcomeAnswer::publishAgain);
        return m_scheduler->publishNow(postID);
    }
    // « Déjà publié » on LinkedIn's unknown outcome.
    QCoro::Task<> answerAlreadyPublished(const PersistentIdentifier &postID)
    {
        return m_scheduler->settleUnknownOutcome(postID, SocialPlatform::linkedin,
                                                 UnknownOutcomeAnswer::alreadyPublished);
    }

    // `times` requests of `method` on a path ending with `path` meet `fault`.
    void addFault(const QByteArray &method, const QString &path, FaultProxy::Fault fault, int delayMs = 0,
                  int times = 1, int status = 503)
    {
        FaultProxy::Rule rule;
        rule.method = method;
        rule.pathEnding = path;
        rule.fault = fault;
        rule.delay = std::chrono::milliseconds(delayMs);
        rule.times = times;
        rule.status = status;
        m_proxy->addRule(rule);
    }
    // `count` upcoming LinkedIn posts, « Lancement 1 », « Lancement 2 »…, mirrored by one run.
    QList<Post *> mirroredPosts(int count)
    {
        QList<Post *> made;
        for (int i = 1; i <= count; ++i) {
            Post *post = makePost({SocialPlatform::linkedin});
            post->setTitle(u"Lancement %1"_s.arg(i));
            made.append(post);
        }
        sync();
        return made;
    }
    // Every answer of the server comes `delayMs` late.
    void delayEveryAnswer(int delayMs)
    {
        for (const QByteArray &method : {"GET"_ba, "POST"_ba, "DELETE"_ba, "PATCH"_ba, "PUT"_ba})
            addFault(method, QString(), FaultProxy::Fault::delayAnswer, delayMs, 100000);
    }

    // How long the sign-outs and switch-offs over a slow network ask for confirmations (their bound adds the room for
    // the last answers), and how late every answer comes there: each withdrawal is answered well within the bound,
    // with room for a machine whose cores are all busy under the sanitizers.
    static constexpr std::chrono::milliseconds kSlowNetworkConfirmFor{18000};
    static constexpr int kSlowAnswerMs = 6000;
    // Every answer comes kSlowAnswerMs late, and the pull of states that follows the withdrawals far past the bound:
    // only each withdrawal's own answer can confirm it.
    void slowNetwork()
    {
        addFault("GET"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::delayAnswer,
                 int(3 * kSlowNetworkConfirmFor.count()), 100000);
        delayEveryAnswer(kSlowAnswerMs);
    }
    // The next matching request is carried out by the server, its answer held until releaseHeld(): returns once the
    // server answered it.
    void waitForHeldAnswer(int count = 1) { QTRY_VERIFY_WITH_TIMEOUT(m_proxy->heldAnswers() >= count, 60000); }

    static QString titleOf(bool deleted) { return deleted ? CloudPublishing::deletedPostTitle : u"« Lancement »"_s; }
    // Deleted, or put back to draft; no run of the mirror follows.
    void takeBack(Post *post, bool deleted)
    {
        if (deleted)
            m_context->deleteObject(post);
        else
            post->setStatus(PostStatus::draft);
    }

    // The user quits `afterMs` after the last thing they did: the application's own wait for the take-backs, then
    // the application closes (its cloud service and scheduler gone; requests still on their way arrive to no one).
    QuitUnconfirmed quitAfter(int afterMs)
    {
        if (afterMs > 0)
            QTest::qWait(afterMs);
        const QuitUnconfirmed unconfirmed = QCoro::waitFor(
            takeBacksBeforeQuit(*m_cloud, *m_context, ApplicationQuit::defaultBound));
        closeApplication();
        return unconfirmed;
    }
    void closeApplication()
    {
        m_scheduler->setCloud(nullptr);
        m_scheduler.reset();
        m_cloud.reset();
    }
    // The application starts again on what it left on disk: a new cloud service and scheduler over the same settings
    // and store, with the same session.
    void restartApplication()
    {
        if (m_scheduler)
            m_scheduler->setCloud(nullptr);
        m_scheduler.reset();
        m_cloud = std::make_unique<CloudPublishingService>(*m_settings, *m_keychain);
        m_cloud->setAccount(m_account.get());
        m_cloud->setContext(m_context.get());
        m_scheduler = std::make_unique<PublishScheduler>(*m_publisher, *m_settings);
        m_scheduler->setContext(m_context.get());
        m_scheduler->setCloud(m_cloud.get());
        m_scheduler->setBackendSource([this] { return m_services.supabase.get(); });
    }
    // Another pass of the scheduler while the application stays open, then its take-backs given their time.
    void anotherPass()
    {
        settle(m_scheduler->syncNow(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_cloud->isTakingBack(), 60000);
    }

    // The server's own publishing pass after the post's date.
    void serverPassAfterTheDate()
    {
        m_clockOffset = 700;
        publish(*m_server);
    }
    // Publications the server sent, on Facebook and LinkedIn.
    qsizetype sentByServer() const { return m_graph->publications().size() + m_linkedIn->posts().size(); }
    bool serverHoldsPending(const QString &cloudID) const
    {
        return m_server->database()
                   .scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE post_id = ? AND state = 'pending'"_s, {cloudID})
                   ->toInt()
               > 0;
    }
    // The held ledger as stored in the settings file.
    QStringList storedHeldIDs() const
    {
        return QJsonDocument::fromJson(m_settings->value(CloudHeldPosts::settingsKey).toString().toUtf8())
            .object()
            .keys();
    }
    // What is wrong once the server's pass after the date ran, or nothing: a post the user took back is published by
    // the server only when the quit named it, and nothing is published twice.
    QString takenBackFault(const QStringList &named, const QString &title) const
    {
        if (sentByServer() > 0 && !named.contains(title))
            return u"the server published %1, which the quit did not name (named: %2)"_s.arg(title,
                                                                                             named.join(u", "_s));
        if (sentByServer() + m_localCalls.size() > 1)
            return u"published %1 times (%2 by the server)"_s.arg(sentByServer() + m_localCalls.size())
                .arg(sentByServer());
        return {};
    }
    static PostVariant *variantOn(const Post &post, SocialPlatform platform)
    {
        return post.variants().at(SocialPlatforms::selectable().indexOf(platform));
    }
};

} // namespace vesko::test
