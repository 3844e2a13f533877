// The stat template: the content's stat as a huge hero number over a rising growth chart, with the words around
// it; in landscape the number stands in its own column beside the words.
#include "render/visual/MockScreens.h"
#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderGradient.h"
#include "render/visual/TemplateDrawers.h"
#include "render/visual/TemplateShared.h"

#include <QPainter>

#include <algorithm>

namespace vesko {

namespace {

// Draws a fixed rising curve across `rect`. The curve has eleven points taken from `profile`,
// where each value is a fraction of the height measured up from the bottom. The function then
// draws three faint grid rules, an accent-filled area under the curve that fades out to the right,
// the stroked line with a glow, and a glow and dot on the last point. `c` scales every alpha: with
// c = 0.8 the rules get 0.04, the area's top 0.24 and the stroke 0.68.
void drawGrowthChart(const VisualCanvas &canvas, QPainter &painter, const QRectF &rect, double c)
{
    const VisualPalette &p = canvas.palette;
    const double u = canvas.u;
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    static const double profile[] = {0.1, 0.2, 0.16, 0.32, 0.27, 0.45, 0.41, 0.6, 0.56, 0.78, 0.95};
    QList<QPointF> points;
    // For i = 10 the point is at (x + w, y + 0.05 h): the right edge, near the top.
    for (int i = 0; i <= 10; ++i)
        points.append(QPointF(x + w * i / 10.0, y + h - profile[i] * h));
    // The rules for k = 1..3 sit at a quarter, half and three quarters of the height, each at
    // least 1 px thick.
    for (int k = 1; k <= 3; ++k)
        painter.fillRect(QRectF(x, y + h * k / 4.0, w, std::max(u, 1.0)),
                         p.text.withAlpha(std::min(0.05 * c, 1.0)).toQColor());

    QPainterPath area;
    addSmoothCurve(area, points, true);
    // The area is closed 2 px below the rect's bottom edge, so the fill reaches past that edge.
    area.lineTo(x + w, y + h + 2);
    area.lineTo(x, y + h + 2);
    area.closeSubpath();
    // The clip and the composition mode are set on the layer painter that the callback receives,
    // not on `painter`.
    drawInLayer(painter, 1, [&](QPainter &layer) {
        layer.setClipPath(area);
        if (const auto stops = makeGradient({p.accent.withAlpha(std::min(0.3 * c, 1.0)), p.accent.withAlpha(0)},
                                            {0, 1}))
            fillLinearGradient(layer, *stops, QPointF(0, y), QPointF(0, y + h), false, false);
        // The area fades out over the last 22 % of its width.
        layer.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        // Under DestinationOut the source alpha removes the destination. Alpha 0 at the fade's
        // start keeps the fill, and alpha 1 at the right edge erases it fully.
        if (const auto fade = makeGradient({{0, 0, 0, 0}, {0, 0, 0, 1}}, {0, 1}))
            fillLinearGradient(layer, *fade, QPointF(x + w - 0.22 * w, 0), QPointF(x + w, 0), false, true);
    });

    QPainterPath line;
    addSmoothCurve(line, points, true);
    // On dark palettes the line is the accent mixed 15 % towards white.
    const RenderColor stroke = p.isDark ? p.accent.mixedTowards({1, 1, 1, 1}, 0.15) : p.accent;
    // The bounds given to drawWithShadow are the curve's box grown by 10 u on every side.
    const QRectF bounds = line.boundingRect().adjusted(-10 * u, -10 * u, 10 * u, 10 * u);
    drawWithShadow(painter, {QPointF(0, 0), 18 * u, p.accent.withAlpha(std::min(0.8 * c, 1.0)).toQColor()}, bounds,
                   [&](QPainter &lp) {
                       lp.strokePath(line, QPen(stroke.withAlpha(std::min(0.85 * c, 1.0)).toQColor(),
                                                std::max(4 * u, 2.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                   });
    const QPointF end = points.last();
    // The end glow is skipped when its alpha would be at most 0.001, which means c up to about
    // 0.00167.
    if (0.6 * c > 0.001)
        fillRadialGradient(painter, glowStops(p.accent, 0.6 * c), end, 50 * u, false);
    QPainterPath dot;
    dot.addEllipse(end, 10 * u, 10 * u);
    // The dot is the accent halfway to white, with its alpha `c` clamped into [0, 1].
    painter.fillPath(dot, p.accent.mixedTowards({1, 1, 1, 1}, 0.5).withAlpha(std::clamp(c, 0.0, 1.0)).toQColor());
}

// Fills the text spec from the content and the given sizes. Headline and subtext share one line
// limit. The hero is left unset, and callers add it when they need it.
VisualStackSpec wordsSpec(const VisualContent &content, double headline, double subtext, double eyebrow, double cta,
                          double width, int lines, VisualAlign align)
{
    VisualStackSpec spec;
    spec.eyebrow = content.eyebrow;
    spec.headline = content.headline;
    spec.subtext = content.subtext;
    spec.cta = content.callToAction;
    spec.headlineSize = headline;
    spec.subtextSize = subtext;
    spec.eyebrowSize = eyebrow;
    spec.ctaSize = cta;
    spec.maxWidth = width;
    spec.headlineLines = lines;
    spec.subtextLines = lines;
    spec.align = align;
    return spec;
}

} // namespace

// Non-landscape formats put everything in one centred stack over a wide chart. Landscape splits
// into a number column on the left and a words column from 0.53 W when the stat is non-empty.
void drawStat(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content)
{
    const double W = canvas.width();
    const double H = canvas.height();
    const double m = canvas.margin;
    const double u = canvas.u;
    drawBackground(canvas, painter, BackgroundVariant::stat);

    // In this branch the sizes in `Sizes` are used as given, not multiplied by `u` as the
    // landscape branch does.
    if (canvas.format != VisualFormat::landscape) {
        struct Sizes {
            QRectF chart;
            double top, lockup, lockupGap, depth, hero, headline, subtext, eyebrow, cta;
            int lines;
        };
        Sizes z;
        switch (canvas.format) {
        case VisualFormat::portrait:
            // Portrait: the chart starts at 0.72 H, the text starts at the margin, and the hero is
            // 290 with up to 3 lines per block.
            z = {QRectF(-20, 0.72 * H, 0.93 * W, 0.24 * H), m, 54, 50, 0.04, 290, 70, 36, 23, 30, 3};
            break;
        case VisualFormat::story:
            // Story starts the text 150 down instead of at the margin and allows 4 lines per
            // block.
            z = {QRectF(-20, 0.7 * H, 0.93 * W, 0.2 * H), 150, 60, 70, 0.02, 330, 80, 40, 26, 34, 4};
            break;
        // Every other non-landscape format uses these values.
        default:
            z = {QRectF(-20, 0.7 * H, 0.93 * W, 0.26 * H), m, 52, 36, 0.04, 260, 64, 34, 22, 28, 3};
            break;
        }
        // The chart is painted first, so the stack drawn later lies over it.
        drawGrowthChart(canvas, painter, z.chart, 0.8);
        double y = z.top;
        if (canvas.hasLockup) {
            drawLockup(canvas, painter, QPointF((W - lockupWidth(canvas, z.lockup)) / 2, y), z.lockup);
            // A lockup pushes the stack down by its height plus the gap.
            y += z.lockup + z.lockupGap;
        }
        VisualStackSpec spec = wordsSpec(content, z.headline, z.subtext, z.eyebrow, z.cta, W - 2 * m, z.lines,
                                         VisualAlign::center);
        spec.hero = content.stat;
        spec.heroSize = z.hero;
        // The stack may reach `depth` × H into the chart. In portrait the chart top is 0.72 H and
        // the depth 0.04, so the space ends at 0.76 H.
        const double available = z.chart.top() + z.depth * H - y;
        const VisualStack stack = fitStack(canvas, spec, available);
        // The spare height is split 45 % above the stack. With 1000 available and an 800-high
        // stack the offset is 90. If fitStack could not fit the stack, the offset is clamped to 0.
        drawStack(canvas, painter, stack, W / 2, y + std::max((available - stack.totalHeight()) * 0.45, 0.0));
        return;
    }

    // The landscape chart spans from 0.6 H for 0.36 H and is dimmer, at c = 0.55.
    drawGrowthChart(canvas, painter, QRectF(-20, 0.6 * H, 0.95 * W, 0.36 * H), 0.55);
    double t0 = 0.85 * m;
    if (canvas.hasLockup) {
        drawLockup(canvas, painter, QPointF(m, 0.85 * m), 54 * u);
        // The text starts below the 54 u lockup plus a 20 u gap.
        t0 = 0.85 * m + 54 * u + 20 * u;
    }
    const double b = H - m;
    const double available = b - t0;
    double x0 = m;
    double columnWidth = W - 2 * m;
    // Spaces and tabs only: a stat made of them counts as empty here.
    QString stat = content.stat;
    // Only spaces and tabs are trimmed; other whitespace such as line breaks stays in the stat.
    while (!stat.isEmpty() && (stat.front() == u' ' || stat.front() == u'\t'))
        stat.remove(0, 1);
    while (!stat.isEmpty() && (stat.back() == u' ' || stat.back() == u'\t'))
        stat.chop(1);
    if (!stat.isEmpty()) {
        VisualStackSpec number;
        number.hero = stat;
        number.heroSize = 250 * u;
        // The number column runs from the margin to 30 u short of 0.53 W.
        number.maxWidth = 0.53 * W - m - 30 * u;
        number.headlineLines = 1;
        number.subtextLines = 1;
        const VisualStack column = fitStack(canvas, number, available);
        // The number is centred vertically with a 14 u downward offset, but never placed above t0.
        drawStack(canvas, painter, column, m, std::max(t0, 14 * u + (H - column.totalHeight()) / 2));
        // The thin divider sits at 0.53 W − 34 u. It runs from 0.28 H for half the canvas height,
        // in text colour at 12 % alpha.
        painter.fillRect(QRectF(0.53 * W - 34 * u, 0.28 * H, std::max(1.5 * u, 1.0), 0.5 * H),
                         canvas.palette.text.withAlpha(0.12).toQColor());
        // The words column takes the rest of the width from 0.53 W to the right margin.
        x0 = 0.53 * W;
        columnWidth = W - 0.53 * W - m;
    }
    const VisualStack words = fitStack(
        canvas, wordsSpec(content, 72 * u, 34 * u, 22 * u, 30 * u, columnWidth, 3, VisualAlign::leading), available);
    const double total = words.totalHeight();
    // The words are centred with the same 14 u offset. They are raised so their bottom is no lower
    // than b, and t0 wins over both. With u = 1, H = 1000, total = 400 and b = 900, the top is
    // max(t0, min(500, 314)) = 314 when t0 is smaller.
    drawStack(canvas, painter, words, x0, std::max(t0, std::min(b - total, 14 * u + (H - total) / 2)));
}

} // namespace vesko
