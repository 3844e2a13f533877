#include "publishing/PublishScheduler.h"

#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "model/store/ReasonSentence.h"
#include "publishing/AutoVisualSetting.h"
#include "publishing/CloudPlatforms.h"
#include "publishing/LaunchAtLogin.h"
#include "publishing/PublishingCollaborators.h"
#include "publishing/PublishingLog.h"
#include "publishing/SocialPublisher.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QPromise>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

bool hasPendingOutsideCloud(const Post &post)
{
    for (const PostVariant *variant : post.variants()) {
        if (variant->isEnabled() && !cloudPlatforms().contains(variant->platform())
            && variant->publishStateRaw() == u"pending")
            return true;
    }
    return false;
}

// What the journal says of an exception that carries no French text of its own.
QString unexpectedFailureText()
{
    return u"une erreur interne inattendue est survenue"_s;
}

} // namespace

PublishScheduler::PublishScheduler(SocialPublisher &publisher, Settings &settings, QObject *parent)
    : QObject(parent)
    , m_publisher(publisher)
    , m_settings(settings)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PublishScheduler::runPass);
}

PublishScheduler::~PublishScheduler() = default;

void PublishScheduler::setContext(ModelContext *context)
{
    m_context = context;
}

void PublishScheduler::setCloud(CloudPublishing *cloud)
{
    m_cloud = cloud;
    if (!cloud)
        return;
    // The mirror never pushes a post this computer is publishing.
    cloud->setLocalPublications([self = QPointer<PublishScheduler>(this)](const PersistentIdentifier &postID) {
        return self && self->isInFlight(postID);
    });
}

void PublishScheduler::setProposalImport(ProposalImport *telegram)
{
    m_telegram = telegram;
}

bool PublishScheduler::start()
{
    if (m_started)
        return false;
    m_started = true;
    scheduleNextPass(std::chrono::milliseconds(0));
    return true;
}

void PublishScheduler::wake()
{
    if (!m_started || m_passRunning)
        return;
    m_timer.stop();
    runPass();
}

void PublishScheduler::stopDispatching()
{
    m_dispatchStopped = true;
    m_timer.stop();
}

void PublishScheduler::scheduleNextPass(std::chrono::milliseconds delay)
{
    if (!m_dispatchStopped)
        m_timer.start(delay);
}

void PublishScheduler::runPass()
{
    if (m_dispatchStopped)
        return;
    if (m_passRunning) {
        // A synchronisation asked for by the user is running: this pass is not needed, the loop goes on.
        if (m_started)
            scheduleNextPass(m_interval);
        return;
    }
    m_passRunning = true;
    // The callback runs only while the scheduler exists: destroying it ends the loop.
    QCoro::connect(guarded(pass(false)), this, [this] {
        m_passRunning = false;
        Q_EMIT passEnded();
        scheduleNextPass(m_interval);
    });
}

QCoro::Task<> PublishScheduler::syncNow()
{
    QPointer<PublishScheduler> self(this);
    if (const std::shared_ptr<bool> joined = m_syncAsked) {
        // The call already waiting syncs after this one too: a second step behind it would add nothing.
        while (self && !*joined)
            co_await qCoro(this, &PublishScheduler::passEnded);
        co_return;
    }
    const auto ended = std::make_shared<bool>(false);
    // One cloud step at a time: a press waits for the one on its way, then runs its own.
    if (m_cloudStepRunning)
        setSyncAsked(ended);
    while (self && m_cloudStepRunning)
        co_await qCoro(this, &PublishScheduler::cloudStepEnded);
    if (!self)
        co_return;
    // Taken over with no suspension between, so that the window never sees the sync stop in between.
    setCloudStepRunning(true);
    if (m_syncAsked == ended)
        setSyncAsked(nullptr);
    co_await guarded(cloudStep());
    if (!self)
        co_return;
    setCloudStepRunning(false);
    Q_EMIT cloudStepEnded();
    // Queued behind the pass that runs (the loop's or an earlier press): one pass at a time.
    while (self && m_passRunning)
        co_await qCoro(this, &PublishScheduler::passEnded);
    if (!self)
        co_return;
    m_passRunning = true;
    co_await guarded(pass(true));
    if (!self)
        co_return;
    m_passRunning = false;
    *ended = true;
    Q_EMIT passEnded();
}

