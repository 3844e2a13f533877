#pragma once
// The tray entry: an icon whose click shows the small window of upcoming posts under the pointer, and a menu with
// "Ouvrir VeskoDesk" and "Quitter". On a desktop without a tray nothing is created and the application runs
// without it.
#include <QObject>

QT_BEGIN_NAMESPACE
class QSystemTrayIcon;
QT_END_NAMESPACE

namespace vesko {

class ModelContext;
class Settings;
class TrayPopup;

class TrayController : public QObject {
    Q_OBJECT
public:
    TrayController(ModelContext &store, Settings &settings, QObject *parent = nullptr);
    ~TrayController() override;

    bool isAvailable() const { return m_icon != nullptr; }
    TrayPopup *popup() const { return m_popup; }

Q_SIGNALS:
    void openRequested();
    void quitRequested();

private:
    void showPopup();

    TrayPopup *m_popup = nullptr;
    QSystemTrayIcon *m_icon = nullptr;
};

} // namespace vesko
