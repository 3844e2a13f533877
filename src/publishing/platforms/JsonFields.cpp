/*
 * Reads a reply body as a JSON object and hands out its members with their types checked, throwing
 * DecodingError on the first mismatch. Every typed getter goes through required(), which goes
 * through member(), so absence and null are told apart from a wrong type in one place. Each
 * optional getter first asks member() and, when something is there, calls its required twin, so a
 * present member of the wrong type still throws. object() and objects() give each child its path
 * through pathOf(), so errors deep inside name the whole route from the top.
 */
#include "publishing/platforms/JsonFields.h"

#include "backend/DecodingError.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Accepts a JSON number only when it has no fraction and its magnitude is below 2^63: 42.0 gives
// 42, while 42.5 and 1e19 give nothing, and so does -2^63 since the bound is tested on the
// absolute value. A numeric string such as "42" is not a number here.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 2^63 itself is out of range; every double below it in magnitude converts exactly.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(number);
}

} // namespace

JsonFields::JsonFields(QJsonObject object, QString path)
    : m_object(std::move(object))
    , m_path(std::move(path))
{
}

JsonFields JsonFields::parse(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // An empty or malformed body ends here with the parser's own text; a well-formed array or
    // scalar passes this test and is refused by the next one.
    if (parseError.error != QJsonParseError::NoError)
        throw DecodingError(parseError.errorString());
    if (!document.isObject())
        throw DecodingError(u"objet JSON attendu"_s);
    return JsonFields(document.object());
}

QString JsonFields::pathOf(const QString &key) const
{
    // The top level has an empty path, so its keys stand alone; below it, a path "pages[0]" and
    // the key "access_token" give "pages[0].access_token".
    return m_path.isEmpty() ? key : m_path + u'.' + key;
}

std::optional<QJsonValue> JsonFields::member(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    // Null counts as absent, so {"name": null} makes optionalText() return nothing and text()
    // throw the missing-key error rather than the wrong-type one.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

QJsonValue JsonFields::required(const QString &key) const
{
    const std::optional<QJsonValue> value = member(key);
    if (!value)
        throw DecodingError(u"clé « %1 » manquante"_s.arg(pathOf(key)));
    return *value;
}

void JsonFields::wrongType(const QString &key, const QString &expected) const
{
    throw DecodingError(u"« %1 » n'est pas %2"_s.arg(pathOf(key), expected));
}

QString JsonFields::text(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isString())
        wrongType(key, u"un texte"_s);
    return value.toString();
}

std::optional<QString> JsonFields::optionalText(const QString &key) const
{
    if (!member(key))
        return std::nullopt;
    return text(key);
}

qint64 JsonFields::integer(const QString &key) const
{
    const std::optional<qint64> number = wholeNumber(required(key));
    if (!number)
        wrongType(key, u"un nombre entier"_s);
    return *number;
}

std::optional<qint64> JsonFields::optionalInteger(const QString &key) const
{
    if (!member(key))
        return std::nullopt;
    return integer(key);
}

double JsonFields::number(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isDouble())
        wrongType(key, u"un nombre"_s);
    return value.toDouble();
}

std::optional<double> JsonFields::optionalNumber(const QString &key) const
{
    if (!member(key))
        return std::nullopt;
    return number(key);
}

JsonFields JsonFields::object(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isObject())
        wrongType(key, u"un objet"_s);
    return JsonFields(value.toObject(), pathOf(key));
}

std::optional<JsonFields> JsonFields::optionalObject(const QString &key) const
{
    if (!member(key))
        return std::nullopt;
    return object(key);
}

QList<JsonFields> JsonFields::objects(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        wrongType(key, u"une liste"_s);
    QList<JsonFields> result;
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Each item's path carries its index, e.g. "pages[2]", and the JsonFields built from it
        // prefixes that path to its own keys.
        const QString itemPath = u"%1[%2]"_s.arg(pathOf(key)).arg(i);
        if (!array.at(i).isObject())
            throw DecodingError(u"« %1 » n'est pas un objet"_s.arg(itemPath));
        result.append(JsonFields(array.at(i).toObject(), itemPath));
    }
    return result;
}

std::optional<QStringList> JsonFields::optionalTexts(const QString &key) const
{
    const std::optional<QJsonValue> value = member(key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        wrongType(key, u"une liste"_s);
    // A present empty array yields an empty list, distinct from the nothing returned for an absent
    // or null member; any item that is not a string throws, naming its index.
    QStringList texts;
    const QJsonArray array = value->toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isString())
            throw DecodingError(u"« %1[%2] » n'est pas un texte"_s.arg(pathOf(key)).arg(i));
        texts.append(array.at(i).toString());
    }
    return texts;
}

} // namespace vesko
