/*
 * Keeps the guide's progress in memory as a copy of settings keys: one boolean for the whole guide
 * and one per tracked step, named by the prefix plus the step's name. Every write goes through
 * keep(), which stores it with Settings::keepChoice and records the refusal, if any, in lastError.
 * Memory changes, and changed() fires, only after the write is kept. finishFlow() is the one
 * exception: it sets the finish in memory even when the file refuses it. reset() reads the file
 * again, so memory ends as whatever the file actually holds.
 */
#include "ui/onboarding/OnboardingProgress.h"

#include "model/Settings.h"

namespace vesko {

OnboardingProgress::OnboardingProgress(Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    load();
}

void OnboardingProgress::load()
{
    m_flowFinished = m_settings.boolean(finishedKey, false);
    m_completed.clear();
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

std::optional<QString> OnboardingProgress::keep(const QString &key, const std::optional<QVariant> &value)
{
    std::optional<QString> refused = m_settings.keepChoice(key, value);
    // Compared with the previous refusal, so a second identical refusal, or a second kept write,
    // emits nothing.
    if (refused != m_lastError) {
        m_lastError = refused;
        Q_EMIT lastErrorChanged();
    }
    return refused;
}

std::optional<QString> OnboardingProgress::setFlowFinished(bool finished)
{
    // A refused write returns before m_flowFinished or m_finishNotStored are touched, so a finish
    // already in force for this session stays in force.
    if (std::optional<QString> refused = keep(finishedKey, finished))
        return refused;
    // A finish in force but unstored, now stored, leaves the value unchanged yet clears
    // finishNotStored(), so observers must still hear changed().
    const bool wasUnstored = m_finishNotStored.has_value();
    m_finishNotStored.reset();
    if (finished != m_flowFinished || wasUnstored) {
        m_flowFinished = finished;
        Q_EMIT changed();
    }
    return std::nullopt;
}

std::optional<QString> OnboardingProgress::finishFlow()
{
    std::optional<QString> refused = setFlowFinished(true);
    // setFlowFinished left memory as it was, so the finish is applied here by hand.
    if (refused) {
        // Only "don't show the guide again" is lost: the user goes on, and hears why the guide will come back.
        m_flowFinished = true;
        m_finishNotStored = refused;
        Q_EMIT changed();
    }
    return refused;
}

OnboardingStep OnboardingProgress::nextStep() const
{
    // Walks in tracked() order, so the earliest undone step wins even when later ones are done.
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

std::optional<QString> OnboardingProgress::markCompleted(OnboardingStep step)
{
    if (std::optional<QString> refused = keep(stepKeyPrefix + OnboardingSteps::name(step), true))
        return refused;
    // Memory changes only once the key is kept, and setCompleted() emits nothing when the step was
    // already done.
    QSet<OnboardingStep> steps = m_completed;
    steps.insert(step);
    setCompleted(steps);
    return std::nullopt;
}

std::optional<QString> OnboardingProgress::reset()
{
    std::optional<QString> refused = keep(finishedKey, false);
    // After the first refusal no further key is tried; load() then reads back what the file holds.
    // For example, if the finished key is kept but the second step's removal is refused, the first
    // step's key is gone and the rest remain.
    for (OnboardingStep step : OnboardingSteps::tracked()) {
        if (!refused)
            refused = keep(stepKeyPrefix + OnboardingSteps::name(step), std::nullopt);
    }
    const bool wasFinished = m_flowFinished;
    const bool wasUnstored = m_finishNotStored.has_value();
    const QSet<OnboardingStep> wasCompleted = m_completed;
    load();
    m_finishNotStored.reset();
    if (m_flowFinished != wasFinished || m_completed != wasCompleted || wasUnstored)
        Q_EMIT changed();
    return refused;
}

} // namespace vesko
