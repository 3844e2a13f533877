/*
 * Draws the frame's backdrop in one of five styles, the intro card, the outro card and the
 * watermark colour, each as a function of the plan and a time. Each backdrop builds a list of
 * smooth gradient layers (wash, drifting orbs, vignette) whose positions move with sines of t, and
 * hands them to laySmooth over the plan's background; grid, stripes and minimal also paint lines,
 * bands or rings with the painter. The intro and outro stagger their elements with progressBetween
 * windows (a start and a length in seconds) passed through easing curves, so each element's alpha,
 * scale and offset are read straight from the time.
 */
#include "render/video/SmoothLayers.h"
#include "render/video/VideoDrawing.h"
#include "render/video/VideoFrame.h"
#include "render/visual/RenderDevice.h"
#include "render/visual/RenderGradient.h"
#include "render/visual/RenderPictures.h"
#include "render/visual/RenderText.h"

#include <QPainter>

#include <cmath>

namespace vesko {

using namespace videodraw;

namespace {

// One radial layer of the plan's vignette gradient centred on the frame; it dereferences
// plan.vignette, so every caller checks it first.
SmoothLayer vignetteLayer(const RenderPlan &plan, double opacity)
{
    return SmoothLayer::radial(*plan.vignette, QPointF(plan.size.width() / 2, plan.size.height() / 2),
                               vignetteRadius(plan.size), true, opacity);
}

// Lays the backdrop's smooth layers over `base` (the whole frame starts as that colour) or, without one, over what
// is drawn already: row by row where the plan asks for it and the painter allows it, else with the painter.
void laySmooth(QPainter &painter, const RenderPlan &plan, const std::optional<RenderColor> &base,
               const QList<SmoothLayer> &layers)
{
    // The base colour keeps its own alpha, so a translucent background stays translucent.
    std::optional<QColor> color = base ? std::optional(at(*base, base->a)) : std::nullopt;
    // A see-through base is laid over the frame as it stands; an opaque one replaces it.
    if (color && color->alpha() < 255) {
        painter.fillRect(QRectF(QPointF(0, 0), plan.size), *color);
        // From here on the translucent case is treated as having no base: the layers go over the
        // frame just filled.
        color.reset();
    }
    // When row filling is not asked for or is refused, control falls through and the base and
    // layers are drawn with the painter instead.
    if (plan.rowFilledBackdrop && fillSmoothLayers(painter, color, layers))
        return;
    if (color)
        painter.fillRect(QRectF(QPointF(0, 0), plan.size), *color);
    drawSmoothLayers(painter, layers);
}

// The vignette alone, at `opacity`, over what is drawn already.
void layVignette(QPainter &painter, const RenderPlan &plan, double opacity)
{
    // A null base lays the vignette over the frame as it stands, at the given opacity.
    if (plan.vignette)
        laySmooth(painter, plan, std::nullopt, {vignetteLayer(plan, opacity)});
}

void drawAuroraBackdrop(QPainter &painter, const RenderPlan &plan, double t)
{
    const double w = plan.size.width();
    const double h = plan.size.height();
    QList<SmoothLayer> layers;
    if (plan.washGradient) {
        // The wash angle turns 0.08 rad/s and sways ±0.5 rad with a period of about 28.6 s (2π /
        // 0.22).
        const double theta = plan.washPhase + 0.08 * t + M_PI / 4 + 0.5 * std::sin(0.22 * t + plan.washPhase);
        // Half the diagonal: the gradient's ends lie on a circle through the corners, so it spans
        // the frame at any angle; for 1080 × 1920, r ≈ 1101.
        const double r = std::hypot(w, h) / 2;
        layers.append(SmoothLayer::linear(*plan.washGradient,
                                          QPointF(w / 2 - r * std::cos(theta), h / 2 - r * std::sin(theta)),
                                          QPointF(w / 2 + r * std::cos(theta), h / 2 + r * std::sin(theta))));
    }
    // Orbs and orb gradients are paired by index; whichever list is longer has its extra entries
    // ignored.
    for (qsizetype i = 0; i < plan.orbs.size() && i < plan.orbGradients.size(); ++i) {
        const VideoOrb &orb = plan.orbs[i];
        const double phi = orb.speed * t + orb.phase;
        // Each orb wobbles ±0.1 of the width and ±0.07 of the height about its base, given as
        // fractions of the frame.
        const QPointF center((orb.base.x() + 0.1 * std::sin(phi)) * w,
                             (orb.base.y() + 0.07 * std::cos(0.83 * phi)) * h);
        // The radius is a fraction of the mean side and breathes ±6%: orb.radius 0.3 on 1080 ×
        // 1920 gives 450, ranging 423 to 477.
        const double radius = orb.radius * (w + h) / 2 * (1 + 0.06 * std::sin(1.3 * phi));
        layers.append(SmoothLayer::radial(plan.orbGradients[i], center, radius, false));
    }
    if (plan.vignette)
        layers.append(vignetteLayer(plan, 1));
    laySmooth(painter, plan, plan.background, layers);
}

void drawGridBackdrop(QPainter &painter, const RenderPlan &plan, double t)
{
    const double w = plan.size.width();
    const double h = plan.size.height();
    const double u = plan.unit;
    QList<SmoothLayer> layers;
    if (plan.washGradient)
        layers.append(SmoothLayer::linear(*plan.washGradient, QPointF(0, 0), QPointF(w, h)));
    if (!plan.orbGradients.isEmpty() && !plan.orbs.isEmpty()) {
        const VideoOrb &orb = plan.orbs.first();
        const double phi = orb.speed * t + orb.phase;
        // Only the first orb is used here, wandering ±0.35 of the width and ±0.3 of the height
        // about the centre.
        layers.append(SmoothLayer::radial(
            plan.orbGradients.first(), QPointF((0.5 + 0.35 * std::sin(phi)) * w, (0.5 + 0.3 * std::cos(0.7 * phi)) * h),
            0.45 * std::max(w, h), false));
    }
    laySmooth(painter, plan, plan.background, layers);
    const double g = plan.gridStep;
    if (g > 0) {
        // The grid scrolls 18 px/s down and right, wrapped into one step: with g = 60 and t = 5, o
        // = 90 mod 60 = 30.
        const double o = std::fmod(18 * t, g);
        QPainterPath lines;
        // Starting at o − g and running past w + g keeps the edges covered for every offset in
        // 0…g.
        for (double x = o - g; x < w + g; x += g) {
            lines.moveTo(x, 0);
            lines.lineTo(x, h);
        }
        for (double y = o - g; y < h + g; y += g) {
            lines.moveTo(0, y);
            lines.lineTo(w, y);
        }
        painter.save();
        painter.setBrush(Qt::NoBrush);
        // The line width never drops below 1 px, whatever the unit.
        painter.setPen(QPen(at(plan.baseText, plan.isDarkBackground ? 0.075 : 0.06), std::max(1.6 * u, 1.0)));
        painter.drawPath(lines);
        painter.restore();

        // The generator is rebuilt from the same seed each frame, so the six dots sit on the same
        // grid crossings (columns 0–13, rows 0–23) in every frame and on every thread.
        SplitMix64 dots(plan.motion.seed + 7);
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(at(plan.accent, 0.5));
        for (int i = 0; i < 6; ++i) {
            const double column = double(dots.next() % 14);
            const double row = double(dots.next() % 24);
            // Dot radius pulses between 3 and 6 units, each dot out of phase by its index.
            const double rho = (3 + 3 * (0.5 + 0.5 * std::sin(2 * t + i))) * u;
            painter.drawEllipse(QPointF(column * g - g + o, row * g - g + o), rho, rho);
        }
        painter.restore();
    }
    // The vignette goes over the lines and dots as well.
    layVignette(painter, plan, 1);
}

void drawSpotlightBackdrop(QPainter &painter, const RenderPlan &plan, double t)
{
    const double w = plan.size.width();
    const double h = plan.size.height();
    const double phi = 0.35 * t + plan.washPhase;
    // The main light wanders about (0.5, 0.42) of the frame; the second gradient sits at the point
    // mirrored through the centre with 0.7 of the radius.
    const double x = (0.5 + 0.32 * std::sin(phi)) * w;
    const double y = (0.42 + 0.25 * std::sin(1.7 * phi)) * h;
    const double radius = 0.62 * std::max(w, h);
    QList<SmoothLayer> layers;
    if (!plan.orbGradients.isEmpty())
        layers.append(SmoothLayer::radial(plan.orbGradients[0], QPointF(x, y), radius, false));
    if (plan.orbGradients.size() > 1)
        layers.append(SmoothLayer::radial(plan.orbGradients[1], QPointF(w - x, h - y), 0.7 * radius, false));
    if (plan.vignette) {
        // The vignette is laid twice, the second pass at 0.8 on dark backgrounds and 0.3 on light
        // ones, deepening the edges.
        layers.append(vignetteLayer(plan, 1));
        layers.append(vignetteLayer(plan, plan.isDarkBackground ? 0.8 : 0.3));
    }
    laySmooth(painter, plan, plan.background, layers);
}

void drawStripesBackdrop(QPainter &painter, const RenderPlan &plan, double t)
{
    const double w = plan.size.width();
    const double h = plan.size.height();
    const double diagonal = std::hypot(w, h);
    // Stripes are a seventh of the diagonal wide and repeat every two stripes, alternating primary
    // and secondary.
    const double stripe = diagonal / 7;
    const double period = 2 * stripe;
    painter.fillRect(QRectF(QPointF(0, 0), plan.size), at(plan.background, plan.background.a));
    painter.save();
    painter.translate(w / 2, h / 2);
    // Radians converted to degrees: washPhase 0.3 gives 0.3 − π/5 ≈ −0.33 rad, about −18.8°.
    painter.rotate((std::fmod(plan.washPhase, 0.6) - M_PI / 5) * 180 / M_PI);
    const double base = plan.isDarkBackground ? 0.16 : 0.1;
    const QColor even = at(plan.primary, base);
    const QColor odd = at(plan.secondary, base / 2);
    int i = 0;
    // Bands slide 40 px/s, wrapping after one period so i stays in step with the colours; spanning
    // ±diagonal around the centre covers the frame at any rotation.
    for (double x = -diagonal - period + std::fmod(40 * t, period); x < diagonal; x += period, ++i)
        painter.fillRect(QRectF(x, -diagonal, stripe, 2 * diagonal), i % 2 == 0 ? even : odd);
    painter.restore();
    QList<SmoothLayer> layers;
    if (!plan.orbGradients.isEmpty())
        layers.append(SmoothLayer::radial(plan.orbGradients[0], QPointF(w / 2, (0.5 + 0.1 * std::sin(0.5 * t)) * h),
                                          0.4 * std::max(w, h), false));
    if (plan.vignette)
        layers.append(vignetteLayer(plan, 1));
    // No base here because the background was already filled before the stripes.
    laySmooth(painter, plan, std::nullopt, layers);
}

void drawMinimalBackdrop(QPainter &painter, const RenderPlan &plan, double t)
{
    const double w = plan.size.width();
    const double h = plan.size.height();
    painter.fillRect(QRectF(QPointF(0, 0), plan.size), at(plan.background, plan.background.a));
    // Without orbs the rings centre on the top-right corner.
    const QPointF center = plan.orbs.isEmpty() ? QPointF(w, 0)
                                               : QPointF(plan.orbs[0].base.x() * w, plan.orbs[0].base.y() * h);
    const double pulse = 1 + 0.05 * std::sin(0.9 * t);
    const double side = std::min(w, h);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const std::pair<double, double> rings[] = {{0.28, 0.16}, {0.44, 0.12}, {0.60, 0.08}};
    for (const auto &[fraction, alpha] : rings) {
        painter.setPen(QPen(at(plan.accent, alpha), 3 * plan.unit));
        // Rings sit at 0.28, 0.44 and 0.60 of the shorter side, fainter outward, pulsing ±5%: on
        // 1080 wide, about 302, 475 and 648 px.
        const double r = fraction * side * pulse;
        painter.drawEllipse(center, r, r);
    }
    painter.restore();
    layVignette(painter, plan, 0.6);
}

} // namespace

void drawBackdrop(QPainter &painter, const RenderPlan &plan, double t)
{
    painter.save();
    // No default case: a value outside these five draws no backdrop.
    switch (plan.motion.backdrop) {
    case VideoMotion::Backdrop::aurora:
        drawAuroraBackdrop(painter, plan, t);
        break;
    case VideoMotion::Backdrop::grid:
        drawGridBackdrop(painter, plan, t);
        break;
    case VideoMotion::Backdrop::spotlight:
        drawSpotlightBackdrop(painter, plan, t);
        break;
    case VideoMotion::Backdrop::stripes:
        drawStripesBackdrop(painter, plan, t);
        break;
    case VideoMotion::Backdrop::minimal:
        drawMinimalBackdrop(painter, plan, t);
        break;
    }
    painter.restore();
}

void drawIntro(QPainter &painter, const RenderPlan &plan, double t)
{
    const double u = plan.unit;
    // The card leaves between 1.25 and 1.60 s; once opacity reaches about zero nothing is drawn.
    const double exit = easeInOutCubic(progressBetween(t, 1.25, 0.35));
    const double opacity = 1 - exit;
    if (opacity <= 0.001)
        return;
    const QPointF center = plan.introCenter;
    painter.save();
    // While leaving, the card zooms up to 6% about its centre and rises 30 units.
    const double zoom = 1 + 0.06 * exit;
    painter.translate(center);
    painter.scale(zoom, zoom);
    painter.translate(-center.x(), -center.y() - 30 * u * exit);

    const double fade = easeOutCubic(progressBetween(t, 0.08, 0.5)) * opacity;
    // The logo scales from 0.7 to 1 over 0.08–1.03 s, overshooting on the way.
    const double pop = 0.7 + 0.3 * easeOutBack(progressBetween(t, 0.08, 0.95), 1.4);
    if (const auto glow = makeGradient({plan.accent.withAlpha(std::clamp(0.45 * fade, 0.0, 1.0)),
                                        plan.accent.withAlpha(std::clamp(0.12 * fade, 0.0, 1.0)),
                                        plan.accent.withAlpha(0)},
                                       {0, 0.45, 1.0}))
        fillRadialGradient(painter, *glow, center, 1.25 * plan.introLogoSide * pop, false);

    if (!plan.logo.isNull() && fade > 0.001) {
        const double side = pop * plan.introLogoSide;
        const QRectF rect(center.x() - side / 2, center.y() - side / 2, side, side);
        // The shadow was made for introLogoSide and is stretched into the popping rect, 18 units
        // below it.
        drawShadowImage(painter, plan.introLogoShadow, plan.introLogoSide, rect, QPointF(0, 18 * u), 0.35 * fade);
        painter.save();
        multiplyOpacity(painter, fade);
        drawLogo(painter, plan.logo, rect);
        painter.restore();
    }

    if (!plan.brandName.isEmpty()) {
        // q falls cubically from 1 to 0 over 0.5–1.35 s, driving both the letter spacing and the
        // drop.
        const double q = std::pow(1 - progressBetween(t, 0.5, 0.85), 3);
        const double alpha = easeOutCubic(progressBetween(t, 0.5, 0.55)) * opacity;
        if (alpha > 0.001) {
            // Shaped here, in the drawing thread, from this thread's own copy of the font.
            const double pointSize = plan.introBrandFont.pointSizeF();
            // Kerning goes from 0.33 to −0.01 of the point size: at 40 pt, from 13.2 down to −0.4.
            const double kern = (0.34 * q - 0.01) * pointSize;
            RenderTextLine line = makeTextLine(plan.introBrandText, plan.introBrandFont, kern);
            // The letters close up from wide apart; while apart they never reach past the margins.
            const int gaps = std::max(line.textLength - 1, 1);
            // Too wide, the excess is taken evenly from every gap: 900 against 800 with nine
            // letters removes 12.5 per gap.
            if (line.width > plan.introBrandWidth)
                line = makeTextLine(plan.introBrandText, plan.introBrandFont,
                                    kern - (line.width - plan.introBrandWidth) / gaps);
            const QPainterPath outline = glyphOutlinePath(line);
            painter.save();
            painter.translate(plan.size.width() / 2 - line.width / 2,
                              plan.introBrandTop + plan.introBrandAscent + 18 * u * q);
            painter.fillPath(outline, timesOwnAlpha(plan.baseText, alpha));
            painter.restore();
        }
    }
    painter.restore();
}

RenderColor watermarkColor(const RenderPlan &plan, double t)
{
    QList<std::pair<double, RenderColor>> stops;
    stops.append({0, plan.baseText});
    for (qsizetype i = 0; i < plan.scenes.size() && i < plan.timeline.sceneStarts.size(); ++i)
        stops.append({plan.timeline.sceneStarts[i], plan.scenes[i].textColor});
    stops.append({plan.timeline.outroStart, plan.baseText});
    // Scanning back finds the latest stop at or before t; t below 0 matches none and gives the
    // base text colour.
    for (qsizetype i = stops.size() - 1; i >= 0; --i) {
        if (stops[i].first > t)
            continue;
        if (i == 0)
            return stops[0].second;
        // At t = 2.1 with a scene starting at 2.0, mix is the eased 0.1 / 0.35, blending from the
        // previous stop's colour.
        const double mix = easeInOutCubic(progressBetween(t, stops[i].first, 0.35));
        if (mix >= 1)
            return stops[i].second;
        return stops[i - 1].second.blendedTowards(stops[i].second, mix);
    }
    return plan.baseText;
}

void drawOutro(QPainter &painter, const RenderPlan &plan, double tau)
{
    const double w = plan.size.width();
    const double h = plan.size.height();
    const double u = plan.unit;
    painter.save();
    // A cosine ease zooms the whole card by up to 3.5% over its first 2.4 s.
    const double zoom = 1 + 0.035 * (1 - std::cos(M_PI * std::clamp(tau / 2.4, 0.0, 1.0))) / 2;
    painter.translate(w / 2, h / 2);
    painter.scale(zoom, zoom);
    painter.translate(-w / 2, -h / 2);

    if (!plan.logo.isNull()) {
        const double a = easeOutCubic(progressBetween(tau, 0.12, 0.45));
        if (a > 0.001) {
            // The logo fades in over 0.12–0.57 s and grows from 0.8 to 1 with an overshoot.
            const double s = 0.8 + 0.2 * easeOutBack(progressBetween(tau, 0.12, 0.85), 1.4);
            const double side = s * plan.outroLogoRect.width();
            const QPointF c = plan.outroLogoRect.center();
            const QRectF rect(c.x() - side / 2, c.y() - side / 2, side, side);
            drawShadowImage(painter, plan.outroLogoShadow, plan.outroLogoRect.width(), rect, QPointF(0, 14 * u),
                            0.3 * a);
            painter.save();
            multiplyOpacity(painter, a);
            drawLogo(painter, plan.logo, rect);
            painter.restore();
        }
    }

    const double b = easeOutCubic(progressBetween(tau, 0.28, 0.7));
    if (b > 0.001)
        fillLine(painter, plan.outroBrand,
                 QPointF(w / 2 - plan.outroBrandWidth() / 2, plan.outroBrandBaseline + 24 * u * (1 - b)),
                 timesOwnAlpha(plan.baseText, b));

    const VideoTextBlock &block = plan.ctaBlock;
    if (block.lineCount() > 0) {
        const double m = progressBetween(tau, 0.46, 0.9);
        // The pill's alpha runs 1.6 times faster than its pop, reaching full when m = 0.625.
        const double c = easeOutCubic(std::clamp(1.6 * m, 0.0, 1.0));
        if (c > 0.001) {
            const double pop = 0.88 + 0.12 * easeOutBack(m, 1.2);
            const QRectF pill = plan.ctaPill;
            painter.save();
            painter.translate(pill.center());
            painter.scale(pop, pop);
            painter.translate(-pill.center());
            // One line gets fully rounded ends; more lines cap the corner radius at 48 units.
            const double radius = block.lineCount() < 2 ? pill.height() / 2 : std::min(48 * u, pill.height() / 2);
            // After 1.2 s the shadow pulses between 0.25 and 0.55.
            const double glow = 0.4 + 0.15 * std::sin(3 * std::max(tau - 1.2, 0.0));
            // The shadow of a fill at alpha c in the accent at g × c: its strength is their product.
            drawShadowImage(painter, plan.ctaShadow, pill.width(), pill, QPointF(0, 16 * u), glow * c * c);
            painter.fillPath(clampedRoundedRect(pill, radius), at(plan.accent, c));
            const qsizetype n = block.lineCount();
            // Centres the block in the pill: two lines of height 60, ascent 40, descent 12 give a
            // first baseline 16 above the centre and a second 44 below it.
            const double firstBaseline = pill.center().y()
                                         - (double(n - 1) * block.lineHeight + block.ascent + block.descent) / 2
                                         + block.ascent;
            const QColor text = timesOwnAlpha(plan.ctaTextColor, c);
            for (qsizetype i = 0; i < n; ++i)
                fillLine(
                    painter, block.lines[i],
                    QPointF(pill.center().x() - block.lines[i].width / 2, firstBaseline + double(i) * block.lineHeight),
                    text);
            painter.restore();
        }
    }
    painter.restore();
}

} // namespace vesko
