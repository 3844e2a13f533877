#pragma once
// Which page each settings section shows: the table the settings page starts from. A section whose page is not
// built yet shows a plain placeholder with its title.
#include "ui/settings/SettingsPage.h"

namespace vesko {

SettingsPage::SectionFactory settingsSectionFactory(SettingsSection section);

// The page of a section that is not built yet.
QWidget *settingsPlaceholder(SettingsSection section);

} // namespace vesko
