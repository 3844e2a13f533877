/*
 * Speeds up repeated small antialiased drawing by rasterising each shape once into an image and
 * blitting that image afterwards. The cached image is keyed by the caller's key, the box size, the
 * corner's sub-pixel position in eighths, and the render hints. Images live in one process-wide
 * QCache whose cost is in bytes. A painter that scales, rotates or shears, and an empty box, are
 * drawn on directly without the cache.
 */
#include "ui/theme/ShapeCache.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QtMath>

#include <memory>

using namespace Qt::StringLiterals;

namespace vesko {

void ShapeCache::paint(QPainter &painter, const QRectF &box, const QString &key,
                       const std::function<void(QPainter &, const QRectF &)> &draw)
{
    const QTransform device = painter.deviceTransform();
    // Only a pure translation lets an image drawn once be moved onto whole device pixels
    // unchanged.
    if (device.type() > QTransform::TxTranslate || box.isEmpty()) {
        draw(painter, box);
        return;
    }
    const QPointF corner = device.map(box.topLeft());
    // Example: a corner at x 10.97 gives whole 10 and eighth qRound(7.76) = 8; the origin moves to
    // 11 and the eighth wraps to 0.
    const QPoint whole(qFloor(corner.x()), qFloor(corner.y()));
    // The position within the pixel, in eighths; one rounding up to a whole pixel moves to the next pixel.
    int eighthX = qRound((corner.x() - whole.x()) * 8), eighthY = qRound((corner.y() - whole.y()) * 8);
    const QPoint origin(whole.x() + eighthX / 8, whole.y() + eighthY / 8);
    eighthX %= 8;
    eighthY %= 8;

    // A static shared by every caller, with a budget of 16 MB of image bytes; once full, QCache
    // evicts the least recently used images.
    static QCache<QString, QImage> drawn(16 * 1024 * 1024);
    const QString fullKey = u"%1|%2x%3|%4,%5|%6"_s.arg(key)
                                .arg(box.width())
                                .arg(box.height())
                                .arg(eighthX)
                                .arg(eighthY)
                                .arg(int(painter.renderHints()));
    const QImage *image = drawn.object(fullKey);
    if (!image) {
        const QPointF offset(eighthX / 8.0, eighthY / 8.0);
        // The image is sized to hold the sub-pixel offset plus the box, with one extra pixel for
        // the antialiased fringe along the far edges.
        auto made = std::make_unique<QImage>(qCeil(offset.x() + box.width()) + 1, qCeil(offset.y() + box.height()) + 1,
                                             QImage::Format_ARGB32_Premultiplied);
        made->fill(Qt::transparent);
        {
            QPainter imagePainter(made.get());
            // The same render hints as the target painter, since the hints are part of the key.
            imagePainter.setRenderHints(painter.renderHints());
            draw(imagePainter, QRectF(offset, box.size()));
        }
        // Taken before ownership passes to the cache; it is used only when the insert succeeds.
        image = made.get();
        const qsizetype cost = made->sizeInBytes();
        if (!drawn.insert(fullKey, made.release(), cost)) { // larger than the whole cache
            draw(painter, box);
            return;
        }
    }
    // Back from device pixels to the painter's coordinates: the blit lands on whole pixels.
    painter.drawImage(device.inverted().map(QPointF(origin)), *image);
}

} // namespace vesko
