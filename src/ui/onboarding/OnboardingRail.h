#pragma once
// The guide's rail: the application's mark, "Démarrage" with the completed count, one row per tracked step
// (a numbered badge, green with a check mark once done, the brand's colour on the step shown) and the progress ring
// at the bottom. A click on a row asks for that step, whatever is done. Follows the progress store. The active
// step's highlight slides to the new row with the gentle spring; hovering a row lights it with the quick one.
#include "ui/onboarding/OnboardingStep.h"

#include <QWidget>

#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class OnboardingProgress;
class ProgressRing;
class SectionLabel;

class OnboardingRail : public QWidget {
    Q_OBJECT
    // Which row the active step's highlight is on; fractional while it slides to another row.
    Q_PROPERTY(qreal highlightRow READ highlightRow WRITE setHighlightRow)
public:
    explicit OnboardingRail(OnboardingProgress &progress, QWidget *parent = nullptr);

    void setActiveStep(OnboardingStep step);
    std::optional<OnboardingStep> activeStep() const { return m_active; }
    // The row of a tracked step, for tests.
    QWidget *row(OnboardingStep step) const;
    QString countText() const;
    qreal highlightRow() const;
    void setHighlightRow(qreal row);
    // Where the active step's highlight is drawn now; empty on the welcome and done steps.
    QRectF highlightRect() const;

Q_SIGNALS:
    void stepClicked(vesko::OnboardingStep step);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();

    OnboardingProgress &m_progress;
    std::optional<OnboardingStep> m_active;
    SectionLabel *m_heading;
    QList<QWidget *> m_rows;
    ProgressRing *m_ring;
    QLabel *m_count;
    qreal m_highlightRow = 0;
};

} // namespace vesko
