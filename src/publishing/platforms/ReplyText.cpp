#include "publishing/platforms/ReplyText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A message nested the usual way in a JSON error body: {"error":{"message":"…"}} or {"error":"…"}.
QString replyTextNestedMessage(const QJsonObject &object)
{
    const QJsonValue error = object.value(u"error"_s);
    if (error.isString())
        return error.toString();
    const QJsonValue message = error.toObject().value(u"message"_s);
    if (message.isString())
        return message.toString();
    const QJsonValue top = object.value(u"message"_s);
    return top.isString() ? top.toString() : QString();
}

// What a server error's body says in plain words; empty when it says nothing readable.
QString replyTextShortMessage(const QByteArray &body)
{
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith('<'))
        return {};
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed, &parse);
    if (parse.error == QJsonParseError::NoError)
        return document.isObject() ? replyTextNestedMessage(document.object()) : QString();
    if (trimmed.startsWith('{') || trimmed.startsWith('['))
        return {}; // cut or malformed JSON is no message either
    return replyExcerpt(trimmed, 0).trimmed();
}

} // namespace

QString replyExcerpt(const QByteArray &body, int status)
{
    if (body.isEmpty())
        return u"HTTP "_s + QString::number(status);
    // Stateless: a character cut by the 300-byte limit is not kept for later but read as a replacement.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(body.first(qMin<qsizetype>(body.size(), 300)));
}

QString withStatus(const QString &detail, int status)
{
    return detail + u" (HTTP "_s + QString::number(status) + u')';
}

QString refusalText(const std::optional<QString> &detail, const QByteArray &body, int status)
{
    if (status >= 500 && status <= 599) {
        QString text = u"Le service a rencontré une erreur interne"_s;
        const QString said = detail ? *detail : replyTextShortMessage(body);
        if (!said.isEmpty())
            text += u" : "_s + said;
        return withStatus(text, status);
    }
    if (detail)
        return withStatus(*detail, status);
    QJsonParseError parse;
    QJsonDocument::fromJson(body, &parse);
    if (!body.trimmed().isEmpty() && parse.error == QJsonParseError::NoError) {
        const bool refused = status >= 400 && status <= 499;
        return withStatus(refused ? u"Le service a refusé la demande"_s : u"Réponse inattendue du service"_s, status);
    }
    return withStatus(replyExcerpt(body, status), status);
}

} // namespace vesko
