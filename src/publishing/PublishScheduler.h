#pragma once
// The one long-running loop of the application: it wakes at once, then every 30 s (and right after the computer
// wakes from sleep), and publishes, one after another, every scheduled post whose time has come. On odd passes it
// also starts the cloud step beside the pass: the Telegram proposals come in, then the cloud mirror is brought up to
// date. The pass never waits for it, so what is due here leaves whatever the backend does; one step runs at a time.
// What it changed (a withdrawal confirmed, a proposal imported) is published as soon as it ends when no pass runs
// then; a pass running then may have listed what is due before the step ended, and what it missed waits for the next
// pass, one interval later. isSyncing tells the window that a step runs or that a synchronisation asked for waits for
// one. Every "Publier maintenant" of the interface goes through publishNow().
//
// A post is never sent twice at once: the scheduler keeps the set of posts in flight; publishNow() on a post in it
// returns at once, and a pass re-checks just before each post that it is still scheduled, due and not in flight.
// isPublishing is true while any publication runs. The scheduler owns its loop: destroying it ends the loop, and
// no pass resumes on a destroyed scheduler. A pass that throws is logged and written to the journal, and the next
// pass is armed all the same. When the save after a publication fails, the pass stops, and later passes send
// nothing until a save succeeds again. A pass or a publication first waits, without blocking, for the rows the store
// still reads in the background, and does nothing on a store whose opening was refused. Main thread only.
#include "model/SocialPlatform.h"
#include "model/store/PersistentIdentifier.h"
#include "publishing/PublishingCollaborators.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>

namespace vesko {

class CloudPublishing;
class LaunchAtLogin;
class ModelContext;
class Post;
class ProposalImport;
class Settings;
class SocialPublisher;
class SupabaseClient;

class PublishScheduler : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPublishing READ isPublishing NOTIFY isPublishingChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QDateTime lastRun READ lastRun NOTIFY lastRunChanged)
    Q_PROPERTY(int ticks READ ticks NOTIFY ticksChanged)

public:
    struct Event {
        QUuid id;
        QDateTime date;
        QString title;
        bool success = false;
        QString detail;
    };

    static inline const QString autoPublishingKey = QStringLiteral("vesko.publishing.auto");
    static constexpr std::chrono::milliseconds defaultInterval{30'000};
    static constexpr int journalSize = 20;

    // Records a usage event; returns at once.
    using UsageEventSink = std::function<void(const QString &, const QMap<QString, QString> &)>;
    // The backend client of the signed-in account, or null (local account).
    using BackendSource = std::function<SupabaseClient *()>;

    // `publisher` and `settings` must outlive the scheduler.
    PublishScheduler(SocialPublisher &publisher, Settings &settings, QObject *parent = nullptr);
    ~PublishScheduler() override;

    // Start-up wiring, before start().
    void setContext(ModelContext *context);
    void setBackendSource(BackendSource source) { m_backend = std::move(source); }
    void setUsageEvents(UsageEventSink sink) { m_usageEvents = std::move(sink); }
    void setCloud(CloudPublishing *cloud);
    void setProposalImport(ProposalImport *telegram);
    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }

    // Starts the loop once: the first pass runs at once. A second call does nothing and returns false.
    bool start();
    bool isRunning() const { return m_started; }
    // Runs a pass now unless one is running (the computer woke up).
    void wake();
    // The application is ending: from now on no pass is armed and no publication starts (publishNow() returns at
    // once); one already running goes on to its end. Not undone.
    void stopDispatching();

    // One pass as the loop runs it; resolves once the pass and the cloud step on its way, if any, ended.
    QCoro::Task<> tick();
    // "Synchroniser": waits for the cloud step on its way, then, whatever the pass count, imports the Telegram
    // proposals and brings the cloud mirror up to date (with the cloud switched off: the outcomes of the posts the
    // backend kept), then, after the pass that is running, publishes as an ordinary pass does. Counts as a pass. A
    // call made once the last one's step started syncs again, after it; calls made while one already waits for the
    // step on its way join that one (its step starts after each of them) and resolve with it, so that pressing again
    // behind a step the server holds piles nothing up. The loop's passes go on meanwhile. Never throws.
    QCoro::Task<> syncNow();
    // Publishes the post now without the given platforms. Returns at once when the post is already being
    // published. A post in flight is never pushed to the cloud; a push request of it already on its way is waited
    // for, and a post the backend may hold is taken back from it first (or not sent here at all). Never throws.
    QCoro::Task<> publishNow(PersistentIdentifier postID, QSet<SocialPlatform> excluded = {});
    // The user's answer for the post's variant on `platform` whose outcome is unknown. "Déjà publié" marks it
    // published without any request; "Publier à nouveau" sends it once more: from here through publishNow(), or,
    // when the backend holds the post, by the backend (asked here, never sent from this computer; once it took the
    // answer the post is at once its to publish: scheduled, its variant pending, its lastError saying so). When the
    // backend does not take the answer the variant keeps waiting and the post's lastError says why. A variant that no
    // longer waits for the user is left as it is. Never throws.
    QCoro::Task<> settleUnknownOutcome(PersistentIdentifier postID, SocialPlatform platform,
                                       UnknownOutcomeAnswer answer);

    bool isPublishing() const { return m_publishingCount > 0; }
    // True while a cloud step is on its way (the Telegram import included, and after the loop's step the publication
    // of what it changed) and while a syncNow() waits to run one: what the window shows as syncing ("Synchroniser"
    // disabled, the cloud badge pulsing), since a press then could only wait. The cloud service's own isSyncing covers
    // its run alone, and guards it.
    bool isSyncing() const { return m_cloudStepRunning || m_syncAsked; }
    bool isInFlight(const PersistentIdentifier &postID) const { return m_inFlight.contains(postID); }
    // True while some post of the project is being published.
    bool isProjectPublishing(const PersistentIdentifier &projectID) const;
    QDateTime lastRun() const { return m_lastRun; }
    const QList<Event> &recentEvents() const { return m_recentEvents; }
    int ticks() const { return m_ticks; }
    bool isAutoPublishingEnabled() const;
    // The publishing page's launch-at-login switch. setLaunchAtLogin throws LaunchAtLoginError, with nothing
    // changed, when the autostart entry cannot be written or removed.
    void setLaunchAtLoginEntry(LaunchAtLogin *entry) { m_launchAtLogin = entry; }
    bool isLaunchAtLoginEnabled() const;
    void setLaunchAtLogin(bool enabled);

    // Resolves once every publication in flight has ended, or after `limit`; true when none is left.
    QCoro::Task<bool> waitForPublications(std::chrono::milliseconds limit);

