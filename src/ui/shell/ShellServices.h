#pragma once
// What the main window's views are handed by the composition root. References outlive the windows; the pointers
// may be null where the service does not exist yet (a view then offers less, never crashes).
#include <QUrl>

#include <functional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class AccountStore;
class CloudPublishing;
class ModelContext;
class OnboardingProgress;
struct OnboardingServices;
class PublishingActivity;
class SecretStore;
class Settings;
class UsageEvents;

struct ShellServices {
    ModelContext &store;
    Settings &settings;
    SecretStore &secrets;
    OnboardingProgress &onboarding;
    AccountStore *account = nullptr;
    UsageEvents *usage = nullptr;
    const PublishingActivity *publishing = nullptr;
    CloudPublishing *cloud = nullptr; // none: the cloud is off
    QNetworkAccessManager *network = nullptr;
    QUrl backendUrl; // tests: a fake backend in place of the configured one
    // Adds what the first-run guide's later steps use (AI, connection sheets); none: they go without.
    std::function<void(OnboardingServices &)> completeGuide;
};

// What every first-run guide of the shell is handed.
OnboardingServices guideServices(const ShellServices &services);

} // namespace vesko