void PublishScheduler::setCloudStepRunning(bool running)
{
    const bool was = isSyncing();
    m_cloudStepRunning = running;
    if (isSyncing() != was)
        Q_EMIT isSyncingChanged();
}

void PublishScheduler::setSyncAsked(std::shared_ptr<bool> asked)
{
    const bool was = isSyncing();
    m_syncAsked = std::move(asked);
    if (isSyncing() != was)
        Q_EMIT isSyncingChanged();
}

QCoro::Task<> PublishScheduler::guarded(QCoro::Task<> work)
{
    QPointer<PublishScheduler> self(this);
    QString failure;
    try {
        co_await std::move(work);
    } catch (const Error &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        // A library's own English text is for the log; the journal says what the user can rely on.
        qCWarning(lcPublishing) << "a publishing pass stopped on an unexpected exception:" << e.what();
        failure = unexpectedFailureText();
    } catch (...) {
        qCWarning(lcPublishing) << "a publishing pass stopped on an unknown exception";
        failure = unexpectedFailureText();
    }
    // A pass that fails must not end the loop: the next one is armed all the same.
    if (!self || failure.isNull())
        co_return;
    qCWarning(lcPublishing) << "a publishing pass failed:" << failure;
    Event event;
    event.id = QUuid::createUuid();
    event.date = QDateTime::currentDateTimeUtc();
    event.title = u"Vérification des publications"_s;
    event.detail = withReason(u"La vérification des publications programmées s'est interrompue : "_s, failure,
                              u"Elle reprendra au prochain passage."_s);
    addEvent(std::move(event));
}

bool PublishScheduler::isAutoPublishingEnabled() const
{
    return storedBoolOrTrue(m_settings, autoPublishingKey);
}

bool PublishScheduler::isLaunchAtLoginEnabled() const
{
    if (m_launchAtLogin)
        return m_launchAtLogin->isEnabled();
    return LaunchAtLogin().isEnabled();
}

void PublishScheduler::setLaunchAtLogin(bool enabled)
{
    if (m_launchAtLogin) {
        m_launchAtLogin->setEnabled(enabled);
        return;
    }
    LaunchAtLogin().setEnabled(enabled);
}

bool PublishScheduler::isProjectPublishing(const PersistentIdentifier &projectID) const
{
    for (auto it = m_projectOfInFlight.cbegin(); it != m_projectOfInFlight.cend(); ++it) {
        if (it.value() == projectID)
            return true;
    }
    return false;
}

void PublishScheduler::setLastRun(const QDateTime &when)
{
    if (m_lastRun == when)
        return;
    m_lastRun = when;
    Q_EMIT lastRunChanged();
}

QCoro::Task<> PublishScheduler::tick()
{
    QPointer<PublishScheduler> self(this);
    co_await pass(false);
    while (self && m_cloudStepRunning)
        co_await qCoro(this, &PublishScheduler::cloudStepEnded);
}

QCoro::Task<bool> PublishScheduler::storeReady()
{
    QPointer<PublishScheduler> self(this);
    QPointer<ModelContext> context(m_context);
    if (!context)
        co_return false;
    if (!context->allRowsLoaded()) {
        // Resolved by the store once the rows are in, or cancelled with the store.
        auto loaded = std::make_shared<QPromise<void>>();
        QFuture<void> arrived = loaded->future();
        loaded->start();
        context->whenAllRowsLoaded([loaded] { loaded->finish(); });
        co_await arrived;
        if (!self || !context)
            co_return false;
    }
    co_return !context->refusal().has_value();
}

