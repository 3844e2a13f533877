#pragma once
// What the main window's views are handed by the composition root. References outlive the windows; the pointers
// may be null where the service does not exist yet (a view then offers less, never crashes).
#include <QUrl>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class AccountStore;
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
};

} // namespace vesko
