#pragma once
// The AI provider on Anthropic's Messages API: text (with images and an enforced JSON schema) and news research
// with the server-side web-search tool. It makes no images. Immutable once built; the network manager must
// outlive every task it returns. Errors: those of postJSON, AIProviderError::refused and invalidResponse.
#include "ai/AIProvider.h"
#include "ai/PostJSON.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <chrono>
#include <optional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class ClaudeProvider : public AIProvider {
public:
    static QUrl defaultBaseURL();
    static constexpr std::chrono::seconds textTimeout{180};
    static constexpr std::chrono::seconds researchTimeout{240};
    // Requests of one research call: the first and at most two continuations after a pause.
    static constexpr int maxResearchRequests = 3;

    // `workspaceID` is already trimmed; an empty one sends no workspace header.
    ClaudeProvider(QString apiKey, QString model, std::optional<QString> workspaceID, QNetworkAccessManager *network,
                   QUrl baseURL = defaultBaseURL());

    AIProviderKind kind() const override { return AIProviderKind::claude; }
    const QString &model() const { return m_model; }
    const std::optional<QString> &workspaceID() const { return m_workspaceID; }

    QCoro::Task<QString> generateText(AITextRequest request) override;
    // Always fails with AIProviderError::unsupported, without any request.
    QCoro::Task<AIGeneratedImage> generateImage(QString prompt, QString size) override;
    QCoro::Task<std::optional<QString>> researchNews(AIResearchRequest request) override;

    HttpHeaders headers() const;
    // The text request as compact JSON; the images go in as Base64 written straight into the body.
    QByteArray textBody(const AITextRequest &request) const;
    // The research body for the conversation so far (the user turn, then assistant turns added by continuations).
    QJsonObject researchBody(const AIResearchRequest &request, const QJsonArray &messages) const;
    // The answer text of a reply: refusal, missing content and empty answers throw.
    static QString readTextReply(const QJsonObject &reply);

private:
    QUrl messagesURL() const;

    QString m_apiKey;
    QString m_model;
    std::optional<QString> m_workspaceID;
    QNetworkAccessManager *m_network;
    QUrl m_baseURL;
};

} // namespace vesko
