#pragma once
// The year mode of the calendar: the twelve months of the anchor's year as mini-month cards in as many columns
// as the width allows (each at least 210 wide); a click on a card shows that month. One scrolling,
// custom-painted canvas.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QScrollArea>

namespace vesko {

class CalendarActions;
class Post;

class YearGrid : public QScrollArea {
    Q_OBJECT
public:
    static constexpr qreal minimumCardWidth = 210;
    static constexpr qreal spacing = 14;
    static constexpr qreal margin = 18;

    explicit YearGrid(CalendarActions &actions, QWidget *parent = nullptr);

    // The months of the year and the posts dated within it.
    void setYear(const QList<QDateTime> &months, const QList<Post *> &posts);

    static int columnsFor(qreal width);
    QList<QDateTime> months() const;
    int postCount(int month) const;
    int postsOnDay(const QDateTime &day) const;
    QRectF cardRect(int month) const;
    QWidget *canvas() const { return widget(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Canvas;
    Canvas *m_canvas;
};

} // namespace vesko
