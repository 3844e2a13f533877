#pragma once
// The first-run guide: one large card with the rail of the five tracked steps and the current step. Shown as the
// main window's whole content while the guide is not finished (`embedded` false), or in a sheet from the sidebar's
// getting-started card (`embedded` true, 1000 × 660, opened at the first missing step).
//
// The flow owns the step shown and the direction of the last move, creates a fresh view for each step it shows
// with the callbacks that move between steps, and keeps the identifier of the project made during the guide for the
// later steps. It never marks a step: each step view does. A callback from any view but the current step's changes
// nothing, and the step being left is disabled at once, so a second press or Return on it does nothing. A mark the
// settings file refuses (OnboardingProgress::lastError) is said in a red banner under the steps; a refused finish
// ends the guide all the same, for this session (OnboardingProgress::finishFlow).
//
// Changing steps slides: the new step comes in from the trailing edge when moving forward (from the leading edge
// when going back) and fades in, while a picture of the step being left slides out the other way and fades out. A
// move that is interrupted, or a guide hidden meanwhile, ends on the step asked for. The step being left
// is gone from the moment the move starts; only its picture remains, which takes no input.
#include "model/store/PersistentIdentifier.h"
#include "ui/networks/ConnectServices.h"
#include "ui/onboarding/OnboardingStep.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QAbstractAnimation;
QT_END_NAMESPACE

namespace vesko {

class AIService;
class AccountStore;
class CloudPublishing;
class ModelContext;
class OnboardingProgress;
class OnboardingRail;
class SecretStore;
class Settings;
class SharedSignOut;
class StatusBanner;
class UsageEvents;

// What the steps need of the application; every reference must outlive the guide.
struct OnboardingServices {
    ModelContext &store;
    OnboardingProgress &progress;
    AccountStore *account = nullptr;  // null: no account service
    UsageEvents *usage = nullptr;     // null: nothing recorded
    AIService *ai = nullptr;          // null: no website import, no AI draft, the local model reads as unknown
    CloudPublishing *cloud = nullptr; // null: the cloud is off
    SecretStore *secrets = nullptr;   // the keyring of the AI keys; null: no key can be kept
    Settings *settings = nullptr;     // where the default AI provider is written; null: nowhere
    SharedSignOut *signOut = nullptr; // the process's sign-out; null: the account step has its own
    // The networks step's connection sheets, opened window-modal over the guide; none: nothing can be linked.
    std::optional<ConnectServices> connect;
};

class OnboardingFlowView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize embeddedSize{1000, 660};

    OnboardingFlowView(OnboardingServices services, bool embedded, std::optional<OnboardingStep> startAt,
                       QWidget *parent = nullptr);

    OnboardingStep step() const { return m_step; }
    bool isForward() const { return m_forward; }
    bool isEmbedded() const { return m_embedded; }
    std::optional<PersistentIdentifier> createdProject() const { return m_createdProject; }
    QWidget *currentStepView() const { return m_view; }
    OnboardingRail *rail() const { return m_rail; }
    StatusBanner *progressErrorBanner() const { return m_progressError; }
    // The slide between the last two steps while it runs; null otherwise.
    QAbstractAnimation *transition() const;

    // Moves to `target`: forward unless its order is lower than the current step's.
    void go(OnboardingStep target);
    // To the next or previous step, when there is one.
    void move(bool next);
    // Marks the guide finished, for this session at least; embedded, also emits finished() so the sheet closes.
    void finish();

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showStep(OnboardingStep step);
    // Gives the focus to the current step's first control: its field, or the button Return presses.
    void focusCurrentStep();
    QWidget *makeStepView(OnboardingStep step);
    // A callback for the view being made: it acts only while that view is the current step's.
    std::function<void()> fromCurrent(std::function<void()> action);

    OnboardingServices m_services;
    bool m_embedded;
    OnboardingStep m_step = OnboardingStep::welcome;
    bool m_forward = true;
    std::optional<PersistentIdentifier> m_createdProject;
    OnboardingRail *m_rail;
    QWidget *m_card;
    QWidget *m_area;
    StatusBanner *m_progressError;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_leaving; // the picture of the step being left, while it slides out
    QPointer<QWidget> m_veil;    // over the step coming in, while it fades in
    QPointer<QAbstractAnimation> m_slide;
    QList<std::shared_ptr<QPointer<QWidget>>> m_pendingOwners; // callbacks made for the view being made
};

} // namespace vesko
