#pragma once
// A numbered step of a walkthrough in a card (inset 16): a 24 px brand disc with the number, or a success disc
// with a check mark once the step is done, then the title (14 px semibold), then the step's content below.
#include "ui/theme/CardFrame.h"

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class StepCard : public CardFrame {
    Q_OBJECT
    Q_PROPERTY(qreal doneAmount READ doneAmount WRITE setDoneAmount)
public:
    // `content` (may be null) is reparented into the card.
    StepCard(int number, const QString &title, QWidget *content, QWidget *parent = nullptr);

    int number() const { return m_number; }
    QString title() const;
    bool isDone() const { return m_done; }
    void setDone(bool done);
    QWidget *content() const { return m_content; }

    qreal doneAmount() const { return m_doneAmount; }
    void setDoneAmount(qreal amount);

private:
    void restyle();

    int m_number;
    bool m_done = false;
    qreal m_doneAmount = 0;
    QWidget *m_disc;
    QLabel *m_title;
    QWidget *m_content;
};

} // namespace vesko
