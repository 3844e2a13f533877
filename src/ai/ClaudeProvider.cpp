/*
 * Builds Anthropic Messages API requests and reads their replies for ClaudeProvider. headers() and
 * messagesURL() give the key, the optional workspace and the endpoint. textBody() and
 * researchBody() build the JSON bodies, and the coroutines post them through postJSON. A text
 * reply goes through readTextReply, which turns a refusal stop reason, a missing content list or
 * an empty text into AIProviderError. Research loops while the model pauses, resending the
 * conversation with each paused assistant turn appended, and joins the text of every reply. The
 * two file-local helpers decide what counts as text for both paths.
 */
#include "ai/ClaudeProvider.h"

#include "ai/AIProviderError.h"
#include "ai/JSONBodyWriter.h"
#include "model/PreferredLanguage.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Output limit of every research request; unlike textBody, it is not taken from the request.
constexpr int kResearchMaxTokens = 6000;
constexpr auto kWebSearchTool = u"web_search_20260209";

// The reply's content when it is a list of objects; nothing otherwise.
std::optional<QJsonArray> contentBlocks(const QJsonObject &reply)
{
    const QJsonValue content = reply.value(u"content"_s);
    if (!content.isArray())
        return std::nullopt;
    const QJsonArray blocks = content.toArray();
    // All or nothing: one non-object element makes the whole content unusable, so joinedText can
    // call toObject on each element without checking it.
    for (const QJsonValue &block : blocks) {
        if (!block.isObject())
            return std::nullopt;
    }
    return blocks;
}

// Concatenates, with no separator, the text of every block whose type is the string "text" and
// whose text is a string; other blocks add nothing. E.g. blocks [text "A", another type, text "B"]
// give "AB".
QString joinedText(const QJsonArray &blocks)
{
    QString text;
    for (const QJsonValue &value : blocks) {
        const QJsonObject block = value.toObject();
        const QJsonValue type = block.value(u"type"_s);
        if (type.isString() && type.toString() == u"text" && block.value(u"text"_s).isString()) {
            text += block.value(u"text"_s).toString();
        }
    }
    return text;
}

} // namespace

QUrl ClaudeProvider::defaultBaseURL()
{
    return QUrl(u"https://api.anthropic.com"_s);
}

ClaudeProvider::ClaudeProvider(QString apiKey, QString model, std::optional<QString> workspaceID,
                               QNetworkAccessManager *network, QUrl baseURL)
    : m_apiKey(std::move(apiKey))
    , m_model(std::move(model))
    , m_workspaceID(std::move(workspaceID))
    , m_network(network)
    , m_baseURL(std::move(baseURL))
{
}

QUrl ClaudeProvider::messagesURL() const
{
    // Drops one trailing slash so that a base path of "/" or "/proxy/" gives "/v1/messages" or
    // "/proxy/v1/messages" rather than a double slash; host and scheme are kept.
    QUrl url = m_baseURL;
    QString path = url.path();
    if (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + u"/v1/messages"_s);
    return url;
}

HttpHeaders ClaudeProvider::headers() const
{
    HttpHeaders out{{"x-api-key", m_apiKey.toUtf8()}, {"anthropic-version", "2023-06-01"}};
    // The workspace header is sent only for a present, non-empty ID; an empty one sends the key
    // and version alone.
    if (m_workspaceID && !m_workspaceID->isEmpty())
        out.append({"anthropic-workspace-id", m_workspaceID->toUtf8()});
    return out;
}

QByteArray ClaudeProvider::textBody(const AITextRequest &request) const
{
    JSONBodyWriter writer;
    // Without images the content is the prompt as a plain string; with images it becomes a list of
    // image blocks in request order followed by one text block, so the images precede the prompt.
    QJsonValue content = request.prompt;
    if (!request.images.isEmpty()) {
        QJsonArray blocks;
        for (const AIImageInput &image : request.images) {
            blocks.append(QJsonObject{
                {u"type"_s, u"image"_s},
                {u"source"_s, QJsonObject{{u"type"_s, u"base64"_s},
                                          {u"media_type"_s, image.mimeType},
                                          {u"data"_s, writer.inlineBase64(image.data)}}},
            });
        }
        blocks.append(QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, request.prompt}});
        content = blocks;
    }
    // max_tokens comes from the request unchanged, and the system text is sent even when empty.
    QJsonObject body{
        {u"model"_s, m_model},
        {u"max_tokens"_s, request.maxTokens},
        {u"system"_s, request.system},
        {u"messages"_s, QJsonArray{QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, content}}}},
    };
    // A schema that does not parse to an object is left out: the answer then simply follows the prompt.
    if (request.jsonSchema) {
        QJsonParseError error;
        const QJsonDocument schema = QJsonDocument::fromJson(request.jsonSchema->toUtf8(), &error);
        // The schema goes in as a parsed object, not as its text, under output_config.format.
        if (error.error == QJsonParseError::NoError && schema.isObject()) {
            body.insert(u"output_config"_s, QJsonObject{{u"format"_s, QJsonObject{{u"type"_s, u"json_schema"_s},
                                                                                  {u"schema"_s, schema.object()}}}});
        }
    }
    return writer.write(body);
}

