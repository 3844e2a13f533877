#pragma once
// The assistant's questions under its reply: one card per question, each ready-made answer a chip. Answers are
// kept by the question's position (two questions may share an id); a question without options shows without chips
// and is not waited for. One answerable question sends at the first tap; several wait for "Envoyer mes réponses".
// Disabled while the store works, without a usable AI, or once answered.
#include "assistant/AssistantPlan.h"

#include <QMap>
#include <QWidget>

#include <functional>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QLabel;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class ProgressRing;
class ThemedButton;

class QuestionsForm : public QWidget {
    Q_OBJECT
public:
    QuestionsForm(QList<AssistantPlan::Question> questions, std::function<void(const QString &)> onSubmit,
                  QWidget *parent = nullptr);

    void setDisabledForm(bool disabled);
    bool isDisabledForm() const { return m_disabled; }
    const QMap<int, QString> &answers() const { return m_answers; }
    void choose(int question, const QString &answer);
    void submit();
    // The chip of one answer, for tests and keyboard users.
    QAbstractButton *chip(int question, int option) const;
    ThemedButton *sendButton() const { return m_send; }
    QString progressText() const;

private:
    void rebuild();
    int answerableCount() const;

    QList<AssistantPlan::Question> m_questions;
    std::function<void(const QString &)> m_onSubmit;
    QMap<int, QString> m_answers;
    bool m_disabled = false;
    bool m_sendComplete = false;
    QVBoxLayout *m_cards;
    QList<QList<QAbstractButton *>> m_chips;
    QList<QWidget *> m_cardWidgets;
    QWidget *m_progressRow;
    ProgressRing *m_ring;
    QLabel *m_counter;
    ThemedButton *m_send;
};

} // namespace vesko
