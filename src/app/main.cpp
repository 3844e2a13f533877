#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"VeskoDesk"_s);

    std::unique_ptr<vesko::ModelContext> store;
    try {
        store = vesko::ModelContext::open(vesko::defaultStorePath(), vesko::veskoSchema());
    } catch (const vesko::StoreError &e) {
        // Without its store the application cannot run; say why and stop.
        QMessageBox::critical(nullptr, u"VeskoDesk"_s, u"Impossible de créer le conteneur de données : "_s + e.message());
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(u"VeskoDesk"_s);
    window.resize(1100, 720);
    window.show();
    const int status = app.exec();
    try {
        store->save();
    } catch (const vesko::StoreError &e) {
        QMessageBox::critical(nullptr, u"VeskoDesk"_s, e.message());
    }
    return status;
}
