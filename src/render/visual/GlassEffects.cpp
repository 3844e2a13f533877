/*
 * Image helpers for the glass look. makeFrostedGlass shrinks, blurs and recolours a copy of the
 * canvas. sampleGlassColors reduces a canvas area to a few average colours, which callers use to
 * choose readable text. drawGradientText clips a gradient to the outlines of the glyphs, and
 * drawStar draws a rating star that is partly refilled through a clip. The functions share no
 * state, and each one works only on the image or painter passed to it.
 */
#include "render/visual/GlassEffects.h"

#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderGradient.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vesko {

// The output keeps the reduced size. For example, a 1080 × 1920 snapshot at scale 0.25 becomes 270
// × 480. The sigma is scaled too, so the blur looks the same once the caller stretches the image
// back over the canvas. The 0.5 floor keeps a tiny blur from vanishing.
QImage makeFrostedGlass(const QImage &image, double blur, double saturation, double brightness, double scale)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return {};
    const int w = std::max(int(std::lround(image.width() * scale)), 1);
    const int h = std::max(int(std::lround(image.height() * scale)), 1);
    // An image already at the target size is only converted to the premultiplied format, with no
    // resampling.
    QImage scaled = image.size() == QSize(w, h) ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                                : image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (scaled.isNull())
        return {};
    QImage glass = blurredImage(scaled, std::max(blur * scale, 0.5));
    applyColorControls(glass, saturation, brightness);
    glass.setColorSpace(renderColorSpace());
    return glass;
}

QList<RenderColor> sampleGlassColors(const QImage &image, int grid, const QRectF &rect, QSizeF canvasSize)
{
    if (!(canvasSize.width() > 0) || !(canvasSize.height() > 0) || image.isNull())
        return {};
    // The image may be smaller than the canvas. For example, frostedSnapshot works at half scale.
    // A canvas of width 1080 over an image of width 540 gives fx = 0.5, so a rect at x = 100 reads
    // from pixel 50.
    const double fx = image.width() / canvasSize.width();
    const double fy = image.height() / canvasSize.height();
    const QRectF mapped(rect.x() * fx, rect.y() * fy, rect.width() * fx, rect.height() * fy);
    const QRect pixels = mapped.toAlignedRect().intersected(image.rect());
    if (pixels.isEmpty() || pixels.width() < 1 || pixels.height() < 1)
        return {};
    // The area is reduced once to 24 × 24 with smooth scaling, and each grid cell is then a block
    // of that bitmap. Source composition replaces the bitmap's starting contents instead of
    // blending over them.
    QImage reduced = makeRenderBitmap(QSize(24, 24));
    if (reduced.isNull())
        return {};
    {
        QPainter painter(&reduced);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(0, 0, 24, 24), image, QRectF(pixels));
    }
    // Integer division sets the cell size. A grid of 2 gives 12, 3 gives 8, 4 gives 6 and 6 gives
    // 4. A grid of 5 gives 4, so the last 4 rows and columns go unread. A grid of 0 or less leaves
    // the loops empty, and a grid above 24 returns nothing.
    const int cell = grid > 24 ? 0 : 24 / std::max(grid, 1);
    QList<RenderColor> colors;
    if (cell == 0)
        return colors;
    for (int i = 0; i < grid; ++i) {
        for (int j = 0; j < grid; ++j) {
            quint64 r = 0, g = 0, b = 0, a = 0;
            for (int y = i * cell; y < (i + 1) * cell; ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(reduced.constScanLine(y));
                for (int x = j * cell; x < (j + 1) * cell; ++x) {
                    r += qRed(line[x]);
                    g += qGreen(line[x]);
                    b += qBlue(line[x]);
                    a += qAlpha(line[x]);
                }
            }
            // The channel sums are divided by the summed alpha, not the pixel count, so each pixel
            // counts by its alpha. A cell with zero total alpha is skipped rather than divided by
            // zero.
            if (a > 0)
                colors.append({double(r) / a, double(g) / a, double(b) / a, 1});
        }
    }
    return colors;
}

void drawGradientText(QPainter &painter, const RenderTextLine &line, const QList<RenderColor> &colors, double x,
                      double baseline, double top, double bottom, double opacity)
{
    if (!(opacity > 0.001) || colors.isEmpty())
        return;
    QList<double> locations;
    QList<RenderColor> faded;
    for (qsizetype i = 0; i < colors.size(); ++i) {
        // The colours are spread evenly from 0 to 1, so three colours sit at 0, 0.5 and 1. A
        // single colour sits at 0.
        locations.append(colors.size() >= 2 ? double(i) / double(colors.size() - 1) : 0.0);
        faded.append(colors[i].withAlpha(std::clamp(colors[i].a * opacity, 0.0, 1.0)));
    }
    const auto stops = makeGradient(faded, locations);
    if (!stops)
        return;
    const QPainterPath outlines = glyphOutlinePath(line);
    if (outlines.isEmpty())
        return;
    painter.save();
    painter.setClipPath(outlines.translated(x, baseline), Qt::IntersectClip);
    // When top equals bottom, the gradient has no direction. The glyphs' bounding box is filled
    // with the last colour instead, and the clip limits that fill to the glyphs.
    if (top == bottom)
        painter.fillRect(outlines.translated(x, baseline).boundingRect(), faded.last().toQColor());
    else
        fillLinearGradient(painter, *stops, QPointF(0, top), QPointF(0, bottom), true, true);
    painter.restore();
}

void drawStar(QPainter &painter, const QRectF &rect, double fraction, const RenderColor &fill, const RenderColor &base)
{
    const double w = rect.width();
    const double h = rect.height();
    const QPointF centre(rect.center().x(), rect.center().y() + 0.04 * h);
    QPainterPath star;
    // The loop places ten vertices 36° apart, starting straight up at −90°. They alternate between
    // the outer radius of 0.5 × width and the inner radius of 0.21 × width. Both radii come from
    // the width only, so the star stays regular even in a non-square rect.
    for (int k = 0; k < 10; ++k) {
        const double angle = (-90.0 + 36.0 * k) * M_PI / 180.0;
        const double radius = k % 2 == 0 ? 0.5 * w : 0.21 * w;
        const QPointF p(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (k == 0)
            star.moveTo(p);
        else
            star.lineTo(p);
    }
    star.closeSubpath();
    star.setFillRule(Qt::WindingFill);
    painter.fillPath(star, base.toQColor());
    if (fraction > 0) {
        painter.save();
        // The clip covers the left fraction of the width. It reaches 2 px above and below the
        // rect, so only its right edge cuts into the star.
        painter.setClipRect(QRectF(rect.left(), rect.top() - 2, w * fraction, h + 4), Qt::IntersectClip);
        painter.fillPath(star, fill.toQColor());
        painter.restore();
    }
}

} // namespace vesko
