/*
 * Reads the backend's JSON replies into the Telegram records through small key readers, each of
 * which returns a value of the expected type or throws DecodingError naming the key. Required
 * readers treat a missing key and a null alike. Optional text takes both as none but still rejects
 * a value that is not a string. Page readers need their array key and an object in every element,
 * so one bad record fails the whole page.
 */
#include "publishing/cloud/TelegramRecords.h"

#include "backend/DecodingError.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

[[noreturn]] void telegramRecordsMissing(const QString &key)
{
    // Every reader below fails only through this, so each error names the key it concerns.
    throw DecodingError(u"« "_s + key + u" » manquant ou invalide"_s);
}

QJsonValue telegramRecordsRequired(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A required key sent as null fails just like one that is absent.
    if (value.isUndefined() || value.isNull())
        telegramRecordsMissing(key);
    return value;
}

QString telegramRecordsText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = telegramRecordsRequired(object, key);
    if (!value.isString())
        telegramRecordsMissing(key);
    return value.toString();
}

bool telegramRecordsBool(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = telegramRecordsRequired(object, key);
    if (!value.isBool())
        telegramRecordsMissing(key);
    return value.toBool();
}

qint64 telegramRecordsInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = telegramRecordsRequired(object, key);
    const double number = value.toDouble();
    // JSON numbers arrive as doubles, so a value must be a number, whole, and at most 9e15 in
    // size, below 2^53 where a double still holds every integer exactly. Example: 3.0 gives 3,
    // while 3.5, 1e16 and "3" throw.
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e15)
        telegramRecordsMissing(key);
    return qint64(number);
}

std::optional<QString> telegramRecordsOptionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A present value of another type throws rather than reading as none.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        telegramRecordsMissing(key);
    return value.toString();
}

QJsonArray telegramRecordsArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = telegramRecordsRequired(object, key);
    if (!value.isArray())
        telegramRecordsMissing(key);
    return value.toArray();
}

// Takes a value rather than an object and key, so it can check array elements; `key` names the
// array in the error.
QJsonObject telegramRecordsObject(const QJsonValue &value, const QString &key)
{
    if (!value.isObject())
        telegramRecordsMissing(key);
    return value.toObject();
}

} // namespace

TelegramStatus TelegramStatus::fromJson(const QJsonObject &o)
{
    TelegramStatus s;
    // Keys are read in this order, so the first bad one is the one reported; connected, paired,
    // hasAiKey, enabled and maxPosts are required.
    s.connected = telegramRecordsBool(o, u"connected"_s);
    s.botUsername = telegramRecordsOptionalText(o, u"botUsername"_s);
    s.paired = telegramRecordsBool(o, u"paired"_s);
    s.chatName = telegramRecordsOptionalText(o, u"chatName"_s);
    s.pairedAt = telegramRecordsOptionalText(o, u"pairedAt"_s);
    s.aiProvider = telegramRecordsOptionalText(o, u"aiProvider"_s);
    s.aiModel = telegramRecordsOptionalText(o, u"aiModel"_s);
    s.hasAiKey = telegramRecordsBool(o, u"hasAiKey"_s);
    s.enabled = telegramRecordsBool(o, u"enabled"_s);
    s.maxPosts = telegramRecordsInteger(o, u"maxPosts"_s);
    return s;
}

TelegramPairing TelegramPairing::fromJson(const QJsonObject &o)
{
    // All four keys are required strings; expiresAt stays text.
    return TelegramPairing{telegramRecordsText(o, u"botUsername"_s), telegramRecordsText(o, u"pairingCode"_s),
                           telegramRecordsText(o, u"deepLink"_s), telegramRecordsText(o, u"expiresAt"_s)};
}

TelegramMessage TelegramMessage::fromJson(const QJsonObject &o)
{
    return TelegramMessage{telegramRecordsInteger(o, u"id"_s), telegramRecordsText(o, u"direction"_s),
                           telegramRecordsText(o, u"text"_s), telegramRecordsText(o, u"kind"_s),
                           telegramRecordsText(o, u"createdAt"_s)};
}

TelegramProposal TelegramProposal::fromJson(const QJsonObject &o)
{
    TelegramProposal p;
    p.id = telegramRecordsText(o, u"id"_s);
    p.projectId = telegramRecordsOptionalText(o, u"projectId"_s);
    p.projectName = telegramRecordsOptionalText(o, u"projectName"_s);
    p.title = telegramRecordsOptionalText(o, u"title"_s);
    p.scheduledAt = telegramRecordsOptionalText(o, u"scheduledAt"_s);
    // Absent or null leaves platforms unset, which is not the same as an empty list; a non-array,
    // or any element that is not a string, throws instead of being skipped.
    if (const QJsonValue platforms = o.value(u"platforms"_s); !platforms.isUndefined() && !platforms.isNull()) {
        if (!platforms.isArray())
            telegramRecordsMissing(u"platforms"_s);
        QStringList list;
        for (const QJsonValue &entry : platforms.toArray()) {
            if (!entry.isString())
                telegramRecordsMissing(u"platforms"_s);
            list.append(entry.toString());
        }
        p.platforms = list;
    }
    if (const QJsonValue variants = o.value(u"variants"_s); !variants.isUndefined() && !variants.isNull()) {
        if (!variants.isArray())
            telegramRecordsMissing(u"variants"_s);
        QList<Variant> list;
        for (const QJsonValue &entry : variants.toArray()) {
            // Each variant must be an object with string platform and text.
            const QJsonObject v = telegramRecordsObject(entry, u"variants"_s);
            list.append(Variant{telegramRecordsText(v, u"platform"_s), telegramRecordsText(v, u"text"_s)});
        }
        p.variants = list;
    }
    // Status is required even though it is read after the optional keys: a proposal without it
    // throws.
    p.status = telegramRecordsText(o, u"status"_s);
    p.cloudPostId = telegramRecordsOptionalText(o, u"cloudPostId"_s);
    return p;
}

namespace TelegramReplies {

QList<TelegramMessage> messagePage(const QJsonObject &reply)
{
    QList<TelegramMessage> out;
    // A reply without "messages", or with any element that is not a valid message, throws for the
    // whole page.
    for (const QJsonValue &entry : telegramRecordsArray(reply, u"messages"_s))
        out.append(TelegramMessage::fromJson(telegramRecordsObject(entry, u"messages"_s)));
    return out;
}

QList<TelegramProposal> proposalPage(const QJsonObject &reply)
{
    QList<TelegramProposal> out;
    for (const QJsonValue &entry : telegramRecordsArray(reply, u"proposals"_s))
        out.append(TelegramProposal::fromJson(telegramRecordsObject(entry, u"proposals"_s)));
    return out;
}

bool flag(const QJsonObject &reply, const QString &key)
{
    // Thin wrapper over the Boolean reader, for replies whose only content is one flag.
    return telegramRecordsBool(reply, key);
}

qint64 integer(const QJsonObject &reply, const QString &key)
{
    // Same rules as every integer key: whole and at most 9e15 in size.
    return telegramRecordsInteger(reply, key);
}

} // namespace TelegramReplies

} // namespace vesko
