#include "backend/KeychainSessionStore.h"

#include "backend/BackendLog.h"
#include "model/SecretStore.h"
#include "model/store/Error.h"

namespace vesko {

KeychainSessionStore::KeychainSessionStore(SecretStore &keychain, QString key)
    : m_keychain(keychain)
    , m_key(std::move(key))
{
}

std::optional<SupabaseSession> KeychainSessionStore::load()
{
    try {
        const std::optional<QString> text = m_keychain.read(m_key);
        if (!text)
            return std::nullopt;
        return SupabaseSession::fromStoredJson(text->toUtf8());
    } catch (const Error &error) {
        qCWarning(lcBackend).noquote() << "the stored backend session could not be read:" << error.message();
        return std::nullopt;
    }
}

void KeychainSessionStore::save(const std::optional<SupabaseSession> &session)
{
    if (!session) {
        // Nobody to tell from here: the application's store (RetryingSecretStore) remembers a failed removal, reads
        // the session as gone from then on and retries at the next start; the account store tells the user.
        static_cast<void>(m_keychain.remove(m_key));
        return;
    }
    try {
        m_keychain.save(QString::fromUtf8(session->toStoredJson()), m_key);
    } catch (const Error &) {
        // The session stays held for this run; the next launch simply starts signed out.
    }
}

} // namespace vesko
