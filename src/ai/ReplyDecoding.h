#pragma once
// Turning a model's text answer into a typed record, even when the JSON sits in prose or a code fence.
//
// decodeJSONReply<T>: trims the reply, keeps the span from its first "{" to its last "}" (the whole trimmed text
// when there is no such span) and hands it to JsonDecoding<T>::decode, which by default parses it as one JSON
// value and calls T::fromJson(const QJsonValue &). Any failure throws AIProviderError::invalidResponse with
// "JSON invalide : " and a French description; no partial record is returned. Pure; callable from any thread.
#include "ai/AIProviderError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesko {

// A JSON value that does not fit the record being decoded. `description` is French and names the field's path.
class JsonDecodeError : public std::exception {
public:
    explicit JsonDecodeError(QString description)
        : m_description(std::move(description))
    {
    }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return "JSON decode error"; }

private:
    QString m_description;
};

// Strict field readers for record decoders; `path` names the object being read ("variants[1]") in messages.
namespace ReplyFields {
QJsonObject object(const QJsonValue &value, const QString &path);
QString requiredString(const QJsonObject &object, const QString &key, const QString &path = {});
QJsonArray requiredArray(const QJsonObject &object, const QString &key, const QString &path = {});
QStringList requiredStringList(const QJsonObject &object, const QString &key, const QString &path = {});
// "variants[2]" or "variants" when no index; "scenes[0].headline" style joins.
QString join(const QString &path, const QString &key);
} // namespace ReplyFields

// The span of a reply that is handed to the JSON parser: the trimmed reply from its first "{" to its last "}", or
// the whole trimmed reply when it holds no such pair (a model may wrap its JSON in prose or a code fence).
QString jsonReplySpan(const QString &reply);
// Parses the span as exactly one JSON value of any kind. Throws JsonDecodeError.
QJsonValue parseJsonValue(const QString &text);

// How a record is read from the reply's JSON span. The default parses the span and calls T::fromJson(QJsonValue);
// a record that reads its own bytes (exact integers) specialises it. Throws JsonDecodeError.
template <typename T>
struct JsonDecoding {
    static T decode(const QString &span) { return T::fromJson(parseJsonValue(span)); }
};

// An optional record reads JSON null as nothing.
template <typename T>
struct JsonDecoding<std::optional<T>> {
    static std::optional<T> decode(const QString &span)
    {
        if (parseJsonValue(span).isNull())
            return std::nullopt;
        return JsonDecoding<T>::decode(span);
    }
};

template <typename T>
T decodeJSONReply(const QString &reply)
{
    try {
        return JsonDecoding<T>::decode(jsonReplySpan(reply));
    } catch (const JsonDecodeError &e) {
        throw AIProviderError::invalidResponse(QStringLiteral("JSON invalide : ") + e.description());
    }
}

} // namespace vesko
