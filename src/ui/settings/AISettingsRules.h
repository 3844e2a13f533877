#pragma once
// What the AI settings decide without widgets: the texts of a provider's card, how a typed key is cleaned, how an
// edited model, workspace or address is checked before it is stored, and the message of a successful test.
#include "ai/AIProviderKind.h"

#include <QString>

namespace vesko {

struct AIConnectionTestResult;

namespace AISettingsRules {

inline const QString invalidSettingText = QStringLiteral("Sans espace ni caractère de contrôle.");

// The outcome of an edited setting: `valid` false leaves the setting as it is; an empty `value` removes it.
struct SettingEdit {
    bool valid = true;
    QString value;
};
// Trims the text; a value with spaces or control characters inside is refused.
SettingEdit checkSettingText(const QString &typed);

// A typed key without the spaces and line breaks around it.
QString cleanedKey(const QString &typed);

// "Claude (Anthropic)", "ChatGPT (OpenAI)", "Gemini (Google)", "Modèle local".
QString cardTitle(AIProviderKind kind);
// "••••••••  clé enregistrée" once a key is stored, else the start of the provider's keys followed by "…".
QString keyPlaceholder(AIProviderKind kind, bool hasKey);
// The built-in models shown as placeholders.
QString textModelPlaceholder(AIProviderKind kind);
QString imageModelPlaceholder(AIProviderKind kind); // empty: the kind has no image model field
// The capability pills' words: "texte", "image", "vidéo" (the raw values are English).
QString capabilityLabel(AICapability capability);
// "Connexion réussie avec <model> en <s.s> s. Réponse : <reply>".
QString successMessage(const AIConnectionTestResult &result);

} // namespace AISettingsRules
} // namespace vesko
