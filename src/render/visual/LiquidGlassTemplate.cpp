// The liquid glass template: the words on one large frosted-glass panel over a colourful backdrop with glossy
// orbs, a glass badge with the logo and name at the top, a glass call-to-action button, and a glass bubble over
// the panel's corner.
#include "render/visual/GlassKit.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderPictures.h"
#include "render/visual/TemplateDrawers.h"
#include "render/visual/TemplateShared.h"

#include <QPainter>

#include <algorithm>
#include <optional>

namespace vesko {

namespace {

// Per-format layout numbers. panelWidth and vertical are canvas pixels, minimumHeight is a
// fraction of the canvas height (0 for none), orb a fraction of its shorter side, the line counts
// are stack limits, and every other size is in design units that callers multiply by canvas.u.
struct LiquidSizes {
    double panelWidth, vertical, pad, badge, badgeGap, eyebrow, headline, subtext;
    int headlineLines, subtextLines;
    double button, buttonGap, minimumHeight, corner, orb, bubble;
};

// Square, and any format not listed, falls through to the last row; only story sets a minimum
// panel height, and only landscape sizes the panel as a share of the width (0.76 W) instead of
// from the margins.
LiquidSizes liquidSizes(const VisualCanvas &c)
{
    const double W = c.width();
    const double m = c.margin;
    switch (c.format) {
    case VisualFormat::portrait:
        return {W - 2 * m, 1.1 * m, 72, 88, 58, 23, 106, 38, 4, 4, 33, 58, 0, 74, 0.2, 160};
    case VisualFormat::story:
        return {W - 2 * m, 200, 80, 98, 70, 26, 128, 44, 5, 5, 37, 70, 0.6, 84, 0.2, 180};
    case VisualFormat::landscape:
        return {0.76 * W, 0.55 * m, 60, 82, 30, 24, 100, 38, 3, 2, 32, 30, 0, 54, 0.22, 110};
    case VisualFormat::square:
        break;
    }
    return {W - 2 * m, m, 68, 84, 52, 22, 98, 36, 4, 3, 31, 52, 0, 70, 0.2, 150};
}

// The panel contents measured at one shrink factor: g is the inner padding, badge and badgeGap are
// 0 without a lockup, button stays empty and buttonGap 0 without a call to action, and height is
// what the contents need.
struct LiquidLayout {
    double g = 0, badge = 0, badgeGap = 0, buttonGap = 0, height = 0;
    VisualStack stack;
    std::optional<VisualPill> button;
};

LiquidLayout liquidLayoutAt(const VisualCanvas &canvas, const VisualContent &content, const LiquidSizes &z, double o)
{
    const double u = canvas.u;
    VisualStackSpec spec;
    spec.eyebrow = content.eyebrow;
    spec.headline = content.headline;
    spec.subtext = content.subtext;
    spec.eyebrowSize = z.eyebrow * u;
    spec.headlineSize = z.headline * u;
    spec.subtextSize = z.subtext * u;
    spec.headlineLines = z.headlineLines;
    spec.subtextLines = z.subtextLines;
    // Paddings never shrink below 72 % of full size and the badge and button below 75 %, while the
    // gaps follow the shrink factor all the way.
    const double g = z.pad * u * std::max(o, 0.72);
    spec.maxWidth = z.panelWidth - 2 * g;
    LiquidLayout l{g,
                   canvas.hasLockup ? z.badge * u * std::max(o, 0.75) : 0,
                   canvas.hasLockup ? z.badgeGap * u * o : 0,
                   0,
                   0,
                   VisualStack(canvas, spec, o),
                   std::nullopt};
    const QString text = content.callToAction.trimmed();
    if (!text.isEmpty()) {
        const double b = z.button * u * std::max(o, 0.75);
        // The button may take the text width less about four button heights, never under 40: an 84
        // button in a 944 panel with 68 padding gets 944 − 136 − 340.2 = 467.8.
        l.button = makeCtaPill(canvas, text, b, std::max(z.panelWidth - 2 * g - 4.05 * b, 40.0));
        l.buttonGap = z.buttonGap * u * o;
    }
    l.height = 2 * g + l.badge + l.badgeGap + l.stack.totalHeight() + l.buttonGap
               + (l.button ? l.button->size.height() : 0);
    return l;
}

} // namespace

void drawLiquidGlass(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content)
{
    const LiquidSizes z = liquidSizes(canvas);
    const VisualPalette &p = canvas.palette;
    const double W = canvas.width();
    const double H = canvas.height();
    const double u = canvas.u;

    double o = 1;
    LiquidLayout layout = liquidLayoutAt(canvas, content, z, o);
    // Each step shrinks everything by 6 % until the panel fits between the vertical margins; after
    // 14 steps the factor is about 0.42 (0.94^14), and the last layout is kept even if it still
    // overflows.
    for (int step = 0; step < 14 && layout.height > H - 2 * z.vertical; ++step) {
        const double next = o * 0.94;
        if (next <= 0.4)
            break;
        o = next;
        layout = liquidLayoutAt(canvas, content, z, o);
    }
    // Only a positive minimumHeight makes the panel taller than its contents, capped to fit the
    // margins: for a canvas 1920 high with 200 margins, 0.6 × 1920 = 1152 is below 1520 and wins.
    const double ph = std::max(layout.height,
                               z.minimumHeight > 0 ? std::min(z.minimumHeight * H, H - 2 * z.vertical) : 0.0);
    const QRectF panel((W - z.panelWidth) / 2, std::max(0.5 * z.vertical, (H - ph) / 2), z.panelWidth, ph);

    drawGlassBackdrop(canvas, painter, GlassVariant::liquidGlass);
    const double d0 = z.orb * std::min(W, H);
    drawOrb(canvas, painter, QPointF(panel.right() - 0.35 * d0, panel.top() + 0.2 * d0), d0, p.accent);
    drawOrb(canvas, painter, QPointF(panel.left() + 0.2 * d0, panel.bottom() - 0.15 * d0), 0.72 * d0, p.primary);
    drawOrb(canvas, painter, QPointF(panel.left() + 0.62 * panel.width(), panel.bottom() + 0.18 * d0), 0.38 * d0,
            p.secondary.blendedTowards(p.primary, 0.3));

    // The orbs go down before this snapshot so the main panel frosts them; the second snapshot is
    // taken after the panel, so the badge, button and bubble frost the panel itself.
    const QImage first = frostedSnapshot(canvas, painter);
    const GlassSurface surface = glassSurface(canvas, first, !p.isDark, panel, 5);
    drawGlassPanel(canvas, painter, first, panel, z.corner * u, surface.tint, surface.alpha, 1, 1);
    const QImage second = frostedSnapshot(canvas, painter, 0.012 * W);
    const VisualCanvas textCanvas = withAdaptedText(canvas, surface.text, surface.samples);

    double c = panel.top() + layout.g;
    if (canvas.hasLockup) {
        const double J = layout.badge;
        const double ls = 0.72 * J;
        const double inset = (J - ls) / 2;
        QFont nameFont = resolveFont(canvas.bodyFontName, 0.36 * J, QFont::DemiBold, true);
        const RenderTextLine name = fitLineToWidth(canvas.brandName, nameFont, 0, 0.45 * W);
        const double left = canvas.logo.isNull() ? inset : inset + ls;
        // The name gets 0.38 J of padding on each side: inset plus the 0.24 J gap after the logo,
        // or 0.38 J alone without one. With neither logo nor name the width falls back to J, a
        // circle.
        const double namePart = canvas.brandName.isEmpty() ? inset : 0.24 * J + name.width + 0.38 * J;
        const QRectF badge(panel.left() + layout.g, c, std::max(J, left + namePart), J);
        drawGlassPanel(canvas, painter, second, badge, J / 2, surface.tint, surface.alpha * 0.55, 0.35, 0.7);
        double nameX = badge.left() + 0.38 * J;
        if (!canvas.logo.isNull()) {
            const QRectF logoRect(badge.left() + inset, badge.top() + inset, ls, ls);
            drawWithShadow(painter, {QPointF(0, -0.04 * J), 0.14 * J, QColor(0, 0, 0, 51)}, logoRect,
                           [&](QPainter &lp) { drawLogo(lp, canvas.logo, logoRect); });
            nameX = logoRect.right() + 0.24 * J;
        }
        // The baseline sits half a cap height below the badge centre so the capitals are centred
        // vertically.
        if (!canvas.brandName.isEmpty())
            drawTextLine(painter, name, QPointF(nameX, badge.center().y() + 0.5 * fontMetrics(nameFont).capHeight),
                         surface.text.toQColor());
        c = badge.top() + J + layout.badgeGap;
    }
    // Height added by the minimum moves the text stack and button down to the bottom padding,
    // while the badge stays at the top.
    const double stackTop = c + (ph - layout.height);
    drawStack(textCanvas, painter, layout.stack, panel.left() + layout.g, stackTop);
    if (layout.button) {
        drawGlassButton(canvas, painter, *layout.button, second, true,
                        QPointF(panel.left() + layout.g, stackTop + layout.stack.totalHeight() + layout.buttonGap));
    }
    // The bubble, a white-tinted lens of diameter s, straddles the panel's top-right corner,
    // reaching 0.22 s past the right edge and 0.42 s above the top.
    const double s = z.bubble * u;
    drawGlassPanel(canvas, painter, second, QRectF(panel.right() - 0.78 * s, panel.top() - 0.42 * s, s, s), s / 2,
                   {1, 1, 1, 1}, p.isDark ? 0.05 : 0.1, 0.5, 2.2);
}

} // namespace vesko
