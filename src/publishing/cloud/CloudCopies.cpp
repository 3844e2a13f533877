/*
 * Tracks each cloud id against one clock that only counts up, through the `change` and `beginPull`
 * increments. Each copy records when the user last decided and when anything last changed. It also
 * records when a restoring request last began or ended, and how many restoring and withdrawing
 * requests are in flight. Begin and end calls move the counters and take fresh stamps. takePull
 * compares the stamp a pull left with against these before it overwrites settled or uncertain.
 * decideAll stamps every id at once, including unmet ones, through m_allDecidedAt. Only put-backs
 * reach the settings, loaded here and rewritten whole on each record or forget.
 */
#include "publishing/cloud/CloudCopies.h"

#include "model/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesko {

CloudCopies::CloudCopies(Settings &settings)
    : m_settings(settings)
{
    // An unreadable value keeps nothing: it was never written by this class.
    const QJsonObject stored = QJsonDocument::fromJson(m_settings.text(putBacksKey).toUtf8()).object();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        QList<SocialPlatform> platforms;
        for (const QJsonValue &raw : it.value().toArray()) {
            const std::optional<SocialPlatform> platform = SocialPlatforms::fromRaw(raw.toString());
            // Unknown platform strings and repeats are skipped.
            if (platform && !platforms.contains(*platform))
                platforms.append(*platform);
        }
        // A key that is empty or kept no valid platform is not loaded.
        if (!it.key().isEmpty() && !platforms.isEmpty())
            m_putBacks.insert(it.key(), platforms);
    }
}

CloudCopies::Copy &CloudCopies::copy(const QString &cloudID)
{
    // operator[] inserts a default Copy (stamps 0, uncertain true) for an unmet id, so every
    // mutator creates the entry; find never does.
    return m_copies[cloudID];
}

const CloudCopies::Copy *CloudCopies::find(const QString &cloudID) const
{
    const auto it = m_copies.constFind(cloudID);
    return it == m_copies.cend() ? nullptr : &it.value();
}

void CloudCopies::decide(const QString &cloudID)
{
    Copy &decided = copy(cloudID);
    change(decided);
    // decidedAt equals changedAt here, so a copy decided since a stamp has also changed since it.
    decided.decidedAt = decided.changedAt;
    // A withdrawal answered before answered what was asked then (the backend to finish what it began, say), not what
    // the user decides now: it is judged again.
    decided.answeredAt.reset();
}

void CloudCopies::decideAll()
{
    // Greater than every stamp handed out before, so decidedSince and changedSince return true for
    // any id and any earlier stamp.
    m_allDecidedAt = ++m_clock;
}

bool CloudCopies::observeFate(const QString &cloudID, quint64 fate)
{
    Copy &observed = copy(cloudID);
    // An unset optional never equals a value, so the first call falls through. Example: fates 0
    // then 5 gives false then true, and 5 again gives false.
    if (observed.fate == fate)
        return false;
    const bool seen = observed.fate.has_value();
    observed.fate = fate;
    // The first sight of a copy is where its story starts here, not a change of mind.
    if (!seen)
        return false;
    decide(cloudID);
    return true;
}

bool CloudCopies::decidedSince(const QString &cloudID, Stamp since) const
{
    if (m_allDecidedAt > since)
        return true;
    const Copy *known = find(cloudID);
    return known && known->decidedAt > since;
}

bool CloudCopies::changedSince(const QString &cloudID, Stamp since) const
{
    if (m_allDecidedAt > since)
        return true;
    const Copy *known = find(cloudID);
    return known && known->changedAt > since;
}

CloudCopies::Stamp CloudCopies::beginRestore(const QString &cloudID, bool newCopy)
{
    const bool met = m_copies.contains(cloudID);
    Copy &restored = copy(cloudID);
    // Only an id never met and announced as new starts certain; a known id keeps its flag.
    if (newCopy && !met)
        restored.uncertain = false;
    // A counter, not a flag: overlapping restores stay restoring until each has ended.
    ++restored.restoring;
    restored.settled = false;
    restored.answeredAt.reset();
    change(restored);
    restored.restoredAt = restored.changedAt;
    return restored.changedAt;
}

void CloudCopies::endRestore(const QString &cloudID, bool definite)
{
    Copy &restored = copy(cloudID);
    // Clamped so that an end without a matching begin cannot go negative.
    restored.restoring = std::max(0, restored.restoring - 1);
    // Sticky: one lost answer keeps the copy uncertain until a pull that speaks for it clears the
    // flag in takePull.
    restored.uncertain = restored.uncertain || !definite;
    change(restored);
    // Example: a pull left at 10, and a restore began at 12 and ended at 14. restoredAt is 14 >
    // 10, so that pull no longer speaks for the copy.
    restored.restoredAt = restored.changedAt;
}

bool CloudCopies::isRestoring(const QString &cloudID) const
{
    const Copy *known = find(cloudID);
    return known && known->restoring > 0;
}

CloudCopies::Stamp CloudCopies::beginWithdrawal(const QString &cloudID)
{
    Copy &withdrawn = copy(cloudID);
    ++withdrawn.withdrawing;
    change(withdrawn);
    return withdrawn.changedAt;
}

void CloudCopies::endWithdrawal(const QString &cloudID, bool answered, Stamp sentAt)
{
    // Example: a withdrawal sent at 5, a decision at 6, and then the answer. decidedSince(5) is
    // true, so answeredAt stays empty while the counter still drops.
    const bool decidedMeanwhile = decidedSince(cloudID, sentAt);
    Copy &withdrawn = copy(cloudID);
    withdrawn.withdrawing = std::max(0, withdrawn.withdrawing - 1);
    change(withdrawn);
    if (answered && !decidedMeanwhile)
        withdrawn.answeredAt = withdrawn.changedAt;
}

