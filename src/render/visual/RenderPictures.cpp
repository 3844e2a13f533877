/*
 * Draws and builds the non-text pictures of a visual: a logo image fitted and clipped to a rounded
 * square, a monogram tile that takes its place, a seeded noise tile for film grain that drawTiled
 * repeats over an area, and an easing curve. The monogram fills a gradient, sets one letter with
 * the text helpers and centres its ink, so its look rests on the gradient and font code. Where a
 * caller's painter is changed, the change is wrapped in save and restore.
 */
#include "render/visual/RenderPictures.h"

#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderGradient.h"
#include "render/visual/RenderText.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    // Clamps the radius to between 0 and half the shorter side: a 40 × 20 rect asked for radius 30
    // gets 10, and a negative radius gives square corners.
    const double r = std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2));
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

QString firstCharacter(const QString &text)
{
    // Takes the first grapheme cluster so an accented letter or an emoji stays whole; when no
    // boundary past 0 is found it falls back to the first UTF-16 unit.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text.left(1);
}

} // namespace

void drawLogo(QPainter &painter, const QImage &image, const QRectF &rect)
{
    if (image.width() < 1 || image.height() < 1)
        return;
    // Fit-inside scale: a 200 × 100 image in a 100 × 100 rect gives min(0.5, 1) = 0.5, so it is
    // drawn 100 × 50, centred, with a corner radius of 0.22 × 50 = 11.
    const double scale = std::min(rect.width() / image.width(), rect.height() / image.height());
    // Also rejects a zero or negative rect and NaN, because those all compare false.
    if (!(scale > 0))
        return;
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    const QRectF target(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // IntersectClip keeps any clip the caller already set, and restore() below removes this one.
    painter.setClipPath(roundedRect(target, 0.22 * std::min(drawn.width(), drawn.height())), Qt::IntersectClip);
    painter.drawImage(target, image);
    painter.restore();
}

QImage makeMonogramLogo(const QString &name, const RenderColor &from, const RenderColor &to)
{
    QImage tile = makeRenderBitmap(QSize(512, 512));
    if (tile.isNull())
        return {};
    QPainter painter(&tile);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Clips the whole tile so both the gradient and the letter stop at the rounded corners.
    painter.setClipPath(roundedRect(QRectF(0, 0, 512, 512), 118));
    const RenderColor end = from.blendedTowards(to, 0.35);
    if (const auto stops = makeGradient({from, end}, {0, 1}))
        fillLinearGradient(painter, *stops, QPointF(0, 0), QPointF(512, 512), false, false);
    else
        painter.fillRect(QRectF(0, 0, 512, 512), from.toQColor());

    const QString trimmed = name.trimmed();
    const QString letter = trimmed.isEmpty() ? u"V"_s : firstCharacter(trimmed).toUpper();
    const RenderTextLine line = makeTextLine(letter, systemFont(300, QFont::Bold), 0);
    QRectF bounds = glyphInkBounds(line);
    // A glyph with no outline, such as a colour emoji, gives null bounds; a 220-pixel box above
    // the baseline, as wide as the line, stands in so centring still works.
    if (bounds.isNull() || bounds.isEmpty())
        bounds = QRectF(0, -220, line.width, 220);
    // Picks the letter colour against the gradient's midpoint and forces full opacity.
    const RenderColor text = readableTextColor(from.blendedTowards(end, 0.5)).withAlpha(1);
    // Moves the baseline origin so the ink box's centre lands on 256, 256; the ink's left and top
    // are offsets from that origin, which is why they are subtracted.
    const QPointF origin((512 - bounds.width()) / 2 - bounds.left(), (512 - bounds.height()) / 2 - bounds.top());
    drawTextLine(painter, line, origin, text.toQColor());
    // Ends painting before the image is returned, so the tile is complete when handed out.
    painter.end();
    return tile;
}

QImage makeGrainTile(int size, bool light, double alpha)
{
    // Sizes below 8, zero and negatives included, give an 8-pixel tile.
    const int side = std::max(size, 8);
    QImage tile(side, side, QImage::Format_RGBA8888_Premultiplied);
    if (tile.isNull())
        return {};
    tile.setColorSpace(renderColorSpace());
    // The seed is fixed and restarts on each call, so the same size always gives the same pixels.
    quint64 state = 0x9E3779B97F4A7C15ull;
    for (int y = 0; y < side; ++y) {
        uchar *line = tile.scanLine(y);
        for (int x = 0; x < side; ++x) {
            state += 0x9E3779B97F4A7C15ull;
            quint64 z = state;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z = z ^ (z >> 31);
            // The low 16 bits become a value in 0…1; with alpha 0.2, a value of 0.5 gives
            // round(25.5) = 26, and any alpha above 1 is clamped at 255.
            const double n = double(z & 0xFFFF) / 65535.0;
            const int v = int(std::clamp(std::round(n * alpha * 255), 0.0, 255.0));
            uchar *p = line + 4 * x;
            // Premultiplied storage: white at opacity v stores v in every channel, while black
            // stores 0 in the colour channels.
            p[0] = p[1] = p[2] = light ? uchar(v) : 0;
            p[3] = uchar(v);
        }
    }
    return tile;
}

void drawTiled(QPainter &painter, const QImage &tile, const QRectF &rect)
{
    if (tile.isNull())
        return;
    painter.save();
    QBrush brush(tile);
    // Anchors the pattern at the painter's origin, not the rect's corner, so fills of neighbouring
    // rects line up; restore() brings back the caller's origin.
    painter.setBrushOrigin(0, 0);
    painter.fillRect(rect, brush);
    painter.restore();
}

double springEase(double x)
{
    // Also catches NaN, which reads as finished.
    if (!(x < 1))
        return 1;
    const double t = std::max(x, 0.0);
    // Damped cosine: it is 0 at t = 0, and at t = 0.4 the terms cos(π) = −1 and exp(−2.6) ≈ 0.074
    // give about 1.074, the overshoot.
    const double s = 1 - std::cos(2.5 * M_PI * t) * std::exp(-6.5 * t);
    // The weight rises from 0 at t = 0.85 to 1 at t = 1 (0.5 at 0.925), pulling the curve onto
    // exactly 1 at the end.
    const double w = std::max(0.0, (t - 0.85) / 0.15);
    return s + (1 - s) * w;
}

} // namespace vesko
