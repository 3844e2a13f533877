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

QList<TelegramImportLedger::Entry> TelegramImportLedger::entries(const QString &userID) const
{
    const QJsonObject stored = QJsonDocument::fromJson(m_settings.text(settingsKey).toUtf8()).object();
    QList<Entry> out;
    for (const QJsonValue &value : stored.value(userID).toArray()) {
        if (value.isString()) {
            out.append(Entry{value.toString(), std::nullopt, 0});
            continue;
        }
        const QJsonObject object = value.toObject();
        const QString id = object.value(u"id"_s).toString();
        if (id.isEmpty())
            continue;
        out.append(Entry{id, PersistentIdentifier::decode(object.value(u"post"_s).toString().toUtf8()),
                         object.value(u"created"_s).toInteger()});
    }
    return out;
}

void TelegramImportLedger::setEntries(const QString &userID, const QList<Entry> &entries)
{
    QJsonObject stored = QJsonDocument::fromJson(m_settings.text(settingsKey).toUtf8()).object();
    if (entries.isEmpty()) {
        stored.remove(userID);
    } else {
        QJsonArray array;
        for (const Entry &entry : entries) {
            if (!entry.post) {
                array.append(entry.proposalID);
                continue;
            }
            array.append(QJsonObject{
                {u"id"_s, entry.proposalID}, {u"post"_s, entry.post->toString()}, {u"created"_s, entry.postCreatedMs}});
        }
        stored.insert(userID, array);
    }
    if (stored.isEmpty())
        m_settings.remove(settingsKey);
    else
        m_settings.setValue(settingsKey, QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    m_settings.sync();
}

TelegramImportLedger::Entry TelegramImportLedger::entryFor(const QString &proposalID, const Post &post)
{
    return Entry{proposalID, post.persistentModelID(), post.createdAt().toMSecsSinceEpoch()};
}

bool TelegramImportLedger::isStored(const Entry &entry, const ModelContext &context)
{
    if (!entry.post)
        return true;
    // A row never saved may have its number given to a later object: the creation time tells them apart.
    const Post *post = context.model<Post>(*entry.post);
    return post && post->createdAt().toMSecsSinceEpoch() == entry.postCreatedMs;
}

} // namespace vesko
