#pragma once
// The chat-completions dialect shared by OpenAI and by local model servers that speak it: the request body and the
// reading of the first choice. Pure functions of their arguments.
#include "ai/AIRequests.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vesko::ChatCompletions {

struct BodyOptions {
    bool sendImages = true;       // images as data URLs after the prompt; otherwise the prompt alone
    std::optional<int> maxTokens; // "max_tokens" when set; OpenAI's requests carry no output limit
    bool stream = false;          // "stream": true, the answer then comes as server-sent events
};

// The name under which a schema is sent in "response_format".
inline constexpr char16_t schemaName[] = u"vesko_output";

// {model, messages: [system, user], max_tokens?, response_format?, stream?} as compact JSON. The system message is sent
// even when empty; the user content is the prompt as plain text, or, with images, a text part followed by one image_url
// part per image in order ("data:" + MIME type + ";base64," + the bytes). A schema that parses to an object goes
// under response_format (type json_schema, name vesko_output, strict); any other schema is left out.
QByteArray body(const QString &model, const AITextRequest &request, const BodyOptions &options);

// What the first choice's message says. Members that are absent or not texts read as empty.
struct Message {
    QString content;
    QString refusal;
    QString finishReason;
};

// The first choice of a reply. Throws AIProviderError::invalidResponse("pas de choices") when `choices` is missing,
// not a list of objects, empty, or its first element has no `message` object.
Message firstMessage(const QJsonObject &reply);

// The first choice of a streamed reply: server-sent events whose "data:" lines each hold one chunk, up to
// "data: [DONE]". The deltas' contents and refusals are joined in order; the finish reason is the last one given.
// Chunks without choices (usage reports) are skipped. A body that is one JSON object (a server that does not stream)
// reads as firstMessage. Throws AIProviderError::http(200, message) for an event carrying an error, and
// invalidResponse("pas de choices") when no chunk carries a choice.
Message streamedMessage(const QByteArray &events);

} // namespace vesko::ChatCompletions
