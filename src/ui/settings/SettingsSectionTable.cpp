/*
 * Maps each section to a factory that constructs its page from the page's services, and builds the
 * placeholder card for a section with no page. Networks and Telegram pages get the narrower
 * service sets made by their own servicesFrom; the other pages take the whole SettingsServices.
 * Pages are made without a parent; SettingsPage inserts them into its column layout, which
 * reparents them.
 */
#include "ui/settings/SettingsSectionTable.h"

#include "ui/settings/AISettingsSection.h"
#include "ui/settings/AccountSettingsSection.h"
#include "ui/settings/AppearanceSettingsSection.h"
#include "ui/settings/NetworksSettingsSection.h"
#include "ui/settings/PublishingSettingsSection.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/TelegramSettingsSection.h"
#include "ui/theme/CardFrame.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

SettingsPage::SectionFactory settingsSectionFactory(SettingsSection section)
{
    switch (section) {
    case SettingsSection::account:
        return [](const SettingsServices &services) { return new AccountSettingsSection(services); };
    case SettingsSection::networks:
        return [](const SettingsServices &services) -> QWidget * {
            return new NetworksSettingsSection(NetworksSettingsSection::servicesFrom(services));
        };
    case SettingsSection::telegram:
        return [](const SettingsServices &services) -> QWidget * {
            return new TelegramSettingsSection(TelegramSettingsSection::servicesFrom(services));
        };
    case SettingsSection::ai:
        return [](const SettingsServices &services) { return new AISettingsSection(services); };
    case SettingsSection::publishing:
        return [](const SettingsServices &services) { return new PublishingSettingsSection(services); };
    case SettingsSection::appearance:
        return [](const SettingsServices &services) { return new AppearanceSettingsSection(services); };
    case SettingsSection::advanced:
        return [](const SettingsServices &services) { return new AdvancedSettingsSection(services); };
    }
    // Reached only for a value outside the enumerators; the lambda captures the section so the
    // placeholder still carries its title.
    return [section](const SettingsServices &) { return settingsPlaceholder(section); };
}

QWidget *settingsPlaceholder(SettingsSection section)
{
    auto *card = new CardFrame(16, false);
    // The card's accessible name is the section title, so the placeholder is still identifiable by
    // its section.
    card->setAccessibleName(title(section));
    card->contentLayout()->addWidget(SettingsKit::wrappingLabel(u"Cette section n'est pas encore disponible."_s, 13,
                                                                QFont::Normal, ColorToken::inkMuted, card));
    return card;
}

} // namespace vesko
