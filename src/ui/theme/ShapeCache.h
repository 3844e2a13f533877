#pragma once
// Small antialiased shapes painted many times (the calendar's cards and chips, project badges) go through here. The
// raster engine hands every antialiased fill taller than a few dozen rows to a thread pool, so a page of cards spent
// most of its time waking threads; a shape depends only on its size, colours, state and position within a pixel, so
// each is drawn once into an image and blitted on whole pixels afterwards.
#include <QRectF>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

namespace vesko {

struct ShapeCache {
    // Paints what `draw` draws within `box` (in the painter's coordinates). `key` names everything `draw` depends on
    // besides the box's size and position. Positions are kept to an eighth of a pixel, which moves an edge by less
    // than antialiasing shows; a scaled or rotated painter is drawn on directly.
    static void paint(QPainter &painter, const QRectF &box, const QString &key,
                      const std::function<void(QPainter &, const QRectF &)> &draw);
};

} // namespace vesko
