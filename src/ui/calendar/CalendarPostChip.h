#pragma once
// The one-line form of a post in a day of the month grid: the project's badge, the title ("Sans titre" when it
// is empty) and a status mark, on a wash of the project's colour; drafts have a dashed border. Painted by the
// grid into its own canvas (a month of many posts is one widget), so this is a painter, not a widget.
#include <QColor>
#include <QRectF>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

namespace vesko {

class Post;

struct CalendarPostChip {
    static constexpr qreal height = 20;
    static constexpr qreal previewWidth = 150;

    // The project's colour, grey ("888888") for a post without project.
    static QColor projectColor(const Post &post);
    static QString titleText(const Post &post);
    static void paint(QPainter &painter, const QRectF &rect, const Post &post, bool hovering);
    // The lift of a hovered post (chip or card): its rectangle grown by `grow` of its size, over a shadow in its
    // project's colour dropped by `drop`. Gives the grown rectangle.
    static QRectF paintLift(QPainter &painter, const QRectF &rect, const QColor &color, qreal grow, qreal drop,
                            qreal radius);
};

} // namespace vesko
