#pragma once
// One month of the year view: its name, a pill with its number of posts, and its days in week columns tinted by
// how many posts each holds (today a filled circle). Painted into the year grid's canvas; not a widget.
#include <QDateTime>
#include <QHash>
#include <QRectF>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

namespace vesko {

class CalendarScheduling;

struct MiniMonth {
    static constexpr qreal padding = 12;
    static constexpr qreal cellHeight = 20;
    static constexpr qreal spacing = 2;
    static constexpr int rows = 6;

    static qreal height();
    // postsPerDay: the number of posts of each day, keyed by the day's start in milliseconds since 1970.
    static void paint(QPainter &painter, const QRectF &rect, const QDateTime &month, int postCount,
                      const QHash<qint64, int> &postsPerDay, const CalendarScheduling &rules, bool hovering);
};

} // namespace vesko
