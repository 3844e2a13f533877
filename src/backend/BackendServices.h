#pragma once
// The backend side of the application, built once at start-up from the configuration read once: the keyring of the
// account items (whose failed removals are retried), the backend client with the keyring item that keeps its
// session, and the account back end (the server-backed one when the configuration loads, the local one otherwise). The
// application's container owns it; the account store, usage events, media uploads and the publishing clients are handed
// what they need from it.
#include "backend/SupabaseConfig.h"
#include "backend/WallClock.h"

#include <QUrl>

#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class AccountService;
class RetryingSecretStore;
class SecretStore;
class Settings;
class SupabaseClient;
class SupabaseSessionStore;

struct BackendServices {
    std::optional<SupabaseConfig> config;               // nothing: no backend, accounts kept on this computer
    std::unique_ptr<RetryingSecretStore> keychain;      // the account items' store; never null
    std::unique_ptr<SupabaseSessionStore> sessionStore; // null without a backend
    std::unique_ptr<SupabaseClient> supabase;           // null without a backend
    std::unique_ptr<AccountService> accounts;           // never null

    BackendServices();
    BackendServices(BackendServices &&) noexcept;
    BackendServices &operator=(BackendServices &&) noexcept;
    ~BackendServices();
};

// Builds the services for `config`. `keychain`, `settings` and `network` must outlive the result. `baseUrl` replaces
// the hosted project's address (tests point it at a fake backend). Makes no request.
BackendServices makeBackendServices(std::optional<SupabaseConfig> config, SecretStore &keychain, Settings &settings,
                                    QNetworkAccessManager &network, QUrl baseUrl = {},
                                    WallClock clock = systemWallClock());

// Reads the installed configuration once (SupabaseConfig::load) and builds the services from it.
BackendServices loadBackendServices(SecretStore &keychain, Settings &settings, QNetworkAccessManager &network);

} // namespace vesko
