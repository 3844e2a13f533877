// vesko-backend: the self-hosted backend of the desktop application.
//
//   vesko-backend init DIR              writes DIR/vesko-backend.conf with fresh secrets and prints the desktop's
//                                       backend.conf
//   vesko-backend --config FILE         runs the server
#include "server/BackendServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

int backendUsage()
{
    std::fputs("usage: vesko-backend init DIR\n       vesko-backend --config DIR/vesko-backend.conf\n", stderr);
    return 2;
}

int backendInit(const QString &folder)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(u"vesko-backend.conf"_s);
    if (QFile::exists(path)) {
        std::fprintf(stderr, "%s exists already: nothing written\n", qPrintable(path));
        return 1;
    }
    const QJsonObject config = vesko::ServerConfig::initial(folder);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(QJsonDocument(config).toJson(QJsonDocument::Indented)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    file.close();
    const QJsonObject desktop{{u"BackendURL"_s, config.value(u"publicUrl"_s)},
                              {u"SupabasePublishableKey"_s, config.value(u"publishableKey"_s)}};
    std::printf("Wrote %s (readable by you only).\n\nThe desktop's backend.conf:\n%s\n", qPrintable(path),
                QJsonDocument(desktop).toJson(QJsonDocument::Indented).constData());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Everything the server writes (its folder, configuration, database, stored media) holds e-mail addresses,
    // password hashes, tokens or users' files: readable by its owner only, whatever the caller's umask.
    ::umask(077);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vesko-backend"_s);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == u"init")
        return backendInit(arguments[2]);
    if (arguments.size() != 3 || arguments[1] != u"--config")
        return backendUsage();
    try {
        vesko::BackendServer server(vesko::ServerConfig::load(arguments[2]));
        if (const std::optional<QString> error = server.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(*error));
            return 1;
        }
        std::printf("vesko-backend listening on port %u\n", unsigned(server.port()));
        std::fflush(stdout);
        std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
        std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
        return app.exec();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "vesko-backend: %s\n", error.what());
        return 1;
    }
}
