#pragma once
// The main window: at least 1040 × 680, opened at 1180 × 760 or as much of it as the screen's free area holds
// (centred there, its frame included), the first-run guide while it is not finished (a replay starts again at its
// welcome step), then the main content; the
// Help menu with "Donner un avis ou signaler un bug…" (opens the feedback form in the sidebar, only while it is on
// screen) and "Site de VeskoDesk". Emits `firstShown` once, so the application runs its start-up task for this window.
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/shell/ShellServices.h"

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <functional>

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

    static constexpr QSize openingSize{1180, 760};
    static constexpr QSize smallestSize{1040, 680};
    // Room kept around the window for the frame the desktop draws (title bar and borders), unknown before it shows.
    static constexpr QMargins frameAllowance{4, 36, 4, 4};
    // Where the window's content opens on a screen whose free area (without panels and docks) is `available`:
    // the preferred size, less what does not fit, never below the minimum; centred, frame included, and never
    // starting above or left of the free area.
    static QRect openingGeometry(const QRect &available);

    ContentView *content() const { return m_content; }
    bool showsContent() const;
    // The guide shown while the first run is not finished; null otherwise.
    OnboardingFlowView *guide() const { return m_guide; }
    // The settings window (Ctrl+,): one at a time, 900 × 640, brought to the front when it is open.
    void showSettingsWindow();
    // Makes the settings window's content; without one the window shows its title.
    void setSettingsWindowFactory(std::function<QWidget *()> factory) { m_settingsFactory = std::move(factory); }
    QWidget *settingsWindow() const { return m_settingsWindow; }

Q_SIGNALS:
    void firstShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void followOnboarding();

    ShellServices m_services;
    QStackedWidget *m_stack;
    ContentView *m_content;
    QPointer<OnboardingFlowView> m_guide;
    QPointer<QWidget> m_settingsWindow;
    std::function<QWidget *()> m_settingsFactory;
    bool m_shown = false;
};

} // namespace vesko
