#pragma once
// The done step's badge: a 120 px circle in the success colour at 12 % and a 48 px check mark over it. `progress`
// drives its entrance (0: the circle at 40 % of its size, the check at 20 %, all transparent; 1: at rest), `bounce`
// a short growth of the check (0: none).
#include <QWidget>

namespace vesko {

class DoneBadge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)
    Q_PROPERTY(qreal bounce READ bounce WRITE setBounce)
public:
    static constexpr int diameter = 120;
    static constexpr int checkSize = 48;

    explicit DoneBadge(QWidget *parent = nullptr);
    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);
    qreal bounce() const { return m_bounce; }
    void setBounce(qreal bounce);
    // Brings the badge to rest with the gentle spring, the check bouncing once; at once when hidden.
    void enter();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_progress = 0;
    qreal m_bounce = 0;
};

} // namespace vesko
