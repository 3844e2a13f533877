#pragma once
// The small window the end of the application shows while it waits for work it must not cut (a publication under
// way, posts being taken back from the server): what it waits for, with a pulsing mark. The main window is gone by
// then, so nothing can be edited or taken back meanwhile. It comes only once a wait has lasted a moment, so a quick
// end shows nothing; the user cannot close it, the quit does. Main thread only.
#include <QTimer>
#include <QWidget>

#include <chrono>

QT_BEGIN_NAMESPACE
class QLabel;
class QScreen;
QT_END_NAMESPACE

namespace vesko {

class MotionPulse;

class QuitWaitWindow : public QWidget {
    Q_OBJECT
public:
    // How long a wait lasts before the window comes.
    static constexpr std::chrono::milliseconds showAfter{250};
    static inline const QString dispatchText = QStringLiteral("Fin de la publication en cours…");
    static inline const QString removalsText = QStringLiteral("Déconnexion de tes comptes du serveur VeskoDesk…");

    // Centred on `screen` (the primary screen when null) once it comes.
    explicit QuitWaitWindow(QScreen *screen = nullptr);

    // Says what the quit waits for now; the window comes once the waiting has lasted showAfter, and a new text
    // replaces the one shown.
    void waitFor(const QString &text);
    // The waiting is over: the window goes at once, or never comes.
    void stop();
    // The window now, at once (pictures of it).
    void showNow();

    QString text() const;
    QLabel *textLabel() const { return m_text; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void recolour();

    QScreen *m_screen;
    QWidget *m_column;
    QLabel *m_title;
    QLabel *m_text;
    MotionPulse *m_pulse;
    QTimer m_showTimer;
};

} // namespace vesko
