/*
 * Shared glass look for the templates. drawGlassBackdrop paints colour blobs and ribbons and then
 * blurs the whole canvas, and drawOrb adds shaded spheres. drawGlassPanel and drawGlassButton lay
 * translucent panels over a frosted snapshot. Every effect reads back pixels already drawn,
 * through canvasSnapshot, which only works when the painter targets a QImage. So the order of
 * calls decides what shows through: backdrop first, then content, then a snapshot, then the panels
 * that use it. glassSurface and adaptedForText sample the colours under an area and raise a tint
 * or lay scrims until the text reaches a minimum contrast.
 */
#include "render/visual/GlassKit.h"

#include "render/visual/GlassEffects.h"
#include "render/visual/RenderDevice.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderGradient.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// x and y are fractions of the canvas width and height. radius is a fraction of the canvas
// diagonal. alpha is scaled by the variant's intensity F before drawing.
struct Blob {
    RenderColor color;
    double x, y, radius, alpha;
};

// start and end are fractions of the canvas height where the ribbon meets the left and right
// sides.
struct Ribbon {
    RenderColor color;
    double start, end, alpha;
};

// Returns the worst contrast of c against any sample. It starts at 21, the highest possible
// contrast ratio, so an empty list passes any threshold.
double lowestContrast(const RenderColor &c, const QList<RenderColor> &samples)
{
    double lowest = 21;
    for (const RenderColor &s : samples)
        lowest = std::min(lowest, contrastRatio(c, s));
    return lowest;
}

void drawBackdropImage(QPainter &painter, const QImage &image, const QRectF &target)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

} // namespace

RenderColor pickTextColor(const QList<RenderColor> &samples)
{
    return textColorForBackgrounds(samples);
}

