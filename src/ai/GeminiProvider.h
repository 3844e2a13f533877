#pragma once
// The AI provider on Google's Gemini generateContent API: text (with images and a JSON schema), images, and news
// research grounded in Google search. Immutable once built; the network manager must outlive every task it returns.
// The key travels only in the x-goog-api-key header. The model name is one percent-encoded path segment, so no
// setting can change the endpoint; a name that cannot form one fails with AIProviderError::invalidResponse before
// any request. Other errors: those of postJSON, AIProviderError::refused and invalidResponse.
#include "ai/AIProvider.h"
#include "ai/PostJSON.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <chrono>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class GeminiProvider : public AIProvider {
public:
    static QUrl defaultBaseURL();
    static constexpr std::chrono::seconds textTimeout{180};
    static constexpr std::chrono::seconds imageTimeout{300};
    static constexpr std::chrono::seconds researchTimeout{180};

    GeminiProvider(QString apiKey, QString model, QString imageModel, QNetworkAccessManager *network,
                   QUrl baseURL = defaultBaseURL());

    AIProviderKind kind() const override { return AIProviderKind::gemini; }
    const QString &model() const { return m_model; }
    const QString &imageModel() const { return m_imageModel; }

    QCoro::Task<QString> generateText(AITextRequest request) override;
    // The size is not sent: the model chooses it.
    QCoro::Task<AIGeneratedImage> generateImage(QString prompt, QString size) override;
    // The request's maxSearches is not sent.
    QCoro::Task<std::optional<QString>> researchNews(AIResearchRequest request) override;

    HttpHeaders headers() const;
    // The generateContent URL of `model`; throws AIProviderError::invalidResponse for a name that cannot form one.
    QUrl endpoint(const QString &model) const;
    QByteArray textBody(const AITextRequest &request) const;
    static QJsonObject imageBody(const QString &prompt);
    static QJsonObject researchBody(const AIResearchRequest &request);
    // A copy of the schema without "additionalProperties" at any depth.
    static QJsonObject cleanSchema(const QJsonObject &schema);
    // The parts of the first candidate; a blocked prompt throws refused, no usable candidate invalidResponse.
    static QJsonArray candidateParts(const QJsonObject &reply);
    // The texts of the parts joined with nothing between; empty when there is none.
    static QString joinedText(const QJsonArray &parts);
    static QString readTextReply(const QJsonObject &reply);
    static AIGeneratedImage readImageReply(const QJsonObject &reply);

private:
    QString m_apiKey;
    QString m_model;
    QString m_imageModel;
    QNetworkAccessManager *m_network;
    QUrl m_baseURL;
};

} // namespace vesko
