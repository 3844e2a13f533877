#pragma once
// What the main window's views are handed by the composition root. References outlive the windows; the pointers
// may be null where the service does not exist yet (a view then offers less, never crashes).
#include "ui/onboarding/OnboardingFlowView.h"

#include <QUrl>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class AIService;
class AccountStore;
class CloudPublishing;
class ModelContext;
class OnboardingProgress;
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
    QNetworkAccessManager *network = nullptr;
    QUrl backendUrl; // tests: a fake backend in place of the configured one
    AIService *ai = nullptr;
    CloudPublishing *cloud = nullptr; // null: the cloud is off
};

// What the first-run guide takes of them, in the window and in the sheet.
inline OnboardingServices onboardingServices(const ShellServices &services)
{
    OnboardingServices guide{services.store, services.onboarding, services.account, services.usage};
    guide.cloud = services.cloud;
    guide.ai = services.ai;
    guide.secrets = &services.secrets;
    guide.settings = &services.settings;
    return guide;
}

} // namespace vesko
