#pragma once
// One counter of the project overview: its symbol on a soft brand square, the value, the title. A new value counts
// up or down to itself with the app spring (at once while the card is hidden).
#include "ui/theme/CardFrame.h"

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class StatCard : public CardFrame {
    Q_OBJECT
    Q_PROPERTY(qreal shownValue READ shownValue WRITE setShownValue)
public:
    StatCard(const QString &title, const QString &symbol, QWidget *parent = nullptr);

    int value() const { return m_value; }
    void setValue(int value);
    // The number on screen, between the last value and the new one while it moves.
    qreal shownValue() const { return m_shown; }
    void setShownValue(qreal value);
    QString valueText() const;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QLabel *m_label = nullptr;
    int m_value = 0;
    qreal m_shown = 0;
};

} // namespace vesko
