#pragma once
// The planning steps while a request runs: a turning spinner, then the finished steps ticked and the current one
// with its own pulsing symbol and shimmering dots; later steps are not shown. Rows stay as the steps advance: a new
// step slides in from above with a fade, a finished one's tick grows in. Nothing moves while hidden.
#include "assistant/AssistantMessage.h"

#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class MotionPulse;
class ShimmerDots;
class TimelineMarker;

class ThinkingTimeline : public QWidget {
    Q_OBJECT
public:
    explicit ThinkingTimeline(QWidget *parent = nullptr);

    static QString symbol(AssistantStep step);
    void setCurrent(AssistantStep step);
    AssistantStep current() const { return m_current; }
    int rowCount() const;
    // The spinner beside the steps, and the current step's dots and pulse.
    QWidget *spinner() const { return m_spinner; }
    ShimmerDots *dots() const;
    MotionPulse *currentPulse() const;

private:
    struct Row {
        QWidget *widget;
        TimelineMarker *marker;
        QLabel *title;
        ShimmerDots *dots;
        MotionPulse *pulse;
    };
    Row makeRow(AssistantStep step);
    void style(Row &row, bool done);

    QWidget *m_spinner;
    QVBoxLayout *m_rows;
    QList<Row> m_steps;
    AssistantStep m_current = AssistantStep::reading;
};

} // namespace vesko
