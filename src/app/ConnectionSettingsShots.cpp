#include "app/ConnectionSettingsShots.h"

#include "app/AppContainer.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/SecretStore.h"
#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"
#include "ui/common/Stepper.h"
#include "ui/settings/NetworksSettingsSection.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/SettingsServices.h"
#include "ui/settings/TelegramSettingsSection.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QScrollArea>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QStringList kConnectionSettingsShots{u"settings-networks"_s, u"settings-telegram-connect"_s,
                                           u"settings-telegram-pairing"_s, u"settings-telegram-paired"_s};

// Pictures read no real keyring: one Claude key is all there is.
class ConnectionShotSecrets : public SecretStore {
public:
    std::optional<QString> read(const QString &key) const override
    {
        if (key == u"ai.apikey.claude")
            return u"sk-ant-shot"_s;
        return std::nullopt;
    }
    void save(const QString &, const QString &) override {}
    SecretRemoval remove(const QString &) override { return SecretRemoval::done(); }
};

bool saveConnectionShot(QWidget &widget, const QString &name)
{
    QDir().mkpath(u"shots"_s);
    const QString file = u"shots/%1.png"_s.arg(name);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 600)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!widget.grab().save(file))
        return false;
    std::printf("%s\n", qPrintable(QDir().absoluteFilePath(file)));
    return true;
}

void addShotAccount(ModelContext &store, Project *project, SocialPlatform platform, const QString &name,
                    const QString &id)
{
    store.insert(std::make_unique<SocialAccount>(platform, name, id, u"social.shot."_s + id))->setProject(project);
}

void fillNetworks(ModelContext &store)
{
    const auto project = [&store](const QString &name, const QString &emoji, const QString &color) {
        Project *made = store.insert(std::make_unique<Project>(name, QString(), emoji, color));
        made->setBrandKit(store.insert(BrandKit::makeDefault(color)));
        return made;
    };
    Project *lumen = project(u"Boulangerie Lumen"_s, u"🥐"_s, u"E0872B"_s);
    addShotAccount(store, lumen, SocialPlatform::x, u"@lumen_lyon"_s, u"x-88"_s);
    addShotAccount(store, lumen, SocialPlatform::facebook, u"Boulangerie Lumen"_s, u"1044"_s);
    addShotAccount(store, lumen, SocialPlatform::instagram, u"@boulangerie.lumen"_s, u"1789"_s);
    addShotAccount(store, lumen, SocialPlatform::linkedin, u"Léa Roy"_s, u"urn:li:person:m9"_s);
    Project *jardins = project(u"Jardins du Rhône"_s, u"🌿"_s, u"1A7F45"_s);
    addShotAccount(store, jardins, SocialPlatform::facebook, u"Boulangerie Lumen"_s, u"1044"_s);
    project(u"Atelier Céramique Nord"_s, u"🏺"_s, u"5B5CF6"_s);
    store.processPendingChanges();
}

TelegramMessage shotMessage(qint64 id, const QString &direction, const QString &kind, const QString &text,
                            const QString &at)
{
    return TelegramMessage{id, direction, text, kind, at};
}

TelegramSnapshot telegramSnapshot(const QString &base)
{
    TelegramSnapshot snapshot;
    snapshot.remote = true;
    snapshot.signedIn = true;
    TelegramStatus status;
    status.enabled = true;
    status.maxPosts = 5;
    if (base == u"settings-telegram-connect")
        return snapshot;
    status.connected = true;
    status.botUsername = u"lumen_planner_bot"_s;
    if (base == u"settings-telegram-pairing") {
        snapshot.status = status;
        snapshot.pairing = TelegramPairing{u"lumen_planner_bot"_s, u"482913"_s,
                                           u"https://t.me/lumen_planner_bot?start=482913"_s, u"2027-03-18T10:10:00Z"_s};
        return snapshot;
    }
    status.paired = true;
    status.chatName = u"Léa Roy"_s;
    status.hasAiKey = true;
    status.aiProvider = u"claude"_s;
    status.aiModel = u"claude-sonnet-4-5"_s;
    snapshot.status = status;
    snapshot.hasMoreHistory = true;
    snapshot.info = u"Message de test envoyé dans Telegram."_s;
    snapshot.messages = {
        shotMessage(8, u"out"_s, u"error"_s, u"Je n'ai pas trouvé de projet nommé « Lumière ». Lequel veux-tu ?"_s,
                    u"2027-03-18T09:42:10.512Z"_s),
        shotMessage(7, u"in"_s, u"text"_s, u"Planifie aussi un post pour Lumière lundi"_s, u"2027-03-18T09:41:58Z"_s),
        shotMessage(6, u"out"_s, u"question"_s, u"Pour la fête du pain, tu préfères <b>samedi</b> ou dimanche ?"_s,
                    u"2027-03-18T09:40:03Z"_s),
        shotMessage(5, u"out"_s, u"proposals"_s,
                    u"Voici 3 publications pour Boulangerie Lumen la semaine prochaine :<br>1. Brioches du matin "
                    u"&amp; café<br>2. Atelier levain samedi<br>3. Merci pour vos 120 retours 🥖"_s,
                    u"2027-03-18T09:39:40Z"_s),
        shotMessage(4, u"in"_s, u"text"_s, u"Planifie 3 publications pour Boulangerie Lumen la semaine prochaine"_s,
                    u"2027-03-18T09:39:12Z"_s),
        shotMessage(3, u"out"_s, u"text"_s, u"C'est noté ✅ Je suis prêt."_s, u"2027-03-17T18:02:00Z"_s),
    };
    return snapshot;
}

} // namespace

QStringList connectionSettingsShotNames()
{
    QStringList names;
    for (const QString &name : kConnectionSettingsShots)
        names << name << name + u"-dark"_s;
    return names;
}

int drawConnectionSettingsShot(AppContainer &container, const QString &name)
{
    Theme::instance().setScheme(name.endsWith(u"-dark") ? ColorScheme::dark : ColorScheme::light);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString base = name.endsWith(u"-dark") ? name.chopped(5) : name;
    static ConnectionShotSecrets secrets;
    SettingsServices services{container.store(), container.settings(), secrets};
    services.account = &container.account();
    services.handoffs = &container.handoffs();
    services.presentSheet = [](QDialog *) { return false; };
    services.openUrl = [](const QUrl &) { return false; };

    SettingsPage page(services);
    const bool networks = base == u"settings-networks";
    page.select(networks ? SettingsSection::networks : SettingsSection::telegram);
    if (networks) {
        fillNetworks(container.store());
        auto *section = qobject_cast<NetworksSettingsSection *>(page.sectionView());
        if (!section)
            return 1;
        section->setGate(NetworksGate{true, true, 0});
    } else {
        auto *section = qobject_cast<TelegramSettingsSection *>(page.sectionView());
        if (!section)
            return 1;
        section->apply(telegramSnapshot(base));
        section->maxPostsStepper()->setValue(5); // what the opening load copies from the bot's status
    }
    // Tall enough to show the whole section: the detail scrolls in the real window.
    page.resize(900, base == u"settings-telegram-paired" ? 1640 : 900);
    page.show();
    return saveConnectionShot(page, name) ? 0 : 1;
}

} // namespace vesko
