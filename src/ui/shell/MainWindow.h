#pragma once
// The main window: at least 1040 × 680, showing the main content (where a new user finds "Nouveau projet" at once); the
// Help menu with "Donner un avis ou signaler un bug…" (opens the feedback form in the sidebar, only while it is on
// screen) and "Site de VeskoDesk". Emits `firstShown` once, so the application runs its start-up task for this window.
#include "ui/shell/ShellServices.h"

#include <QMainWindow>
#include <QPointer>

QT_BEGIN_NAMESPACE
class QStackedWidget;
QT_END_NAMESPACE

namespace vesko {

class ContentView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString websiteAddress = QStringLiteral("https://veskodesk.app");

    explicit MainWindow(ShellServices services, QWidget *parent = nullptr);

    ContentView *content() const { return m_content; }
    bool showsContent() const;
    // The settings window (Ctrl+,).
    void showSettingsWindow();

Q_SIGNALS:
    void firstShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    ShellServices m_services;
    QStackedWidget *m_stack;
    ContentView *m_content;
    QPointer<QWidget> m_settingsWindow;
    bool m_shown = false;
};

} // namespace vesko
