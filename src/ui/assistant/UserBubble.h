#pragma once
// One request the user sent, right-aligned on a dark bubble, its entities shown as chips (except those removed
// before sending); "Copier" in its context menu puts the text on the clipboard. An empty text shows nothing.
#include "assistant/AssistantMessage.h"
#include "assistant/CalendarContext.h"
#include "ui/assistant/PromptEditorController.h"

#include <QWidget>

namespace vesko {

class InlinePromptText;

class UserBubble : public QWidget {
    Q_OBJECT
public:
    UserBubble(const AssistantMessage &message, const QList<PromptBadgeProject> &projects, const QDateTime &now,
               const CalendarContext &calendar, QWidget *parent = nullptr);

    InlinePromptText *content() const { return m_content; }
    void copy() const;

private:
    QString m_text;
    InlinePromptText *m_content = nullptr;
};

} // namespace vesko
