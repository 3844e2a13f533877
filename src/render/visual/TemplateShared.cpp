/*
 * Provides the drawing helpers that several templates share. Text stacks and single lines are
 * shrunk until they fit, and stacks are painted entry by entry with their pills, glowing gradient
 * hero, gradient headline and muted subtext. Templates normally call fitStack and pass the result
 * to drawStack. drawStack walks the entries top down, adding each entry's gap before it and its
 * height after it. The backdrop, dot field, lockup and stat chip use only the canvas, its palette
 * and the given painter. Each clip or transform set here is wrapped in save and restore.
 */
#include "render/visual/TemplateShared.h"

#include "render/visual/RenderDevice.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderGradient.h"
#include "render/visual/RenderPictures.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

QColor alphaColor(const RenderColor &c, double alpha)
{
    // The alpha is clamped into [0, 1] before it is applied.
    return c.withAlpha(std::clamp(alpha, 0.0, 1.0)).toQColor();
}

QPainterPath capsule(const QRectF &rect)
{
    // A radius of half the shorter side makes both ends fully round.
    return clampedRoundedRect(rect, std::min(rect.width(), rect.height()) / 2);
}

// Strokes a horizontal shaft 0.72 f long from (ax, my). Its head arms run from 0.58 of the length,
// ±0.4 of the length vertically, back to the tip. With f = 30 the shaft is 21.6 long and the arms
// start at ax + 12.5, ±8.6.
void strokeArrow(QPainter &painter, double ax, double my, double f, const QColor &color)
{
    const double l = 0.72 * f;
    QPen pen(color, std::max(0.1 * f, 1.5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QPainterPath arrow;
    arrow.moveTo(ax, my);
    arrow.lineTo(ax + l, my);
    arrow.moveTo(ax + 0.58 * l, my - 0.4 * l);
    arrow.lineTo(ax + l, my);
    arrow.lineTo(ax + 0.58 * l, my + 0.4 * l);
    painter.strokePath(arrow, pen);
}

} // namespace

VisualStack fitStack(const VisualCanvas &canvas, const VisualStackSpec &spec, double available)
{
    double scale = 1;
    VisualStack stack(canvas, spec, scale);
    // The test uses the scale before it shrinks. Because 0.94^19 ≈ 0.309 is still above 0.3, the
    // last layout can end at 0.94^20 ≈ 0.290.
    while (stack.totalHeight() > available && scale > 0.3) {
        scale *= 0.94;
        stack = VisualStack(canvas, spec, scale);
    }
    return stack;
}

RenderTextLine fitLineToWidth(const QString &text, QFont &font, double kern, double limit)
{
    RenderTextLine line = makeTextLine(text, font, kern);
    // A zero width is excluded so the ratio below never divides by zero. For a 500-wide line, a
    // limit of 400 and size 40, the first try is 40 × 400 / 500 × 0.99 = 31.68.
    if (line.width > limit && line.width > 0) {
        double size = fontPixelSize(font) * limit / line.width * 0.99;
        font = fontAtSize(font, size);
        line = makeTextLine(text, font, kern);
        for (int step = 0; step < 3 && line.width > limit; ++step) {
            size *= 0.97;
            font = fontAtSize(font, size);
            line = makeTextLine(text, font, kern);
        }
    }
    return line;
}

VisualPill makeCtaPill(const VisualCanvas &canvas, const QString &text, double size, double limit)
{
    VisualPill pill;
    pill.font = resolveFont(canvas.bodyFontName, size, QFont::DemiBold, true);
    // The label is trimmed, and its limit never goes below 40.
    pill.line = fitLineToWidth(text.trimmed(), pill.font, 0, std::max(limit, 40.0));
    pill.textWidth = pill.line.width;
    // With size 30 the padding p is 40.5, so the pill is the text + 121.5 wide and at least 66
    // high.
    const double p = 1.35 * size;
    pill.size = QSizeF(pill.textWidth + 3 * p, std::max(2.6 * fontPixelSize(pill.font), 2.2 * size));
    return pill;
}

void drawEyebrowPill(const VisualCanvas &canvas, QPainter &painter, const VisualPill &pill, QPointF origin)
{
    const VisualPalette &p = canvas.palette;
    const double f = fontPixelSize(pill.font);
    const QRectF rect(origin, pill.size);
    const QPainterPath shape = capsule(rect);
    // The fill is white at 7 % on dark palettes and 70 % on light ones.
    painter.fillPath(shape, alphaColor({1, 1, 1, 1}, p.isDark ? 0.07 : 0.7));
    painter.strokePath(shape, QPen(p.isDark ? alphaColor({1, 1, 1, 1}, 0.16) : alphaColor({0, 0, 0, 1}, 0.08),
                                   std::max(1.5 * canvas.u, 1.0)));
    // The dot is 0.5 f across, starts 1.1 f in and is centred vertically.
    const QRectF dot(rect.left() + 1.1 * f, rect.center().y() - 0.25 * f, 0.5 * f, 0.5 * f);
    drawWithShadow(painter, {QPointF(0, 0), 0.8 * f, alphaColor(p.accent, 0.9)}, dot.adjusted(-1, -1, 1, 1),
                   [&](QPainter &lp) {
                       QPainterPath d;
                       d.addEllipse(dot);
                       lp.fillPath(d, p.accentText.toQColor());
                   });
    // A baseline at the centre plus half the cap height centres the capitals vertically.
    const double baseline = rect.center().y() + 0.5 * fontMetrics(pill.font).capHeight;
    // The text starts 2.25 f in, 0.65 f after the dot's right edge at 1.6 f.
    drawTextLine(painter, pill.line, QPointF(rect.left() + 2.25 * f, baseline), alphaColor(p.text, 0.92));
}

void drawCTAPill(const VisualCanvas &canvas, QPainter &painter, const VisualPill &pill, QPointF origin)
{
    const VisualPalette &p = canvas.palette;
    const double f = fontPixelSize(pill.font);
    const QRectF rect(origin, pill.size);
    const double h = rect.height();
    const QPainterPath shape = capsule(rect);
    drawWithShadow(painter, {QPointF(0, -0.18 * h), 0.7 * h, alphaColor(p.ctaFill, p.isDark ? 0.55 : 0.4)}, rect,
                   [&](QPainter &lp) { lp.fillPath(shape, p.ctaFill.toQColor()); });
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    // A white sheen runs from the top, at 22 % alpha, to clear just below the centre, clipped to
    // the capsule.
    if (const auto stops = makeGradient({{1, 1, 1, 0.22}, {1, 1, 1, 0}}, {0, 1}))
        fillLinearGradient(painter, *stops, QPointF(0, rect.top()), QPointF(0, rect.center().y() + 0.2 * h), false,
                           false);
    painter.restore();
    // The inset centres the text plus the 1.35 f reserved for the arrow, which takes a 0.55 f gap
    // and a 0.72 f shaft. With a width of 300, text 150 and f = 30, the inset is (300 − 150 −
    // 40.5) / 2 = 54.75.
    const double inset = (rect.width() - pill.textWidth - 1.35 * f) / 2;
    const double baseline = rect.center().y() + 0.5 * fontMetrics(pill.font).capHeight;
    // The text colour keeps ctaText's own alpha, clamped into [0, 1].
    const QColor text = alphaColor(p.ctaText, p.ctaText.a);
    drawTextLine(painter, pill.line, QPointF(rect.left() + inset, baseline), text);
    strokeArrow(painter, rect.left() + inset + pill.textWidth + 0.55 * f, rect.center().y(), f, text);
}

void drawStack(const VisualCanvas &canvas, QPainter &painter, const VisualStack &stack, double anchor, double top)
{
    const VisualPalette &p = canvas.palette;
    const bool centred = stack.align == VisualAlign::center;
    // Centred stacks centre each entry on `anchor`, and others start each entry at it.
    const auto left = [&](double w) { return centred ? anchor - w / 2 : anchor; };
    double y = top;
    for (const VisualStack::Entry &e : stack.elements) {
        y += e.gap;
        switch (e.kind) {
        case VisualStack::Kind::eyebrow:
            drawEyebrowPill(canvas, painter, e.pill, QPointF(left(e.pill.size.width()), y));
            break;
        case VisualStack::Kind::cta:
            drawCTAPill(canvas, painter, e.pill, QPointF(left(e.pill.size.width()), y));
            break;
        case VisualStack::Kind::hero: {
            const double w = e.hero.width;
            const double h = e.hero.height;
            const double x = left(w);
            const double baseline = y + e.hero.ascent;
            // The glow is at least as wide as the text is tall. It is squashed to 0.62 vertically
            // and centred a little below the middle, at 0.55 h.
            const double r = std::max(h, 0.62 * w);
            if (r > 0)
                drawGlow(painter, QPointF(x + w / 2, y + 0.55 * h), r, 0.62, p.accent, p.isDark ? 0.3 : 0.16);
            const QRectF ink = glyphInkBounds(e.hero.line).translated(x, baseline);
            // A hero with no visible ink gets only the glow.
            if (!ink.isNull()) {
                // The hero is drawn first in headlineBottom under an accent shadow. A vertical
                // gradient from text to accentText, clipped to its glyph outlines, is then painted
                // over it.
                drawWithShadow(painter, {QPointF(0, 0), 0.22 * h, alphaColor(p.accent, p.isDark ? 0.55 : 0.3)},
                               ink.adjusted(-2, -2, 2, 2), [&](QPainter &lp) {
                                   drawTextLine(lp, e.hero.line, QPointF(x, baseline), p.headlineBottom.toQColor());
                               });
                // The middle stop is 35 % of the way from text towards accentText.
                const RenderColor mid = p.text.blendedTowards(p.accentText, 0.35);
                if (const auto stops = makeGradient({p.text, mid, p.accentText}, {0, 0.5, 1})) {
                    painter.save();
                    painter.setClipPath(glyphOutlinePath(e.hero.line).translated(x, baseline), Qt::IntersectClip);
                    fillLinearGradient(painter, *stops, QPointF(0, y), QPointF(0, y + h), true, true);
                    painter.restore();
                }
            }
            break;
        }
        case VisualStack::Kind::headline: {
            const RenderTextBlock &b = e.block;
            const qsizetype n = b.lines.size();
            const auto stops = makeGradient({p.text, p.headlineBottom}, {0, 1});
            // The gradient spans the whole block, from y to the last line's descent, so its colour
            // runs on across lines. For 3 lines with line height 80, ascent 60 and descent 20, the
            // bottom is y + 240.
            const double bottom = y + double(n - 1) * b.lineHeight + b.ascent + b.descent;
            for (qsizetype i = 0; i < n; ++i) {
                const QPointF origin(left(b.widths[i]), y + b.ascent + double(i) * b.lineHeight);
                const QPainterPath outline = glyphOutlinePath(b.lines[i]);
                // A line without outlines, or any line when the gradient could not be built, is
                // drawn in plain text colour.
                if (outline.isEmpty()) {
                    drawTextLine(painter, b.lines[i], origin, p.text.toQColor());
                    continue;
                }
                if (!stops) {
                    drawTextLine(painter, b.lines[i], origin, p.text.toQColor());
                    continue;
                }
                painter.save();
                painter.setClipPath(outline.translated(origin), Qt::IntersectClip);
                fillLinearGradient(painter, *stops, QPointF(0, y), QPointF(0, bottom), true, true);
                painter.restore();
                // Colour emoji have no outline: draw them as they are.
                drawTextLine(painter, b.lines[i], origin, QColor());
            }
            break;
        }
        case VisualStack::Kind::subtext: {
            const RenderTextBlock &b = e.block;
            for (qsizetype i = 0; i < b.lines.size(); ++i)
                drawTextLine(painter, b.lines[i], QPointF(left(b.widths[i]), y + b.ascent + double(i) * b.lineHeight),
                             p.muted.toQColor());
            break;
        }
        }
        // The entry's height is added after drawing, and the next entry's gap before it.
        y += e.height;
    }
}

void drawGlow(QPainter &painter, QPointF centre, double radius, double verticalScale, const RenderColor &color,
              double alpha)
{
    // The negated test also rejects a NaN radius.
    if (!(radius > 0))
        return;
    painter.save();
    painter.translate(centre);
    // Scaling after the translation squeezes the circle into an ellipse `radius` wide and radius ×
    // verticalScale tall about `centre`.
    painter.scale(1, verticalScale);
    fillRadialGradient(painter, glowStops(color, alpha), QPointF(0, 0), radius, false);
    painter.restore();
}

void drawBackground(const VisualCanvas &canvas, QPainter &painter, BackgroundVariant variant)
{
    const VisualPalette &p = canvas.palette;
    const double W = canvas.width();
    const double H = canvas.height();
    // Blob radii are fractions of the canvas diagonal D.
    const double D = std::hypot(W, H);
    // The backdrop starts 10 % (dark) or 5 % (light) towards the primary colour at the top and
    // fades to the plain background at the bottom.
    const RenderColor top = p.background.blendedTowards(p.primary, p.isDark ? 0.1 : 0.05);
    painter.fillRect(QRectF(0, 0, W, H), p.background.toQColor());
    if (const auto stops = makeGradient({top, p.background}, {0, 1}))
        fillLinearGradient(painter, *stops, QPointF(0, 0), QPointF(0, H), false, false);

    struct Blob {
        RenderColor color;
        double x, y, radius, alpha;
    };
    QList<Blob> blobs;
    // This is the dot field's centre height as a fraction of H: 0.5 for quotes, 0.32 otherwise.
    double centreHeight = 0.32;
    switch (variant) {
    case BackgroundVariant::announcement:
        blobs = {
            {p.primary, 0.08, 0.02, 0.62, 1.0}, {p.secondary, 1.0, 0.3, 0.55, 0.9}, {p.accent, 0.12, 0.95, 0.42, 0.55}};
        break;
    case BackgroundVariant::product:
        blobs = {
            {p.primary, 0.95, 0.0, 0.6, 1.0}, {p.secondary, 0.0, 0.55, 0.55, 0.85}, {p.accent, 0.9, 1.0, 0.45, 0.5}};
        break;
    case BackgroundVariant::stat:
        // The stat backdrop has only two blobs: primary at the top left and secondary near the
        // bottom right.
        blobs = {{p.primary, 0.0, 0.0, 0.62, 0.9}, {p.secondary, 1.0, 0.85, 0.58, 0.9}};
        break;
    case BackgroundVariant::quote:
        blobs = {
            {p.primary, 1.0, 0.0, 0.62, 0.95}, {p.secondary, 0.0, 1.0, 0.6, 0.85}, {p.accent, 0.1, 0.1, 0.3, 0.35}};
        centreHeight = 0.5;
        break;
    }
    for (const Blob &b : blobs) {
        // The palette's blobAlpha scales each blob. Blobs with alpha at most 0.001 or no radius
        // are skipped.
        const double a = b.alpha * p.blobAlpha;
        const double r = b.radius * D;
        if (a <= 0.001 || r <= 0)
            continue;
        fillRadialGradient(painter, glowStops(b.color, a), QPointF(b.x * W, b.y * H), r, false);
    }
    // The spacing is 34 u for u above 0.8 and a fixed 27.2 (34 × 0.8) below that, so it never
    // drops under 27.2.
    drawDotField(canvas, painter, QPointF(W / 2, centreHeight * H), 0.62 * std::max(W, H),
                 canvas.u > 0.8 ? 34 * canvas.u : 27.2, p.isDark ? 0.11 : 0.09);
    if (p.isDark) {
        QRadialGradient vignette(QPointF(W / 2, H / 2), D / 2);
        // The inner half of the radius stays clear and darkens to 32 % black at D / 2, the
        // distance to the corners.
        vignette.setStops({{0, QColor(0, 0, 0, 0)}, {0.5, QColor(0, 0, 0, 0)}, {1, alphaColor({0, 0, 0, 1}, 0.32)}});
        painter.fillRect(QRectF(0, 0, W, H), vignette);
    }
}

void drawDotField(const VisualCanvas &canvas, QPainter &painter, QPointF centre, double radius, double spacing,
                  double maxAlpha)
{
    const double W = canvas.width();
    const double H = canvas.height();
    // A canvas too short for one row, or a non-positive or NaN spacing or radius, draws nothing.
    if (!(H > spacing / 2) || !(spacing > 0) || !(radius > 0))
        return;
    // Dots are gathered into six opacity levels, so only one fill is made per level.
    QPainterPath levels[6];
    // Each dot is 1.7 u across, at least 1.2.
    const double d = std::max(1.7 * canvas.u, 1.2);
    for (double y = spacing / 2; y < H; y += spacing) {
        for (double x = spacing / 2; x < W; x += spacing) {
            // Vertical distance is weighted by 0.9, so the falloff reaches a little farther up and
            // down. t is 1 at the centre and 0 at `radius`.
            const double t = 1 - std::hypot(x - centre.x(), (y - centre.y()) * 0.9) / radius;
            if (t <= 0)
                continue;
            // At t = 0.5 the level is int(1.5) = 1, drawn at 1.6 × maxAlpha / 6. A dot at the
            // centre gets level 5.
            const int level = std::min(int(6 * t * t), 5);
            levels[level].addEllipse(QPointF(x, y), d / 2, d / 2);
        }
    }
    for (int i = 0; i < 6; ++i)
        if (!levels[i].isEmpty())
            painter.fillPath(levels[i], alphaColor(canvas.palette.text, (i + 0.6) * maxAlpha / 6));
}

namespace {

double logoAspect(const QImage &logo)
{
    // The height floor of 1 avoids a division by zero.
    return double(logo.width()) / std::max(logo.height(), 1);
}

} // namespace

double lockupWidth(const VisualCanvas &canvas, double s)
{
    if (!canvas.hasLockup)
        return 0;
    double lw = 0;
    if (!canvas.logo.isNull()) {
        const double aspect = logoAspect(canvas.logo);
        // The logo width is aspect × s, capped at 3.4 s. An aspect of 4 gives 3.4 s, and as a
        // wordmark above 2.2 the name is not added.
        lw = std::min(3.4 * s, aspect * s);
        if (aspect > 2.2)
            return lw;
    }
    if (canvas.brandName.isEmpty())
        return lw;
    const QFont font = resolveFont(canvas.bodyFontName, 0.5 * s, QFont::DemiBold, true);
    // The font and kerning match drawLockup, so this width matches what is drawn.
    const double n = makeTextLine(canvas.brandName, font, -0.005 * s).width;
    // The 0.3 s gap counts only when a logo comes before the name.
    return lw + (canvas.logo.isNull() ? 0 : 0.3 * s) + n;
}

void drawLockup(const VisualCanvas &canvas, QPainter &painter, QPointF origin, double s)
{
    if (!canvas.hasLockup)
        return;
    const VisualPalette &p = canvas.palette;
    double x = origin.x();
    bool wordmark = false;
    if (!canvas.logo.isNull()) {
        const double aspect = logoAspect(canvas.logo);
        wordmark = aspect > 2.2;
        const double lw = std::min(3.4 * s, aspect * s);
        const QRectF rect(x, origin.y(), lw, s);
        // The logo's shadow is black at 35 % on dark palettes and 12 % on light ones.
        drawWithShadow(painter, {QPointF(0, -0.08 * s), 0.3 * s, alphaColor({0, 0, 0, 1}, p.isDark ? 0.35 : 0.12)},
                       rect, [&](QPainter &lp) { drawLogo(lp, canvas.logo, rect); });
        x += lw + 0.3 * s;
    }
    if (canvas.brandName.isEmpty() || wordmark)
        return;
    const QFont font = resolveFont(canvas.bodyFontName, 0.5 * s, QFont::DemiBold, true);
    const RenderTextLine line = makeTextLine(canvas.brandName, font, -0.005 * s);
    const RenderFontMetrics m = fontMetrics(font);
    // The baseline at s / 2 + (ascent − descent) / 2 centres the name in the lockup's height.
    drawTextLine(painter, line, QPointF(x, origin.y() + s / 2 + (m.ascent - m.descent) / 2), p.text.toQColor());
}

RenderColor walkToContrast(const RenderColor &from, const RenderColor &target, const RenderColor &against,
                           double contrast)
{
    // Steps run from 0 to 20. The tolerance keeps step 20, the full mix to `target`, inside the
    // loop despite rounding.
    for (int step = 0; step * 0.05 <= 1.0001; ++step) {
        const RenderColor c = from.mixedTowards(target, step * 0.05);
        if (contrastRatio(c, against) >= contrast)
            return c;
    }
    return target.withAlpha(1);
}

QSizeF statChipSize(const VisualCanvas &canvas, const QString &text, double f)
{
    const QFont font = resolveFont(canvas.headlineFontName, f, QFont::Bold, true);
    const double tw = makeTextLine(text, font, -0.02 * f).width;
    // These sizes match the chip drawStatChip builds: text + 3.1 f wide, 2.35 f high.
    return {tw + 3.1 * f, 2.35 * f};
}

QSizeF drawStatChip(const VisualCanvas &canvas, QPainter &painter, const QString &text, QPointF origin, double f)
{
    const VisualPalette &p = canvas.palette;
    const QFont font = resolveFont(canvas.headlineFontName, f, QFont::Bold, true);
    const RenderTextLine line = makeTextLine(text, font, -0.02 * f);
    const QRectF chip(origin, QSizeF(line.width + 3.1 * f, 2.35 * f));
    const QPainterPath shape = clampedRoundedRect(chip, 0.62 * f);
    // On dark palettes the card is the background 7.5 % towards white; on light ones it is white.
    const RenderColor fill = p.isDark ? p.background.blendedTowards({1, 1, 1, 1}, 0.075) : RenderColor{1, 1, 1, 1};
    drawWithShadow(painter, {QPointF(0, -0.4 * f), 1.4 * f, alphaColor({0, 0, 0, 1}, p.isDark ? 0.5 : 0.18)}, chip,
                   [&](QPainter &lp) { lp.fillPath(shape, fill.toQColor()); });
    painter.strokePath(shape, QPen(p.isDark ? alphaColor({1, 1, 1, 1}, 0.12) : alphaColor({0, 0, 0, 1}, 0.06),
                                   std::max(0.03 * f, 1.0)));
    const double q = 1.35 * f;
    // The 1.35 f icon square sits 0.5 f in. Since (2.35 − 1.35) / 2 = 0.5, it is centred
    // vertically.
    const QRectF icon(chip.left() + 0.5 * f, chip.top() + 0.5 * f, q, q);
    painter.fillPath(clampedRoundedRect(icon, 0.3 * q), alphaColor(p.accent, p.isDark ? 0.2 : 0.16));
    // The icon colour is the accent pushed towards near-white or near-black until its contrast
    // with the card reaches 3.
    const RenderColor iconColor = walkToContrast(p.accent, p.isDark ? nearWhite : nearBlack, fill, 3);
    QPen pen(iconColor.withAlpha(1).toQColor(), std::max(0.09 * f, 1.5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // A text containing "/5", "/10" or either star character gets a star icon; any other text gets
    // a trend arrow.
    const bool rating = text.contains(u"/5") || text.contains(u"/10") || text.contains(QChar(0x2605))
                        || text.contains(QStringLiteral("\u2B50"));
    if (rating) {
        QPainterPath star;
        const QPointF c(icon.center().x(), icon.center().y() + 0.02 * q);
        // The star has ten vertices every 36° from the top, alternating an outer radius of 0.3 q
        // and an inner radius of 0.13 q.
        for (int k = 0; k < 10; ++k) {
            const double angle = (-90.0 + 36.0 * k) * M_PI / 180.0;
            const double r = k % 2 == 0 ? 0.3 * q : 0.13 * q;
            const QPointF pt(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
            if (k == 0)
                star.moveTo(pt);
            else
                star.lineTo(pt);
        }
        star.closeSubpath();
        painter.fillPath(star, iconColor.withAlpha(1).toQColor());
        painter.strokePath(star, pen);
    } else {
        // The trend is a zigzag rising to the top-right corner, with a two-stroke arrowhead at
        // that corner.
        const QRectF r = icon.adjusted(0.28 * q, 0.3 * q, -0.28 * q, -0.3 * q);
        QPainterPath trend;
        trend.moveTo(r.bottomLeft());
        trend.lineTo(r.left() + 0.38 * r.width(), r.top() + 0.5 * r.height());
        trend.lineTo(r.left() + 0.6 * r.width(), r.top() + 0.7 * r.height());
        trend.lineTo(r.topRight());
        trend.moveTo(r.right() - 0.36 * r.width(), r.top());
        trend.lineTo(r.topRight());
        trend.lineTo(r.right(), r.top() + 0.36 * r.height());
        painter.strokePath(trend, pen);
    }
    const double baseline = chip.center().y() + 0.5 * fontMetrics(font).capHeight;
    // The text starts 0.5 f after the icon, leaving 0.75 f of the chip's 3.1 f padding to its
    // right.
    drawTextLine(painter, line, QPointF(icon.right() + 0.5 * f, baseline),
                 (p.isDark ? nearWhite : nearBlack).toQColor());
    return chip.size();
}

} // namespace vesko
