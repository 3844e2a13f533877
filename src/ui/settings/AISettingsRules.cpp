/*
 * Holds the widget-free rules of the AI settings card: checking an edited setting, trimming a
 * typed key, and building the card's texts. The switches map each provider kind to a fixed
 * placeholder, with an empty result meaning there is no such field.
 */
#include "ui/settings/AISettingsRules.h"

#include "ai/AIService.h"
#include "ui/common/AIProviderLabels.h"

using namespace Qt::StringLiterals;

namespace vesko::AISettingsRules {

SettingEdit checkSettingText(const QString &typed)
{
    // Trimming comes first, so only inner characters count. For example, "  gpt-5 " is valid as
    // "gpt-5", while "gpt 5" is refused yet still returned trimmed.
    const QString trimmed = typed.trimmed();
    for (const QChar c : trimmed) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return {false, trimmed};
    }
    return {true, trimmed};
}

QString cleanedKey(const QString &typed)
{
    return typed.trimmed();
}

QString cardTitle(AIProviderKind kind)
{
    return aiProviderTitle(kind);
}

QString keyPlaceholder(AIProviderKind kind, bool hasKey)
{
    return hasKey ? u"••••••••  clé enregistrée"_s : aiProviderKeyPlaceholder(kind);
}

QString textModelPlaceholder(AIProviderKind kind)
{
    // A value outside the listed kinds leaves the switch and gets the empty string.
    switch (kind) {
    case AIProviderKind::claude:
        return u"claude-opus-5"_s;
    case AIProviderKind::openai:
        return u"gpt-5"_s;
    case AIProviderKind::gemini:
        return u"gemini-2.5-pro"_s;
    case AIProviderKind::localModel:
        return u"llama3.2"_s;
    }
    return {};
}

QString imageModelPlaceholder(AIProviderKind kind)
{
    // Claude and the local model have no image placeholder, and that empty result is what keeps
    // their image field from being built.
    switch (kind) {
    case AIProviderKind::openai:
        return u"gpt-image-1"_s;
    case AIProviderKind::gemini:
        return u"gemini-2.5-flash-image"_s;
    case AIProviderKind::claude:
    case AIProviderKind::localModel:
        break;
    }
    return {};
}

QString capabilityLabel(AICapability capability)
{
    return frenchName(capability);
}

QString successMessage(const AIConnectionTestResult &result)
{
    // The latency is printed with one decimal: 1.26 gives "1.3".
    return u"Connexion réussie avec "_s + result.model + u" en "_s + QString::number(result.latency, 'f', 1)
           + u" s. Réponse : "_s + result.reply;
}

} // namespace vesko::AISettingsRules
