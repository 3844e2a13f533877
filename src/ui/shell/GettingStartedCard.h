#pragma once
// The sidebar card that shows how many of the five first-run steps are done ("2/5 étapes · reprendre") and
// reopens the guide when clicked.
#include "ui/theme/CardFrame.h"

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class OnboardingProgress;
class ProgressRing;

class GettingStartedCard : public CardFrame {
    Q_OBJECT
public:
    explicit GettingStartedCard(OnboardingProgress &progress, QWidget *parent = nullptr);

    static QString progressLine(int completed);
    QString lineText() const;

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    OnboardingProgress &m_progress;
    ProgressRing *m_ring;
    QLabel *m_count;
    QLabel *m_line;
};

} // namespace vesko
