#pragma once
// The configuration the server tests start from: listening on a free local port, fixed keys, light password
// hashing and the storage in the test's folder. Each test sets its database, limits and publishing after.
#include "server/ServerConfig.h"

#include <QHostAddress>

namespace vesko::test {

inline ServerConfig localServerConfig(const QString &publishableKey, const QString &storageFolder)
{
    ServerConfig config;
    config.listenAddress = QHostAddress::LocalHost;
    config.listenPort = 0;
    config.publishableKey = publishableKey;
    config.jwtSecret = QByteArray(32, 's');
    config.encryptionKey = QByteArray(32, 'e');
    config.storageFolder = storageFolder;
    config.lightPasswordHashing = true;
    return config;
}

// Puts `config` on `driver`'s database: a SQLite file in `folder`, or `name` on the PostgreSQL server at `host`.
inline void useDatabase(ServerConfig &config, const QString &driver, const QString &folder, const QString &host,
                        const QString &name)
{
    config.database.driver = driver;
    config.database.path = folder + QStringLiteral("/backend.db");
    if (driver == QStringLiteral("postgresql")) {
        config.database.host = host;
        config.database.user = QStringLiteral("postgres");
        config.database.name = name;
    }
}

} // namespace vesko::test
