/*
 * Wraps another secret store and keeps, in the settings, the keys whose removal failed. Reads,
 * saves and removals all consult or update that list through setPending(). A pending key reads as
 * absent until a later save or retryPendingRemovals() clears it.
 */
#include "backend/RetryingSecretStore.h"

#include "model/Settings.h"

namespace vesko {

RetryingSecretStore::RetryingSecretStore(SecretStore &inner, Settings &settings)
    : m_inner(inner)
    , m_settings(settings)
{
}

QStringList RetryingSecretStore::pendingRemovals() const
{
    return m_settings.value(pendingRemovalsKey).toStringList();
}

void RetryingSecretStore::setPending(const QString &key, bool pending)
{
    QStringList keys = pendingRemovals();
    // When the key is already in the wanted state, nothing is written.
    if (keys.contains(key) == pending)
        return;
    if (pending)
        keys.append(key);
    else
        keys.removeAll(key);
    // An emptied list removes the settings entry rather than storing an empty list.
    if (keys.isEmpty())
        m_settings.remove(pendingRemovalsKey);
    else
        m_settings.setValue(pendingRemovalsKey, keys);
    // Written at once: a crash before the next sync must not bring the item back.
    m_settings.sync();
}

std::optional<QString> RetryingSecretStore::read(const QString &key) const
{
    if (pendingRemovals().contains(key))
        return std::nullopt;
    return m_inner.read(key);
}

void RetryingSecretStore::save(const QString &value, const QString &key)
{
    // The save comes first: if it throws, the key stays pending and keeps reading as absent.
    m_inner.save(value, key);
    setPending(key, false);
}

SecretRemoval RetryingSecretStore::remove(const QString &key)
{
    SecretRemoval removal = m_inner.remove(key);
    if (!removal.succeeded()) {
        ++m_failedRemovals;
        m_lastFailure = removal.failureMessage();
    }
    // A successful removal also clears any pending entry left by an earlier failure.
    setPending(key, !removal.succeeded());
    return removal;
}

void RetryingSecretStore::retryPendingRemovals()
{
    const QStringList keys = pendingRemovals();
    // The loop runs over a copy, since setPending rewrites the stored list. Failures here are not
    // counted in m_failedRemovals and do not change m_lastFailure.
    for (const QString &key : keys) {
        if (m_inner.remove(key).succeeded())
            setPending(key, false);
    }
}

} // namespace vesko
