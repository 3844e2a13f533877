#include "ai/AIService.h"
#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "backend/BuildVersion.h"
#include "backend/UsageEvents.h"
#include "model/KeychainStore.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"VeskoDesk"_s);
    QApplication::setApplicationVersion(QString::fromLatin1(vesko::buildVersion));

    // "--shot NAME" draws one view into shots/NAME.png for a person to look at, on a store in memory so the
    // user's data is never touched.
    const QStringList arguments = QApplication::arguments();
    const qsizetype shotAt = arguments.indexOf(u"--shot"_s);
    const QString shotName = shotAt >= 0 ? arguments.value(shotAt + 1, u"main"_s) : QString();

    std::unique_ptr<vesko::ModelContext> store;
    try {
        store = shotName.isEmpty() ? vesko::ModelContext::open(vesko::defaultStorePath(), vesko::veskoSchema())
                                   : vesko::ModelContext::openInMemory(vesko::veskoSchema());
    } catch (const vesko::StoreError &e) {
        // Without its store the application cannot run; say why and stop.
        QMessageBox::critical(nullptr, u"VeskoDesk"_s, u"Impossible de créer le conteneur de données : "_s + e.message());
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(u"VeskoDesk"_s);
    window.resize(1100, 720);
    window.show();
    if (!shotName.isEmpty()) {
        if (shotName != u"main") {
            std::fprintf(stderr, "unknown view: %s (known: main)\n", qPrintable(shotName));
            return 2;
        }
        QDir().mkpath(u"shots"_s);
        const QString file = u"shots/%1.png"_s.arg(shotName);
        if (!window.grab().save(file))
            return 1;
        std::printf("%s\n", qPrintable(QDir().absoluteFilePath(file)));
        return 0;
    }
    // The services, built once over the one network manager, keyring and settings; the configuration is read once.
    QNetworkAccessManager network;
    vesko::KeychainStore keychain(vesko::KeychainStore::applicationService);
    vesko::Settings settings;
    vesko::BackendServices backend = vesko::loadBackendServices(keychain, settings, network);
    vesko::AccountStore accounts(backend, settings);
    vesko::UsageEvents usage(settings, network, backend.config);
    vesko::AIService ai(keychain, settings, network);
    accounts.restore();
    usage.trackLaunch();

    const int status = app.exec();
    try {
        store->save();
    } catch (const vesko::StoreError &e) {
        QMessageBox::critical(nullptr, u"VeskoDesk"_s, e.message());
    }
    return status;
}
