#pragma once
// The "Assistant" page: the header with the AI in use, the conversation kept by the assistant store (the user's
// requests, the replies with their questions and draft cards, the planning steps while a request runs), the empty
// state with the day's ideas, and the input bar. It owns the page's prompt controller; leaving the page destroys it,
// and with it every timer and task it started (nothing the page started writes anything afterwards).
#include "ai/AIProviderKind.h"
#include "model/store/PersistentIdentifier.h"
#include "ui/assistant/AssistantBubble.h"
#include "ui/assistant/AssistantServices.h"
#include "ui/assistant/DictationService.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QScrollArea;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class AIModelPicker;
class AssistantInputBar;
class EmptyAssistantState;
class MotionPulse;
class Project;
class PromptEditorController;
class StatusBanner;
class ThemedButton;
class ThinkingTimeline;

class AssistantView : public QWidget {
    Q_OBJECT
public:
    // `dictation` may be none: the page then builds one on the transcription server of the settings.
    AssistantView(AssistantServices services, std::unique_ptr<DictationService> dictation = {},
                  AssistantBubble::Timing timing = {}, QWidget *parent = nullptr);
    ~AssistantView() override;

    // The usable kinds in the order claude, openai, gemini, local; read from the keyring, so kept, not recomputed
    // per paint: on show, when the local model's status or the choice changes, and through refreshAvailableKinds.
    const QList<AIProviderKind> &availableKinds() const { return m_available; }
    std::optional<AIProviderKind> activeKind() const;
    void refreshAvailableKinds();

    // Sends the prompt field's text (no argument) or an answer. An answer is marked answered, and the field
    // cleared, only once the store took the text.
    void send(std::optional<QString> text = std::nullopt, std::optional<QUuid> answering = std::nullopt);
    void startNewConversation();
    void useIdea(const QString &prompt, std::optional<PersistentIdentifier> project);

    PromptEditorController *editor() const { return m_editor; }
    AssistantInputBar *inputBar() const { return m_bar; }
    EmptyAssistantState *emptyState() const { return m_empty; }
    ThinkingTimeline *timeline() const { return m_timeline; }
    AIModelPicker *picker() const { return m_picker; }
    ThemedButton *connectButton() const { return m_connect; }
    ThemedButton *newConversationButton() const { return m_newConversation; }
    QLabel *subtitle() const { return m_subtitle; }
    QList<AssistantBubble *> replies() const;
    QList<QWidget *> rows() const;
    const QSet<QUuid> &animated() const { return m_animated; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<Project *> projects() const;
    void syncRows();
    void refreshHeader();
    void refreshWorking();
    void refreshProjects();
    void focusEditor();
    // Brings the end of the conversation into view with the gentle spring.
    void scrollToBottom();
    void loadIdeasAndNews();
    static QCoro::Task<> runIdeasAndNews(QPointer<AssistantView> view, quint64 run);

    AssistantServices m_services;
    AssistantBubble::Timing m_timing;
    PromptEditorController *m_editor;
    QList<AIProviderKind> m_available;
    QSet<QUuid> m_animated;
    quint64 m_ideasRun = 0;
    QString m_ideasIdentity;

    QLabel *m_subtitle;
    AIModelPicker *m_picker;
    StatusBanner *m_choiceBanner; // the file's refusal of the AI chosen in the picker
    ThemedButton *m_connect;
    ThemedButton *m_newConversation;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    EmptyAssistantState *m_empty;
    QHash<QUuid, QWidget *> m_rows;
    QList<QUuid> m_order;
    ThinkingTimeline *m_timeline;
    MotionPulse *m_markPulse;
    std::optional<AssistantStep> m_shownStep;
    qsizetype m_messageCount = 0;
    bool m_rowsShown = false;
    AssistantInputBar *m_bar;
};

} // namespace vesko
