#pragma once
// The planning steps while a request runs: the finished ones ticked, the current one highlighted with its own
// symbol, later ones not shown.
#include "assistant/AssistantMessage.h"

#include <QWidget>

QT_BEGIN_NAMESPACE
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class ThinkingTimeline : public QWidget {
    Q_OBJECT
public:
    explicit ThinkingTimeline(QWidget *parent = nullptr);

    static QString symbol(AssistantStep step);
    void setCurrent(AssistantStep step);
    AssistantStep current() const { return m_current; }
    int rowCount() const;

private:
    QVBoxLayout *m_rows;
    AssistantStep m_current = AssistantStep::reading;
};

} // namespace vesko
