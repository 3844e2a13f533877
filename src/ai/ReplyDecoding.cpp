/*
 * Implements the strict reading behind decodeJSONReply. jsonReplySpan cuts the JSON out of the
 * model's text, parseJsonValue turns that span into exactly one value, and the ReplyFields readers
 * check that each key is present and has the expected kind. Every failure throws JsonDecodeError
 * with a French sentence naming the dotted path of the faulty field. The helpers in the anonymous
 * namespace only build those sentences, and no state is kept between calls.
 */
#include "ai/ReplyDecoding.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Undefined, and any value outside the listed cases, leaves the switch and is described as absent.
QString describeType(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return u"null"_s;
    case QJsonValue::Bool:
        return u"un booléen"_s;
    case QJsonValue::Double:
        return u"un nombre"_s;
    case QJsonValue::String:
        return u"un texte"_s;
    case QJsonValue::Array:
        return u"une liste"_s;
    case QJsonValue::Object:
        return u"un objet"_s;
    case QJsonValue::Undefined:
        break;
    }
    return u"une valeur absente"_s;
}

// An empty path stands for the whole document. For example, VisualContent's decoder passes
// QString() and gets "la racine" in its message.
QString quoted(const QString &path)
{
    return path.isEmpty() ? u"la racine"_s : u"« "_s + path + u" »"_s;
}

// Example: requiredString(o, "headline", "scenes[0]") on 3 gives "la valeur de «
// scenes[0].headline » devrait être un texte, pas un nombre."
[[noreturn]] void wrongType(const QString &path, const QString &expected, const QJsonValue &found)
{
    throw JsonDecodeError(u"la valeur de "_s + quoted(path) + u" devrait être "_s + expected + u", pas "_s
                          + describeType(found) + u'.');
}

// constFind separates a missing key from a key holding null. A null value is returned here and
// then reported by the caller as the wrong type, not as absent.
QJsonValue required(const QJsonObject &object, const QString &key, const QString &path)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw JsonDecodeError(u"la clé "_s + quoted(ReplyFields::join(path, key)) + u" est absente."_s);
    return *it;
}

// NoError and any unlisted code fall back to "syntaxe incorrecte". parseJsonValue only calls this
// after an error has been seen.
QString parseErrorText(QJsonParseError::ParseError error)
{
    switch (error) {
    case QJsonParseError::UnterminatedObject:
        return u"objet non terminé"_s;
    case QJsonParseError::MissingNameSeparator:
        return u"« : » manquant après une clé"_s;
    case QJsonParseError::UnterminatedArray:
        return u"liste non terminée"_s;
    case QJsonParseError::MissingValueSeparator:
        return u"« , » manquante entre deux valeurs"_s;
    case QJsonParseError::IllegalValue:
        return u"valeur illégale"_s;
    case QJsonParseError::TerminationByNumber:
        return u"texte terminé au milieu d'un nombre"_s;
    case QJsonParseError::IllegalNumber:
        return u"nombre illégal"_s;
    case QJsonParseError::IllegalEscapeSequence:
        return u"séquence d'échappement illégale"_s;
    case QJsonParseError::IllegalUTF8String:
        return u"texte UTF-8 illégal"_s;
    case QJsonParseError::UnterminatedString:
        return u"texte non terminé"_s;
    case QJsonParseError::MissingObject:
        return u"objet attendu"_s;
    case QJsonParseError::DeepNesting:
        return u"imbrication trop profonde"_s;
    case QJsonParseError::DocumentTooLarge:
        return u"document trop volumineux"_s;
    case QJsonParseError::GarbageAtEnd:
        return u"texte en trop après la valeur"_s;
    case QJsonParseError::NoError:
        break;
    }
    return u"syntaxe incorrecte"_s;
}

} // namespace

// join("", "stat") is "stat" and join("scenes[0]", "stat") is "scenes[0].stat", so top-level
// fields carry no leading dot.
QString ReplyFields::join(const QString &path, const QString &key)
{
    if (path.isEmpty())
        return key;
    return path + u'.' + key;
}

QJsonObject ReplyFields::object(const QJsonValue &value, const QString &path)
{
    if (!value.isObject())
        wrongType(path, u"un objet"_s, value);
    return value.toObject();
}

// The message names the field itself (join(path, key)), not the object that holds it.
QString ReplyFields::requiredString(const QJsonObject &object, const QString &key, const QString &path)
{
    const QJsonValue v = required(object, key, path);
    if (!v.isString())
        wrongType(join(path, key), u"un texte"_s, v);
    return v.toString();
}

QJsonArray ReplyFields::requiredArray(const QJsonObject &object, const QString &key, const QString &path)
{
    const QJsonValue v = required(object, key, path);
    if (!v.isArray())
        wrongType(join(path, key), u"une liste"_s, v);
    return v.toArray();
}

// Decoding stops at the first element that is not a text and names its index, for example
// "tags[2]". No partial list is returned, and an empty array gives an empty list.
QStringList ReplyFields::requiredStringList(const QJsonObject &object, const QString &key, const QString &path)
{
    const QJsonArray array = requiredArray(object, key, path);
    QStringList out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        if (!item.isString())
            wrongType(join(path, key) + u'[' + QString::number(i) + u']', u"un texte"_s, item);
        out.append(item.toString());
    }
    return out;
}

// Example: "Voici : ```json {"a":1} ``` fin" gives {"a":1}. The text "null" has no braces and is
// passed on whole, and "} {" is passed on whole as well.
QString jsonReplySpan(const QString &reply)
{
    const QString trimmed = reply.trimmed();
    const qsizetype first = trimmed.indexOf(u'{');
    const qsizetype last = trimmed.lastIndexOf(u'}');
    // A closing brace ahead of every opening one forms no span: the text goes to the parser as it is.
    if (first < 0 || last < 0 || last < first)
        return trimmed;
    return trimmed.mid(first, last - first + 1);
}

QJsonValue parseJsonValue(const QString &text)
{
    // Wrapped in a list so any single value parses, "null" included; the offsets are shifted back by one.
    const QByteArray wrapped = '[' + text.toUtf8() + ']';
    // The reported offset comes from the wrapped text, so the leading "[" is subtracted. qMax
    // keeps an error at that first byte from showing as -1.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError) {
        const int offset = qMax(0, error.offset - 1);
        throw JsonDecodeError(u"le texte n'est pas un JSON lisible ("_s + parseErrorText(error.error) + u" à l'octet "_s
                              + QString::number(offset) + u")."_s);
    }
    const QJsonArray values = document.array();
    // An empty span wraps to "[]", which parses without error but holds no value, so it is caught
    // here.
    if (values.isEmpty())
        throw JsonDecodeError(u"la réponse ne contient aucune valeur JSON."_s);
    // "1, 2" wraps to "[1, 2]", which is two values. "1 2" already fails above as a missing
    // separator.
    if (values.size() > 1)
        throw JsonDecodeError(u"la réponse contient plusieurs valeurs JSON au lieu d'une seule."_s);
    return values.at(0);
}

} // namespace vesko