// The canvas is built in layers. A tinted base fill comes first, then radial glow blobs and thick
// ribbons set by the variant, then a blurred copy of all of it stretched back over the canvas.
// Dark palettes also get a vignette.
void drawGlassBackdrop(const VisualCanvas &canvas, QPainter &painter, GlassVariant variant)
{
    const VisualPalette &p = canvas.palette;
    const double W = canvas.width();
    const double H = canvas.height();
    const double D = std::hypot(W, H);
    // The base is the background pulled 16% toward primary on dark palettes and 10% on light ones.
    painter.fillRect(QRectF(0, 0, W, H), p.background.blendedTowards(p.primary, p.isDark ? 0.16 : 0.1).toQColor());
    // F is the overall intensity. The features variant runs at 62% of it: on a light palette, 0.78
    // × 0.62 ≈ 0.48, so the blob alphas of 1.0 and 0.8 draw at about 0.48 and 0.39.
    const double F = (p.isDark ? 0.9 : 0.78) * (variant == GlassVariant::features ? 0.62 : 1);
    const RenderColor mid = p.primary.blendedTowards(p.accent, 0.5);
    QList<Blob> blobs;
    QList<Ribbon> ribbons;
    switch (variant) {
    case GlassVariant::liquidGlass:
        blobs = {{p.primary, 0.1, 0.2, 0.55, 1.0},
                 {p.secondary, 1.0, 0.55, 0.55, 0.9},
                 {p.accent, 0.25, 1.0, 0.5, 0.95},
                 {mid, 0.9, 0.0, 0.4, 0.7}};
        ribbons = {{p.accent, 0.72, 0.28, 0.6}, {p.primary, 0.35, 0.9, 0.55}};
        break;
    case GlassVariant::dockIcon:
        blobs = {{p.accent, 0.05, 1.0, 0.55, 0.9},
                 {p.primary, 0.6, 0.72, 0.6, 1.0},
                 {p.secondary, 1.0, 0.15, 0.5, 0.75},
                 {mid, 0.0, 0.25, 0.35, 0.5}};
        ribbons = {{p.primary, 0.95, 0.55, 0.55}, {p.accent, 0.62, 1.05, 0.45}};
        break;
    case GlassVariant::notification:
        blobs = {{p.primary, 0.0, 0.1, 0.6, 1.0},
                 {p.secondary, 1.0, 0.5, 0.6, 0.9},
                 {p.accent, 0.2, 1.0, 0.55, 0.85},
                 {mid, 0.85, 0.95, 0.35, 0.6}};
        ribbons = {{p.accent, 0.25, 0.6, 0.5}, {p.primary, 0.85, 0.4, 0.5}};
        break;
    case GlassVariant::features:
        blobs = {{p.primary, 1.0, 0.0, 0.6, 1.0}, {p.accent, 0.0, 0.75, 0.5, 0.8}, {p.secondary, 1.0, 1.0, 0.5, 0.8}};
        ribbons = {{p.accent, 0.8, 0.5, 0.4}};
        break;
    case GlassVariant::appStore:
        blobs = {{p.primary, 0.5, 0.0, 0.6, 1.0}, {p.accent, 0.0, 0.7, 0.5, 0.8}, {p.secondary, 1.0, 0.9, 0.55, 0.9}};
        ribbons = {{p.accent, 0.55, 0.85, 0.5}, {p.primary, 1.0, 0.6, 0.45}};
        break;
    }
    for (const Blob &b : blobs) {
        const double I = b.alpha * F;
        // Blobs too faint to see are skipped, and so are blobs whose radius would be zero.
        if (I <= 0.001 || b.radius * D <= 0)
            continue;
        fillRadialGradient(painter, glowStops(b.color, I), QPointF(b.x * W, b.y * H), b.radius * D, false);
    }
    for (const Ribbon &r : ribbons) {
        QPainterPath path;
        // The curve starts at −0.15W and ends at 1.15W, so its round caps lie off the canvas. Its
        // control points rise 0.32H above the start height and drop 0.32H below the end height,
        // which bends it into an S.
        path.moveTo(-0.15 * W, r.start * H);
        path.cubicTo(0.35 * W, (r.start - 0.32) * H, 0.65 * W, (r.end + 0.32) * H, 1.15 * W, r.end * H);
        painter.strokePath(path, QPen(r.color.withAlpha(clamp01(r.alpha * F)).toQColor(), 0.2 * std::min(W, H),
                                      Qt::SolidLine, Qt::RoundCap));
    }
    // The blobs and ribbons are softened by blurring a quarter-size snapshot with a sigma of 7.5%
    // of the shorter side, then stretching it over the whole canvas. If the painter does not
    // target a QImage, the snapshot is null and the sharp layers stay as they are.
    const QImage blurred = makeFrostedGlass(canvasSnapshot(painter), 0.075 * std::min(W, H), 1.15, 0, 0.25);
    if (!blurred.isNull())
        drawBackdropImage(painter, blurred, QRectF(0, 0, W, H));
    if (p.isDark) {
        // The vignette is clear out to 55% of the half-diagonal, then darkens to 28% black at the
        // corners.
        QRadialGradient vignette(QPointF(W / 2, H / 2), D / 2);
        vignette.setStops(
            {{0, QColor(0, 0, 0, 0)}, {0.55, QColor(0, 0, 0, 0)}, {1, RenderColor{0, 0, 0, 0.28}.toQColor()}});
        painter.fillRect(QRectF(0, 0, W, H), vignette);
    }
}

// The orb is built in four layers: a shadow in the colour at half brightness, a body gradient with
// its light focus up and to the left, an edge darkened to 62% and made more opaque, and a squashed
// white glow low and to the right.
void drawOrb(const VisualCanvas &canvas, QPainter &painter, QPointF centre, double radius, const RenderColor &c)
{
    if (!(radius > 0))
        return;
    QPainterPath circle;
    circle.addEllipse(centre, radius, radius);
    drawWithShadow(painter,
                   {QPointF(0, -0.18 * radius), 0.6 * radius,
                    RenderColor{0.5 * c.r, 0.5 * c.g, 0.5 * c.b, canvas.palette.isDark ? 0.6 : 0.32}.toQColor()},
                   circle.boundingRect(), [&](QPainter &lp) { lp.fillPath(circle, c.toQColor()); });
    painter.save();
    painter.setClipPath(circle, Qt::IntersectClip);
    QRadialGradient body(centre, 1.08 * radius, QPointF(centre.x() - 0.38 * radius, centre.y() - 0.42 * radius));
    body.setStops({{0, c.blendedTowards({1, 1, 1, 1}, 0.6).toQColor()},
                   {0.45, c.toQColor()},
                   {1, RenderColor{0.62 * c.r, 0.62 * c.g, 0.62 * c.b, c.a + 0.38 * (1 - c.a)}.toQColor()}});
    // The fill rect grows by 2 px so the gradient covers the antialiased edge of the clip.
    painter.fillRect(circle.boundingRect().adjusted(-2, -2, 2, 2), body);
    const RenderColor h = c.mixedTowards({1, 1, 1, 1}, 0.45);
    // The origin moves to a point 0.3r right of and 0.82r below the centre. The vertical scale of
    // 0.45 then flattens the circular glow into an ellipse.
    painter.translate(centre.x() + 0.3 * radius, centre.y() + 0.82 * radius);
    painter.scale(1, 0.45);
    fillRadialGradient(painter, glowStops(h, 0.4), QPointF(0, 0), 0.55 * radius, false);
    painter.restore();
}