bool CloudCopies::isWithdrawing(const QString &cloudID) const
{
    const Copy *known = find(cloudID);
    return known && known->withdrawing > 0;
}

bool CloudCopies::isWithdrawalAnswered(const QString &cloudID) const
{
    const Copy *known = find(cloudID);
    return known && known->answeredAt.has_value();
}

bool CloudCopies::isBeingSettled(const QString &cloudID) const
{
    const Copy *known = find(cloudID);
    // Any one of the three is enough.
    return known && (known->answeredAt || known->withdrawing > 0 || known->restoring > 0);
}

QList<QString> CloudCopies::onTheirWay() const
{
    QList<QString> cloudIDs;
    for (auto it = m_copies.cbegin(); it != m_copies.cend(); ++it) {
        if (it->withdrawing > 0 || it->restoring > 0)
            cloudIDs.append(it.key());
    }
    return cloudIDs;
}

void CloudCopies::takePull(Stamp pulledAt, const QSet<QString> &listed, const QSet<QString> &settled,
                           const QList<QString> &held, const QSet<QString> &heldElsewhere)
{
    for (auto it = m_copies.begin(); it != m_copies.end(); ++it) {
        // Another backend's copy: not listed here, it may still be there.
        if (heldElsewhere.contains(it.key()))
            continue;
        Copy &known = it.value();
        // Answered before the pull left: the pull says whether the copy is still there.
        if (known.answeredAt && *known.answeredAt < pulledAt)
            known.answeredAt.reset();
        if (!pullSpeaksFor(it.key(), pulledAt))
            continue;
        // A known copy the pull speaks for but did not list as finished becomes unsettled, whether
        // listed or not.
        known.settled = settled.contains(it.key());
        known.uncertain = false;
    }
    // First met in this pull: what it says is all there is to know.
    const auto meet = [&](const QString &cloudID) {
        // Known ids were handled by the first loop. Held ids are met too, so a held copy the pull
        // did not list gets an unsettled, certain entry.
        if (m_copies.contains(cloudID) || heldElsewhere.contains(cloudID) || !pullSpeaksFor(cloudID, pulledAt))
            return;
        Copy &met = copy(cloudID);
        met.settled = settled.contains(cloudID);
        met.uncertain = false;
    };
    for (const QString &cloudID : listed)
        meet(cloudID);
    for (const QString &cloudID : held)
        meet(cloudID);
}

bool CloudCopies::pullSpeaksFor(const QString &cloudID, Stamp pulledAt) const
{
    if (decidedSince(cloudID, pulledAt))
        return false;
    const Copy *known = find(cloudID);
    // An unmet id has nothing newer than the pull, so the pull speaks for it.
    return !known || (known->restoring == 0 && known->restoredAt <= pulledAt);
}

bool CloudCopies::pullIsLatestFor(const QString &cloudID, Stamp pulledAt) const
{
    if (changedSince(cloudID, pulledAt))
        return false;
    const Copy *known = find(cloudID);
    // Stricter than pullSpeaksFor: changedSince also counts the begin and end of a withdrawal.
    return !known || (known->restoring == 0 && known->withdrawing == 0);
}

bool CloudCopies::isSettled(const QString &cloudID) const
{
    const Copy *known = find(cloudID);
    // A put-back still recorded keeps the copy unsettled whatever the last pull said.
    return known && known->settled && known->restoring == 0 && !m_putBacks.contains(cloudID);
}

bool CloudCopies::isCreationCertain(const QString &cloudID) const
{
    const Copy *known = find(cloudID);
    // An unmet id is never certain, since it returns false without an entry.
    return known && !known->uncertain && known->restoring == 0;
}

void CloudCopies::recordPutBack(const QString &cloudID, SocialPlatform platform)
{
    // operator[] may create an empty list, which the catch removes again when the write fails.
    QList<SocialPlatform> &platforms = m_putBacks[cloudID];
    if (platforms.contains(platform))
        return;
    platforms.append(platform);
    try {
        writePutBacks(true);
    } catch (...) {
        // Rolls the in-memory list back to what is on disk before rethrowing.
        platforms.removeOne(platform);
        if (platforms.isEmpty())
            m_putBacks.remove(cloudID);
        throw;
    }
}

void CloudCopies::forgetPutBack(const QString &cloudID, SocialPlatform platform)
{
    const auto it = m_putBacks.find(cloudID);
    // Nothing is written when this platform was not recorded.
    if (it == m_putBacks.end() || !it->removeOne(platform))
        return;
    if (it->isEmpty())
        m_putBacks.erase(it);
    writePutBacks(false);
}

void CloudCopies::writePutBacks(bool synced)
{
    // An empty map removes the key rather than writing an empty object.
    if (m_putBacks.isEmpty()) {
        if (synced)
            m_settings.removeSynced(putBacksKey);
        else
            m_settings.remove(putBacksKey);
        return;
    }
    QJsonObject object;
    for (auto it = m_putBacks.cbegin(); it != m_putBacks.cend(); ++it) {
        QJsonArray platforms;
        for (SocialPlatform platform : it.value())
            platforms.append(rawValue(platform));
        object.insert(it.key(), platforms);
    }
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (synced)
        m_settings.setValueSynced(putBacksKey, text);
    else
        m_settings.setValue(putBacksKey, text);
}

} // namespace vesko