QCoro::Task<> PublishScheduler::pass(bool synced)
{
    QPointer<PublishScheduler> self(this);
    // A store whose opening was refused (its rows are not all there) is not acted on: no pass, no sync.
    if (!m_context || !co_await storeReady() || !self)
        co_return;
    ++m_ticks;
    Q_EMIT ticksChanged();

    // Before anything else: a post the user took back, the application quit before its withdrawal left, is taken
    // back from the backend now, cloud on or off. Beside the pass: what is due here never waits for the backend to
    // answer, and a post whose withdrawal it has not confirmed is not sent from here either way.
    if (QPointer<CloudPublishing> cloud = m_cloud)
        QCoro::connect(cloud->withdrawTakenBack(*m_context), cloud.data(), [] {});
    // Beside the pass too, for the same reason. What the backend may hold is never sent from here meanwhile: a copy
    // is held before any request that may put it there leaves, a post imported as the backend's comes in marked so,
    // and a post being published here is never pushed.
    if (!synced && m_ticks % 2 == 1)
        startCloudStepBeside();
    co_await publishDue();
}

void PublishScheduler::startCloudStepBeside()
{
    if (m_cloudStepRunning)
        return;
    setCloudStepRunning(true);
    QCoro::connect(cloudStepBeside(), this, [] {});
}

QCoro::Task<> PublishScheduler::cloudStepBeside()
{
    QPointer<PublishScheduler> self(this);
    co_await guarded(cloudStep());
    if (!self)
        co_return;
    // What the step changed (a withdrawal confirmed, a proposal imported) does not wait for the next pass. A pass
    // running now may have listed what is due before the step ended: what it missed waits for the next pass.
    if (!m_passRunning && !m_dispatchStopped) {
        m_passRunning = true;
        co_await guarded(publishDue());
        if (!self)
            co_return;
        m_passRunning = false;
        Q_EMIT passEnded();
    }
    setCloudStepRunning(false);
    Q_EMIT cloudStepEnded();
}

QCoro::Task<> PublishScheduler::cloudStep()
{
    QPointer<PublishScheduler> self(this);
    if (!m_context || !co_await storeReady() || !self)
        co_return;
    // The bot's proposals come in first, whatever the cloud switch says: a post imported as the backend's (kept by
    // it) gets its state from this step's pull.
    if (QPointer<ProposalImport> telegram = m_telegram) {
        co_await telegram->importProposals(*m_context);
        if (!self || !m_context)
            co_return;
    }
    // Switched off, the cloud still publishes the posts it kept (due when the switch went off, or planned from
    // Telegram): only their outcomes come back.
    if (QPointer<CloudPublishing> cloud = m_cloud) {
        if (cloud->isActive())
            co_await cloud->syncAll(*m_context);
        else
            co_await cloud->pullKeptStates(*m_context);
    }
}

