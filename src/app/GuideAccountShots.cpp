#include "app/GuideAccountShots.h"

#include "ai/AIService.h"
#include "app/AppContainer.h"
#include "app/ShotAccounts.h"
#include "app/ShotSecrets.h"
#include "app/ShotSettle.h"
#include "backend/AccountService.h"
#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "backend/RetryingSecretStore.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "ui/onboarding/AccountFormView.h"
#include "ui/onboarding/AccountStep.h"
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QHash>
#include <QLineEdit>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

bool saveGuideAccountShot(QWidget &widget, const QString &name)
{
    QDir().mkpath(u"shots"_s);
    const QString file = u"shots/%1.png"_s.arg(name);
    // Steps fade in a moment after they are shown, and the local model's status is read when its card appears.
    settleForShot(widget, [&widget] { return guideStepsHaveAppeared(widget) && localModelStatusRead(widget); });
    if (!widget.grab().save(file))
        return false;
    std::printf("%s\n", qPrintable(QDir().absoluteFilePath(file)));
    return true;
}

} // namespace

QStringList guideAccountShotNames()
{
    QStringList names;
    for (const QString &name : {u"onboarding-account"_s, u"onboarding-account-signed-in"_s,
                                u"onboarding-account-confirm"_s, u"onboarding-ai"_s, u"onboarding-ai-local"_s})
        names << name << name + u"-dark"_s;
    return names;
}

int drawGuideAccountShot(AppContainer &container, const QString &name)
{
    Theme::instance().setScheme(name.endsWith(u"-dark") ? ColorScheme::dark : ColorScheme::light);
    const QString base = name.endsWith(u"-dark") ? name.chopped(5) : name;
    ShotSecrets secrets;
    BackendServices backend;
    backend.keychain = std::make_unique<RetryingSecretStore>(secrets, container.settings());
    backend.accounts = std::make_unique<ShotAccounts>(u"shot-user"_s, QDateTime::currentDateTimeUtc());
    AccountStore account(backend, container.settings());
    if (base == u"onboarding-account-signed-in")
        QCoro::waitFor(account.signIn(u"camille@atelier-roussel.fr"_s, u"secret-pass"_s));
    if (base == u"onboarding-account-confirm")
        QCoro::waitFor(account.signUp(u"camille@atelier-roussel.fr"_s, u"secret-pass"_s, u"Camille"_s));
    if (base == u"onboarding-ai")
        secrets.save(u"sk-shot"_s, apiKeyAccount(AIProviderKind::openai));
    if (base == u"onboarding-ai-local")
        container.settings().setValue(AIService::defaultProviderKey, rawValue(AIProviderKind::localModel));

    OnboardingServices services{container.store(), container.onboarding(), &account};
    services.ai = &container.ai();
    services.secrets = &secrets;
    services.settings = &container.settings();
    const bool ai = base.startsWith(u"onboarding-ai");
    if (ai)
        container.onboarding().markCompleted(OnboardingStep::account);
    OnboardingFlowView window(services, false, ai ? OnboardingStep::ai : OnboardingStep::account);
    window.resize(1180, 760);
    window.show();
    if (auto *step = qobject_cast<AccountStepView *>(window.currentStepView());
        step && base == u"onboarding-account" && step->form()) {
        step->form()->nameField()->setText(u"Camille"_s);
        step->form()->emailField()->setText(u"camille@atelier-roussel.fr"_s);
    }
    return saveGuideAccountShot(window, name) ? 0 : 1;
}

} // namespace vesko
