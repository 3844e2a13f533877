// The dock icon template: the brand as an application in a desktop dock: glossy icons on a frosted glass shelf,
// the logo as the enlarged centre icon with a glass name tooltip above it, reflections in the shelf, and the words
// centred above.
#include "render/visual/GlassKit.h"
#include "render/visual/RenderDevice.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderGradient.h"
#include "render/visual/RenderPictures.h"
#include "render/visual/TemplateDrawers.h"
#include "render/visual/TemplateShared.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

// slots is the number of dock icons, odd in every preset so one sits in the centre. taken is the
// horizontal space left out when sizing icons. shelfBottom and textTop are the distances from the
// canvas bottom and top. gap separates the words from the tooltip. Unlike the app store presets,
// the font sizes are already multiplied by u.
struct DockSizes {
    int slots;
    double taken, shelfBottom, textTop, gap, headline, subtext, eyebrow, cta;
    int headlineLines, subtextLines;
    double textWidth;
};

// Square falls out of the switch into the default return. Story uses fixed pixel offsets.
// Landscape shows 7 slots and a text width of 0.8·W.
DockSizes dockSizes(const VisualCanvas &c)
{
    const double m = c.margin;
    const double u = c.u;
    const double W = c.width();
    switch (c.format) {
    case VisualFormat::portrait:
        return {5, 1.0 * m, 1.4 * m, 1.3 * m, 90 * u, 108 * u, 38 * u, 23 * u, 32 * u, 4, 3, W - 2 * m};
    case VisualFormat::story:
        return {5, 0.7 * m, 330, 190, 130 * u, 124 * u, 43 * u, 26 * u, 36 * u, 5, 4, W - 2 * m};
    case VisualFormat::landscape:
        return {7, 0, 0.5 * m, 0.7 * m, 30 * u, 104 * u, 38 * u, 24 * u, 32 * u, 2, 2, 0.8 * W};
    case VisualFormat::square:
        break;
    }
    return {5, 1.4 * m, m, 1.1 * m, 70 * u, 100 * u, 36 * u, 22 * u, 30 * u, 3, 2, W - 2 * m};
}

// Magnification by distance from the centre slot, as in a dock: the centre is 1.62×, its
// neighbours 1.26×, then 1.07×, and farther slots 1×.
double slotScale(int distance)
{
    switch (distance) {
    case 0:
        return 1.62;
    case 1:
        return 1.26;
    case 2:
        return 1.07;
    default:
        return 1.0;
    }
}

struct IconColors {
    RenderColor top, bottom;
};

// Top and bottom gradient colours for the six generic icon kinds.
const IconColors iconKinds[6] = {
    {{0.95, 0.95, 0.97, 1}, {0.8, 0.81, 0.85, 1}},  {{0.38, 0.4, 0.45, 1}, {0.17, 0.18, 0.22, 1}},
    {{0.84, 0.89, 0.95, 1}, {0.62, 0.7, 0.81, 1}},  {{0.97, 0.93, 0.86, 1}, {0.85, 0.78, 0.67, 1}},
    {{0.85, 0.91, 0.87, 1}, {0.62, 0.74, 0.67, 1}}, {{0.28, 0.29, 0.35, 1}, {0.1, 0.1, 0.14, 1}},
};

