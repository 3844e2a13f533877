#pragma once
// The composition root: builds, once and in a fixed order, everything that lives as long as the process (the
// settings, the one network manager, the secret store, the backend services read once from the configuration, the
// account store, the first-run progress, the AI service, the assistant store, the usage events) and opens the
// store last, so no store touches it while being built; the publishing engine follows once the store is open.
// Stores never build their own collaborators; they get them from here. Main thread only.
//
// Opening the store may fail: the constructor then throws StoreError and nothing was created beside the refused
// file.
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
class QSettings;
QT_END_NAMESPACE

namespace vesko {

class AIService;
class AccountStore;
class AssistantStore;
struct BackendServices;
class CloudPublishingService;
class TelegramService;
class HandoffRegistry;
class ModelContext;
class OnboardingProgress;
class SchedulerHooks;
class SecretStore;
class Settings;
class SharedSignOut;
class UsageEvents;

class AppContainer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString storePath;              // empty: the default location
        bool inMemoryStore = false;     // pictures and benchmarks: never touch the user's data
        QSettings *settings = nullptr;  // tests: their own settings; null: the user's settings file
        SecretStore *secrets = nullptr; // tests: an in-memory keyring; null: the system keyring
        QUrl backendUrl;                // tests: a fake backend
        // How long a sign-out asks again for unconfirmed withdrawals; zero: the usual bound (tests shorten it).
        std::chrono::milliseconds signOutConfirmation{0};
    };

    explicit AppContainer(Options options, QObject *parent = nullptr);
    ~AppContainer() override;

    Settings &settings() const { return *m_settings; }
    QNetworkAccessManager &network() const { return *m_network; }
    SecretStore &secrets() const { return *m_secrets; }
    // The keyring as the account and the platforms' tokens use it: a removal that fails is retried at each start.
    SecretStore &tokenSecrets() const;
    BackendServices &backend() const { return *m_backend; }
    AccountStore &account() const { return *m_account; }
    OnboardingProgress &onboarding() const { return *m_onboarding; }
    AIService &ai() const { return *m_ai; }
    UsageEvents &usage() const { return *m_usage; }
    ModelContext &store() const { return *m_store; }

    // The publishing scheduler as start-up and the windows see it; tests may replace it with a fake.
    SchedulerHooks *scheduler() const { return m_scheduler.get(); }
    void setScheduler(std::unique_ptr<SchedulerHooks> scheduler);
    AssistantStore &assistant() const { return *m_assistant; }
    // The cloud mirror and the Telegram bridge, one each for the process.
    CloudPublishingService &cloud() const { return *m_cloud; }
    TelegramService &telegram() const { return *m_telegram; }
    // Where the browser's answers to connection hand-offs arrive.
    HandoffRegistry &handoffs() const { return *m_handoffs; }
    // The account's sign-out, one for the process: the account pages start it, the quit waits for it.
    SharedSignOut &signOut() const { return *m_signOut; }

private:
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<SecretStore> m_ownedSecrets;
    SecretStore *m_secrets = nullptr;
    std::unique_ptr<BackendServices> m_backend;
    std::unique_ptr<AccountStore> m_account;
    std::unique_ptr<OnboardingProgress> m_onboarding;
    std::unique_ptr<AIService> m_ai;
    std::unique_ptr<SchedulerHooks> m_scheduler;
    std::unique_ptr<AssistantStore> m_assistant;
    std::unique_ptr<UsageEvents> m_usage;
    std::unique_ptr<CloudPublishingService> m_cloud;
    std::unique_ptr<TelegramService> m_telegram;
    std::unique_ptr<ModelContext> m_store;
    std::unique_ptr<HandoffRegistry> m_handoffs;
    std::unique_ptr<SharedSignOut> m_signOut;
};

} // namespace vesko
