#pragma once
// The plain values every AI task exchanges with a provider: the text request, attached and generated images, and
// the news-research request.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace vesko {

// One encoded image attached to the user turn.
struct AIImageInput {
    QByteArray data;
    QString mimeType; // "image/jpeg", "image/png", …
};

// The one request of every text task.
struct AITextRequest {
    QString system;                    // role, language, brand context, rules
    QString prompt;                    // the user turn
    std::optional<QString> jsonSchema; // a JSON Schema document as JSON text; the provider asks its API to follow it
    int maxTokens = 1024;              // output budget chosen by the task
    QList<AIImageInput> images;        // attached to the user turn, in order
};

// An image a provider made.
struct AIGeneratedImage {
    QByteArray data;
    QString mimeType;
};

// A news-research question handed to a provider with web search.
struct AIResearchRequest {
    QString prompt;
    QString countryCode; // two-letter region code, or empty when unknown
    int maxSearches = 3;
};

} // namespace vesko
