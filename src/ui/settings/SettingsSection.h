#pragma once
// The seven sections of the settings, in the order of their sidebar, with their raw values, French titles and
// symbols. Plain values, no widgets.
#include <QList>
#include <QString>
#include <optional>

namespace vesko {

enum class SettingsSection { account, networks, telegram, ai, publishing, appearance, advanced };

namespace SettingsSections {
// Every section in sidebar order.
QList<SettingsSection> allCases();
// The section whose raw value is exactly `raw` (case-sensitive); nothing for any other text.
std::optional<SettingsSection> fromRaw(const QString &raw);
} // namespace SettingsSections

QString rawValue(SettingsSection section);
QString title(SettingsSection section);
QString symbol(SettingsSection section);

} // namespace vesko
