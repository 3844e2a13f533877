/*
 * Builds Gemini generateContent requests and reads their replies for GeminiProvider. Each
 * coroutine resolves the endpoint first, so a bad model name throws before any network call, then
 * posts a body from textBody, imageBody or researchBody through postJSON. Every reply passes
 * through candidateParts, which turns a blocked prompt into refused and a malformed reply into
 * invalidResponse. joinedText and readImageReply then take text or inline image data from the
 * first candidate's parts. A request's schema is sent only after cleanSchema has removed
 * additionalProperties at every depth.
 */
#include "ai/GeminiProvider.h"

#include "ai/AIProviderError.h"
#include "ai/Base64.h"
#include "ai/JSONBodyWriter.h"
#include "model/PreferredLanguage.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kAdditionalProperties = u"additionalProperties"_s;

QJsonObject textPart(const QString &text)
{
    return QJsonObject{{u"text"_s, text}};
}

QJsonArray userTurn(const QJsonArray &parts)
{
    return QJsonArray{QJsonObject{{u"role"_s, u"user"_s}, {u"parts"_s, parts}}};
}

QJsonObject systemInstruction(const QString &text)
{
    return QJsonObject{{u"parts"_s, QJsonArray{textPart(text)}}};
}

// True for an empty array, since std::all_of holds vacuously.
bool allObjects(const QJsonArray &array)
{
    return std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isObject(); });
}

// Recurses into objects, and into arrays made only of objects. So
// {"items":{"additionalProperties":false}} loses the inner key, while "required":["a"], or an
// array mixing objects with other values, is copied untouched, nested keys included.
QJsonValue cleaned(const QJsonValue &value)
{
    if (value.isObject())
        return GeminiProvider::cleanSchema(value.toObject());
    if (value.isArray() && allObjects(value.toArray())) {
        QJsonArray out;
        for (const QJsonValue &element : value.toArray())
            out.append(GeminiProvider::cleanSchema(element.toObject()));
        return out;
    }
    return value;
}

} // namespace

QUrl GeminiProvider::defaultBaseURL()
{
    return QUrl(u"https://generativelanguage.googleapis.com"_s);
}

GeminiProvider::GeminiProvider(QString apiKey, QString model, QString imageModel, QNetworkAccessManager *network,
                               QUrl baseURL)
    : m_apiKey(std::move(apiKey))
    , m_model(std::move(model))
    , m_imageModel(std::move(imageModel))
    , m_network(network)
    , m_baseURL(std::move(baseURL))
{
}

HttpHeaders GeminiProvider::headers() const
{
    // The key travels only in this header, never in the URL.
    return {{"x-goog-api-key", m_apiKey.toUtf8()}};
}

QUrl GeminiProvider::endpoint(const QString &model) const
{
    // Encoded as one segment, "/", "?" and "#" included, so a model setting can only name a model.
    const bool formsASegment = !model.isEmpty() && model.isValidUtf16();
    const QUrl url = endpointURL(m_baseURL, u"/v1beta/models/"_s + QString::fromLatin1(QUrl::toPercentEncoding(model))
                                                + u":generateContent"_s);
    if (!formsASegment || !url.isValid()) {
        throw AIProviderError::invalidResponse(u"le nom de modèle Gemini « "_s + model
                                               + u" » ne forme pas une adresse valide"_s);
    }
    return url;
}

QJsonObject GeminiProvider::cleanSchema(const QJsonObject &schema)
{
    QJsonObject out;
    for (auto it = schema.begin(); it != schema.end(); ++it) {
        if (it.key() != kAdditionalProperties)
            out.insert(it.key(), cleaned(it.value()));
    }
    return out;
}

QByteArray GeminiProvider::textBody(const AITextRequest &request) const
{
    JSONBodyWriter writer;
    QJsonArray parts;
    // Images precede the single text part, in request order, each written as Base64 by the
    // JSONBodyWriter.
    for (const AIImageInput &image : request.images) {
        parts.append(QJsonObject{{u"inlineData"_s, QJsonObject{{u"mimeType"_s, image.mimeType},
                                                               {u"data"_s, writer.inlineBase64(image.data)}}}});
    }
    parts.append(textPart(request.prompt));
    // maxOutputTokens is always sent; responseMimeType and responseSchema are added only when
    // schemaObject yields a schema.
    QJsonObject generationConfig{{u"maxOutputTokens"_s, request.maxTokens}};
    if (const std::optional<QJsonObject> schema = schemaObject(request)) {
        generationConfig.insert(u"responseMimeType"_s, u"application/json"_s);
        generationConfig.insert(u"responseSchema"_s, cleanSchema(*schema));
    }
    return writer.write(QJsonObject{
        {u"systemInstruction"_s, systemInstruction(request.system)},
        {u"contents"_s, userTurn(parts)},
        {u"generationConfig"_s, generationConfig},
    });
}

