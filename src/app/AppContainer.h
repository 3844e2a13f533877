#pragma once
// The composition root: builds, once and in a fixed order, everything that lives as long as the process (the
// settings, the one network manager, the secret store, the account store, the first-run progress, the AI service,
// the usage events) and opens the store last, so no store touches it while being built. Stores never build their
// own collaborators; they get them from here. The assistant store and the publishing scheduler are plugged in
// when they exist (null until then). Main thread only.
//
// Opening the store may fail: the constructor then throws StoreError and nothing was created beside the refused
// file.
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
class QSettings;
QT_END_NAMESPACE

namespace vesko {

class AIService;
class AccountStore;
struct BackendServices;
class ModelContext;
class OnboardingProgress;
class SchedulerHooks;
class SecretStore;
class Settings;
class UsageEvents;

class AppContainer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString storePath;                 // empty: the default location
        bool inMemoryStore = false;        // pictures and benchmarks: never touch the user's data
        QSettings *settings = nullptr;     // tests: their own settings; null: the user's settings file
        SecretStore *secrets = nullptr;    // tests: an in-memory keyring; null: the system keyring
        QUrl backendUrl;                   // tests: a fake backend
    };

    explicit AppContainer(Options options, QObject *parent = nullptr);
    ~AppContainer() override;

    Settings &settings() const { return *m_settings; }
    QNetworkAccessManager &network() const { return *m_network; }
    SecretStore &secrets() const { return *m_secrets; }
    BackendServices &backend() const { return *m_backend; }
    AccountStore &account() const { return *m_account; }
    OnboardingProgress &onboarding() const { return *m_onboarding; }
    AIService &ai() const { return *m_ai; }
    UsageEvents &usage() const { return *m_usage; }
    ModelContext &store() const { return *m_store; }

    // Slots for the stores written elsewhere; null until they are plugged in.
    SchedulerHooks *scheduler() const { return m_scheduler.get(); }
    void setScheduler(std::unique_ptr<SchedulerHooks> scheduler);
    QObject *assistant() const { return m_assistant.get(); }
    void setAssistant(std::unique_ptr<QObject> assistant);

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
    std::unique_ptr<QObject> m_assistant;
    std::unique_ptr<UsageEvents> m_usage;
    std::unique_ptr<ModelContext> m_store;
};

} // namespace vesko
