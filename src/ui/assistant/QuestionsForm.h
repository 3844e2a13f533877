#pragma once
// The assistant's questions under its reply: one card per question, each ready-made answer a chip. Answers are
// kept by the question's position (two questions may share an id); a question without options shows without chips
// and is not waited for. One answerable question sends at the first tap; several wait for "Envoyer mes réponses".
// Disabled while the store works, without a usable AI, or once answered. The cards are built once: a choice moves
// the chips' fills and ticks and the numbers' colours with the spring, and the send button grows to full size once
// every question has its answer.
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
    // How far a chip has gone towards its chosen look (fill and tick), and a numbered question's badge towards its
    // answered colour: 0 to 1, moving with the spring.
    qreal chosenAmount(int question, int option) const;
    qreal answeredAmount(int question) const;
    QWidget *card(int question) const;
    QWidget *progressRow() const { return m_progressRow; }
    ThemedButton *sendButton() const { return m_send; }
    QString progressText() const;

private:
    void buildCards();
    void refresh();
    int answerableCount() const;

    QList<AssistantPlan::Question> m_questions;
    std::function<void(const QString &)> m_onSubmit;
    QMap<int, QString> m_answers;
    bool m_disabled = false;
    bool m_sendComplete = false;
    QList<QList<QAbstractButton *>> m_chips;
    QList<QWidget *> m_numbers; // null for a single question's bubble badge
    QList<QWidget *> m_cardWidgets;
    QWidget *m_progressRow;
    ProgressRing *m_ring;
    QLabel *m_counter;
    ThemedButton *m_send;
};

} // namespace vesko
