#pragma once
// The request that turns a website snapshot into a BrandSuggestion: the French system text, the page facts as
// prompt lines, the captures attached as JPEG and the schema of the thirteen fields. Pure.
#include "ai/AIRequests.h"
#include "ai/WebsiteSnapshot.h"

namespace vesko::BrandSuggestionPrompt {

inline constexpr int maxTokens = 4000;

// The JSON schema text: the thirteen keys, all required, no other.
const QString &schema();
// The request for `snapshot`, the tone and audience asked for in `languageName`.
AITextRequest request(const WebsiteSnapshot &snapshot, const QString &languageName);

} // namespace vesko::BrandSuggestionPrompt
