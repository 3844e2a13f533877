/*
 * Sets up a client that talks to an in-process fake backend, with both sides reading the same
 * test-controlled time. Members are built in declaration order, so `now` exists before the
 * backend's clock lambda can read it, and the keychain exists before the session store that wraps
 * it. The client is created last, in the constructor body, once the network manager has been told
 * to use no proxy. Because the backend and the client both read `now` through lambdas, a test
 * moves time for both by assigning it.
 */
#pragma once
// A backend client on a fake backend with the hand-off functions mounted, on a clock the test sets.
#include "backend/KeychainSessionStore.h"
#include "backend/SupabaseClient.h"
#include "support/FakeBackend.h"
#include "support/FakeHandoffFunctions.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <memory>

namespace vesko::test {

struct BackendFixture {
    BackendFixture()
        : now(QDate(2025, 6, 1), QTime(8, 30), Qt::UTC)
        , backend([this] { return now; })
        , functions(backend)
        , sessionStore(keychain)
    {
        network.setProxy(QNetworkProxy::NoProxy);
        client = std::make_unique<SupabaseClient>(
            SupabaseConfig{u"abcd"_qs, QString::fromLatin1(FakeBackend::publishableKey)}, sessionStore, network,
            backend.baseUrl(), [this] { return now; });
    }

    void signIn()
    {
        // The same credentials are registered on the fake first, so it knows this user before the
        // client signs in.
        backend.addUser(QStringLiteral("lea@example.fr"), QStringLiteral("secret-pass"));
        finish(client->signIn(QStringLiteral("lea@example.fr"), QStringLiteral("secret-pass")));
    }

    QDateTime now;
    FakeBackend backend;
    FakeHandoffFunctions functions;
    QNetworkAccessManager network;
    InMemorySecretStore keychain;
    KeychainSessionStore sessionStore;
    std::unique_ptr<SupabaseClient> client;
};

} // namespace vesko::test
