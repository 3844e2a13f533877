#pragma once
// A progress ring: a track of `line` and an arc of `brand` from twelve o'clock, clockwise, of `progress` (0…1) of
// the circle. A change of progress animates with the gentle spring.
#include <QWidget>

namespace vesko {

class ProgressRing : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal shownProgress READ shownProgress WRITE setShownProgress)
public:
    explicit ProgressRing(qreal lineWidth, QWidget *parent = nullptr);

    qreal progress() const { return m_progress; }
    // Clamped to 0…1; animates from the value shown now.
    void setProgress(qreal progress);

    qreal shownProgress() const { return m_shown; }
    void setShownProgress(qreal shown);

    // Span of the arc in Qt's sixteenths of a degree (negative: clockwise), starting at twelve o'clock.
    static int arcSpan(qreal progress);

    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_lineWidth;
    qreal m_progress = 0;
    qreal m_shown = 0;
};

} // namespace vesko
