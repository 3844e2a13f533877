#include "app/AppContainer.h"

#include "ai/AIService.h"
#include "app/PublishingStack.h"
#include "app/SchedulerHooks.h"
#include "assistant/AssistantStore.h"
#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "backend/RetryingSecretStore.h"
#include "backend/UsageEvents.h"
#include "model/KeychainStore.h"
#include "model/Post.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "publishing/cloud/TelegramService.h"
#include "publishing/platforms/HandoffRegistry.h"
#include "ui/common/SharedSignOut.h"
#include "ui/onboarding/OnboardingProgress.h"

#include <QNetworkAccessManager>
#include <QPointer>

namespace vesko {

AppContainer::AppContainer(Options options, QObject *parent)
    : QObject(parent)
{
    m_settings = options.settings ? std::make_unique<Settings>(*options.settings) : std::make_unique<Settings>();
    m_network = std::make_unique<QNetworkAccessManager>();
    if (options.secrets) {
        m_secrets = options.secrets;
    } else {
        m_ownedSecrets = std::make_unique<KeychainStore>(KeychainStore::applicationService);
        m_secrets = m_ownedSecrets.get();
    }
    m_backend = std::make_unique<BackendServices>(
        makeBackendServices(SupabaseConfig::load(), *m_secrets, *m_settings, *m_network, options.backendUrl));
    m_account = std::make_unique<AccountStore>(*m_backend, *m_settings);
    m_onboarding = std::make_unique<OnboardingProgress>(*m_settings);
    m_ai = std::make_unique<AIService>(*m_secrets, *m_settings, *m_network);
    m_assistant = std::make_unique<AssistantStore>(*m_settings);
    m_usage = std::make_unique<UsageEvents>(*m_settings, *m_network, m_backend->config, options.backendUrl);
    // Platform tokens live in the keyring store whose failed removals are retried; AI keys in the plain one.
    m_cloud = std::make_unique<CloudPublishingService>(*m_settings, *m_backend->keychain);
    m_telegram = std::make_unique<TelegramService>(*m_settings, *m_secrets);
    QPointer<UsageEvents> events(m_usage.get());
    m_telegram->setUsageEvents([events](const QString &name, const QMap<QString, QString> &properties) {
        if (events)
            events->trackAnalyticsEvent(name, properties);
    });
    m_handoffs = std::make_unique<HandoffRegistry>();

    // Last: every store exists before the file is opened.
    if (options.inMemoryStore)
        m_store = ModelContext::openInMemory(veskoSchema());
    else
        // The tables read in the background are checked for damage while the window builds: the window confirms
        // the opening before it shows, and nothing is saved before.
        m_store = ModelContext::open(options.storePath.isEmpty() ? defaultStorePath() : options.storePath,
                                     veskoSchema(), ModelContext::OpeningCheck::alongside);
    // The conversation did not outlive the last run: its unkept proposals would be shown nowhere. Done before
    // anything reads the posts (they are read in the background while the window builds), or, when the posts come
    // in for the views first (which leave proposals out), once the variants and media are in too: deleting a post
    // takes them along.
    m_store->beforeFirstUse(Post::entityDescriptor(), [store = m_store.get(), assistant = m_assistant.get()] {
        assistant->discardOrphanProposals(*store);
    });

    // The scheduler settles what the last run left mid-publication, so it comes once the store is open. Tokens
    // live in the keyring store whose failed removals are retried.
    auto publishing = std::make_unique<PublishingStack>(*m_store, *m_backend->keychain, *m_settings, *m_network,
                                                        m_backend->supabase.get(), *m_usage);
    publishing->setCloudServices(m_cloud.get(), m_telegram.get());
    m_scheduler = std::move(publishing);
    m_signOut = std::make_unique<SharedSignOut>(
        *m_account, *m_store, m_cloud.get(),
        options.signOutConfirmation.count() > 0 ? options.signOutConfirmation : SharedSignOut::defaultConfirmFor());
}

SecretStore &AppContainer::tokenSecrets() const
{
    return *m_backend->keychain;
}

AppContainer::~AppContainer()
{
    // What waits for all the posts runs while everything it uses is still here.
    m_store->loadAllRows();
    // The sign-out, the scheduler and the assistant hold the store and the account store: they go first.
    m_signOut.reset();
    m_scheduler.reset();
    m_assistant.reset();
}

void AppContainer::setScheduler(std::unique_ptr<SchedulerHooks> scheduler)
{
    m_scheduler = std::move(scheduler);
}

} // namespace vesko
