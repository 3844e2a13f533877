/*
 * Gives each settings section its fixed order, raw value, French title and symbol name, each
 * through a switch over every enumerator. fromRaw maps text back to a section by searching
 * allCases with rawValue, so the two stay in step as long as both cover every section.
 */
#include "ui/settings/SettingsSection.h"

using namespace Qt::StringLiterals;

namespace vesko {

QList<SettingsSection> SettingsSections::allCases()
{
    // This order is the sidebar's: the settings page builds its rows in it.
    return {SettingsSection::account,    SettingsSection::networks,   SettingsSection::telegram, SettingsSection::ai,
            SettingsSection::publishing, SettingsSection::appearance, SettingsSection::advanced};
}

std::optional<SettingsSection> SettingsSections::fromRaw(const QString &raw)
{
    // A linear search over the seven sections; the match is exact, so "Account" yields nothing.
    for (SettingsSection section : allCases()) {
        if (rawValue(section) == raw)
            return section;
    }
    return std::nullopt;
}

QString rawValue(SettingsSection section)
{
    switch (section) {
    case SettingsSection::account:
        return u"account"_s;
    case SettingsSection::networks:
        return u"networks"_s;
    case SettingsSection::telegram:
        return u"telegram"_s;
    case SettingsSection::ai:
        return u"ai"_s;
    case SettingsSection::publishing:
        return u"publishing"_s;
    case SettingsSection::appearance:
        return u"appearance"_s;
    case SettingsSection::advanced:
        return u"advanced"_s;
    }
    // Reached only for a value outside the enumerators, such as a cast integer; the text is then
    // empty.
    return {};
}

QString title(SettingsSection section)
{
    switch (section) {
    case SettingsSection::account:
        return u"Compte"_s;
    case SettingsSection::networks:
        return u"Réseaux sociaux"_s;
    case SettingsSection::telegram:
        return u"Telegram"_s;
    case SettingsSection::ai:
        return u"Intelligence artificielle"_s;
    case SettingsSection::publishing:
        return u"Publication"_s;
    case SettingsSection::appearance:
        return u"Apparence"_s;
    case SettingsSection::advanced:
        return u"Avancé"_s;
    }
    return {};
}

// Symbol names handed to Symbols::pixmap by the sidebar rows.
QString symbol(SettingsSection section)
{
    switch (section) {
    case SettingsSection::account:
        return u"person.crop.circle"_s;
    case SettingsSection::networks:
        return u"point.3.connected.trianglepath.dotted"_s;
    case SettingsSection::telegram:
        return u"paperplane.circle"_s;
    case SettingsSection::ai:
        return u"sparkles"_s;
    case SettingsSection::publishing:
        return u"paperplane"_s;
    case SettingsSection::appearance:
        return u"circle.lefthalf.filled"_s;
    case SettingsSection::advanced:
        return u"gearshape.2"_s;
    }
    return {};
}

} // namespace vesko
