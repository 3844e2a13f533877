#pragma once
// A post on the day and week timeline: a bar and a wash in the project's colour, the badge and title, the body
// in day mode, the enabled platforms and the time. Painted into the timeline's canvas; not a widget.
#include <QRectF>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

namespace vesko {

class CalendarPeriods;
class Post;

struct TimelinePostCard {
    static constexpr qreal previewWidth = 160;
    static constexpr qreal previewHeight = 50;

    static void paint(QPainter &painter, const QRectF &rect, const Post &post, bool expanded, bool hovering,
                      const CalendarPeriods &periods);
};

} // namespace vesko
