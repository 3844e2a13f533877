#pragma once
// How far the user got through the first-run guide, remembered across launches in the settings: which tracked
// steps are done and whether the guide as a whole is finished. One instance for the process, built by the
// application's container, main thread only. Observers hear `changed()` only on a real change.
#include "ui/onboarding/OnboardingStep.h"

#include <QObject>
#include <QSet>

namespace vesko {

class Settings;

class OnboardingProgress : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool flowFinished READ flowFinished WRITE setFlowFinished NOTIFY changed)
public:
    static inline const QString finishedKey = QStringLiteral("vesko.onboarding.finished");
    static inline const QString stepKeyPrefix = QStringLiteral("vesko.onboarding.step.");

    // Loads the stored progress; `settings` must outlive this object.
    explicit OnboardingProgress(Settings &settings, QObject *parent = nullptr);

    const QSet<OnboardingStep> &completed() const { return m_completed; }
    void setCompleted(const QSet<OnboardingStep> &steps);
    bool flowFinished() const { return m_flowFinished; }
    // Always writes the setting, even when the value does not change.
    void setFlowFinished(bool finished);

    // The first tracked step not completed; `done` when all five are.
    OnboardingStep nextStep() const;
    // Tracked steps completed, 0 to 5.
    int completedCount() const;
    void markCompleted(OnboardingStep step);
    // Forgets everything: no step done, the guide not finished (stored as false), the step keys removed.
    void reset();

Q_SIGNALS:
    void changed();

private:
    Settings &m_settings;
    QSet<OnboardingStep> m_completed;
    bool m_flowFinished = false;
};

} // namespace vesko
