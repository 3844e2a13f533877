#pragma once
// One reply of the assistant: its text typed in word by word when new, then its notes, its questions and its
// proposed posts as draft cards revealed one after another, with "Tout garder en brouillon" and "Tout planifier".
// The bubble keeps the message's post identifiers and finds each post by identifier; it follows the store's
// change batches. Its timers belong to it: nothing runs once it is gone.
#include "assistant/AssistantMessage.h"
#include "ui/assistant/AssistantServices.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class CardGridLayout;
class DraftCard;
class QuestionsForm;
class SectionLabel;
class ThemedButton;
class TypewriterText;
struct ChangeSet;

// The reply's pace: one word per step, then the first card and each next one. Tests shorten them.
struct AssistantBubbleTiming {
    int wordMs = 28;
    int firstCardMs = 150;
    int nextCardMs = 130;
};

class AssistantBubble : public QWidget {
    Q_OBJECT
public:
    using Timing = AssistantBubbleTiming;

    AssistantBubble(const AssistantServices &services, AssistantMessage message, bool animate,
                    std::function<void()> onAnimated, std::function<void(const QString &)> onAnswer, Timing timing = {},
                    QWidget *parent = nullptr);

    const AssistantMessage &message() const { return m_message; }
    bool isTextDone() const { return m_textDone; }
    int revealedCards() const { return m_revealed; }
    QList<DraftCard *> cards() const;
    QuestionsForm *questionsForm() const { return m_form; }
    ThemedButton *keepAllButton() const { return m_keepAll; }
    ThemedButton *scheduleAllButton() const { return m_scheduleAll; }
    QLabel *errorLine() const { return m_error; }
    QString proposalsCount() const;

    // Questions answered, or the assistant busy or without a usable AI: the form takes no answer.
    void setFormDisabled(bool disabled);
    void keepAll();
    void scheduleAll();

private:
    void textDidFinish();
    void revealNext();
    void refreshProposals();
    void layoutCards();
    void showError(const QString &text);
    bool saveOrReport();

    const AssistantServices &m_services;
    AssistantMessage m_message;
    bool m_animate;
    std::function<void()> m_onAnimated;
    std::function<void(const QString &)> m_onAnswer;
    Timing m_timing;
    bool m_textDone = false;
    int m_revealed = 0;
    QTimer m_revealTimer;

    QVBoxLayout *m_column;
    TypewriterText *m_text;
    QWidget *m_after;
    QuestionsForm *m_form = nullptr;
    QWidget *m_proposals;
    SectionLabel *m_proposalsHeader;
    ThemedButton *m_keepAll;
    ThemedButton *m_scheduleAll;
    CardGridLayout *m_grid;
    QList<DraftCard *> m_cards;
    QSet<DraftCard *> m_shownCards;
    QLabel *m_error;
};

} // namespace vesko
