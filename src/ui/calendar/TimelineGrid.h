#pragma once
// The day and week modes of the calendar: a header with each day's weekday and number over the scrolling hour
// area (TimelineCanvas). It scrolls to one hour before now each time it shows a new set of days.
#include <QDateTime>
#include <QList>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QScrollArea;
QT_END_NAMESPACE

namespace vesko {

class CalendarActions;
class Post;
class TimelineCanvas;

class TimelineGrid : public QWidget {
    Q_OBJECT
public:
    explicit TimelineGrid(CalendarActions &actions, QWidget *parent = nullptr);

    // One day in day mode, seven in week mode; the posts dated within them, by date.
    void setDays(const QList<QDateTime> &days, const QList<Post *> &posts);
    TimelineCanvas *canvas() const { return m_canvas; }
    QScrollArea *scrollArea() const { return m_scroll; }
    qreal headerHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void scrollToCurrentHour();

    CalendarActions &m_actions;
    TimelineCanvas *m_canvas;
    QScrollArea *m_scroll;
    QList<QDateTime> m_days;
    bool m_scrollPending = true;
};

} // namespace vesko
