#pragma once
// What the settings page and its sections are handed by the composition root. References outlive the page; a null
// pointer is a service that does not exist (no cloud service: the cloud is off; no scheduler: no journal), and a
// section then offers less, never crashes.
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

QT_BEGIN_NAMESPACE
class QDialog;
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class AIService;
struct AIConnectionTestResult;
enum class AIProviderKind;
class AccountStore;
class AppearanceController;
class CloudPublishingService;
class HandoffRegistry;
class ModelContext;
class OnboardingProgress;
class PublishScheduler;
class PublishingActivity;
class SecretStore;
class Settings;
class SharedSignOut;
class TelegramService;

struct SettingsServices {
    // Opens an address with the desktop's handler; false when none could be started.
    using UrlOpener = std::function<bool(const QUrl &)>;
    // Starts a program detached; false when it could not be started.
    using ProcessStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
    // The full path of a program found in PATH, or an empty text.
    using ExecutableFinder = std::function<QString(const QString &program)>;
    // Tests the saved key of a provider.
    using AIConnectionTester = std::function<QCoro::Task<AIConnectionTestResult>(AIProviderKind)>;

    ModelContext &store;
    Settings &settings;
    SecretStore &secrets; // where the AI keys live
    OnboardingProgress *onboarding = nullptr;
    AccountStore *account = nullptr;
    AIService *ai = nullptr;
    PublishScheduler *scheduler = nullptr;
    const PublishingActivity *publishing = nullptr;
    QPointer<CloudPublishingService> cloud;
    QPointer<TelegramService> telegram;
    SharedSignOut *signOut = nullptr;            // the process's sign-out; none: the account section has its own
    AppearanceController *appearance = nullptr;  // told after the appearance setting is written
    UrlOpener openUrl;                           // empty: the desktop's default handler
    ProcessStarter startProcess;                 // empty: QProcess::startDetached
    ExecutableFinder findExecutable;             // empty: QStandardPaths::findExecutable
    AIConnectionTester testAIConnection;         // empty: AIService::testConnection
    SecretStore *tokenSecrets = nullptr;         // the social networks' tokens; none: `secrets`
    HandoffRegistry *handoffs = nullptr;         // the connection sheets' hand-offs; none: the sheets offer none
    QNetworkAccessManager *network = nullptr;    // account pictures; none: platform symbols only
    std::function<bool(QDialog *)> presentSheet; // empty: window-modal on the section's window

    bool open(const QUrl &url) const;
    bool start(const QString &program, const QStringList &arguments) const;
    QString executable(const QString &program) const;
};

} // namespace vesko
