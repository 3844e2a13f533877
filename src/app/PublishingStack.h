#pragma once
// The publishing engine as the container builds it: one request sender for the platforms, the Graph and LinkedIn
// clients, the X token keeper (only with a backend), the automatic visual, the publisher and the scheduler, and
// the adapter through which start-up and the windows see the scheduler. Posts left mid-publication by the last
// run are settled when it is built. A pass runs at once when the computer wakes from sleep.
#include "app/SchedulerHooks.h"

#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class AccountStore;
class AutoVisual;
class CloudPublishingService;
class TelegramService;
class HttpClient;
class LinkedInAPIClient;
class MetaGraphClient;
class PublishScheduler;
class SecretStore;
class SleepWatcher;
class XAPIClient;
class Settings;
class SocialPublisher;
class SupabaseClient;
class UsageEvents;
class XServerAuth;

class PublishingStack : public SchedulerHooks {
public:
    // Every argument must outlive the stack; `backend` may be null (no backend configured).
    PublishingStack(ModelContext &store, SecretStore &secrets, Settings &settings, QNetworkAccessManager &network,
                    SupabaseClient *backend, UsageEvents &usage);
    ~PublishingStack() override;

    PublishScheduler &scheduler() const { return *m_scheduler; }
    // The cloud mirror and the Telegram bridge the container built; link() hands them the account store and the
    // scheduler. Either may be null (tests); both must outlive the stack.
    void setCloudServices(CloudPublishingService *cloud, TelegramService *telegram);

    void link(ModelContext &context, AccountStore &account) override;
    bool hasLoop() const override;
    void startLoop() override;
    void stopDispatching() override;
    PublishScheduler *publishScheduler() override { return m_scheduler.get(); }
    bool isProjectPublishing(const PersistentIdentifier &projectID) const override;
    bool isDispatching() const override;

private:
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<MetaGraphClient> m_graph;
    std::unique_ptr<LinkedInAPIClient> m_linkedIn;
    std::unique_ptr<XAPIClient> m_x;
    std::unique_ptr<XServerAuth> m_xAuth;
    std::unique_ptr<AutoVisual> m_autoVisual;
    std::unique_ptr<SocialPublisher> m_publisher;
    std::unique_ptr<PublishScheduler> m_scheduler;
    std::unique_ptr<SleepWatcher> m_sleepWatcher;
    CloudPublishingService *m_cloud = nullptr;
    TelegramService *m_telegram = nullptr;
};

} // namespace vesko
