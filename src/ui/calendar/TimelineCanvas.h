#pragma once
// The hour area of the day and week timeline: one row per hour from 06:00 to 23:00, one slot per hour and day,
// the posts as cards at their time and the current time as a red line in today's column. One custom-painted
// widget (it scrolls inside the timeline).
//
// A click on a free slot asks, after a short press feedback, for a new post at the slot's start or ten minutes
// from now, whichever is later; a slot that began more than an hour ago ignores clicks and refuses drops. A card
// opens its post on click and drags it; a drop on a free slot moves the post to the slot's start or five minutes
// from now, whichever is later.
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QVariantAnimation;
QT_END_NAMESPACE

namespace vesko {

class CalendarActions;
class Post;

class TimelineCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal gutter = 56;

    explicit TimelineCanvas(CalendarActions &actions, QWidget *parent = nullptr);

    void setDays(const QList<QDateTime> &days, const QList<Post *> &posts);
    void setPressFeedbackDelay(int milliseconds) { m_pressDelay = milliseconds; }

    QList<QDateTime> days() const { return m_days; }
    qreal columnWidth() const;
    // The slot of a day and hour (hour 6 to 23) and its start.
    QRectF slotRect(int column, int hour) const;
    QDateTime slotDate(int column, int hour) const;
    // The cards of a column, in the order of the posts, and where each is drawn.
    QList<Post *> postsOfColumn(int column) const { return m_columns.value(column); }
    QRectF cardRect(int column, int index) const;
    bool isCreationPending() const { return m_pendingColumn >= 0; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Hit {
        int column = -1;
        int hour = -1;
        int card = -1; // index in the column's posts, -1 for the slot itself
    };

    Hit hitTest(const QPointF &point) const;
    void paintNowIndicator(QPainter &painter, int column);
    void handleTap(int column, int hour);
    void startDrag(Post *post);
    void updatePulse();

    CalendarActions &m_actions;
    QList<QDateTime> m_days;
    QList<QList<Post *>> m_columns;
    QList<QList<QDateTime>> m_slotDates; // per column, per hour from 6
    Hit m_hover;
    Hit m_drop;
    Hit m_press;
    QPoint m_pressPos;
    int m_pendingColumn = -1;
    int m_pendingHour = -1;
    int m_pressDelay = 160;
    QVariantAnimation *m_pulse = nullptr;
    qreal m_pulseScale = 1;
};

} // namespace vesko
