/*
 * Keeps the connection removals still owed, mirrored in one settings value as a compact JSON
 * array. The constructor loads that array and drops malformed entries. owe, forget and forgetUser
 * each edit a copy of the list and hand it to write, which stores the whole list and only then
 * replaces m_entries. owe writes through the synced setter, the two forgets through the plain one.
 */
#include "publishing/cloud/CloudConnectionRemovals.h"

#include "model/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vesko {

CloudConnectionRemovals::CloudConnectionRemovals(Settings &settings)
    : m_settings(settings)
{
    // An unreadable entry owes nothing: it was never written by this class.
    const QJsonArray stored = QJsonDocument::fromJson(m_settings.text(settingsKey).toUtf8()).array();
    for (const QJsonValue &value : stored) {
        const QJsonObject entry = value.toObject();
        const std::optional<SocialPlatform> platform = SocialPlatforms::fromRaw(entry.value(u"platform"_s).toString());
        // value_or only lets the struct be built; an entry whose platform did not parse is dropped
        // on the next check, so it never yields facebook.
        CloudConnectionRemoval removal{entry.value(u"user"_s).toString(), platform.value_or(SocialPlatform::facebook),
                                       entry.value(u"externalId"_s).toString(),
                                       entry.value(u"displayName"_s).toString()};
        // An entry without a user or an external id is dropped; an empty displayName is kept.
        if (platform && !removal.userID.isEmpty() && !removal.externalID.isEmpty())
            m_entries.append(std::move(removal));
    }
}

void CloudConnectionRemovals::owe(const CloudConnectionRemoval &removal)
{
    QList<CloudConnectionRemoval> entries = m_entries;
    // An owed entry for the same user, platform and external id is replaced, so owing twice keeps
    // one entry, at the end, with the newer display name.
    entries.removeIf([&](const CloudConnectionRemoval &owed) { return owed.isSameConnection(removal); });
    entries.append(removal);
    write(std::move(entries), true);
}

void CloudConnectionRemovals::forget(const CloudConnectionRemoval &removal)
{
    QList<CloudConnectionRemoval> entries = m_entries;
    // When nothing matched, nothing is written.
    if (entries.removeIf([&](const CloudConnectionRemoval &owed) { return owed.isSameConnection(removal); }) > 0)
        write(std::move(entries), false);
}

void CloudConnectionRemovals::forgetUser(const QString &userID)
{
    QList<CloudConnectionRemoval> entries = m_entries;
    if (entries.removeIf([&](const CloudConnectionRemoval &owed) { return owed.userID == userID; }) > 0)
        write(std::move(entries), false);
}

void CloudConnectionRemovals::write(QList<CloudConnectionRemoval> entries, bool synced)
{
    QJsonArray array;
    for (const CloudConnectionRemoval &removal : std::as_const(entries))
        array.append(QJsonObject{{u"user"_s, removal.userID},
                                 {u"platform"_s, rawValue(removal.platform)},
                                 {u"externalId"_s, removal.externalID},
                                 {u"displayName"_s, removal.displayName}});
    const QString encoded = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    // Owing is on disk before anything relies on it; a removal forgotten too late is only asked once more.
    if (synced)
        m_settings.setValueSynced(settingsKey, encoded);
    else
        m_settings.setValue(settingsKey, encoded);
    // Assigned last: if the settings setter throws, m_entries keeps the previous list.
    m_entries = std::move(entries);
}

} // namespace vesko
