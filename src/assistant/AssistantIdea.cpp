/*
 * Decodes and encodes idea cards and the model's ideas envelope through the ReplyFields helpers.
 * Every card key is read as a required string, so a card missing any of the four keys throws
 * instead of being kept half-filled. toJson writes back the same four keys.
 */
#include "assistant/AssistantIdea.h"

#include "ai/ReplyDecoding.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace vesko {

AssistantIdea AssistantIdea::fromJson(const QJsonValue &value, const QString &path)
{
    using namespace ReplyFields;
    const QJsonObject o = object(value, path);
    return {requiredString(o, u"title"_s, path), requiredString(o, u"prompt"_s, path),
            requiredString(o, u"symbol"_s, path), requiredString(o, u"projectName"_s, path)};
}

QJsonObject AssistantIdea::toJson() const
{
    return {{u"title"_s, title}, {u"prompt"_s, prompt}, {u"symbol"_s, symbol}, {u"projectName"_s, projectName}};
}

AssistantIdeaEnvelope AssistantIdeaEnvelope::fromJson(const QJsonValue &value)
{
    using namespace ReplyFields;
    const QJsonObject o = object(value, {});
    const QJsonArray array = requiredArray(o, u"ideas"_s);
    AssistantIdeaEnvelope envelope;
    for (qsizetype i = 0; i < array.size(); ++i)
        envelope.ideas.append(AssistantIdea::fromJson(array.at(i), u"ideas["_s + QString::number(i) + u']'));
    return envelope;
}

} // namespace vesko