// Wraps kind into 0..5 even when it is negative, so −1 gives 5. It draws the tile (shadowed when
// asked), a vertical gradient, a glyph chosen by kind, a gloss over the upper half and a rim.
void drawGenericIcon(const VisualCanvas &canvas, QPainter &painter, int kind, bool shadow, const QRectF &rect)
{
    const VisualPalette &p = canvas.palette;
    const IconColors &colors = iconKinds[((kind % 6) + 6) % 6];
    const double T = rect.width();
    const QPainterPath tile = clampedRoundedRect(rect, 0.225 * T);
    if (shadow)
        drawWithShadow(painter,
                       {QPointF(0, -0.05 * T), 0.16 * T, RenderColor{0, 0, 0, p.isDark ? 0.45 : 0.22}.toQColor()}, rect,
                       [&](QPainter &lp) { lp.fillPath(tile, colors.bottom.toQColor()); });
    painter.save();
    painter.setClipPath(tile, Qt::IntersectClip);
    if (const auto stops = makeGradient({colors.top, colors.bottom}, {0, 1}))
        fillLinearGradient(painter, *stops, QPointF(0, rect.top()), QPointF(0, rect.bottom()), false, false);
    // Tiles with a top luminance above 0.4 count as light and get a dark glyph; darker tiles get a
    // white one. The accent is pushed 15% toward black or white to match.
    const bool light = relativeLuminance(colors.top) > 0.4;
    const QColor G = light ? RenderColor{0.2, 0.22, 0.28, 0.72}.toQColor() : RenderColor{1, 1, 1, 0.88}.toQColor();
    const QColor A =
        (light ? p.accent.blendedTowards({0, 0, 0, 1}, 0.15) : p.accent.blendedTowards({1, 1, 1, 1}, 0.15)).toQColor();
    // The glyph box is inset 26% of the tile on each side, so glyphs occupy the middle 48%.
    const QRectF box = rect.adjusted(0.26 * T, 0.26 * T, -0.26 * T, -0.26 * T);
    const double w = box.width();
    const double h = box.height();
    const double stroke = std::max(1.5, 0.055 * T);
    const auto line = [&](QPointF a, QPointF b, const QColor &c) {
        QPainterPath path;
        path.moveTo(a);
        path.lineTo(b);
        painter.strokePath(path, QPen(c, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    const auto disc = [&](QPointF c, double d, const QColor &color) {
        QPainterPath path;
        path.addEllipse(c, d / 2, d / 2);
        painter.fillPath(path, color);
    };
    switch (((kind % 6) + 6) % 6) {
    case 0: {
        // Kind 0 is a 2×2 grid of rounded squares with 0.06·T gaps; the top-right square (i == 1)
        // uses the accent.
        const double s = (w - 0.06 * T) / 2;
        for (int i = 0; i < 4; ++i) {
            const QRectF sq(box.left() + (i % 2) * (s + 0.06 * T), box.top() + (i / 2) * (s + 0.06 * T), s, s);
            painter.fillPath(clampedRoundedRect(sq, 0.28 * s), i == 1 ? A : G);
        }
        break;
    }
    case 1: {
        // Kind 1 is three bars at 45%, 75% and 100% height, each 0.2·w wide and stepped 0.4·w
        // apart; the tallest uses the accent.
        const double heights[] = {0.45, 0.75, 1.0};
        for (int i = 0; i < 3; ++i) {
            const QRectF bar(box.left() + 0.4 * w * i, box.bottom() - heights[i] * h, 0.2 * w, heights[i] * h);
            painter.fillPath(clampedRoundedRect(bar, 0.1 * w), i == 2 ? A : G);
        }
        break;
    }
    case 2: {
        const double ys[] = {0.1, 0.37, 0.64, 0.91};
        const double lengths[] = {1, 0.8, 0.95, 0.55};
        for (int i = 0; i < 4; ++i)
            line(QPointF(box.left(), box.top() + ys[i] * h),
                 QPointF(box.left() + lengths[i] * w, box.top() + ys[i] * h), G);
        break;
    }
    case 3: {
        QPainterPath ring;
        // The ring is inset by half a stroke so the stroke stays inside the glyph box.
        ring.addEllipse(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
        painter.strokePath(ring, QPen(G, stroke));
        disc(box.center(), 0.3 * w, A);
        break;
    }
    case 4:
        line(QPointF(box.left(), box.top() + 0.28 * h), QPointF(box.right(), box.top() + 0.28 * h), G);
        line(QPointF(box.left(), box.top() + 0.72 * h), QPointF(box.right(), box.top() + 0.72 * h), G);
        disc(QPointF(box.left() + 0.3 * w, box.top() + 0.28 * h), 0.26 * w, A);
        disc(QPointF(box.left() + 0.7 * w, box.top() + 0.72 * h), 0.26 * w, G);
        break;
    // Kind 5 is a speech bubble. Its tail starts 1 pixel inside the bubble so the united shape has
    // no seam.
    default: {
        const QRectF bubble(box.left(), box.top() + 0.05 * h, w, 0.72 * h);
        QPainterPath shape = clampedRoundedRect(bubble, 0.34 * bubble.height());
        QPainterPath tail;
        tail.moveTo(box.left() + 0.22 * w, bubble.bottom() - 1);
        tail.lineTo(box.left() + 0.16 * w, box.bottom());
        tail.lineTo(box.left() + 0.44 * w, bubble.bottom() - 1);
        tail.closeSubpath();
        painter.fillPath(shape.united(tail), G);
        const double d = 0.16 * bubble.height();
        // The dots are d wide and their centres fall at −1.7d, 0 and +1.7d from the bubble centre:
        // −2.2d + d/2 = −1.7d, stepping by 1.7d.
        for (int i = 0; i < 3; ++i)
            disc(QPointF(bubble.center().x() - 2.2 * d + i * 1.7 * d + d / 2, bubble.center().y()), d,
                 light ? QColor(Qt::white) : colors.bottom.toQColor());
        break;
    }
    }
    if (const auto gloss = makeGradient({{1, 1, 1, light ? 0.5 : 0.18}, {1, 1, 1, 0}}, {0, 1}))
        fillLinearGradient(painter, *gloss, QPointF(0, rect.top()), QPointF(0, rect.center().y()), false, false);
    painter.restore();
    // The rim is inset half a pixel, keeping the hairline on the tile rather than straddling its
    // edge.
    painter.strokePath(clampedRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 0.225 * T),
                       QPen(RenderColor{1, 1, 1, light ? 0.6 : 0.16}.toQColor(), std::max(1.0, 0.01 * T)));
}

} // namespace

// Sizes the icons so the magnified row fills the shelf. It lays out the squares along a common
// baseline and fits the words above the tooltip. Then it paints the glow, the glass shelf from a
// snapshot, the reflections, the icons, the centre logo, the indicator dots and the name tooltip.
void drawDockIcon(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content)
{
    const DockSizes z = dockSizes(canvas);
    const VisualPalette &p = canvas.palette;
    const double W = canvas.width();
    const double H = canvas.height();
    const double m = canvas.margin;
    const int n = z.slots;
    const int centre = n / 2;

    drawGlassBackdrop(canvas, painter, GlassVariant::dockIcon);
    // Sum of the slot scales: for 5 slots 1.07 + 1.26 + 1.62 + 1.26 + 1.07 = 6.28, and for 7 slots
    // 8.28.
    double S = 0;
    for (int i = 0; i < n; ++i)
        S += slotScale(std::abs(i - centre));
    // The divisor counts the icons, the 0.2·C gaps between them (0.8 for five, 1.2 for six gaps)
    // and the two 0.22·C end paddings (0.44). Example: 1000 free pixels with 5 slots gives C =
    // 1000 / 7.52 ≈ 133. Landscape is also capped at 0.15·H.
    const double C = canvas.format == VisualFormat::landscape ? std::min(0.15 * H, 0.62 * W / (S + 1.2 + 0.44))
                                                              : (W - z.taken) / (S + 0.8 + 0.44);
    const double shelfWidth = (S + 0.2 * (n - 1) + 0.44) * C;
    const QRectF shelf((W - shelfWidth) / 2, H - z.shelfBottom - 1.44 * C, shelfWidth, 1.44 * C);
    // Icons stand bottom-aligned on a baseline 0.22·C above the shelf bottom; only the centre icon
    // is lifted a further 0.24·C.
    const double baseline = shelf.bottom() - 0.22 * C;
    QList<QRectF> squares;
    double x = shelf.left() + 0.22 * C;
    for (int i = 0; i < n; ++i) {
        const double side = slotScale(std::abs(i - centre)) * C;
        QRectF square(x, baseline - side, side, side);
        if (i == centre)
            square.translate(0, -0.24 * C);
        squares.append(square);
        x += side + 0.2 * C;
    }
    const QRectF &centreSquare = squares[centre];

    // Tooltip label.
    QFont labelFont = resolveFont(canvas.bodyFontName, 0.25 * C, QFont::DemiBold, true);
    // The label may use the canvas width minus margins and one icon size.
    const RenderTextLine label = fitLineToWidth(canvas.brandName, labelFont, 0, (W - 2 * m) - C);
    const double t = 0.52 * C;
    // The tooltip is t = 0.52·C tall, padded 0.55·t on each side of the label, and floats 0.2·C
    // above the centre icon.
    const double tooltipWidth = label.width + 1.1 * t;
    const QRectF tooltip(centreSquare.center().x() - tooltipWidth / 2, centreSquare.top() - 0.2 * C - t, tooltipWidth,
                         t);

    // Words centred in the area above the dock.
    const double areaBottom = (canvas.brandName.isEmpty() ? centreSquare.top() : tooltip.top()) - z.gap;
    const double areaHeight = areaBottom - z.textTop;
    VisualStackSpec spec;
    spec.eyebrow = content.eyebrow;
    spec.headline = content.headline;
    spec.subtext = content.subtext;
    spec.cta = content.callToAction;
    spec.eyebrowSize = z.eyebrow;
    spec.headlineSize = z.headline;
    spec.subtextSize = z.subtext;
    spec.ctaSize = z.cta;
    spec.headlineLines = z.headlineLines;
    spec.subtextLines = z.subtextLines;
    spec.maxWidth = z.textWidth;
    spec.align = VisualAlign::center;
    // fitStack is given at least 60 pixels even when the area is smaller or negative. The stack is
    // centred in the area, with its top held at textTop.
    const VisualStack stack = fitStack(canvas, spec, std::max(areaHeight, 60.0));
    const double stackTop = z.textTop + std::max(0.0, (areaHeight - stack.totalHeight()) / 2);
    if (const auto width = stack.width()) {
        const VisualCanvas adapted = adaptedForText(
            canvas, painter, QRectF((W - *width) / 2, stackTop, *width, stack.totalHeight()), 4.8);
        drawStack(adapted, painter, stack, W / 2, stackTop);
    }

    painter.save();
    painter.translate(centreSquare.center());
    painter.scale(1, 0.8);
    fillRadialGradient(painter, glowStops(p.accent.mixedTowards({1, 1, 1, 1}, 0.3), p.isDark ? 0.5 : 0.45),
                       QPointF(0, 0), 1.5 * 1.62 * C, false);
    painter.restore();

    // The snapshot is taken after the words and glow are painted, so the shelf and tooltip glass
    // blur them.
    const QImage snapshot = frostedSnapshot(canvas, painter);
    const RenderColor &bg = p.background;
    // On a dark palette the shelf tint is the background at 70% brightness, with its alpha moved
    // 30% toward opaque.
    if (p.isDark)
        drawGlassPanel(canvas, painter, snapshot, shelf, 0.34 * 1.44 * C,
                       {0.7 * bg.r, 0.7 * bg.g, 0.7 * bg.b, bg.a + 0.3 * (1 - bg.a)}, 0.3, 0.9, 1.2);
    else
        drawGlassPanel(canvas, painter, snapshot, shelf, 0.34 * 1.44 * C, {1, 1, 1, 1}, 0.26, 0.9, 1.2);

    // Slots after the centre skip one index so the kinds stay consecutive: with 5 slots they are
    // 0, 1, centre, 2, 3. The centre shows the logo or kind 0.
    const auto iconKind = [&](int i) { return i < centre ? i : i - 1; };
    // Reflections in the shelf, fading downwards.
    painter.save();
    painter.setClipPath(clampedRoundedRect(shelf, 0.34 * 1.44 * C), Qt::IntersectClip);
    // Each icon is mirrored about its own centre just below the baseline, inside a layer painted
    // at 0.16. DestinationOut then erases more of the layer toward the shelf bottom, so the
    // reflection fades downwards within the shelf clip.
    drawInLayer(painter, 0.16, [&](QPainter &layer) {
        for (int i = 0; i < n; ++i) {
            const QRectF &sq = squares[i];
            const QRectF mirrored(sq.left(), baseline + 0.06 * C, sq.width(), sq.height());
            layer.save();
            layer.translate(0, mirrored.center().y());
            layer.scale(1, -1);
            layer.translate(0, -mirrored.center().y());
            if (i == centre && !canvas.logo.isNull())
                drawLogo(layer, canvas.logo, mirrored);
            else
                drawGenericIcon(canvas, layer, i == centre ? 0 : iconKind(i), false, mirrored);
            layer.restore();
        }
        layer.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        if (const auto fade = makeGradient({{0, 0, 0, 0}, {0, 0, 0, 1}}, {0, 1}))
            fillLinearGradient(layer, *fade, QPointF(0, baseline), QPointF(0, shelf.bottom()), false, true);
    });
    painter.restore();

    // The side icons are drawn after the reflections so they sit on top of them.
    for (int i = 0; i < n; ++i)
        if (i != centre)
            drawGenericIcon(canvas, painter, iconKind(i), true, squares[i]);

    // A contact shadow under the centre icon, a radial glow squashed to 0.16 of its height.
    painter.save();
    painter.translate(centreSquare.center().x(), baseline - 0.02 * C);
    painter.scale(1, 0.16);
    fillRadialGradient(painter, glowStops({0, 0, 0, 1}, p.isDark ? 0.5 : 0.28), QPointF(0, 0), 0.42 * 1.62 * C, false);
    painter.restore();

    const double big = 1.62 * C;
    drawWithShadow(painter,
                   {QPointF(0, -0.08 * big), 0.22 * big, RenderColor{0, 0, 0, p.isDark ? 0.55 : 0.3}.toQColor()},
                   centreSquare, [&](QPainter &lp) {
                       if (!canvas.logo.isNull())
                           drawLogo(lp, canvas.logo, centreSquare);
                       else
                           drawGenericIcon(canvas, lp, 0, false, centreSquare);
                   });
    // Only the logo gets this gloss, because generic icons already draw their own.
    if (!canvas.logo.isNull()) {
        painter.save();
        painter.setClipPath(clampedRoundedRect(centreSquare, std::min(centreSquare.width() / 2, 0.22 * big)),
                            Qt::IntersectClip);
        if (const auto gloss = makeGradient({{1, 1, 1, 0.2}, {1, 1, 1, 0}}, {0, 1}))
            fillLinearGradient(painter, *gloss, QPointF(0, centreSquare.top()), QPointF(0, centreSquare.center().y()),
                               false, false);
        painter.restore();
    }
    // Indicator dots sit midway between the baseline and the shelf bottom, under the centre slot
    // and the slot two to its left. They are at least 4 pixels across.
    const double d = std::max(0.07 * C, 4.0);
    const QColor dot = p.isDark ? RenderColor{1, 1, 1, 0.85}.toQColor() : RenderColor{0, 0, 0, 0.55}.toQColor();
    for (int i : {centre, centre - 2}) {
        if (i < 0)
            continue;
        QPainterPath path;
        path.addEllipse(QPointF(squares[i].center().x(), (baseline + shelf.bottom()) / 2), d / 2, d / 2);
        painter.fillPath(path, dot);
    }

    if (canvas.brandName.isEmpty())
        return;
    const GlassSurface surface = glassSurface(canvas, snapshot, !p.isDark, tooltip, 6);
    QPainterPath pointer;
    // The pointer overlaps the tooltip by 1 pixel. Its fill alpha is at least 0.55 so it stays
    // visible when the glass is nearly clear.
    pointer.moveTo(tooltip.center().x() - 0.2 * t, tooltip.bottom() - 1);
    pointer.lineTo(tooltip.center().x(), tooltip.bottom() + 0.2 * t);
    pointer.lineTo(tooltip.center().x() + 0.2 * t, tooltip.bottom() - 1);
    pointer.closeSubpath();
    painter.fillPath(pointer, surface.tint.withAlpha(std::min(1.0, std::max(surface.alpha, 0.55))).toQColor());
    drawGlassPanel(canvas, painter, snapshot, tooltip, t / 2, surface.tint, surface.alpha, 0.4, 0.5);
    // The label is placed so its cap height is centred vertically in the tooltip.
    drawTextLine(
        painter, label,
        QPointF(tooltip.center().x() - label.width / 2, tooltip.center().y() + fontMetrics(labelFont).capHeight / 2),
        surface.text.toQColor());
}

} // namespace vesko