// Only a QImage device can be copied. For any other device the result is null. The effects that
// use it then fall back: panels fill with the background colour, and sampling returns the palette
// defaults.
QImage canvasSnapshot(QPainter &painter)
{
    auto *image = dynamic_cast<QImage *>(painter.device());
    return image ? image->copy() : QImage();
}

// Works at half scale with a saturation boost of 1.45. Light palettes are slightly brightened. A
// blur of 0 or less means the default of 2.6% of the canvas width.
QImage frostedSnapshot(const VisualCanvas &canvas, QPainter &painter, double blur)
{
    return makeFrostedGlass(canvasSnapshot(painter), blur > 0 ? blur : 0.026 * canvas.width(), 1.45,
                            canvas.palette.isDark ? 0 : 0.015, 0.5);
}

// Samples a 4 × 4 grid under rect and pictures each sample seen through the tint at the current
// alpha. A copy of each with a white sheen is added, so the text must also read against
// highlights. The text colour is fixed at near black for light glass and near white for dark
// glass. Only the alpha rises, by 0.04 a step, until the worst contrast reaches minimumContrast.
// The cap is 0.92: light glass goes from 0.28 in at most 16 steps, dark glass from 0.32 in at most
// 15. The 1e-9 tolerance absorbs the error from adding up the steps.
GlassSurface glassSurface(const VisualCanvas &canvas, const QImage &backdrop, bool light, const QRectF &rect,
                          double minimumContrast)
{
    const RenderColor &bg = canvas.palette.background;
    QList<RenderColor> samples;
    if (!backdrop.isNull())
        samples = sampleGlassColors(backdrop, 4, rect, canvas.size);
    if (samples.isEmpty())
        samples = {bg};
    GlassSurface surface;
    surface.tint = light ? RenderColor{1, 1, 1, 1}
                         : RenderColor{0.55 * bg.r, 0.55 * bg.g, 0.55 * bg.b, bg.a + 0.45 * (1 - bg.a)};
    surface.alpha = light ? 0.28 : 0.32;
    const double sheen = light ? 0.12 : 0.1;
    surface.text = light ? nearBlack : nearWhite;
    while (true) {
        QList<RenderColor> tinted;
        QList<RenderColor> sheened;
        for (const RenderColor &s : samples) {
            const RenderColor t = s.mixedTowards(surface.tint, surface.alpha);
            tinted.append(t);
            sheened.append(t.mixedTowards({1, 1, 1, 1}, sheen));
        }
        surface.samples = tinted + sheened;
        if (surface.alpha >= 0.92 - 1e-9 || lowestContrast(surface.text, surface.samples) >= minimumContrast)
            break;
        surface.alpha += 0.04;
    }
    return surface;
}

