#pragma once
// Shapes that come back unchanged from paint to paint (the prompt field's badge capsules), drawn once into a pixmap
// at the device's pixel ratio and copied afterwards. A copy costs a fraction of antialiased shapes, and keeps the
// rasteriser from handing large fills to its worker threads on every keystroke. The target's sub-pixel offset (to a
// quarter pixel) is part of the key, so a copy lands as the shape drawn in place. Painters that rotate or shear
// draw directly.
#include <QHash>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace vesko {

class SpriteCache {
public:
    // Draws what `draw` paints in a rect of rect's size at the origin, at rect's place; `key` names everything
    // that the drawing depends on besides that size.
    void paint(QPainter &painter, const QRectF &rect, const QString &key,
               const std::function<void(QPainter &, const QRectF &)> &draw);
    void clear() { m_sprites.clear(); }
    qsizetype size() const { return m_sprites.size(); }

private:
    QHash<QString, QPixmap> m_sprites;
};

} // namespace vesko
