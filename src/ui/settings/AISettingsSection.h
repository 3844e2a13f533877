#pragma once
// "Intelligence artificielle": the daily news watch switch, where the keys live, the default provider and one card
// per provider (Claude, OpenAI, Gemini, the local model). Writes the settings and keyring items AIService reads at
// each use; the "Par défaut" pill follows the stored default at once. The switch and the default are kept in the
// settings file, confirmed: a refusal leaves them as stored and says why in the red banner under the default.
#include "ai/AIProviderKind.h"
#include "ui/settings/SettingsServices.h"

#include <QWidget>

namespace vesko {

class AIProviderCard;
class SegmentedControl;
class StatusBanner;
class ToggleSwitch;

class AISettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit AISettingsSection(const SettingsServices &services, QWidget *parent = nullptr);

    ToggleSwitch *newsSwitch() const { return m_news; }
    SegmentedControl *providerPicker() const { return m_picker; }
    StatusBanner *settingsErrorBanner() const { return m_settingsError; }
    AIProviderCard *card(AIProviderKind kind) const;
    // The stored default when it names a kind; nothing for any other text (no segment, no card marked).
    std::optional<AIProviderKind> storedDefault() const;

private:
    void chooseDefault(AIProviderKind kind);
    void refreshDefault();

    SettingsServices m_services;
    ToggleSwitch *m_news = nullptr;
    SegmentedControl *m_picker = nullptr;
    StatusBanner *m_settingsError = nullptr;
    QList<AIProviderCard *> m_cards;
};

} // namespace vesko
