#pragma once
// The AI providers the application knows, what each can do, and the settings and keyring names derived from them.
// Raw values are stored in settings and exchanged as they are.
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace vesko {

// `localModel` is a model server on this computer; its raw value stays "apple", which stored settings name.
enum class AIProviderKind { claude, openai, gemini, localModel };

// What a task asks a provider for. No task asks for video; the case exists for capability lists and messages.
enum class AICapability { text, image, video };

namespace AIProviderKinds {
// The four kinds in case order, which is also the fallback order of the provider choice.
QList<AIProviderKind> allCases();
// The kind whose raw value equals the text exactly; nothing otherwise.
std::optional<AIProviderKind> fromRaw(const QString &raw);
} // namespace AIProviderKinds

QString rawValue(AIProviderKind kind);
QString rawValue(AICapability capability);
// The capability as French text names it: "texte", "image", "vidéo".
QString frenchName(AICapability capability);
QString displayName(AIProviderKind kind);
QList<AICapability> capabilities(AIProviderKind kind);
bool supports(AIProviderKind kind, AICapability capability);

// Settings key of the user's text-model override: "vesko.ai.model.text." + raw value.
QString textModelKey(AIProviderKind kind);
// Settings key of the image-model override: "vesko.ai.model.image." + raw value.
QString imageModelKey(AIProviderKind kind);
// Settings key of a workspace identifier: "vesko.ai.workspace." + raw value (only Claude's is read).
QString workspaceKey(AIProviderKind kind);
// Keyring account of the kind's API key: "ai.apikey." + raw value. The local model has none in use.
QString apiKeyAccount(AIProviderKind kind);
// Where the user obtains a key or sets the provider up.
QUrl setupURL(AIProviderKind kind);

} // namespace vesko