// The panel is drawn in this order: two drop shadows, then inside its clip a slightly magnified
// backdrop, the tint, edge bands that magnify more strongly, a top sheen, a bottom glow and an
// inner glow, and finally a rim light along the outline. Light palettes also get a faint dark
// hairline.
void drawGlassPanel(const VisualCanvas &canvas, QPainter &painter, const QImage &backdrop, const QRectF &rect,
                    double radius, const RenderColor &tint, double alpha, double shadowStrength, double lensStrength)
{
    const VisualPalette &p = canvas.palette;
    const double u = canvas.u;
    const double W = canvas.width();
    const double H = canvas.height();
    const double w = rect.width();
    const double h = rect.height();
    const double s = std::min(w, h);
    if (!(s > 0))
        return;
    // The corner radius is clamped to half the shorter side, so a large radius turns a short panel
    // into a pill.
    const double r = std::max(0.0, std::min(radius, s / 2));
    const QPainterPath shape = clampedRoundedRect(rect, r);
    // A tint brighter than 0.35 in luminance gets stronger sheen, glow and inner-glow highlights.
    const bool bright = relativeLuminance(tint) > 0.35;
    const QPointF centre = rect.center();
    // The backdrop magnified by m about the panel's centre; only the part over the panel is drawn, since the
    // panel clips everything else away.
    const auto magnified = [&](QPainter &target, double m) {
        // whole is where the full backdrop lands when scaled by m about the panel centre. For
        // example, with m = 1.1, a centre of (500, 500) and a 1000 × 1000 canvas, whole is (−50,
        // −50, 1100, 1100). The part under the panel is then mapped back to backdrop pixels
        // through fx and fy.
        const QRectF whole(centre.x() * (1 - m), centre.y() * (1 - m), W * m, H * m);
        const QRectF part = rect.adjusted(-2, -2, 2, 2).intersected(whole);
        if (part.isEmpty() || backdrop.isNull())
            return;
        const double fx = backdrop.width() / whole.width();
        const double fy = backdrop.height() / whole.height();
        const QRectF source((part.left() - whole.left()) * fx, (part.top() - whole.top()) * fy, part.width() * fx,
                            part.height() * fy);
        target.save();
        target.setRenderHint(QPainter::SmoothPixmapTransform);
        target.drawImage(part, backdrop, source);
        target.restore();
    };

    if (shadowStrength > 0) {
        // The shadow blur is 32% of the shorter side, capped at 110u and scaled by strength. A
        // broad soft shadow is followed by a tight contact shadow with a blur of at least 2 px.
        const double b = std::min(110 * u, 0.32 * s) * shadowStrength;
        drawWithShadow(painter, {QPointF(0, -0.35 * b), b, RenderColor{0, 0, 0, p.isDark ? 0.42 : 0.16}.toQColor()},
                       rect, [&](QPainter &lp) { lp.fillPath(shape, Qt::black); });
        drawWithShadow(painter,
                       {QPointF(0, -std::max(0.05 * b, 1.0)), std::max(0.12 * b, 2.0),
                        RenderColor{0, 0, 0, p.isDark ? 0.3 : 0.1}.toQColor()},
                       rect, [&](QPainter &lp) { lp.fillPath(shape, Qt::black); });
    }
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    if (!backdrop.isNull())
        magnified(painter, 1 + 0.035 * lensStrength);
    else
        painter.fillRect(rect, p.background.toQColor());
    painter.fillRect(rect, tint.withAlpha(clamp01(alpha)).toQColor());
    if (!backdrop.isNull() && lensStrength > 0) {
        // Each band i runs from the outline inward to depth (i + 1)q/8, where q is at most 52u or
        // 14% of the shorter side. The bands overlap at opacity 0.14, and their magnification
        // falls from 1 + 0.15·lens to 1 + 0.0625·lens. Pixels at the very edge get all eight
        // layers and the strongest zoom, while deeper pixels get fewer.
        const double q = std::min(52 * u, 0.14 * s);
        for (int i = 0; i < 8; ++i) {
            const double d = (i + 1) * q / 8;
            QPainterPath ring = shape;
            ring.addPath(clampedRoundedRect(rect.adjusted(d, d, -d, -d), std::max(0.0, r - d)));
            ring.setFillRule(Qt::OddEvenFill);
            painter.save();
            painter.setClipPath(ring, Qt::IntersectClip);
            painter.setOpacity(0.14);
            magnified(painter, 1 + (0.15 - 0.0125 * i) * lensStrength);
            painter.restore();
        }
    }
    // The sheen fades from the top edge over 0.9 × the shorter side or 0.55 × the height,
    // whichever is less.
    if (const auto sheen = makeGradient({{1, 1, 1, bright ? 0.34 : 0.13}, {1, 1, 1, 0}}, {0, 1}))
        fillLinearGradient(painter, *sheen, QPointF(0, rect.top()),
                           QPointF(0, rect.top() + std::min(0.9 * s, 0.55 * h)), false, false);
    if (const auto glow = makeGradient({{1, 1, 1, 0}, {1, 1, 1, bright ? 0.16 : 0.06}}, {0, 1}))
        fillLinearGradient(painter, *glow, QPointF(0, rect.bottom() - 0.3 * s), QPointF(0, rect.bottom()), false,
                           false);
    // Inner glow: the shadow of a frame around the panel falls inside it, along its edge.
    QPainterPath frame;
    frame.addRect(rect.adjusted(-s, -s, s, s));
    frame.addPath(shape);
    frame.setFillRule(Qt::OddEvenFill);
    // The bounds handed to drawWithShadow reach three blur radii past the panel on each side.
    const double glowBlur = std::min(34 * u, 0.09 * s);
    const QColor glowColor = RenderColor{1, 1, 1, bright ? 0.75 : 0.32}.toQColor();
    drawWithShadow(painter, {QPointF(0, 0), glowBlur, glowColor},
                   rect.adjusted(-3 * glowBlur, -3 * glowBlur, 3 * glowBlur, 3 * glowBlur),
                   [&](QPainter &lp) { lp.fillPath(frame, Qt::white); });
    painter.restore();

    // The frame drawn above lies outside the clip; only its glow shows. Rim light along the outline.
    QPainterPathStroker stroker;
    // The rim is 1.2% of the shorter side wide, held between 1.5 px and 3.2u. Its gradient runs
    // diagonally from the top left to the bottom right: brightest at those corners, faintest
    // midway. All its alphas drop to 75% on dark palettes.
    stroker.setWidth(std::max(1.5, std::min(0.012 * s, 3.2 * u)));
    const double e = p.isDark ? 0.75 : 1;
    if (const auto rim = makeGradient({{1, 1, 1, clamp01(0.95 * e)},
                                       {1, 1, 1, 0.3 * e},
                                       {1, 1, 1, 0.06 * e},
                                       {1, 1, 1, 0.22 * e},
                                       {1, 1, 1, 0.7 * e}},
                                      {0, 0.22, 0.5, 0.78, 1})) {
        painter.save();
        painter.setClipPath(stroker.createStroke(shape), Qt::IntersectClip);
        fillLinearGradient(painter, *rim, rect.topLeft(), rect.bottomRight(), false, false);
        painter.restore();
    }
    // The hairline sits 0.75 px outside the outline, with its radius grown by the same amount so
    // it stays concentric.
    if (!p.isDark)
        painter.strokePath(clampedRoundedRect(rect.adjusted(-0.75, -0.75, 0.75, 0.75), r + 0.75),
                           QPen(RenderColor{0, 0, 0, 0.05}.toQColor(), 1));
}

