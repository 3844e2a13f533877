#pragma once
// The month mode of the calendar: a header of weekday names over the whole weeks that cover the month, one cell
// per day with its number, up to three post chips and "+n" for the rest. One custom-painted widget for the whole
// grid, whatever the number of posts.
//
// A click on a day number shows that day; on a chip opens the post; elsewhere in a cell of today or later, after
// a short press feedback, asks for a new post at the day's default time (further clicks are ignored until that
// request is made). A chip drags its post; a drop on today or a later day moves the post there at its old time
// of day, never sooner than five minutes from now; past days refuse drops. The chip's context menu offers
// "Ouvrir", "Publier maintenant" and "Supprimer".
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace vesko {

class CalendarActions;
class Post;

class MonthGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxChips = 3;

    explicit MonthGrid(CalendarActions &actions, QWidget *parent = nullptr);

    // The weeks to show (rows of day starts) and the posts dated within them, by date.
    void setMonth(const QDateTime &month, const QList<QList<QDateTime>> &weeks, const QList<Post *> &posts);
    // The pause between a click and the creation request (the press feedback); 200 ms by default.
    void setPressFeedbackDelay(int milliseconds) { m_pressDelay = milliseconds; }

    int rowCount() const { return int(m_rows); }
    int cellCount() const { return int(m_cells.size()); }
    QDateTime dayOfCell(int cell) const { return m_cells.value(cell).day; }
    int cellOfDay(const QDateTime &day) const;
    QRectF cellRect(int cell) const;
    QRectF dayNumberRect(int cell) const;
    QList<Post *> postsOfCell(int cell) const { return m_cells.value(cell).posts; }
    // The chips drawn in the cell (at most three, fewer when the cell is too short) and the "+n" text, empty when
    // every post has its chip.
    int shownChipCount(int cell) const;
    QRectF chipRect(int cell, int index) const;
    QString moreText(int cell) const;
    QStringList weekdayHeader() const { return m_weekdays; }
    bool isCreationPending() const { return m_pendingCell >= 0; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Cell {
        QDateTime day;
        QDateTime start; // the day's first moment in the calendar's zone
        bool inMonth = false;
        QList<Post *> posts;
    };
    struct Hit {
        enum Kind { none, onDayNumber, onChip, onCell } kind = none;
        int cell = -1;
        int chip = -1;
    };

    Hit hitTest(const QPointF &point) const;
    qreal headerHeight() const;
    // The height of a line of the kicker font, measured once per theme (cells, chips and hit tests ask for it for
    // every chip).
    qreal kickerHeight() const;
    // `todayStart`: the start of the current day, read from the clock once per paint.
    void paintCell(QPainter &painter, int index, const QDateTime &todayStart);
    void handleTap(int cell);
    void startDrag(Post *post);

    CalendarActions &m_actions;
    QDateTime m_month;
    QList<Cell> m_cells;
    qsizetype m_rows = 0;
    QStringList m_weekdays;
    mutable qreal m_kickerHeight = -1;
    int m_hoverCell = -1;
    int m_hoverChipCell = -1;
    int m_hoverChip = -1;
    int m_dropCell = -1;
    int m_pendingCell = -1;
    int m_pressDelay = 200;
    Hit m_press;
    QPoint m_pressPos;
};

} // namespace vesko
