/*
 * Keeps, per user, the proposals already made into posts and the claim under way, each as one JSON
 * object in a settings text value that maps user ids to the user's part. Every read parses the
 * whole value again through stored, and every write goes through store, which changes one user's
 * part and writes the whole object back. Entries pair a proposal id with its post's persistent id
 * and creation time, which lets isStored tell a saved post from another object given the same row
 * number.
 */
#include "publishing/cloud/TelegramImportLedger.h"

#include "model/Post.h"
#include "model/Settings.h"
#include "model/store/ModelContext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vesko {

TelegramImportLedger::TelegramImportLedger(Settings &settings)
    : m_settings(settings)
{
}

QJsonObject TelegramImportLedger::stored(const QString &key) const
{
    // Text that is missing, empty or not a JSON object reads as an empty object, so every user
    // then has no part.
    return QJsonDocument::fromJson(m_settings.text(key).toUtf8()).object();
}

void TelegramImportLedger::store(const QString &key, const QString &userID, const QJsonValue &part)
{
    QJsonObject all = stored(key);
    // A null part removes the user's part; any other value replaces it whole.
    if (part.isNull())
        all.remove(userID);
    else
        all.insert(userID, part);
    // Once the last user's part is gone, the key is removed rather than left holding an empty
    // object.
    if (all.isEmpty())
        m_settings.removeSynced(key);
    else
        m_settings.setValueSynced(key, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
}

QList<TelegramImportLedger::Entry> TelegramImportLedger::entries(const QString &userID) const
{
    QList<Entry> out;
    for (const QJsonValue &value : stored(settingsKey).value(userID).toArray()) {
        // A bare string is an entry of the older form: no post and a creation time of 0.
        if (value.isString()) {
            out.append(Entry{value.toString(), std::nullopt, 0});
            continue;
        }
        const QJsonObject object = value.toObject();
        const QString id = object.value(u"id"_s).toString();
        // An object without an id is dropped.
        if (id.isEmpty())
            continue;
        out.append(Entry{id, PersistentIdentifier::decode(object.value(u"post"_s).toString().toUtf8()),
                         object.value(u"created"_s).toInteger()});
    }
    return out;
}

void TelegramImportLedger::setEntries(const QString &userID, const QList<Entry> &entries)
{
    if (entries.isEmpty()) {
        store(settingsKey, userID, QJsonValue(QJsonValue::Null));
        return;
    }
    QJsonArray array;
    for (const Entry &entry : entries) {
        // Entries without a post are written back as bare strings, so the older form survives a
        // rewrite.
        if (!entry.post) {
            array.append(entry.proposalID);
            continue;
        }
        array.append(QJsonObject{
            {u"id"_s, entry.proposalID}, {u"post"_s, entry.post->toString()}, {u"created"_s, entry.postCreatedMs}});
    }
    store(settingsKey, userID, array);
}

std::optional<TelegramImportLedger::Claim> TelegramImportLedger::claim(const QString &userID) const
{
    const QJsonObject part = stored(claimKey).value(userID).toObject();
    const QString name = part.value(u"name"_s).toString();
    // A claim without a name reads as none, whatever ids it holds.
    if (name.isEmpty())
        return std::nullopt;
    Claim claim{name, {}};
    for (const QJsonValue &id : part.value(u"ids"_s).toArray()) {
        // Ids that are not strings are skipped.
        if (id.isString())
            claim.proposalIDs.append(id.toString());
    }
    return claim;
}

void TelegramImportLedger::setClaim(const QString &userID, const std::optional<Claim> &claim)
{
    if (!claim) {
        store(claimKey, userID, QJsonValue(QJsonValue::Null));
        return;
    }
    store(claimKey, userID,
          QJsonObject{{u"name"_s, claim->name}, {u"ids"_s, QJsonArray::fromStringList(claim->proposalIDs)}});
}

TelegramImportLedger::Entry TelegramImportLedger::entryFor(const QString &proposalID, const Post &post)
{
    return Entry{proposalID, post.persistentModelID(), post.createdAt().toMSecsSinceEpoch()};
}

bool TelegramImportLedger::isStored(const Entry &entry, const ModelContext &context)
{
    // An entry of the older form counts as stored.
    if (!entry.post)
        return true;
    // A row never saved may have its number given to a later object: the creation time tells them apart.
    const Post *post = context.model<Post>(*entry.post);
    // Example: an entry recorded with created 1000, whose row now holds a post created at 2000,
    // reads as not stored, so its proposal is made again.
    return post && post->createdAt().toMSecsSinceEpoch() == entry.postCreatedMs;
}

} // namespace vesko
