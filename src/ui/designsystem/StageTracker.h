#pragma once
// How far a website import has come: its steps (loading, captures, the AI's analysis when it is used, done) as
// marks joined by connector bars; passed steps are ticked, the current one pulses. A pure view of its inputs.
#include "ai/website/WebsiteBrandAnalyzer.h"

#include <QWidget>

namespace vesko {

class StageTracker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal pulse READ pulse WRITE setPulse)
public:
    enum class StepState { passed, current, pending };
    using Stage = WebsiteBrandAnalyzer::Stage;

    explicit StageTracker(QWidget *parent = nullptr);

    void setCurrent(Stage current, bool usesAI);
    Stage current() const { return m_current; }
    QList<Stage> steps() const;
    static StepState stateOf(Stage step, Stage current);

    qreal pulse() const { return m_pulse; }
    void setPulse(qreal pulse);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Stage m_current = Stage::loading;
    bool m_usesAI = true;
    qreal m_pulse = 1;
};

} // namespace vesko