QCoro::Task<> PublishScheduler::publishDue()
{
    QPointer<PublishScheduler> self(this);
    if (!m_context)
        co_return;
    if (!isAutoPublishingEnabled() || isPublishing())
        co_return;
    if (m_savesFailing) {
        // The last save failed: while the store cannot write, nothing is sent (the next start would send it
        // again). The pending changes are tried once per pass.
        try {
            m_context->save();
            m_savesFailing = false;
        } catch (const Error &e) {
            qCWarning(lcPublishing) << "publishing waits for the store to save again:" << e.message();
            co_return;
        }
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    setLastRun(now);

    QList<PersistentIdentifier> due;
    for (const Post *post : m_context->fetchMatching<Post>(Post::StatusRaw, u"scheduled"_s)) {
        if (post->isDueBy(now))
            due.append(post->persistentModelID());
    }

    for (const PersistentIdentifier &id : std::as_const(due)) {
        // Checked again just before the post: an earlier publication of this pass, the user or a deletion may
        // have changed it meanwhile.
        const Post *post = m_context->model<Post>(id);
        if (!post || post->statusRaw() != u"scheduled" || !post->isDueBy(now) || m_inFlight.contains(id))
            continue;
        // A post the backend may hold is its to publish, even while the cloud is off here: sending it from this
        // computer too would publish it twice.
        const bool leftToBackend = m_cloud ? m_cloud->isLeftToBackend(*post) : post->cloudSyncedAt().has_value();
        if (!leftToBackend) {
            const QSet<SocialPlatform> nothingLeftOut;
            co_await publishNow(id, nothingLeftOut);
        } else if (hasPendingOutsideCloud(*post)) {
            co_await publishNow(id, cloudPlatforms());
        } else if (Post *left = m_context->model<Post>(id)) {
            const QString text = m_cloud ? m_cloud->leftToBackendText(*left) : CloudPublishing::leftToServerText;
            if (left->lastError() != text)
                left->setLastError(text);
        }
        if (!self || m_savesFailing)
            co_return;
    }
}

QCoro::Task<> PublishScheduler::publishNow(PersistentIdentifier postID, QSet<SocialPlatform> excluded)
{
    QPointer<PublishScheduler> self(this);
    if (!m_context || !co_await storeReady() || !self || m_inFlight.contains(postID) || m_dispatchStopped)
        co_return;
    Post *post = m_context->model<Post>(postID);
    if (!post)
        co_return;
    m_inFlight.insert(postID);
    m_projectOfInFlight.insert(postID, post->project() ? post->project()->persistentModelID() : PersistentIdentifier());
    if (++m_publishingCount == 1)
        Q_EMIT isPublishingChanged();
    Q_EMIT inFlightChanged();

    ModelContext *context = m_context;
    // Now in flight, the post is never pushed again; a push of it already on its way is waited for, so that what
    // it leaves on the backend is taken back below.
    if (QPointer<CloudPublishing> cloud = m_cloud) {
        co_await cloud->waitForPush(postID);
        if (!self)
            co_return;
        post = m_context->model<Post>(postID);
        if (!post) {
            endPublication(postID);
            co_return;
        }
    }
    // A post mirrored to the backend is taken back from it first, or not sent at all: the backend would publish it
    // too.
    const bool sendsCloudPlatforms = !excluded.contains(cloudPlatforms());
    if (sendsCloudPlatforms && (m_cloud ? m_cloud->isLeftToBackend(*post) : post->cloudSyncedAt().has_value())) {
        // Said on the post unless the service writes what the backend does with it instead; a publication from
        // here starts by clearing it.
        post->setLastError(m_cloud ? m_cloud->leftToBackendText(*post) : CloudPublishing::leftToServerText);
        bool reclaimed = false;
        if (QPointer<CloudPublishing> cloud = m_cloud)
            reclaimed = co_await cloud->reclaimForLocalPublishing(*context, postID);
        if (!self)
            co_return;
        if (!reclaimed) {
            endPublication(postID);
            co_return;
        }
    }
    post = m_context->model<Post>(postID);
    if (!post) {
        endPublication(postID);
        co_return;
    }
    // Publishing makes a proposal a real post: "new conversation" must never delete it afterwards.
    post->acceptProposal();
    SupabaseClient *backend = m_backend ? m_backend() : nullptr;
    co_await m_publisher.publish(*context, postID, backend, std::move(excluded));
    if (!self)
        co_return;

    if (Post *published = m_context->model<Post>(postID)) {
        std::optional<QString> notSaved;
        try {
            m_context->save();
        } catch (const Error &e) {
            qCWarning(lcPublishing) << "saving after a publication failed:" << e.message();
            notSaved = e.message();
        }
        record(*published);
        if (notSaved) {
            // The pass stops here and the next ones send nothing until a save succeeds again.
            m_savesFailing = true;
            Event event;
            event.id = QUuid::createUuid();
            event.date = QDateTime::currentDateTimeUtc();
            event.title = u"Enregistrement impossible"_s;
            event.detail = withReason(
                u"Les publications programmées attendent que l'enregistrement fonctionne de nouveau : "_s, *notSaved);
            addEvent(std::move(event));
        }
    }
    endPublication(postID);
}

QCoro::Task<> PublishScheduler::settleUnknownOutcome(PersistentIdentifier postID, SocialPlatform platform,
                                                     UnknownOutcomeAnswer answer)
{
    QPointer<PublishScheduler> self(this);
    // Fetched again after every wait: the variant may have been settled or deleted meanwhile.
    const auto waitingVariant = [this, postID, platform]() -> PostVariant * {
        const Post *post = m_context ? m_context->model<Post>(postID) : nullptr;
        if (!post || m_inFlight.contains(postID))
            return nullptr;
        for (PostVariant *variant : post->variants()) {
            if (variant->platform() == platform && SocialPublisher::awaitsUser(*variant))
                return variant;
        }
        return nullptr;
    };
    if (!co_await storeReady() || !self)
        co_return;
    PostVariant *variant = waitingVariant();
    if (!variant)
        co_return;
    if (QPointer<CloudPublishing> cloud = m_cloud; cloud && cloud->isLeftToBackend(*variant->post())) {
        const BackendAnswer sent = co_await cloud->settleOnBackend(*m_context, postID, platform, answer);
        if (!self)
            co_return;
        // The user decided something newer about the post while the answer was on its way: that decision stands.
        if (sent.result == BackendAnswer::Result::superseded)
            co_return;
        variant = waitingVariant();
        if (!variant)
            co_return;
        if (sent.result != BackendAnswer::Result::taken) {
            variant->post()->setLastError(sent.sentence);
            co_return;
        }
        // The backend sends it again itself: here it waits for the backend's outcome like any mirrored post.
        if (answer == UnknownOutcomeAnswer::alreadyPublished)
            SocialPublisher::markPublishedByUser(*variant);
        else
            SocialPublisher::handBackToBackend(*variant);
        co_return;
    }
    if (answer == UnknownOutcomeAnswer::alreadyPublished) {
        SocialPublisher::markPublishedByUser(*variant);
        co_return;
    }
    SocialPublisher::releaseForRetry(*variant);
    co_await publishNow(postID);
}

void PublishScheduler::endPublication(const PersistentIdentifier &postID)
{
    m_inFlight.remove(postID);
    m_projectOfInFlight.remove(postID);
    Q_EMIT inFlightChanged();
    if (--m_publishingCount == 0)
        Q_EMIT isPublishingChanged();
}

void PublishScheduler::record(const Post &post)
{
    const PostStatus status = post.status();
    const bool success = status == PostStatus::published || status == PostStatus::partial;
    if (success && m_usageEvents) {
        int networks = 0;
        for (const PostVariant *variant : post.variants())
            networks += variant->publishStateRaw() == u"published" ? 1 : 0;
        m_usageEvents(u"post_published"_s, {{u"networks"_s, QString::number(networks)}});
    }
    Event event;
    event.id = QUuid::createUuid();
    event.date = QDateTime::currentDateTimeUtc();
    event.title = post.title().isEmpty() ? u"Sans titre"_s : post.title();
    event.success = success;
    event.detail = status == PostStatus::published ? u"Publié"_s : post.lastError().value_or(QString());
    addEvent(std::move(event));
}

void PublishScheduler::addEvent(Event event)
{
    m_recentEvents.prepend(std::move(event));
    while (m_recentEvents.size() > journalSize)
        m_recentEvents.removeLast();
    Q_EMIT recentEventsChanged();
}

QCoro::Task<bool> PublishScheduler::waitForPublications(std::chrono::milliseconds limit)
{
    QPointer<PublishScheduler> self(this);
    QDeadlineTimer deadline(limit);
    while (self && self->isPublishing() && !deadline.hasExpired()) {
        QTimer step;
        step.setSingleShot(true);
        step.start(std::chrono::milliseconds(std::min<qint64>(deadline.remainingTime(), 50)));
        co_await step;
    }
    co_return self && !self->isPublishing();
}

} // namespace vesko
