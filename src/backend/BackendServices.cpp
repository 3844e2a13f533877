/*
 * Builds the backend services from an optional configuration. The retrying keyring store is always
 * made; then either the client chain (session store, client, server-backed account service) or the
 * local account service follows. Each later object takes a reference to an earlier member, so the
 * construction order matters. The unique_ptrs keep those addresses fixed when the struct is moved
 * out of this function.
 */
#include "backend/BackendServices.h"

#include "backend/KeychainSessionStore.h"
#include "backend/LocalAccountService.h"
#include "backend/RetryingSecretStore.h"
#include "backend/SupabaseAccountService.h"
#include "backend/SupabaseClient.h"

namespace vesko {

BackendServices::BackendServices() = default;
BackendServices::BackendServices(BackendServices &&) noexcept = default;
BackendServices &BackendServices::operator=(BackendServices &&) noexcept = default;
// Members go in reverse order: the account service before the client it uses, the client before its session store.
BackendServices::~BackendServices() = default;

BackendServices makeBackendServices(std::optional<SupabaseConfig> config, SecretStore &keychain, Settings &settings,
                                    QNetworkAccessManager &network, QUrl baseUrl, WallClock clock)
{
    // An empty clock passed explicitly is replaced here, before it reaches the client or the local
    // service.
    if (!clock)
        clock = systemWallClock();
    BackendServices services;
    services.config = std::move(config);
    services.keychain = std::make_unique<RetryingSecretStore>(keychain, settings);
    // Without a configuration, sessionStore and supabase stay null, and the local service keeps
    // its session in the same retrying keyring.
    if (services.config) {
        services.sessionStore = std::make_unique<KeychainSessionStore>(*services.keychain,
                                                                       KeychainSessionStore::defaultKey);
        services.supabase = std::make_unique<SupabaseClient>(*services.config, *services.sessionStore, network,
                                                             std::move(baseUrl), clock);
        services.accounts = std::make_unique<SupabaseAccountService>(*services.supabase);
    } else {
        services.accounts = std::make_unique<LocalAccountService>(*services.keychain,
                                                                  LocalAccountService::defaultSessionKey, clock);
    }
    return services;
}

BackendServices loadBackendServices(SecretStore &keychain, Settings &settings, QNetworkAccessManager &network)
{
    return makeBackendServices(SupabaseConfig::load(), keychain, settings, network);
}

} // namespace vesko
