#pragma once
// What the backend server benchmarks share: the PostgreSQL database VESKO_BENCH_POSTGRES names, a server started
// in a folder of its own for one benchmark, and a JSON request to it run to its answer. Header only: the support
// library links no server code.
#include "BenchSupport.h"
#include "server/BackendServer.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace vesko::bench {

// The database VESKO_BENCH_POSTGRES names ("host=<socket folder or host> dbname=<name> user=<user> [port=<port>]");
// nothing when it is not set.
inline std::optional<DatabaseConfig> benchPostgres()
{
    const QString text = qEnvironmentVariable("VESKO_BENCH_POSTGRES");
    if (text.isEmpty())
        return std::nullopt;
    DatabaseConfig config;
    config.driver = QStringLiteral("postgresql");
    for (const QString &item : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString key = item.section(u'=', 0, 0);
        const QString value = item.section(u'=', 1);
        if (key == u"host")
            config.host = value;
        else if (key == u"dbname")
            config.name = value;
        else if (key == u"user")
            config.user = value;
        else if (key == u"port")
            config.port = value.toInt();
    }
    return config;
}

// Registers each row on SQLite (argument 0) and, when VESKO_BENCH_POSTGRES names a database, on PostgreSQL too
// (argument 1): microseconds of wall time, at least a second each (but for the smoke run).
inline void registerOnEachDatabase(std::initializer_list<benchmark::internal::Benchmark *> rows)
{
    const bool postgres = benchPostgres().has_value();
    for (benchmark::internal::Benchmark *row : rows) {
        row->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(minTime(1.0));
        if (postgres)
            row->Arg(1);
    }
}

// A started server with its own storage folder and SQLite file, light password hashing, no rate limit and no
// publishing loop; on PostgreSQL, `wipedTables` are emptied first.
struct BenchServer {
    QTemporaryDir dir;
    std::unique_ptr<BackendServer> server;
    QNetworkAccessManager network;
    QString key;
    QByteArray bearer; // sent with every request when set

    // `tune` changes the configuration before the server starts.
    BenchServer(const QString &publishableKey, bool postgres, const QStringList &wipedTables,
                const std::function<void(ServerConfig &)> &tune = {})
        : key(publishableKey)
    {
        ServerConfig config;
        config.listenPort = 0;
        config.publishableKey = key;
        config.jwtSecret = QByteArray(32, 's');
        config.encryptionKey = QByteArray(32, 'e');
        config.storageFolder = dir.filePath(QStringLiteral("storage"));
        config.lightPasswordHashing = true;
        config.rateLimitPerAddress = 1 << 30;
        config.publishing.enabled = false;
        config.database.path = dir.filePath(QStringLiteral("bench.db"));
        if (postgres) {
            config.database = *benchPostgres();
            Database wipe(config.database);
            for (const QString &table : wipedTables)
                wipe.exec(QStringLiteral("DELETE FROM ") + table);
        }
        if (tune)
            tune(config);
        server = std::make_unique<BackendServer>(config);
        server->start();
        network.setProxy(QNetworkProxy::NoProxy);
    }

    // Sends `body` as JSON (nothing for a GET) and waits for the JSON answer.
    QJsonObject send(const QByteArray &method, const QString &pathAndQuery, const QJsonObject &body = {},
                     const QByteArray &bearerToken = {})
    {
        QNetworkRequest request(server->publicUrl().resolved(QUrl(pathAndQuery)));
        request.setRawHeader("apikey", key.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QByteArray token = bearerToken.isEmpty() ? bearer : bearerToken;
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        std::unique_ptr<QNetworkReply> reply(method == "GET" ? network.get(request)
                                                             : network.post(request, QJsonDocument(body).toJson()));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
};

} // namespace vesko::bench
