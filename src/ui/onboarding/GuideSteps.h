#pragma once
// The guide's step views, each made by the flow with its callbacks. The welcome and done steps have their own
// layouts; the others are framed by StepScaffold. Every view reads what it needs from OnboardingServices and marks
// its own step completed; none moves the guide by itself.
// The project, networks and first-post steps have headers of their own (ProjectStepView.h, NetworksStepView.h,
// FirstPostStepView.h).
#include "model/store/PersistentIdentifier.h"
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/theme/Theme.h"

#include <QWidget>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QPushButton;
QT_END_NAMESPACE

namespace vesko {

using GuideCallback = std::function<void()>;

// A plain-text label of the guide in the system font, wrapped, in the given colour.
QLabel *guideLabel(const QString &text, qreal size, QFont::Weight weight, ColorToken colour, QWidget *parent);

class WelcomeStepView : public QWidget {
    Q_OBJECT
public:
    WelcomeStepView(GuideCallback onStart, QWidget *parent = nullptr);
    QPushButton *startButton() const { return m_start; }
    // How far the entrance has come: 0 (nothing shown) to 3 (everything), one phase every 0.14 s.
    int phase() const { return m_phase; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setPhase(int phase);

    QPushButton *m_start;
    QList<QWidget *> m_phased; // shown from phases 1, 2, 3 and 3
    int m_phase = 0;
    bool m_entered = false;
};

// The account step (AccountStepView): the account form, or the signed-in user's card (the step is marked done
// when it shows), and the way on without an account.
QWidget *makeAccountStep(OnboardingServices services, GuideCallback onContinue, GuideCallback onSkip,
                         GuideCallback onBack);
// The AI step (AIStepView): the provider to use, its key (kept in the keyring) or the local model.
QWidget *makeAIStep(OnboardingServices services, GuideCallback onContinue, GuideCallback onSkip, GuideCallback onBack);

// The closing step: a green check badge, the closing sentence (all five steps done or not), the summary of the
// five steps and "Ouvrir VeskoDesk". Shortly after it is first shown, the badge grows in (the circle from 40 %, the
// check from 20 %, the check bouncing once) while the texts rise 12 px and everything fades in, on the gentle
// spring; hidden meanwhile, it is at rest at once.
class DoneStepView : public QWidget {
    Q_OBJECT
public:
    DoneStepView(OnboardingProgress &progress, GuideCallback onFinish, QWidget *parent = nullptr);
    QString titleText() const;
    QPushButton *finishButton() const { return m_finish; }
    // The badge's entrance, 0 (small and transparent) to 1 (at rest).
    qreal badgeProgress() const;
    bool hasAppeared() const { return m_appeared; }
    // The summary's rows: the step's title and "Fait" or "Plus tard".
    QList<QPair<QString, QString>> summary() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void appear();

    QLabel *m_title;
    QWidget *m_badge;
    QList<QWidget *> m_entering; // texts, summary, button
    QList<QPair<QString, QString>> m_summary;
    QPushButton *m_finish;
    bool m_appearScheduled = false;
    bool m_appeared = false;
};

} // namespace vesko
