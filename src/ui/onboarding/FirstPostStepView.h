#pragma once
// The guide's first-post step: one post for the guide's project (else the oldest), written by hand or drafted by the
// AI panel, on the platforms chosen with the chips (Facebook and Instagram to start), at a date (tomorrow, same
// time, to start). "Planifier" saves a scheduled post with its five variants, marks the step and moves on; it needs
// a project, a platform and real text on one chosen platform (line breaks alone are no text). A failed save removes
// what was inserted, says why in the step, and marks nothing. Without any project, the step offers to create one.
#include "ai/AIRequests.h"
#include "model/SocialPlatform.h"
#include "model/store/PersistentIdentifier.h"
#include "ui/onboarding/OnboardingFlowView.h"

#include <QDateTime>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
QT_END_NAMESPACE

namespace vesko {

class AIDraftPanel;
class ComposerTexts;
class PlatformChip;
class Project;
class VariantEditor;

struct FirstPostCallbacks {
    std::function<void()> onContinue;
    std::function<void()> onSkip;
    std::function<void()> onBack;
    std::function<void()> onNeedProject;
    std::function<void()> onNeedAI;
};

class FirstPostStepView : public QWidget {
    Q_OBJECT
public:
    FirstPostStepView(OnboardingServices services, std::optional<PersistentIdentifier> project,
                      FirstPostCallbacks callbacks, QWidget *parent = nullptr);

    // The guide's project, else the oldest; none without any project.
    Project *targetProject() const;
    // The chosen platforms, in the order of the chips.
    QList<SocialPlatform> selectedPlatforms() const;
    std::optional<SocialPlatform> selectedVariant() const { return m_selectedVariant; }
    QDateTime scheduledAt() const { return m_scheduledAt; }
    void setScheduledAt(const QDateTime &when);
    bool canSchedule() const;
    ComposerTexts &texts() const { return *m_texts; }
    QString errorText() const;

    void toggle(SocialPlatform platform);
    void selectVariant(SocialPlatform platform);
    void schedule();

    PlatformChip *chip(SocialPlatform platform) const;
    VariantEditor *variantEditor() const { return m_editor; }
    AIDraftPanel *draftPanel() const { return m_panel; }
    QLineEdit *titleField() const { return m_title; }
    QDateTimeEdit *dateField() const { return m_date; }
    QPushButton *scheduleButton() const { return m_schedule; }

private:
    void refresh();

    OnboardingServices m_services;
    std::optional<PersistentIdentifier> m_project;
    FirstPostCallbacks m_callbacks;
    ComposerTexts *m_texts;
    std::optional<SocialPlatform> m_selectedVariant = SocialPlatform::instagram;
    QSet<SocialPlatform> m_platforms{SocialPlatform::facebook, SocialPlatform::instagram};
    QList<AIGeneratedImage> m_images;
    QDateTime m_scheduledAt;
    QList<PlatformChip *> m_chips;
    AIDraftPanel *m_panel = nullptr;
    VariantEditor *m_editor = nullptr;
    QLineEdit *m_title = nullptr;
    QDateTimeEdit *m_date = nullptr;
    QLabel *m_error;
    QPushButton *m_schedule;
    bool m_saving = false;
};

} // namespace vesko