Q_SIGNALS:
    void isPublishingChanged();
    void isSyncingChanged();
    void lastRunChanged();
    void recentEventsChanged();
    void ticksChanged();
    void inFlightChanged();
    // A pass ended (the loop's, syncNow's, or the publication of what a cloud step changed).
    void passEnded();
    // The cloud step on its way ended, and what it changed was published.
    void cloudStepEnded();

private:
    void scheduleNextPass(std::chrono::milliseconds delay);
    // Waits for every row the store reads in the background; true when the store may be acted on (its opening
    // was not refused) and the scheduler is still there.
    QCoro::Task<bool> storeReady();
    void runPass();
    // Runs `work` to its end without throwing: a failure is logged and written to the journal.
    QCoro::Task<> guarded(QCoro::Task<> work);
    // Counts the pass, starts the cloud step beside it on odd passes unless `synced` (syncNow ran one just before),
    // and publishes what is due.
    QCoro::Task<> pass(bool synced);
    QCoro::Task<> publishDue();
    // The Telegram proposals, then the cloud mirror (switched off: the kept posts' outcomes). Never holds a pass.
    QCoro::Task<> cloudStep();
    // Starts the cloud step unless one is on its way, and returns at once; once it ended, what is due is published
    // unless a pass is doing it.
    void startCloudStepBeside();
    QCoro::Task<> cloudStepBeside();
    // Each sets its flag and tells whether isSyncing changed.
    void setCloudStepRunning(bool running);
    void setSyncAsked(std::shared_ptr<bool> asked);
    void addEvent(Event event);
    void setLastRun(const QDateTime &when);
    void record(const Post &post);
    void endPublication(const PersistentIdentifier &postID);

    SocialPublisher &m_publisher;
    Settings &m_settings;
    ModelContext *m_context = nullptr;
    LaunchAtLogin *m_launchAtLogin = nullptr;
    BackendSource m_backend;
    UsageEventSink m_usageEvents;
    QPointer<CloudPublishing> m_cloud;
    QPointer<ProposalImport> m_telegram;
    std::chrono::milliseconds m_interval = defaultInterval;
    QTimer m_timer;
    bool m_started = false;
    bool m_passRunning = false;
    // Set while a cloud step is on its way (the loop's, with what follows it, or syncNow's).
    bool m_cloudStepRunning = false;
    // Set while a syncNow() waits for the step on its way; the flag it points to is set once that call's sync ended,
    // so that the calls joining it resolve with it.
    std::shared_ptr<bool> m_syncAsked;
    bool m_dispatchStopped = false;
    // The save after the last publication failed: passes send nothing until the store saves again.
    bool m_savesFailing = false;
    int m_publishingCount = 0;
    QSet<PersistentIdentifier> m_inFlight;
    QHash<PersistentIdentifier, PersistentIdentifier> m_projectOfInFlight;
    QDateTime m_lastRun;
    QList<Event> m_recentEvents;
    int m_ticks = 0;
};

} // namespace vesko
