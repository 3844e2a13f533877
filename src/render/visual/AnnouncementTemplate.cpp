// The announcement template: lockup at the top, a centred stack of words, and a luminous horizon with a disc
// rising from the bottom edge.
#include "render/visual/RenderDevice.h"
#include "render/visual/RenderGradient.h"
#include "render/visual/TemplateDrawers.h"
#include "render/visual/TemplateShared.h"

#include <QPainter>

#include <algorithm>

namespace vesko {

namespace {

// horizon is a fraction of the height and disc a fraction of the width, and top is in pixels.
// lockup through cta are multiplied by the canvas unit u, and the two counts are the most lines
// the headline and subtext may take.
struct AnnouncementSizes {
    double horizon, disc, top, lockup, lockupGap, reserve, eyebrow, headline, subtext, cta;
    int headlineLines, subtextLines;
};

AnnouncementSizes announcementSizes(const VisualCanvas &c)
{
    const double m = c.margin;
    switch (c.format) {
    case VisualFormat::portrait:
        return {0.82, 1.3, m, 58, 56, 56, 23, 114, 38, 32, 4, 3};
    case VisualFormat::story:
        return {0.84, 1.6, 150, 64, 72, 90, 26, 126, 42, 36, 5, 4};
    case VisualFormat::landscape:
        return {0.8, 1.05, 0.85 * m, 58, 26, 30, 24, 108, 38, 32, 2, 2};
    case VisualFormat::square:
        // Square, and any format not listed, takes the return after the switch.
        break;
    }
    return {0.8, 1.25, m, 56, 40, 44, 22, 106, 36, 30, 4, 3};
}

void drawHorizon(const VisualCanvas &canvas, QPainter &painter, double y0, double radius)
{
    const VisualPalette &p = canvas.palette;
    const double W = canvas.width();
    const double H = canvas.height();
    const double cx = W / 2;
    drawGlow(painter, QPointF(cx, y0), 0.62 * W, 0.32, p.accent, p.isDark ? 0.55 : 0.35);
    drawGlow(painter, QPointF(cx, y0), 0.9 * W, 0.45, p.primary, p.isDark ? 0.35 : 0.2);

    QPainterPath disc;
    // The disc is centred one radius below y0, so its top touches the horizon line and the rest
    // lies below it.
    disc.addEllipse(QPointF(cx, y0 + radius), radius, radius);
    const RenderColor toward = p.isDark ? RenderColor{0, 0, 0, 1} : RenderColor{1, 1, 1, 1};
    // Dark palettes darken the background towards black for the disc, and light ones lighten it
    // towards white.
    const RenderColor discColor = p.background.blendedTowards(toward, p.isDark ? 0.35 : 0.6);
    painter.save();
    painter.setClipPath(disc, Qt::IntersectClip);
    // Clipped to the disc, the fill starts 2 px above y0 so the disc's topmost point is inside it.
    painter.fillRect(QRectF(0, y0 - 2, W, H - y0 + 2), discColor.toQColor());
    drawGlow(painter, QPointF(cx, y0), 0.55 * W, 0.3, p.accent, p.isDark ? 0.28 : 0.18);
    painter.restore();

    QPainterPathStroker stroker;
    stroker.setWidth(std::max(3 * canvas.u, 1.5));
    const RenderColor rim = p.accent.mixedTowards({1, 1, 1, 1}, p.isDark ? 0.45 : 0.1);
    // The horizontal gradient spans the width, fading to transparent at 8 % and 92 % and turning
    // white at the centre, so only the rim near the disc's crest shines. Nothing is drawn if
    // makeGradient yields nothing.
    if (const auto stops = makeGradient({rim.withAlpha(0), rim.withAlpha(0.9), RenderColor{1, 1, 1, p.isDark ? 1 : 0.9},
                                         rim.withAlpha(0.9), rim.withAlpha(0)},
                                        {0.08, 0.34, 0.5, 0.66, 0.92})) {
        painter.save();
        painter.setClipPath(stroker.createStroke(disc), Qt::IntersectClip);
        fillLinearGradient(painter, *stops, QPointF(0, 0), QPointF(W, 0), false, false);
        painter.restore();
    }
}

} // namespace

void drawAnnouncement(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content)
{
    const AnnouncementSizes z = announcementSizes(canvas);
    const double W = canvas.width();
    const double H = canvas.height();
    const double u = canvas.u;
    drawBackground(canvas, painter, BackgroundVariant::announcement);
    const double y0 = z.horizon * H;
    drawHorizon(canvas, painter, y0, z.disc * W);

    double y = z.top;
    if (canvas.hasLockup) {
        const double s = z.lockup * u;
        drawLockup(canvas, painter, QPointF((W - lockupWidth(canvas, s)) / 2, y), s);
        y += s + z.lockupGap * u;
    }
    // This is the room for the stack between the lockup and the horizon, less the reserve; for a
    // square canvas without a lockup it is 0.8 H − 44 u − margin.
    const double available = y0 - z.reserve * u - y;
    VisualStackSpec spec;
    spec.eyebrow = content.eyebrow;
    spec.headline = content.headline;
    spec.subtext = content.subtext;
    spec.cta = content.callToAction;
    spec.eyebrowSize = z.eyebrow * u;
    spec.headlineSize = z.headline * u;
    spec.subtextSize = z.subtext * u;
    spec.ctaSize = z.cta * u;
    spec.maxWidth = canvas.format == VisualFormat::landscape ? 0.82 * W : W - 2 * canvas.margin;
    spec.headlineLines = z.headlineLines;
    spec.subtextLines = z.subtextLines;
    spec.align = VisualAlign::center;
    const VisualStack stack = fitStack(canvas, spec, available);
    // The stack is centred vertically in that room, or starts at y when it is taller than the
    // room.
    drawStack(canvas, painter, stack, W / 2, y + std::max((available - stack.totalHeight()) / 2, 0.0));
}

} // namespace vesko
