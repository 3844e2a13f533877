#pragma once
// The backend session kept as JSON text in one keyring item (account "supabase.session" in the application).
#include "backend/SupabaseSessionStore.h"

#include <QString>

namespace vesko {

class SecretStore;

class KeychainSessionStore : public SupabaseSessionStore {
public:
    static inline const QString defaultKey = QStringLiteral("supabase.session");

    // `keychain` must outlive this store.
    KeychainSessionStore(SecretStore &keychain, QString key = defaultKey);

    const QString &key() const { return m_key; }
    // Nothing when the item is missing, unreadable or not the stored form; nothing is deleted.
    std::optional<SupabaseSession> load() override;
    // Reports nothing: a failed save is dropped (the next launch starts signed out), and a failed removal is left
    // to the secret store given, which in the application remembers and retries it (RetryingSecretStore).
    void save(const std::optional<SupabaseSession> &session) override;

private:
    SecretStore &m_keychain;
    QString m_key;
};

} // namespace vesko
