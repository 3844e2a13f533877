#pragma once
// The server's own executable, for the tests that end it the hard way: its configuration made from a test's server
// configuration, written to a file, and the process started on it. The test's target defines
// VESKO_BACKEND_EXECUTABLE.
#include "server/ServerConfig.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace vesko::test {

// The settings every run of the executable takes from `base`: a free local port, the same database, keys and
// storage, light password hashing and no Telegram network. The caller adds its public address and the rest.
inline QJsonObject backendProcessSettings(const ServerConfig &base)
{
    using namespace Qt::StringLiterals;
    QJsonObject database{{u"driver"_s, base.database.driver}, {u"path"_s, base.database.path}};
    if (base.database.driver == u"postgresql")
        database = QJsonObject{{u"driver"_s, base.database.driver},
                               {u"host"_s, base.database.host},
                               {u"user"_s, base.database.user},
                               {u"name"_s, base.database.name}};
    return QJsonObject{{u"listen"_s, u"127.0.0.1:0"_s},
                       {u"database"_s, database},
                       {u"publishableKey"_s, base.publishableKey},
                       {u"jwtSecret"_s, QString::fromLatin1(base.jwtSecret.toBase64())},
                       {u"encryptionKey"_s, QString::fromLatin1(base.encryptionKey.toBase64())},
                       {u"storage"_s, base.storageFolder},
                       {u"lightPasswordHashing"_s, true},
                       {u"telegram"_s, QJsonObject{{u"apiBase"_s, u"http://127.0.0.1:9"_s}}}};
}

// Writes `settings` to the file at `path` and starts the executable on it, its output merged; whether it started.
inline bool startBackendProcess(QProcess &process, const QString &path, const QJsonObject &settings)
{
    QFile conf(path);
    if (!conf.open(QIODevice::WriteOnly) || conf.write(QJsonDocument(settings).toJson()) < 0)
        return false;
    conf.close();
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromUtf8(VESKO_BACKEND_EXECUTABLE), {QStringLiteral("--config"), path});
    return process.waitForStarted();
}

} // namespace vesko::test
