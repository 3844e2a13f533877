/*
 * Builds the whole publishing engine in the constructor and tears it down in a set order. One
 * HttpClient feeds the Graph, LinkedIn and X clients, whose entry points are wrapped into the
 * SocialPublisher's Clients bundle, and the PublishScheduler drives that publisher. The cloud and
 * Telegram services arrive later through setCloudServices, and link() hands them the account store
 * and the context, so setCloudServices must come first for the scheduler to receive them. The
 * remaining methods only forward to the scheduler.
 */
#include "app/PublishingStack.h"

#include "backend/AccountStore.h"
#include "backend/UsageEvents.h"
#include "backend/http/HttpClient.h"
#include "model/Post.h"
#include "publishing/AutoVisual.h"
#include "publishing/PublishScheduler.h"
#include "publishing/SleepWatcher.h"
#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "publishing/cloud/TelegramService.h"
#include "publishing/platforms/LinkedInAPIClient.h"
#include "publishing/platforms/MetaGraphClient.h"
#include "publishing/platforms/XAPIClient.h"
#include "publishing/platforms/XServerAuth.h"

#include <QPointer>

namespace vesko {

PublishingStack::PublishingStack(ModelContext &store, SecretStore &secrets, Settings &settings,
                                 QNetworkAccessManager &network, SupabaseClient *backend, UsageEvents &usage)
{
    m_http = std::make_unique<HttpClient>(network);
    m_graph = std::make_unique<MetaGraphClient>(*m_http);
    m_linkedIn = std::make_unique<LinkedInAPIClient>(*m_http);
    m_x = std::make_unique<XAPIClient>(*m_http);
    // Without a backend, m_xAuth stays null, and so does clients.xAuth below.
    if (backend)
        m_xAuth = std::make_unique<XServerAuth>(*backend, secrets);
    // The QPointer lets the tracking lambda drop events once the UsageEvents object is destroyed,
    // instead of calling into it.
    QPointer<UsageEvents> events(&usage);
    const auto track = [events](const QString &name, const QMap<QString, QString> &properties) {
        if (events)
            events->trackAnalyticsEvent(name, properties);
    };
    m_autoVisual = std::make_unique<AutoVisual>(settings, track);

    SocialPublisher::Clients clients;
    clients.keychain = &secrets;
    clients.graph = m_graph.get();
    LinkedInAPIClient *linkedIn = m_linkedIn.get();
    // The lambdas capture raw pointers into clients this stack owns; the publisher that holds them
    // is released before those clients.
    clients.linkedIn = [linkedIn](QString author, QString token, QString text, QList<PublishableMedia> media) {
        return linkedIn->post(std::move(author), std::move(token), std::move(text), std::move(media));
    };
    XAPIClient *x = m_x.get();
    clients.x = [x](QString token, QString text, QList<PublishableMedia> media) {
        return x->post(std::move(token), std::move(text), std::move(media));
    };
    clients.xAuth = m_xAuth.get();
    AutoVisual *autoVisual = m_autoVisual.get();
    clients.autoVisual = [autoVisual](ModelContext &context, PersistentIdentifier postID) {
        return autoVisual->drawOffThreadAndAttach(context, std::move(postID));
    };
    // Settings is read on each call, so a later change of the setting counts; an unset key means
    // enabled.
    clients.cloudEnabled = [&settings] { return settings.boolean(CloudPublishingService::enabledKey, true); };
    m_publisher = std::make_unique<SocialPublisher>(clients);

    // What the last run left mid-publication is settled before anything reads the posts, and so before anything is
    // sent again (a publication waits for every row, and comes after).
    store.beforeFirstUse(Post::entityDescriptor(),
                         [&store] { SocialPublisher::recoverInterruptedPublications(store); });

    m_scheduler = std::make_unique<PublishScheduler>(*m_publisher, settings);
    // The scheduler reports through the same guarded lambda as the automatic visual.
    m_scheduler->setUsageEvents(track);
    // Due posts don't wait for the next 30 s after the computer wakes up.
    m_sleepWatcher = std::make_unique<SleepWatcher>();
    // Qt drops this connection when either object is destroyed.
    QObject::connect(m_sleepWatcher.get(), &SleepWatcher::resumed, m_scheduler.get(), &PublishScheduler::wake);
}

PublishingStack::~PublishingStack()
{
    // The scheduler's passes use the publisher and the clients: it goes first.
    m_scheduler.reset();
    // The publisher goes next, before the clients its bundle points into.
    m_publisher.reset();
}

void PublishingStack::setCloudServices(CloudPublishingService *cloud, TelegramService *telegram)
{
    m_cloud = cloud;
    m_telegram = telegram;
    // A null cloud or Telegram service is skipped here and again in link().
    if (m_cloud)
        m_cloud->setAutoVisual(m_autoVisual.get());
    // A copy the import could not take back is held by the cloud service's ledger, wherever the import runs.
    if (m_telegram)
        m_telegram->setCloud(m_cloud);
}

void PublishingStack::link(ModelContext &context, AccountStore &account)
{
    // The context is set even without cloud services; the cloud and the proposal import reach the
    // scheduler only if setCloudServices gave them.
    m_scheduler->setContext(&context);
    if (m_cloud) {
        m_cloud->setAccount(&account);
        m_cloud->setContext(&context);
        m_scheduler->setCloud(m_cloud);
    }
    if (m_telegram) {
        m_telegram->setAccount(&account);
        m_scheduler->setProposalImport(m_telegram);
    }
    // The backend source is asked again each time; it answers null once the account store is gone
    // or has no session.
    QPointer<AccountStore> weak(&account);
    m_scheduler->setBackendSource(
        [weak]() -> SupabaseClient * { return weak && weak->session() ? weak->supabase() : nullptr; });
}

bool PublishingStack::hasLoop() const
{
    return m_scheduler->isRunning();
}

void PublishingStack::startLoop()
{
    m_scheduler->start();
}

void PublishingStack::stopDispatching()
{
    m_scheduler->stopDispatching();
}

bool PublishingStack::isProjectPublishing(const PersistentIdentifier &projectID) const
{
    return m_scheduler->isProjectPublishing(projectID);
}

bool PublishingStack::isDispatching() const
{
    // The scheduler's isPublishing answers whether a publication is running.
    return m_scheduler->isPublishing();
}

} // namespace vesko
