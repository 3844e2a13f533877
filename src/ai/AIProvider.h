#pragma once
// The contract every AI provider implements. Providers are created per task (AIService::makeProvider) and must
// outlive the tasks they return. Operations throw AIProviderError, AITransportError or the errors they document.
#include "ai/AIProviderKind.h"
#include "ai/AIRequests.h"

#include <QCoroTask>
#include <optional>

namespace vesko {

class AIProvider {
public:
    virtual ~AIProvider() = default;

    virtual AIProviderKind kind() const = 0;
    // The model's answer to the request, as raw text (JSON tasks decode it with decodeJSONReply).
    virtual QCoro::Task<QString> generateText(AITextRequest request) = 0;
    // An image for the prompt; `size` is a text such as "1024x1024".
    virtual QCoro::Task<AIGeneratedImage> generateImage(QString prompt, QString size) = 0;
    // A summary of recent news found through the provider's web search, or nothing. The default sends nothing and
    // returns nothing.
    virtual QCoro::Task<std::optional<QString>> researchNews(AIResearchRequest request);
};

} // namespace vesko
