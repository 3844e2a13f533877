#pragma once
// The AI provider on a model server running on this computer (Ollama, llama.cpp's server, LM Studio, vLLM…) through
// its OpenAI-compatible chat API. Text only: local servers share no image API, so generateImage fails as
// unsupported and the capability choice never picks this kind for images. News research is the contract's default.
//
// Nothing may leave the computer: the base URL must name a loopback address (127.0.0.0/8, ::1 or localhost), and
// any other is refused before a request is built. Each text request first reads the server's status afresh (at
// most statusTimeout) and fails with its text as a refusal when the model cannot be used.
//
// Immutable once built; the network manager must outlive every task it returns. Errors: AIProviderError::refused
// (address refused, server or model not ready, request too long, content refused), invalidResponse (any other
// failure of the server or its reply), unsupported (images), AITransportError (no HTTP answer).
#include "ai/AIProvider.h"
#include "ai/AIProviderError.h"
#include "ai/LocalModelStatus.h"
#include "ai/PostJSON.h"

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>

#include <chrono>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class LocalModelProvider : public AIProvider {
public:
    // Settings key of the server's base URL (the part before "/chat/completions" and "/models").
    static const QString baseURLKey; // "vesko.ai.baseURL.apple"
    static QUrl defaultBaseURL();    // http://127.0.0.1:11434/v1, Ollama's OpenAI-compatible API
    static constexpr int maxResponseTokens = 3000;
    // How long a text request may stay silent. The answer streams, so a slow model writing a long text is never
    // cut off while it keeps writing.
    static constexpr std::chrono::seconds defaultTextTimeout{180};
    static constexpr std::chrono::milliseconds statusTimeout{2000};

    LocalModelProvider(QUrl baseURL, QString model, QNetworkAccessManager *network,
                       std::chrono::milliseconds textTimeout = defaultTextTimeout);

    AIProviderKind kind() const override { return AIProviderKind::localModel; }
    const QUrl &baseURL() const { return m_baseURL; }
    const QString &model() const { return m_model; }
    std::chrono::milliseconds textTimeout() const { return m_textTimeout; }

    QCoro::Task<QString> generateText(AITextRequest request) override;
    // Always fails with AIProviderError::unsupported, without any request.
    QCoro::Task<AIGeneratedImage> generateImage(QString prompt, QString size) override;

    // The chat body: the images are left out, max_tokens is the request's capped at maxResponseTokens, a schema
    // that parses to an object goes under response_format as a json_schema, and the answer is asked as a stream.
    QByteArray chatBody(const AITextRequest &request) const;
    // The answer of a chat reply, streamed or whole: a refusal or a content-filter stop throws refused, no text
    // invalidResponse.
    static QString readChatReply(const QByteArray &reply);
    // The error a failed chat request becomes: a context overflow and a refusal by the server's rules are refusals
    // with their own texts, any other HTTP failure an invalid response naming the server's message.
    static AIProviderError translatedError(const AIProviderError &error);

    // Whether `url` is http(s) on this computer: localhost, 127.0.0.0/8 or ::1.
    static bool isLoopback(const QUrl &url);
    // The status of `model` on the server at `baseURL`, read with GET <baseURL>/models within `timeout` overall.
    // Never throws: a refused address, no server, a stalled or garbled answer each give their status.
    static QCoro::Task<LocalModelStatus> fetchStatus(QNetworkAccessManager *network, QUrl baseURL, QString model,
                                                     std::chrono::milliseconds timeout = statusTimeout);

    static QString contextTooLongText();
    static QString contentRefusedText();

private:
    QUrl m_baseURL;
    QString m_model;
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_textTimeout;
};

} // namespace vesko
