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

} // namespace vesko::test