QJsonObject ClaudeProvider::researchBody(const AIResearchRequest &request, const QJsonArray &messages) const
{
    QJsonObject tool{
        {u"type"_s, QString::fromUtf16(kWebSearchTool)},
        {u"name"_s, u"web_search"_s},
        {u"max_uses"_s, request.maxSearches},
    };
    // The location is set only for a code of exactly two characters, upper-cased: "fr" sends "FR",
    // while "" or "FRA" sends no location.
    if (request.countryCode.size() == 2) {
        tool.insert(u"user_location"_s,
                    QJsonObject{{u"type"_s, u"approximate"_s}, {u"country"_s, request.countryCode.toUpper()}});
    }
    // Effort is fixed at low for research; the messages given here are overwritten by researchNews
    // before each request.
    return QJsonObject{
        {u"model"_s, m_model},
        {u"max_tokens"_s, kResearchMaxTokens},
        {u"system"_s,
         u"Tu es veilleur marketing. Tu cherches l'actualité récente et vérifiable, puis tu la résumes en "_s
             + preferredLanguageName() + u", brièvement, avec la date de chaque fait."_s},
        {u"messages"_s, messages},
        {u"tools"_s, QJsonArray{tool}},
        {u"output_config"_s, QJsonObject{{u"effort"_s, u"low"_s}}},
    };
}

QString ClaudeProvider::readTextReply(const QJsonObject &reply)
{
    const QJsonValue stopReason = reply.value(u"stop_reason"_s);
    // A refusal is checked before the content, so it throws even when text blocks are present; the
    // message is stop_details.explanation when that is a string, otherwise the word "refusal".
    if (stopReason.isString() && stopReason.toString() == u"refusal") {
        const QJsonValue details = reply.value(u"stop_details"_s);
        const QJsonValue explanation = details.toObject().value(u"explanation"_s);
        if (details.isObject() && explanation.isString())
            throw AIProviderError::refused(explanation.toString());
        throw AIProviderError::refused(u"refusal"_s);
    }
    const std::optional<QJsonArray> blocks = contentBlocks(reply);
    if (!blocks)
        throw AIProviderError::invalidResponse(u"pas de bloc content"_s);
    const QString text = joinedText(*blocks);
    // Content that holds no text block counts as invalid, so a caller never receives an empty
    // answer.
    if (text.isEmpty())
        throw AIProviderError::invalidResponse(u"réponse vide"_s);
    return text;
}

QCoro::Task<QString> ClaudeProvider::generateText(AITextRequest request)
{
    QByteArray body = textBody(request);
    request.images.clear(); // the body holds them now; do not keep a second reference alive across the wait
    // The URL and headers are read before the wait; readTextReply is static, so nothing after the
    // wait touches `this`.
    const QJsonObject reply = co_await postJSON(m_network, messagesURL(), headers(), std::move(body), textTimeout);
    co_return readTextReply(reply);
}

QCoro::Task<AIGeneratedImage> ClaudeProvider::generateImage(QString, QString)
{
    throw AIProviderError::unsupported(AICapability::image, kind());
    co_return {}; // makes this a coroutine, so the error reaches the caller at co_await
}

QCoro::Task<std::optional<QString>> ClaudeProvider::researchNews(AIResearchRequest request)
{
    // The caller may drop the provider while the task runs: nothing after the first wait reads `this`.
    QNetworkAccessManager *const network = m_network;
    const QUrl url = messagesURL();
    const HttpHeaders sentHeaders = headers();
    QJsonArray messages{QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, request.prompt}}};
    QJsonObject body = researchBody(request, messages);
    QString collected;
    // `sent` counts requests made: with maxResearchRequests at 3, requests 1 and 2 that pause are
    // continued, and a third pause ends the loop with the text gathered so far.
    for (int sent = 1;; ++sent) {
        body.insert(u"messages"_s, messages);
        const QJsonObject reply = co_await postJSON(network, url, sentHeaders, body, researchTimeout);
        // A reply without a usable content list adds nothing instead of throwing, and any stop
        // reason other than pause_turn, a refusal included, ends the loop without an error.
        const QJsonArray blocks = contentBlocks(reply).value_or(QJsonArray());
        collected += joinedText(blocks);
        const QJsonValue stopReason = reply.value(u"stop_reason"_s);
        const bool paused = stopReason.isString() && stopReason.toString() == u"pause_turn";
        if (!paused || sent >= maxResearchRequests)
            break;
        // The paused turn goes back exactly as it came, search results included, so the model can resume it.
        messages.append(QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, blocks}});
    }
    // A reply that is only whitespace reads as no news: the caller gets nullopt, never an empty
    // string.
    collected = collected.trimmed();
    if (collected.isEmpty())
        co_return std::nullopt;
    co_return collected;
}

} // namespace vesko
