/*
 * Sends text and image requests to the chat-completions and image-generation endpoints, with the
 * key as a Bearer token in the headers of every request. generateText builds the chat body, drops
 * the request's images, posts the body with postJSON and reads the first message. generateImage
 * posts a body asking for a single image and decodes the Base64 it gets back. HTTP and transport
 * failures come from postJSON unchanged; this file adds only refusals and invalid responses.
 */
#include "ai/OpenAIProvider.h"

#include "ai/AIProviderError.h"
#include "ai/Base64.h"
#include "ai/ChatCompletions.h"

#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

QUrl OpenAIProvider::defaultBaseURL()
{
    return QUrl(u"https://api.openai.com"_s);
}

OpenAIProvider::OpenAIProvider(QString apiKey, QString model, QString imageModel, QNetworkAccessManager *network,
                               QUrl baseURL)
    : m_apiKey(std::move(apiKey))
    , m_model(std::move(model))
    , m_imageModel(std::move(imageModel))
    , m_network(network)
    , m_baseURL(std::move(baseURL))
{
}

HttpHeaders OpenAIProvider::headers() const
{
    // Sent as "Bearer <key>"; postForBody's masking looks for both the whole value and the part
    // after the space.
    return {{"Authorization", "Bearer " + m_apiKey.toUtf8()}};
}

QByteArray OpenAIProvider::chatBody(const AITextRequest &request) const
{
    return ChatCompletions::body(m_model, request, {.sendImages = true, .maxTokens = std::nullopt});
}

QJsonObject OpenAIProvider::imageBody(const QString &prompt, const QString &size) const
{
    // n is 1, so only the first entry of the reply's data array is read.
    return QJsonObject{{u"model"_s, m_imageModel}, {u"prompt"_s, prompt}, {u"size"_s, size}, {u"n"_s, 1}};
}

QString OpenAIProvider::readChatReply(const QJsonObject &reply)
{
    const ChatCompletions::Message message = ChatCompletions::firstMessage(reply);
    if (!message.refusal.isEmpty())
        throw AIProviderError::refused(message.refusal);
    if (message.content.isEmpty())
        throw AIProviderError::invalidResponse(u"contenu vide"_s);
    return message.content;
}

AIGeneratedImage OpenAIProvider::readImageReply(const QJsonObject &reply)
{
    const QJsonArray data = reply.value(u"data"_s).toArray();
    // Every entry must be an object, even though only the first is used. An empty array passes
    // this test, but then there is no encoded value and the reply throws.
    const bool objects = std::all_of(data.begin(), data.end(), [](const QJsonValue &v) { return v.isObject(); });
    const QJsonValue encoded = data.isEmpty() ? QJsonValue() : data.first().toObject().value(u"b64_json"_s);
    std::optional<QByteArray> bytes;
    if (objects && encoded.isString())
        bytes = decodeBase64Strict(encoded.toString());
    if (!bytes)
        throw AIProviderError::invalidResponse(u"pas d'image en base64"_s);
    // The MIME type is fixed and is not checked against the decoded bytes.
    return AIGeneratedImage{*bytes, u"image/png"_s};
}

QCoro::Task<QString> OpenAIProvider::generateText(AITextRequest request)
{
    QByteArray body = chatBody(request);
    request.images.clear(); // the body holds them now; do not keep a second reference alive across the wait
    const QJsonObject reply = co_await postJSON(m_network, endpointURL(m_baseURL, u"/v1/chat/completions"_s), headers(),
                                                std::move(body), textTimeout);
    co_return readChatReply(reply);
}

QCoro::Task<AIGeneratedImage> OpenAIProvider::generateImage(QString prompt, QString size)
{
    const QJsonObject reply = co_await postJSON(m_network, endpointURL(m_baseURL, u"/v1/images/generations"_s),
                                                headers(), imageBody(prompt, size), imageTimeout);
    co_return readImageReply(reply);
}

} // namespace vesko
