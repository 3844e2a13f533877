#pragma once
// How the screens name and show an AI provider: its full title, its symbol and what its API key looks like.
#include "ai/AIProviderKind.h"

#include <QString>

namespace vesko {

// "Claude (Anthropic)", "ChatGPT (OpenAI)", "Gemini (Google)", "Modèle local".
QString aiProviderTitle(AIProviderKind kind);
// The symbol shown beside the provider's name.
QString aiProviderSymbol(AIProviderKind kind);
// The start of a key of that provider, as a field's placeholder; empty for the local model, which takes none.
QString aiProviderKeyPlaceholder(AIProviderKind kind);

} // namespace vesko
