#pragma once
// An account store for the guide's tests: kept on this computer, or on a fake backend (which may ask for an e-mail
// confirmation at sign-up). Everything lives in the fixture; build it in init(), drop it in cleanup().
#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "backend/SupabaseConfig.h"
#include "model/Settings.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>

#include <memory>

namespace vesko::test {

struct AccountFixture {
    explicit AccountFixture(bool remote)
    {
        network.setProxy(QNetworkProxy::NoProxy);
        settings = std::make_unique<Settings>(temp.settings());
        std::optional<SupabaseConfig> config;
        if (remote) {
            backend = std::make_unique<FakeBackend>();
            const QString path = dir.filePath(QStringLiteral("backend.conf"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(R"({"SupabaseProjectRef":"abcd","SupabasePublishableKey":")" + FakeBackend::publishableKey
                           + R"("})");
            file.close();
            qputenv(SupabaseConfig::pathVariable, path.toUtf8());
            config = SupabaseConfig::load();
        }
        services = std::make_unique<BackendServices>(
            makeBackendServices(config, secrets, *settings, network, backend ? backend->baseUrl() : QUrl()));
        account = std::make_unique<AccountStore>(*services, *settings);
    }
    ~AccountFixture()
    {
        account.reset();
        services.reset();
        qunsetenv(SupabaseConfig::pathVariable);
    }

    // Signs in (or, kept on this computer, signs up) directly through the store, as a view elsewhere would.
    bool signInElsewhere(const QString &email, const QString &password, const QString &name = {})
    {
        StartedTask<bool> task(backend ? account->signIn(email, password) : account->signUp(email, password, name));
        return task.wait() && task.succeeded() && task.value();
    }

    QTemporaryDir dir;
    TemporarySettings temp;
    std::unique_ptr<Settings> settings;
    InMemorySecretStore secrets;
    QNetworkAccessManager network;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<BackendServices> services;
    std::unique_ptr<AccountStore> account;
};

} // namespace vesko::test
