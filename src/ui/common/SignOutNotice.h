#pragma once
// What a sign-out says on the page the user is on: while it works, a pulsing mark and « Retrait de tes publications
// du serveur VeskoDesk… »; once it has ended, the orange banner naming the posts the server may still publish, if
// any. A page that swaps its signed-in layout for the signed-out one keeps the notice outside both, so the user sees
// it whichever shows. Each change is brought into view within the scroll area around the notice. Shared by the
// account settings and the guide's account step.
#include <QStringList>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class MotionPulse;
class StatusBanner;

class SignOutNotice : public QWidget {
    Q_OBJECT
public:
    static inline const QString workingText = QStringLiteral("Retrait de tes publications du serveur VeskoDesk…");

    explicit SignOutNotice(QWidget *parent = nullptr);

    // The sign-out has begun: the working line shows, the last banner goes.
    void begin();
    // The sign-out has ended with `failures` posts the server did not confirm taken back, named by `titles`.
    void end(int failures, const QStringList &titles);

    bool isWorking() const;
    QWidget *workingLine() const { return m_working; }
    QLabel *workingLabel() const { return m_workingLabel; }
    MotionPulse *workingPulse() const { return m_pulse; }
    StatusBanner *banner() const { return m_banner; }

private:
    // Shown only while one of its parts is, so that an empty notice takes no room in its page.
    void showParts(bool working, bool banner);

    QWidget *m_working;
    QLabel *m_workingLabel;
    MotionPulse *m_pulse;
    StatusBanner *m_banner;
};

// Scrolls the nearest scroll area around `widget` so that the widget shows whole, once laid out.
void bringIntoView(QWidget *widget);

} // namespace vesko
