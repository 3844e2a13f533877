#pragma once
// The bottom bar of the assistant page: project suggestions while the word being typed starts a project name,
// the prompt field with the microphone and send buttons, the dictation refusal banner and the detected-entity
// summary. It takes the page's prompt controller and send action and is told the projects, whether the assistant
// is working and whether an AI is available, so it is built and tested without the page. Main thread only.
#include "ui/assistant/PromptEditorController.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QLabel;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class DetectedSummary;
class DictationService;
class Project;
class PromptTextView;
class SpringValue;
class StatusBanner;

class AssistantInputBar : public QWidget {
    Q_OBJECT
public:
    // A project as the bar offers it.
    struct Entry {
        PromptBadgeProject badge;
        QString tagline;
    };

    AssistantInputBar(PromptEditorController *controller, std::function<void()> onSend,
                      std::unique_ptr<DictationService> dictation, QWidget *parent = nullptr);
    ~AssistantInputBar() override;

    static Entry entry(const Project &project);
    void setProjects(const QList<Entry> &projects);
    void setWorking(bool working);
    void setAIAvailable(bool available);

    // The entries whose folded name starts with the folded partial word (two characters at least).
    static QList<Entry> suggestionsFor(const QString &partialWord, const QList<Entry> &projects);
    QList<Entry> suggestions() const { return m_suggestions; }
    int highlighted() const { return m_highlighted; }
    bool canSend() const;

    PromptTextView *field() const { return m_field; }
    QAbstractButton *sendButton() const;
    QAbstractButton *micButton() const;
    DetectedSummary *summary() const { return m_summary; }
    StatusBanner *banner() const { return m_banner; }
    QLabel *placeholder() const { return m_placeholder; }
    QWidget *suggestionPanel() const { return m_panel; }
    DictationService *dictation() const { return m_dictation.get(); }
    const QString &dictationBase() const { return m_dictationBase; }

    // The voice level the microphone's halo shows now.
    qreal haloLevel() const;

    void toggleDictation();
    void selectSuggestion(int index);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void configureController();
    void refresh();
    void refreshSuggestions();
    void rebuildRows();
    void send();
    void acceptFromKeyboard();
    void moveHighlight(int step);
    void takeTranscript(const QString &text);

    QPointer<PromptEditorController> m_controller;
    std::function<void()> m_onSend;
    std::unique_ptr<DictationService> m_dictation;
    QList<Entry> m_projects;
    QList<Entry> m_suggestions;
    int m_highlighted = 0;
    bool m_working = false;
    bool m_available = true;
    bool m_applyingTranscript = false;
    QString m_dictationBase;

    QVBoxLayout *m_panelRows = nullptr;
    QWidget *m_panel;
    QWidget *m_row;
    PromptTextView *m_field;
    QLabel *m_placeholder;
    QAbstractButton *m_mic;
    QWidget *m_halo;
    SpringValue *m_fieldHeight;
    SpringValue *m_panelHeight; // the suggestion panel's height while it springs to a new list
    QAbstractButton *m_send;
    StatusBanner *m_banner;
    DetectedSummary *m_summary;
};

} // namespace vesko
