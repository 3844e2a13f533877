#pragma once
// The last line of the assistant's input bar: a hint while the prompt names nothing, otherwise "Respecté à la
// lettre :" and one removable chip per detected entity. Removing a chip calls back with exactly its entity.
// Main thread only.
#include "assistant/PromptEntity.h"
#include "ui/assistant/PromptEditorController.h"

#include <QWidget>

#include <functional>

QT_BEGIN_NAMESPACE
class QHBoxLayout;
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class PromptEntityChip;

class DetectedSummary : public QWidget {
    Q_OBJECT
public:
    explicit DetectedSummary(std::function<void(const PromptEntity &)> onRemove, QWidget *parent = nullptr);

    void setEntities(const QList<PromptEntity> &entities, const QList<PromptBadgeProject> &projects);
    QList<PromptEntityChip *> chips() const;
    bool showsHint() const;

private:
    std::function<void(const PromptEntity &)> m_onRemove;
    QLabel *m_hint;
    QWidget *m_line;
    QHBoxLayout *m_chips;
    QList<PromptEntity> m_entities;
    QList<PromptBadgeProject> m_projects;
};

} // namespace vesko
