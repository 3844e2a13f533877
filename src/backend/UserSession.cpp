/*
 * Converts the locally kept user to compact JSON and back, with the creation date as seconds since
 * the reference date. fromJson needs all four fields with exact types and refuses dates out of
 * range.
 */
#include "backend/UserSession.h"

#include "backend/TextRules.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vesko {

QByteArray UserSession::toJson() const
{
    const QJsonObject object{{u"id"_s, id},
                             {u"email"_s, email},
                             {u"displayName"_s, displayName},
                             {u"createdAt"_s, secondsSinceReferenceDate(createdAt)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<UserSession> UserSession::fromJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(u"id"_s);
    const QJsonValue email = object.value(u"email"_s);
    const QJsonValue displayName = object.value(u"displayName"_s);
    const QJsonValue createdAt = object.value(u"createdAt"_s);
    // Unlike the stored backend session, the e-mail is required here, and every field must have
    // its exact type.
    if (!id.isString() || !email.isString() || !displayName.isString() || !createdAt.isDouble())
        return std::nullopt;
    const QDateTime created = dateFromReferenceSeconds(createdAt.toDouble());
    // Seconds that are out of range or not finite give an invalid date, and the record is refused.
    if (!created.isValid())
        return std::nullopt;
    return UserSession{id.toString(), email.toString(), displayName.toString(), created};
}

QString UserSession::toString() const
{
    return u"%1 <%2> \"%3\" since %4"_s.arg(id, email, displayName, createdAt.toString(Qt::ISODateWithMs));
}

} // namespace vesko
