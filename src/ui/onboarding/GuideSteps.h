#pragma once
// The guide's step views, each made by the flow with its callbacks. The welcome and done steps have their own
// layouts; the others are framed by StepScaffold. Every view reads what it needs from OnboardingServices and marks
// its own step completed; none moves the guide by itself.
//
// The account, AI, networks and first-post steps are reduced here to their frame, their state and a way on:
// the account step shows the signed-in user (and marks itself) or offers "Continuer sans compte"; the AI,
// networks and first-post steps offer to come back later from the sidebar.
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

private:
    QPushButton *m_start;
};

// The account step (AccountStepView): the account form, or the signed-in user's card (the step is marked done
// when it shows), and the way on without an account.
QWidget *makeAccountStep(OnboardingServices services, GuideCallback onContinue, GuideCallback onSkip,
                         GuideCallback onBack);
// The AI step (AIStepView): the provider to use, its key (kept in the keyring) or the local model.
QWidget *makeAIStep(OnboardingServices services, GuideCallback onContinue, GuideCallback onSkip, GuideCallback onBack);
// A step that can be left for later (networks, first post): its frame and texts, "Retour", and "Plus tard"
// (nothing marked).
QWidget *makeLaterStep(OnboardingStep step, GuideCallback onSkip, GuideCallback onBack);

// The project step: name, tagline, emoji and colour; "Créer le projet" creates and saves the project, marks the
// step and continues. A failed save removes what was inserted, says why in the step, and marks nothing.
class ProjectStepView : public QWidget {
    Q_OBJECT
public:
    ProjectStepView(OnboardingServices services, std::function<void(PersistentIdentifier)> created,
                    GuideCallback onContinue, GuideCallback onBack, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *taglineField() const { return m_tagline; }
    QLineEdit *emojiField() const { return m_emoji; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *continueButton() const { return m_continue; }
    QString errorText() const;
    QString colorHex() const { return m_colorHex; }
    void setColorHex(const QString &hex);
    void createProject();

private:
    void refresh();

    OnboardingServices m_services;
    std::function<void(PersistentIdentifier)> m_created;
    GuideCallback m_onContinue;
    QString m_colorHex = QStringLiteral("5B5CF6");
    QLineEdit *m_name;
    QLineEdit *m_tagline;
    QLineEdit *m_emoji;
    QLabel *m_existing;
    QLabel *m_error;
    QList<QPushButton *> m_swatches;
    QPushButton *m_continue;
    QPushButton *m_create;
    bool m_saving = false;
};

class DoneStepView : public QWidget {
    Q_OBJECT
public:
    DoneStepView(OnboardingProgress &progress, GuideCallback onFinish, QWidget *parent = nullptr);
    QString titleText() const;
    QPushButton *finishButton() const { return m_finish; }

private:
    QLabel *m_title;
    QPushButton *m_finish;
};

} // namespace vesko
