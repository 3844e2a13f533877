#pragma once
// The last line of the assistant's input bar: a hint while the prompt names nothing, otherwise "Respecté à la
// lettre :" and one removable chip per detected entity, wrapped onto further lines when they do not fit, so every
// chip stays within reach. Removing a chip calls back with exactly its entity. A chip stays while its entity does
// (only its position in the text may change); new chips grow in from 0.6 with a fade and removed ones shrink
// away. Main thread only.
#include "assistant/PromptEntity.h"
#include "ui/assistant/PromptEditorController.h"

#include <QHash>
#include <QWidget>

#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class FlowLayout;
class PromptEntityChip;

class DetectedSummary : public QWidget {
    Q_OBJECT
public:
    explicit DetectedSummary(std::function<void(const PromptEntity &)> onRemove, QWidget *parent = nullptr);

    void setEntities(const QList<PromptEntity> &entities, const QList<PromptBadgeProject> &projects);
    // The chips in the order of the entities.
    QList<PromptEntityChip *> chips() const;
    bool showsHint() const;

private:
    void removeChip(PromptEntityChip *chip);

    std::function<void(const PromptEntity &)> m_onRemove;
    QLabel *m_hint;
    QWidget *m_line;
    QWidget *m_strip;
    FlowLayout *m_chips;
    QList<PromptEntity> m_entities;
    QList<PromptBadgeProject> m_projects;
};

} // namespace vesko
