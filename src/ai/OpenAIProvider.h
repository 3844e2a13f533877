#pragma once
// The AI provider on OpenAI's chat-completions and image-generation APIs: text (with images and a strict JSON
// schema) and images. News research is the contract's default (nothing). Immutable once built; the network manager
// must outlive every task it returns. The key travels only in the Authorization header. Errors: those of postJSON,
// AIProviderError::refused and invalidResponse.
#include "ai/AIProvider.h"
#include "ai/PostJSON.h"

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>

#include <chrono>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class OpenAIProvider : public AIProvider {
public:
    static QUrl defaultBaseURL();
    static constexpr std::chrono::seconds textTimeout{180};
    static constexpr std::chrono::seconds imageTimeout{300};

    OpenAIProvider(QString apiKey, QString model, QString imageModel, QNetworkAccessManager *network,
                   QUrl baseURL = defaultBaseURL());

    AIProviderKind kind() const override { return AIProviderKind::openai; }
    const QString &model() const { return m_model; }
    const QString &imageModel() const { return m_imageModel; }

    QCoro::Task<QString> generateText(AITextRequest request) override;
    QCoro::Task<AIGeneratedImage> generateImage(QString prompt, QString size) override;

    HttpHeaders headers() const;
    // The chat body; the request's maxTokens is not sent.
    QByteArray chatBody(const AITextRequest &request) const;
    QJsonObject imageBody(const QString &prompt, const QString &size) const;
    // The answer of a chat reply: a refusal (tested before the content) and replies without text throw.
    static QString readChatReply(const QJsonObject &reply);
    // The image of an image reply, as PNG whatever the bytes are; no decodable b64_json throws.
    static AIGeneratedImage readImageReply(const QJsonObject &reply);

private:
    QString m_apiKey;
    QString m_model;
    QString m_imageModel;
    QNetworkAccessManager *m_network;
    QUrl m_baseURL;
};

} // namespace vesko
