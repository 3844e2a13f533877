/*
 * Handles the chat-completions JSON format. body writes a request with one system and one user
 * message. The two readers take the first choice's message, one from a whole reply and one from a
 * stream of server-sent events. Both throw AIProviderError when they find no usable choice.
 */
#include "ai/ChatCompletions.h"

#include "ai/AIProvider.h"
#include "ai/AIProviderError.h"
#include "ai/JSONBodyWriter.h"
#include "ai/PostJSON.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko::ChatCompletions {

namespace {

QString textOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

QByteArray body(const QString &model, const AITextRequest &request, const BodyOptions &options)
{
    JSONBodyWriter writer;
    // The user content stays plain text unless images are present and the options allow them; it
    // then becomes a text part followed by one image_url part per image, in order.
    QJsonValue userContent = request.prompt;
    if (options.sendImages && !request.images.isEmpty()) {
        QJsonArray parts{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, request.prompt}}};
        for (const AIImageInput &image : request.images) {
            // Each image URL is a data URL of the image's MIME type, made by the same writer that
            // writes the final body.
            const QString url = writer.inlineBase64(image.data, u"data:"_s + image.mimeType + u";base64,"_s);
            parts.append(QJsonObject{{u"type"_s, u"image_url"_s}, {u"image_url"_s, QJsonObject{{u"url"_s, url}}}});
        }
        userContent = parts;
    }
    QJsonObject out{
        {u"model"_s, model},
        {u"messages"_s, QJsonArray{QJsonObject{{u"role"_s, u"system"_s}, {u"content"_s, request.system}},
                                   QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, userContent}}}},
    };
    // max_tokens and stream are sent only when asked for, and response_format only when the
    // request has a schema, always in strict mode.
    if (options.maxTokens)
        out.insert(u"max_tokens"_s, *options.maxTokens);
    if (options.stream)
        out.insert(u"stream"_s, true);
    if (const std::optional<QJsonObject> schema = schemaObject(request)) {
        out.insert(u"response_format"_s,
                   QJsonObject{{u"type"_s, u"json_schema"_s},
                               {u"json_schema"_s, QJsonObject{{u"name"_s, QString::fromUtf16(schemaName)},
                                                              {u"strict"_s, true},
                                                              {u"schema"_s, *schema}}}});
    }
    return writer.write(out);
}

Message firstMessage(const QJsonObject &reply)
{
    const QJsonValue choices = reply.value(u"choices"_s);
    const QJsonArray list = choices.toArray();
    const bool allObjects = std::all_of(list.begin(), list.end(), [](const QJsonValue &v) { return v.isObject(); });
    // Choices must be a non-empty array whose elements are all objects, though only the first is
    // read.
    if (!choices.isArray() || list.isEmpty() || !allObjects)
        throw AIProviderError::invalidResponse(u"pas de choices"_s);
    const QJsonObject first = list.first().toObject();
    const QJsonValue message = first.value(u"message"_s);
    if (!message.isObject())
        throw AIProviderError::invalidResponse(u"pas de choices"_s);
    // Content, refusal and finish_reason read as empty texts when missing or not texts.
    return Message{textOf(message.toObject(), u"content"_s), textOf(message.toObject(), u"refusal"_s),
                   textOf(first, u"finish_reason"_s)};
}

Message streamedMessage(const QByteArray &events)
{
    const QJsonDocument whole = QJsonDocument::fromJson(events);
    // A body that parses as one JSON object is read as a non-streamed reply.
    if (whole.isObject())
        return firstMessage(whole.object());

    Message out;
    bool sawChoice = false;
    for (QByteArray line : events.split('\n')) {
        line = line.trimmed(); // also drops the CR of CRLF lines
        if (!line.startsWith("data:"))
            continue; // comments, event names, ids and the blank lines between events
        const QByteArray data = line.mid(5).trimmed();
        if (data == "[DONE]")
            break;
        // A data line that is not a JSON object reads as an empty object, which is skipped below
        // because it has no choices.
        const QJsonObject chunk = QJsonDocument::fromJson(data).object();
        if (chunk.contains(u"error"_s)) {
            // An error event ends the read with an HTTP 200 error that carries the message
            // providerErrorMessage finds, else the first 400 bytes of the event data.
            throw AIProviderError::http(200, providerErrorMessage(chunk).value_or(QString::fromUtf8(data.left(400))));
        }
        const QJsonArray choices = chunk.value(u"choices"_s).toArray();
        if (choices.isEmpty() || !choices.first().isObject())
            continue;
        sawChoice = true;
        const QJsonObject choice = choices.first().toObject();
        const QJsonObject delta = choice.value(u"delta"_s).toObject();
        // Deltas are joined in order, so the chunks "Bon" and "jour" give "Bonjour"; the last
        // non-empty finish_reason wins.
        out.content += textOf(delta, u"content"_s);
        out.refusal += textOf(delta, u"refusal"_s);
        if (const QString reason = textOf(choice, u"finish_reason"_s); !reason.isEmpty())
            out.finishReason = reason;
    }
    // A stream in which no chunk carries a choice object fails, even when it ended with [DONE].
    if (!sawChoice)
        throw AIProviderError::invalidResponse(u"pas de choices"_s);
    return out;
}

} // namespace vesko::ChatCompletions