QJsonObject GeminiProvider::imageBody(const QString &prompt)
{
    // Only the IMAGE modality is requested; no system instruction, size or token limit is sent.
    return QJsonObject{
        {u"contents"_s, userTurn(QJsonArray{textPart(prompt)})},
        {u"generationConfig"_s, QJsonObject{{u"responseModalities"_s, QJsonArray{u"IMAGE"_s}}}},
    };
}

QJsonObject GeminiProvider::researchBody(const AIResearchRequest &request)
{
    // The country code is written into the instruction as given, even when empty; search is
    // enabled by an empty google_search tool object.
    const QString instruction = u"Tu es veilleur marketing. Résume en "_s + preferredLanguageName()
                                + u" l'actualité récente et vérifiable, avec la date de chaque fait. Pays : "_s
                                + request.countryCode + u"."_s;
    return QJsonObject{
        {u"systemInstruction"_s, systemInstruction(instruction)},
        {u"contents"_s, userTurn(QJsonArray{textPart(request.prompt)})},
        {u"tools"_s, QJsonArray{QJsonObject{{u"google_search"_s, QJsonObject()}}}},
    };
}

QJsonArray GeminiProvider::candidateParts(const QJsonObject &reply)
{
    // toObject on a non-object gives an empty object, so the lookups need no guard before the
    // isObject checks. A block reason wins over any candidates present.
    const QJsonValue feedback = reply.value(u"promptFeedback"_s);
    const QJsonValue blockReason = feedback.toObject().value(u"blockReason"_s);
    if (feedback.isObject() && blockReason.isString())
        throw AIProviderError::refused(blockReason.toString());
    const QJsonArray candidates = reply.value(u"candidates"_s).toArray();
    // Only the first candidate is read. A missing or empty list, any non-object candidate, or a
    // first candidate whose content is not an object holding an array of objects all end in the
    // throw below.
    if (!candidates.isEmpty() && allObjects(candidates)) {
        const QJsonValue content = candidates.first().toObject().value(u"content"_s);
        const QJsonValue parts = content.toObject().value(u"parts"_s);
        if (content.isObject() && parts.isArray() && allObjects(parts.toArray()))
            return parts.toArray();
    }
    throw AIProviderError::invalidResponse(u"pas de candidates"_s);
}

QString GeminiProvider::joinedText(const QJsonArray &parts)
{
    QString text;
    for (const QJsonValue &part : parts) {
        // Parts without a string text, such as inline data, add nothing: parts [text "A",
        // inlineData, text "B"] give "AB".
        const QJsonValue value = part.toObject().value(u"text"_s);
        if (value.isString())
            text += value.toString();
    }
    return text;
}

QString GeminiProvider::readTextReply(const QJsonObject &reply)
{
    const QString text = joinedText(candidateParts(reply));
    if (text.isEmpty())
        throw AIProviderError::invalidResponse(u"texte vide"_s);
    return text;
}

AIGeneratedImage GeminiProvider::readImageReply(const QJsonObject &reply)
{
    // Returns the first part whose inlineData holds a string data that decodes as strict Base64;
    // other parts are skipped, and the MIME type falls back to image/png when absent or not a
    // string.
    for (const QJsonValue &part : candidateParts(reply)) {
        const QJsonValue inlineData = part.toObject().value(u"inlineData"_s);
        const QJsonValue data = inlineData.toObject().value(u"data"_s);
        if (!inlineData.isObject() || !data.isString())
            continue;
        std::optional<QByteArray> bytes = decodeBase64Strict(data.toString());
        if (!bytes)
            continue;
        const QJsonValue mimeType = inlineData.toObject().value(u"mimeType"_s);
        return AIGeneratedImage{*bytes, mimeType.isString() ? mimeType.toString() : u"image/png"_s};
    }
    throw AIProviderError::invalidResponse(u"aucune image dans la réponse"_s);
}

QCoro::Task<QString> GeminiProvider::generateText(AITextRequest request)
{
    // endpoint runs before any wait, so an invalid model name fails the task without a request.
    const QUrl url = endpoint(m_model);
    QByteArray body = textBody(request);
    request.images.clear(); // the body holds them now
    const QJsonObject reply = co_await postJSON(m_network, url, headers(), std::move(body), textTimeout);
    co_return readTextReply(reply);
}

QCoro::Task<AIGeneratedImage> GeminiProvider::generateImage(QString prompt, QString)
{
    const QUrl url = endpoint(m_imageModel);
    const QJsonObject reply = co_await postJSON(m_network, url, headers(), imageBody(prompt), imageTimeout);
    co_return readImageReply(reply);
}

QCoro::Task<std::optional<QString>> GeminiProvider::researchNews(AIResearchRequest request)
{
    const QUrl url = endpoint(m_model);
    const QJsonObject reply = co_await postJSON(m_network, url, headers(), researchBody(request), researchTimeout);
    // Unlike readTextReply, an empty text reads as no news rather than an error; blocked or
    // malformed replies still throw from candidateParts.
    const QString text = joinedText(candidateParts(reply));
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

} // namespace vesko
