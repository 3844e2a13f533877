/*
 * Converts backend sessions between the backend's JSON answers, the compact JSON stored in the
 * keyring, and UTC dates. parseInternetDateTime reads the backend's RFC 3339 texts, and
 * fromBackend builds the user from an answer without ever failing. toStoredJson and fromStoredJson
 * round-trip a session, writing dates as seconds since the reference date through the TextRules
 * helpers. fromStoredJson refuses any record with a missing field, a wrong type or an out-of-range
 * date, so a damaged entry reads as no session.
 */
#include "backend/SupabaseSession.h"

#include "backend/TextRules.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A missing, null or non-text value gives nothing rather than an empty text.
std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

std::optional<QDateTime> parseInternetDateTime(const QString &text)
{
    // RFC 3339: date, "T", time, optional fraction, then "Z" or an offset. Fractions beyond milliseconds are
    // dropped; a second value of 60 and other impossible dates are refused by QDateTime.
    static const QRegularExpression pattern(
        uR"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The digit captures always convert; QDate refuses impossible days such as 2023-02-30.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QString zone = match.captured(8);
    // Capture 8 is "Z" (one character, offset 0) or "+hh:mm" (six characters).
    if (zone.size() == 6) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // For example, "-05:30" gives (5 × 3600 + 30 × 60) × -1 = -19800 seconds.
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.at(0) == u'-' ? -1 : 1);
    }
    QDateTime result(date, time, Qt::OffsetFromUTC, offsetSeconds);
    const QString fraction = match.captured(7);
    if (!fraction.isEmpty())
        result = result.addMSecs((fraction.mid(1) + u"00"_s).left(3).toInt());
    // For example, "2024-05-01T10:00:00+02:00" becomes 08:00 UTC.
    return result.toUTC();
}

SupabaseUser SupabaseUser::fromBackend(const QJsonObject &user)
{
    SupabaseUser result;
    // A missing or non-text id leaves the id empty.
    result.id = user.value(u"id"_s).toString();
    result.email = optionalText(user, u"email"_s);
    // A created_at that does not parse leaves createdAt empty instead of failing the user.
    if (const auto created = optionalText(user, u"created_at"_s))
        result.createdAt = parseInternetDateTime(*created);
    // Each missing level yields an empty object or value, so the name ends up as an empty text.
    result.displayName = user.value(u"user_metadata"_s).toObject().value(u"display_name"_s).toString();
    return result;
}

QByteArray SupabaseSession::toStoredJson() const
{
    QJsonObject storedUser{{u"id"_s, user.id}, {u"displayName"_s, user.displayName}};
    // An absent e-mail is left out rather than written as null; fromStoredJson accepts either.
    if (user.email)
        storedUser.insert(u"email"_s, *user.email);
    if (user.createdAt)
        storedUser.insert(u"createdAt"_s, secondsSinceReferenceDate(*user.createdAt));
    const QJsonObject stored{{u"accessToken"_s, accessToken},
                             {u"refreshToken"_s, refreshToken},
                             {u"expiresAt"_s, secondsSinceReferenceDate(expiresAt)},
                             {u"user"_s, storedUser}};
    return QJsonDocument(stored).toJson(QJsonDocument::Compact);
}

std::optional<SupabaseSession> SupabaseSession::fromStoredJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject stored = document.object();
    const QJsonValue access = stored.value(u"accessToken"_s);
    const QJsonValue refresh = stored.value(u"refreshToken"_s);
    const QJsonValue expires = stored.value(u"expiresAt"_s);
    const QJsonValue user = stored.value(u"user"_s);
    // isDouble accepts any JSON number, including whole ones.
    if (!access.isString() || !refresh.isString() || !expires.isDouble() || !user.isObject())
        return std::nullopt;
    const QJsonObject storedUser = user.toObject();
    const QJsonValue id = storedUser.value(u"id"_s);
    const QJsonValue displayName = storedUser.value(u"displayName"_s);
    const QJsonValue email = storedUser.value(u"email"_s);
    const QJsonValue createdAt = storedUser.value(u"createdAt"_s);
    if (!id.isString() || !displayName.isString())
        return std::nullopt;
    // An optional key may be missing or null; any other type makes the record unreadable.
    if (!(email.isUndefined() || email.isNull() || email.isString()))
        return std::nullopt;
    if (!(createdAt.isUndefined() || createdAt.isNull() || createdAt.isDouble()))
        return std::nullopt;

    SupabaseSession session;
    session.accessToken = access.toString();
    session.refreshToken = refresh.toString();
    // Seconds that boundedMilliseconds refuses give an invalid date, which is rejected below.
    session.expiresAt = dateFromReferenceSeconds(expires.toDouble());
    session.user.id = id.toString();
    session.user.displayName = displayName.toString();
    if (email.isString())
        session.user.email = email.toString();
    if (createdAt.isDouble())
        session.user.createdAt = dateFromReferenceSeconds(createdAt.toDouble());
    if (!session.expiresAt.isValid() || (session.user.createdAt && !session.user.createdAt->isValid()))
        return std::nullopt;
    return session;
}

QString SupabaseSession::toString() const
{
    // Only the user id and expiry are printed, never the tokens.
    return u"session of %1 until %2"_s.arg(user.id, expiresAt.toString(Qt::ISODateWithMs));
}

} // namespace vesko
