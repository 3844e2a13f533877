/*
 * Caches pixmaps of repeated shapes, keyed by the caller's key plus the quantised size, sub-pixel
 * offset and pixel ratio. Each paint either finds a sprite or draws one, then copies it to the
 * whole device pixel under the target's corner, so a shape at a new quarter-pixel offset is a
 * different sprite. The whole cache is emptied when it reaches 256 entries.
 */
#include "ui/assistant/SpriteCache.h"

#include <QPainter>

#include <cmath>

namespace vesko {

namespace {

constexpr qsizetype spriteCacheLimit = 256;

qreal quarterPixels(qreal value)
{
    return std::round(value * 4) / 4;
}

} // namespace

void SpriteCache::paint(QPainter &painter, const QRectF &rect, const QString &key,
                        const std::function<void(QPainter &, const QRectF &)> &draw)
{
    const QTransform toDevice = painter.deviceTransform();
    // A rotating or shearing transform cannot be matched by a pixel copy, and without a device
    // there is no pixel ratio.
    if (toDevice.type() > QTransform::TxScale || !painter.device()) {
        draw(painter, rect);
        return;
    }
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QPointF corner = toDevice.map(rect.topLeft());
    const QPointF whole(std::floor(corner.x()), std::floor(corner.y()));
    // A corner at device x 10.3 gives whole 10 and offset 0.25, the nearest quarter pixel.
    const QPointF offset(quarterPixels(corner.x() - whole.x()), quarterPixels(corner.y() - whole.y()));
    const QSizeF size(quarterPixels(rect.width() * ratio) / ratio, quarterPixels(rect.height() * ratio) / ratio);
    const QString fullKey = key
                            + QStringLiteral("|%1x%2|%3,%4|%5")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(offset.x())
                                  .arg(offset.y())
                                  .arg(ratio);
    auto found = m_sprites.constFind(fullKey);
    if (found == m_sprites.constEnd()) {
        if (m_sprites.size() >= spriteCacheLimit)
            m_sprites.clear();
        // The extra pixel and the offset make room for a shape shifted by up to one pixel.
        QPixmap sprite(int(std::ceil(size.width() * ratio + offset.x())) + 1,
                       int(std::ceil(size.height() * ratio + offset.y())) + 1);
        sprite.setDevicePixelRatio(ratio);
        sprite.fill(Qt::transparent);
        {
            QPainter into(&sprite);
            // The offset is in device pixels, while the sprite's painter works in logical units at
            // its pixel ratio.
            into.translate(offset / ratio);
            draw(into, QRectF(QPointF(0, 0), size));
        }
        found = m_sprites.insert(fullKey, sprite);
    }
    // Copied one sprite pixel to one device pixel: the world transform goes, whatever else the painter maps
    // (a widget's offset in its window, the pixel ratio) stays.
    painter.save();
    painter.setWorldTransform(QTransform());
    // The whole device point is mapped back through what remains of the painter's transform, so
    // the pixmap lands on that exact device pixel.
    painter.drawPixmap(painter.deviceTransform().inverted().map(whole), *found);
    painter.restore();
}

} // namespace vesko
