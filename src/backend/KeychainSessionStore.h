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
    // Keyring failures are not reported here (see save's body for how a failed removal is followed up).
    void save(const std::optional<SupabaseSession> &session) override;

private:
    SecretStore &m_keychain;
    QString m_key;
};

} // namespace vesko