// The button gets a coloured glow shadow and a shadowless panel tinted with ctaFill at 0.84. The
// label colour is chosen against 3 × 3 backdrop samples mixed 0.84 toward ctaFill, the same mix as
// the panel, plus copies blended 25% toward white for the sheen. The label and arrow are centred
// together as one group.
void drawGlassButton(const VisualCanvas &canvas, QPainter &painter, const VisualPill &pill, const QImage &backdrop,
                     bool arrow, QPointF origin)
{
    const VisualPalette &p = canvas.palette;
    const QRectF rect(origin, pill.size);
    const double h = rect.height();
    const QPainterPath shape = clampedRoundedRect(rect, std::min(rect.width(), h) / 2);
    drawWithShadow(painter, {QPointF(0, -0.15 * h), 0.6 * h, p.ctaFill.withAlpha(p.isDark ? 0.45 : 0.35).toQColor()},
                   rect, [&](QPainter &lp) { lp.fillPath(shape, p.ctaFill.withAlpha(0.5).toQColor()); });
    drawGlassPanel(canvas, painter, backdrop, rect, h / 2, p.ctaFill, 0.84, 0, 0.5);
    QList<RenderColor> samples;
    if (!backdrop.isNull())
        samples = sampleGlassColors(backdrop, 3, rect, canvas.size);
    if (samples.isEmpty())
        samples = {p.ctaFill};
    QList<RenderColor> seen;
    for (const RenderColor &s : samples)
        seen.append(s.mixedTowards(p.ctaFill, 0.84));
    const qsizetype count = seen.size();
    for (qsizetype i = 0; i < count; ++i)
        seen.append(seen[i].blendedTowards({1, 1, 1, 1}, 0.25));
    const QColor label = pickTextColor(seen).toQColor();
    const double f = fontPixelSize(pill.font);
    // The arrow space of 1.35f covers a 0.55f gap and the 0.72f arrow, with a little slack.
    // Placing the baseline half a cap height below the centre centres the capital letters
    // vertically.
    const double arrowSpace = arrow ? 1.35 * f : 0;
    const double x = rect.left() + (rect.width() - pill.textWidth - arrowSpace) / 2;
    drawTextLine(painter, pill.line, QPointF(x, rect.center().y() + fontMetrics(pill.font).capHeight / 2), label);
    if (arrow) {
        const double a = x + pill.textWidth + 0.55 * f;
        const double l = 0.72 * f;
        const double my = rect.center().y();
        QPainterPath path;
        path.moveTo(a, my);
        path.lineTo(a + l, my);
        path.moveTo(a + 0.58 * l, my - 0.4 * l);
        path.lineTo(a + l, my);
        path.lineTo(a + 0.58 * l, my + 0.4 * l);
        painter.strokePath(path, QPen(label, std::max(1.5, 0.1 * f), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
}

VisualCanvas withAdaptedText(const VisualCanvas &canvas, const RenderColor &text, const QList<RenderColor> &samples)
{
    VisualCanvas adapted = canvas;
    adapted.palette.adaptText(text, samples);
    return adapted;
}

// Samples a 6 × 6 grid under rect and picks the text colour once. While the worst contrast is
// below minimumContrast, it lays up to six blurred scrims over rect grown by 20u, resampling after
// each one. The scrim is darkened toward black for white text and lightened toward white for dark
// text, at 30% alpha. Returns a copy of the canvas whose palette text is adapted to the final
// samples.
VisualCanvas adaptedForText(const VisualCanvas &canvas, QPainter &painter, const QRectF &rect, double minimumContrast)
{
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return canvas;
    const VisualPalette &p = canvas.palette;
    const double u = canvas.u;
    const auto sample = [&] {
        QList<RenderColor> s = sampleGlassColors(canvasSnapshot(painter), 6, rect, canvas.size);
        return s.isEmpty() ? QList<RenderColor>{p.background} : s;
    };
    QList<RenderColor> samples = sample();
    const RenderColor text = pickTextColor(samples);
    const bool white = text == nearWhite;
    const RenderColor scrim = (white ? p.background.mixedTowards({0, 0, 0, 1}, 0.55)
                                     : p.background.mixedTowards({1, 1, 1, 1}, 0.8))
                                  .withAlpha(0.3);
    for (int n = 0; n < 6 && lowestContrast(text, samples) < minimumContrast; ++n) {
        const QRectF area = rect.adjusted(-20 * u, -20 * u, 20 * u, 20 * u);
        const QPainterPath shape = clampedRoundedRect(area, 80 * u);
        // Only the blurred shadow of the shape reaches the canvas: the shape itself is drawn fully transparent.
        QImage layer(QSize(int(std::ceil(area.width() + 6 * 40 * u)), int(std::ceil(area.height() + 6 * 40 * u))),
                     QImage::Format_ARGB32_Premultiplied);
        // The layer is padded by 3 × 40u on each side so the blur of the rounded shape is not cut
        // off at the layer's edges.
        if (layer.isNull())
            break;
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.translate(3 * 40 * u - area.left(), 3 * 40 * u - area.top());
            lp.fillPath(shape, scrim.toQColor());
        }
        const QImage soft = blurredImage(layer, shadowSigma(80 * u));
        painter.save();
        // The transform is reset so the layer lands at canvas pixel coordinates, matching where
        // the snapshot is sampled.
        painter.resetTransform();
        painter.drawImage(QPointF(area.left() - 3 * 40 * u, area.top() - 3 * 40 * u), soft);
        painter.restore();
        samples = sample();
    }
    return withAdaptedText(canvas, text, samples);
}

} // namespace vesko
