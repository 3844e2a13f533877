#include "ui/onboarding/OnboardingProgress.h"

#include "model/Settings.h"

namespace vesko {

OnboardingProgress::OnboardingProgress(Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    m_flowFinished = m_settings.boolean(finishedKey, false);
    for (OnboardingStep step : OnboardingSteps::tracked()) {
        if (m_settings.boolean(stepKeyPrefix + OnboardingSteps::name(step), false))
            m_completed.insert(step);
    }
}

void OnboardingProgress::setCompleted(const QSet<OnboardingStep> &steps)
{
    if (steps == m_completed)
        return;
    m_completed = steps;
    Q_EMIT changed();
}

void OnboardingProgress::setFlowFinished(bool finished)
{
    m_settings.setValue(finishedKey, finished);
    if (finished == m_flowFinished)
        return;
    m_flowFinished = finished;
    Q_EMIT changed();
}

OnboardingStep OnboardingProgress::nextStep() const
{
    for (OnboardingStep step : OnboardingSteps::tracked()) {
        if (!m_completed.contains(step))
            return step;
    }
    return OnboardingStep::done;
}

int OnboardingProgress::completedCount() const
{
    int count = 0;
    for (OnboardingStep step : OnboardingSteps::tracked())
        count += m_completed.contains(step) ? 1 : 0;
    return count;
}

void OnboardingProgress::markCompleted(OnboardingStep step)
{
    QSet<OnboardingStep> steps = m_completed;
    steps.insert(step);
    setCompleted(steps);
    m_settings.setValue(stepKeyPrefix + OnboardingSteps::name(step), true);
}

void OnboardingProgress::reset()
{
    setCompleted({});
    setFlowFinished(false);
    for (OnboardingStep step : OnboardingSteps::tracked())
        m_settings.remove(stepKeyPrefix + OnboardingSteps::name(step));
}

} // namespace vesko
