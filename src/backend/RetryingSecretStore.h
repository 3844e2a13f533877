#pragma once
// The account items' secret store: another store whose failed removals are never undone by a restart. A key whose
// removal failed is remembered in the settings, reads nothing from then on, and is removed again at
// retryPendingRemovals() (each start); saving the key again drops its pending removal. Without it, a sign-out the
// keyring refused would sign the user in again at the next launch. Main thread only.
//
// Reads and saves fail as the inner store's do; removals never throw and give the inner store's answer.
#include "model/SecretStore.h"

#include <QStringList>

namespace vesko {

class Settings;

class RetryingSecretStore : public SecretStore {
public:
    static inline const QString pendingRemovalsKey = QStringLiteral("vesko.account.pendingKeychainRemovals");

    // Both must outlive this store.
    RetryingSecretStore(SecretStore &inner, Settings &settings);

    std::optional<QString> read(const QString &key) const override;
    void save(const QString &value, const QString &key) override;
    SecretRemoval remove(const QString &key) override;

    // Tries every pending removal once more; those that fail again stay pending.
    void retryPendingRemovals();
    QStringList pendingRemovals() const;
    // How many removals have failed since this store was made, and the text of the last failure.
    quint64 failedRemovals() const { return m_failedRemovals; }
    const QString &lastFailure() const { return m_lastFailure; }

private:
    void setPending(const QString &key, bool pending);

    SecretStore &m_inner;
    Settings &m_settings;
    quint64 m_failedRemovals = 0;
    QString m_lastFailure;
};

} // namespace vesko
