#pragma once
// The secret store of the application: text items in the user's keyring through the freedesktop Secret Service
// (gnome-keyring, KWallet), addressed by the store's service and an account name. Never falls back to a file.
// Calls are synchronous and may come from any thread. A locked, missing or unreachable keyring is a KeychainError
// whose French message says so.
#include "model/KeychainError.h"
#include "model/SecretStore.h"

namespace vesko {

class KeychainStore : public SecretStore {
public:
    using KeychainError = vesko::KeychainError;

    // The service of every item of the application.
    static inline const QString applicationService = QStringLiteral("com.orvane7716.vesko");

    explicit KeychainStore(QString service);

    const QString &service() const { return m_service; }

    // Invalid UTF-8 reads with replacement characters. An item that exists but stays locked is an error, not
    // nothing.
    std::optional<QString> read(const QString &key) const override;
    // Replaces the text of the items already saved under the key, in whichever keyring they lie; else creates one
    // in the default keyring.
    void save(const QString &value, const QString &key) override;
    // Removes the items of the key in every keyring. Fails when one is left, a locked one included.
    SecretRemoval remove(const QString &key) override;

private:
    QString m_service;
};

} // namespace vesko
