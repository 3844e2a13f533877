/*
 * Renders one settings page screenshot for a "--shot" name. The name picks the colour scheme and
 * the section. An in-memory secret store and a ShotAccounts account service replace the real ones,
 * and a SettingsPage is built from the container's shared services with those replacements, then
 * settled, grabbed and saved under shots/. drawSettingsShot returns 0 after printing the absolute
 * path of the saved file, or 1 when saving fails.
 */
#include "app/SettingsShots.h"

#include "ai/AIProviderKind.h"
#include "ai/AIService.h"
#include "app/AppContainer.h"
#include "app/SchedulerHooks.h"
#include "app/ShotAccounts.h"
#include "app/ShotSettle.h"
#include "app/ViewWiring.h"
#include "backend/AccountService.h"
#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "backend/RetryingSecretStore.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "ui/settings/AIProviderCard.h"
#include "ui/settings/SettingsPage.h"
#include "ui/theme/AppearanceMode.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QHash>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Keeps secrets in a hash, so the shot writes nothing to a real keychain; remove reports done even
// for a missing key.
class SettingsShotSecrets : public SecretStore {
public:
    std::optional<QString> read(const QString &key) const override
    {
        const auto it = m_items.constFind(key);
        return it == m_items.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    void save(const QString &value, const QString &key) override { m_items.insert(key, value); }
    SecretRemoval remove(const QString &key) override
    {
        m_items.remove(key);
        return SecretRemoval::done();
    }

private:
    QHash<QString, QString> m_items;
};

// Matched by prefix, so "settings-ai-tested" and "settings-ai-narrow" open the AI section;
// anything else, "settings-account-signed-out" included, opens the account section.
SettingsSection settingsShotSection(const QString &base)
{
    if (base.startsWith(u"settings-ai"))
        return SettingsSection::ai;
    if (base.startsWith(u"settings-publishing"))
        return SettingsSection::publishing;
    if (base.startsWith(u"settings-appearance"))
        return SettingsSection::appearance;
    if (base.startsWith(u"settings-advanced"))
        return SettingsSection::advanced;
    return SettingsSection::account;
}

} // namespace

QStringList settingsShotNames()
{
    QStringList names;
    // Each of the 8 base names also gets a "-dark" variant, 16 names in all.
    for (const QString &name :
         {u"settings-account"_s, u"settings-account-signed-out"_s, u"settings-ai"_s, u"settings-ai-tested"_s,
          u"settings-ai-narrow"_s, u"settings-publishing"_s, u"settings-appearance"_s, u"settings-advanced"_s})
        names << name << name + u"-dark"_s;
    return names;
}

int drawSettingsShot(AppContainer &container, const QString &name)
{
    const bool dark = name.endsWith(u"-dark");
    Theme::instance().setScheme(dark ? ColorScheme::dark : ColorScheme::light);
    // chopped(5) strips the five characters of "-dark": "settings-ai-dark" becomes "settings-ai".
    const QString base = dark ? name.chopped(5) : name;

    SettingsShotSecrets secrets;
    BackendServices backend;
    // The retrying store wraps the in-memory one, and the account service is given a fixed moment.
    backend.keychain = std::make_unique<RetryingSecretStore>(secrets, container.settings());
    backend.accounts = std::make_unique<ShotAccounts>(u"settings-shot"_s,
                                                      QDateTime(QDate(2025, 9, 14), QTime(10, 0), Qt::UTC));
    AccountStore account(backend, container.settings());
    // QCoro::waitFor blocks until the sign-in task finishes; the signed-out variant skips it.
    if (base != u"settings-account-signed-out")
        QCoro::waitFor(account.signIn(u"camille@atelier-roussel.fr"_s, u"secret-pass"_s));
    // These values go into the container's own settings, which the page then displays.
    secrets.save(u"sk-shot"_s, apiKeyAccount(AIProviderKind::openai));
    container.settings().setValue(textModelKey(AIProviderKind::claude), u"claude-opus-5"_s);
    container.settings().setValue(AppearanceModes::settingsKey, dark ? u"dark"_s : u"system"_s);

    const SettingsServices shared = settingsServices(container, nullptr);
    // The services are rebuilt field by field so that this page uses the in-memory secrets and the
    // local account store instead of the shared ones.
    SettingsServices services{shared.store, shared.settings, secrets};
    services.onboarding = shared.onboarding;
    services.ai = shared.ai;
    services.scheduler = shared.scheduler;
    services.publishing = shared.publishing;
    services.cloud = shared.cloud;
    services.telegram = shared.telegram;
    services.account = &account;
    // No process ever starts, and only gnome-control-center is found, at a fixed path.
    services.startProcess = [](const QString &, const QStringList &) { return false; };
    services.findExecutable = [](const QString &program) {
        return program == u"gnome-control-center" ? u"/usr/bin/gnome-control-center"_s : QString();
    };
    if (base == u"settings-ai-tested") {
        // A connection test that answers at once, with a reply long enough to wrap.
        services.testAIConnection = [](AIProviderKind) -> QCoro::Task<AIConnectionTestResult> {
            co_return AIConnectionTestResult{u"gpt-5-mini"_s, 1.24,
                                             u"Bonjour ! Je suis prêt à t'aider à écrire tes publications, à "
                                             u"préparer ton calendrier et à trouver le bon ton pour chaque réseau."_s};
        };
    }
    SettingsPage page(services);
    page.setWindowTitle(u"Réglages"_s);
    // "-narrow": as wide as the page is inside the main window at its smallest (1040, less the sidebar's 250).
    page.resize(base.endsWith(u"-narrow") ? 790 : 900, 640);
    page.select(settingsShotSection(base));
    page.show();
    // The test starts only on the OpenAI card, once the page is shown.
    if (base == u"settings-ai-tested") {
        for (AIProviderCard *card : page.findChildren<AIProviderCard *>())
            if (card->kind() == AIProviderKind::openai)
                card->startTest();
    }

    QDir().mkpath(u"shots"_s);
    const QString file = u"shots/%1.png"_s.arg(name);
    // The page is settled before the grab, given a check on the page's local model status.
    settleForShot(page, [&page] { return localModelStatusRead(page); });
    if (!page.grab().save(file))
        return 1;
    std::printf("%s\n", qPrintable(QDir().absoluteFilePath(file)));
    return 0;
}

} // namespace vesko
