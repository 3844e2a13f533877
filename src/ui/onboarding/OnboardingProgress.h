#pragma once
// How far the user got through the first-run guide, remembered across launches in the settings: which tracked
// steps are done and whether the guide as a whole is finished. One instance for the process, built by the
// application's container, main thread only. Observers hear `changed()` only on a real change.
//
// Every change is written to the settings file, confirmed, before it counts: a file that refuses it leaves the
// progress as stored; the change returns the file's refusal (nothing when kept), which lastError() keeps until a
// later write is kept, for the guide's page to say. One exception: the guide's end (finishFlow) lets the user in
// even when the file refuses it, for this session only, and finishNotStored() says so until the end is stored.
#include "ui/onboarding/OnboardingStep.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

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
    std::optional<QString> setFlowFinished(bool finished);
    // The user leaves the guide. A file that refuses to keep it does not hold them there: the guide counts as
    // finished for this session (it comes back at the next start) and the refusal is returned and kept in
    // finishNotStored().
    std::optional<QString> finishFlow();
    // Why the guide's end, in effect for this session, is not in the settings file; nothing once it is, or once
    // the progress is read again from the file (reset()).
    const std::optional<QString> &finishNotStored() const { return m_finishNotStored; }

    // The first tracked step not completed; `done` when all five are.
    OnboardingStep nextStep() const;
    // Tracked steps completed, 0 to 5.
    int completedCount() const;
    std::optional<QString> markCompleted(OnboardingStep step);
    // Forgets everything: no step done, the guide not finished (stored as false), the step keys removed. Refused
    // part way, the progress is what the file still holds.
    std::optional<QString> reset();
    // Why the latest write of the progress was refused; nothing once one is kept.
    const std::optional<QString> &lastError() const { return m_lastError; }

Q_SIGNALS:
    void changed();
    void lastErrorChanged();

private:
    void load();
    // Writes through Settings::keepChoice and records the outcome in lastError().
    std::optional<QString> keep(const QString &key, const std::optional<QVariant> &value);

    Settings &m_settings;
    QSet<OnboardingStep> m_completed;
    bool m_flowFinished = false;
    std::optional<QString> m_lastError;
    std::optional<QString> m_finishNotStored;
};

} // namespace vesko
