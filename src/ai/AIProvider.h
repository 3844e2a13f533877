#pragma once
// The contract every AI provider implements. Providers are created per task (AIService::makeProvider) and must
// outlive the tasks they return. Operations throw AIProviderError, AITransportError or the errors they document.
#include "ai/AIProviderKind.h"
#include "ai/AIRequests.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QUrl>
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

// The request's JSON schema when it parses (as UTF-8 JSON) to an object. A schema that is no JSON or not an object
// is no error: the request then goes without structure and the caller's decoding judges the answer.
std::optional<QJsonObject> schemaObject(const AITextRequest &request);

// `base` with `path` appended to its path (one "/" between them). `path` is percent-encoded already.
QUrl endpointURL(const QUrl &base, const QString &path);

} // namespace vesko
