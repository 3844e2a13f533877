/*
 * Draws one frame of the video at time t, which drawVideoFrame clamps to the timeline. It gathers
 * the photos of the scenes on screen with their fade opacities, draws the backdrop unless one
 * photo fully covers the frame, then the photos, the intro, the watermark, each on-screen scene's
 * content, the outro, and the progress bar last so it sits above everything. Scene content is
 * timed from each scene's own clock tau: device, eyebrow, stat, headline, then accent bar and
 * subtext timed from where the headline ends. Each step brackets its painter changes in save and
 * restore, so no transform, clip or opacity leaks into the next.
 */
#include "render/video/VideoFrame.h"

#include "render/video/VideoDrawing.h"
#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderDevice.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderGradient.h"
#include "render/visual/RenderPictures.h"
#include "render/visual/RenderText.h"

#include <QPainter>

#include <cmath>

namespace vesko {

using namespace videodraw;

namespace {

// A photo to draw in this frame: its scene index, the time into that scene, the scene's length and
// the fade opacity already worked out by drawVideoFrame.
struct FramePhoto {
    qsizetype scene = 0;
    double tau = 0;
    double duration = 0;
    double opacity = 0;
};

// Both ends are inclusive, so at the instant one scene ends and the next starts, both count as on
// screen. i must index both sceneStarts and sceneDurations.
bool frameSceneOnScreen(const Timeline &timeline, qsizetype i, double t)
{
    return timeline.sceneStarts[i] <= t && t <= timeline.sceneStarts[i] + timeline.sceneDurations[i];
}

void drawFramePhoto(QPainter &painter, const RenderPlan &plan, const FramePhoto &entry)
{
    const QImage &image = plan.scenes[entry.scene].image;
    const double w = plan.size.width();
    const double h = plan.size.height();
    // The slow zoom and pan: e mixes 15% linear progress with 85% cosine ease, so motion never
    // quite stops. At q = 0.5, e = 0.075 + 0.85 × 0.5 = 0.5; at q = 1, e = 1.
    const double q = entry.tau / entry.duration;
    const double e = 0.15 * q + 0.85 * (1 - std::cos(M_PI * std::clamp(q, 0.0, 1.0))) / 2;
    const double zoom = 1 + 0.12 * e;
    // Cover fit, grown by up to 12% at the end. For a 1920 × 1080 frame and a 1000 × 1000 photo at
    // e = 0: fill = 1.92, drawn 1920 × 1920, overhanging 420 above and below.
    const double fill = std::max(w / image.width(), h / image.height()) * zoom;
    const QSizeF drawn(image.width() * fill, image.height() * fill);
    static constexpr QPointF pans[] = {{1.0, 0.4}, {-1.0, -0.3}, {0.5, 1.0}, {-0.6, -1.0}};
    // Four pan directions in turn, shifted by the plan's kenBurnsShift so neighbouring scenes move
    // differently.
    const QPointF pan = pans[(entry.scene + plan.kenBurnsShift) % 4];
    const QPointF origin((w - drawn.width()) / 2, (h - drawn.height()) / 2);
    // The offset runs from −0.9 to +0.9 of the overhang along the pan as e goes from 0 to 1, and
    // is zero at e = 0.5. In the example above with pan (1.0, 0.4) at e = 0, y moves by −0.9 × 420
    // × 0.4 = −151.2.
    const QPointF offset((2 * e - 1) * 0.9 * ((drawn.width() - w) / 2 * pan.x()),
                         (2 * e - 1) * 0.9 * ((drawn.height() - h) / 2 * pan.y()));
    const auto draw = [&](QPainter &p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(origin + offset, drawn), image);
        if (!plan.scrim.isNull()) {
            // The scrim goes at (0, 0) at its own size, so smoothing is switched off for it.
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(QPointF(0, 0), plan.scrim);
        }
    };
    painter.save();
    // Only a photo still fading goes through drawInLayer; at full opacity it is drawn straight
    // onto the painter.
    if (entry.opacity < 0.999)
        drawInLayer(painter, entry.opacity, draw);
    else
        draw(painter);
    painter.restore();
}

// Called twice per frame: with progressOnly false it draws only the watermark and returns; with
// true it draws only the progress bar.
void drawWatermarkAndProgress(QPainter &painter, const RenderPlan &plan, double t, bool progressOnly)
{
    const double u = plan.unit;
    const RenderColor color = watermarkColor(plan, t);
    if (!progressOnly) {
        // With no scenes the fade-in factor stays 0, so the watermark never shows. Otherwise it
        // fades in from 1.4 s and fades out from just before the outro.
        const double fadeIn = plan.scenes.isEmpty() ? 0 : easeInOutCubic(progressBetween(t, 1.4, 0.6));
        const double fadeOut = easeInOutCubic(progressBetween(t, plan.timeline.outroStart - 0.1, 0.45));
        const double opacity = fadeIn * (1 - fadeOut);
        if (opacity > 0.001) {
            double x = plan.watermarkOrigin.x();
            const double side = plan.watermarkLogoSide;
            if (!plan.logo.isNull()) {
                painter.save();
                multiplyOpacity(painter, opacity);
                drawLogo(painter, plan.logo, QRectF(x, plan.watermarkOrigin.y(), side, side));
                painter.restore();
                // The name starts after the logo plus a 20-unit gap; without a logo it starts at
                // the watermark origin.
                x += side + 20 * u;
            }
            const double textOpacity = 0.92 * opacity;
            if (textOpacity > 0.001) {
                // Adding half of ascent minus descent to the logo's middle centres the text's
                // glyph box on that middle line.
                const double baseline = plan.watermarkOrigin.y() + side / 2
                                        + (plan.watermarkAscent - plan.watermarkDescent) / 2;
                fillLine(painter, plan.watermarkName, QPointF(x, baseline), at(color, color.a * textOpacity));
            }
        }
        return;
    }
    const double w = plan.size.width();
    const double h = plan.size.height();
    // The bar is 7 units tall but never under 4 pixels. Its track is the watermark colour at 0.14
    // alpha; the accent fill's width follows t over total, which is floored at 0.001 so a
    // zero-length timeline does not divide by zero. At t = 15 of 30 it spans half the width.
    const double bar = std::max(7 * u, 4.0);
    const double y = h - bar;
    painter.fillRect(QRectF(0, y, w, bar), at(color, 0.14));
    painter.fillRect(QRectF(0, y, w * std::clamp(t / std::max(plan.timeline.total, 0.001), 0.0, 1.0), bar),
                     at(plan.accent, plan.accent.a));
}

void drawSceneHeadline(QPainter &painter, const RenderPlan &plan, const SceneLayout &scene, double tau, double k,
                       double opacity, double headlineStart, double *headlineEnd)
{
    const double u = plan.unit;
    const VideoTextBlock &block = scene.headline;
    const qsizetype n = block.lineCount();
    // Lines are staggered by min(1.8 / n, 0.9) × k: three lines at k = 1 give 0.6 s. Typewriter
    // lines start one stagger apart and each take a stagger; other styles start 0.08k apart and
    // take 0.7k.
    const double stagger = std::min(1.8 / std::max<double>(double(n), 1), 0.9) * k;
    const bool typewriter = plan.motion.text == VideoMotion::TextAnimation::typewriter;
    const double delay = typewriter ? stagger : 0.08 * k;
    const double length = typewriter ? stagger : 0.7 * k;
    const double a = block.ascent;
    const double lineHeight = block.lineHeight;
    for (qsizetype i = 0; i < n; ++i) {
        const VideoTextLine &line = block.lines[i];
        const double start = headlineStart + double(i) * delay;
        const double r = (tau - start) / length;
        // Lines not yet started are skipped, and so is a NaN ratio. From r ≥ 1 a line is settled
        // and q stays at 1.
        if (!(r > 0))
            continue;
        const bool settled = r >= 1;
        const double q = settled ? 1 : r;
        const double e = easeOutCubic(q);
        const double y = scene.headlineTop + a + double(i) * lineHeight;
        const double x = scene.centered ? scene.centerX - line.width / 2 : scene.textX;
        const double ownAlpha = scene.textColor.a;
        switch (plan.motion.text) {
        case VideoMotion::TextAnimation::rise: {
            // The opacity runs 1.4 times faster than the rise, so a line is fully visible before
            // it stops moving.
            const double o = easeOutCubic(1.4 * q) * opacity;
            if (o > 0.001)
                fillLine(painter, line, QPointF(x, y + 40 * u * (1 - e)), at(scene.textColor, ownAlpha * o));
            break;
        }
        case VideoMotion::TextAnimation::slide: {
            const double o = easeOutCubic(1.6 * q) * opacity;
            // Odd lines slide in from the right and even lines from the left, starting 120 units
            // away.
            const double side = i % 2 == 1 ? 1 : -1;
            if (o > 0.001)
                fillLine(painter, line, QPointF(x + side * 120 * u * (1 - e), y), at(scene.textColor, ownAlpha * o));
            break;
        }
        case VideoMotion::TextAnimation::zoom: {
            const double o = easeOutCubic(1.8 * q) * opacity;
            // easeOutBack overshoots, so the scale starts at 1.35 and dips past 1 before settling.
            // The pivot is the line's middle, 0.35 line heights above the baseline.
            const double scale = settled ? 1 : 1 + 0.35 * (1 - easeOutBack(q, 1.1));
            const QPointF pivot(x + line.width / 2, y - 0.35 * lineHeight);
            painter.save();
            painter.translate(pivot);
            painter.scale(scale, scale);
            painter.translate(-pivot);
            if (o > 0.001)
                fillLine(painter, line, QPointF(x, y), at(scene.textColor, ownAlpha * o));
            painter.restore();
            break;
        }
        case VideoMotion::TextAnimation::reveal: {
            painter.save();
            // The clip opens from the left as e grows. While unsettled, a 10-unit accent caret
            // rides the revealed edge, fading as 1 − q.
            painter.setClipRect(QRectF(x - 4 * u, y - 1.2 * lineHeight, (line.width + 8 * u) * e, 1.6 * lineHeight),
                                Qt::IntersectClip);
            fillLine(painter, line, QPointF(x, y + 12 * u * (1 - e)), at(scene.textColor, ownAlpha * opacity));
            painter.restore();
            if (!settled)
                painter.fillRect(QRectF(x + e * line.width, y - 0.85 * lineHeight, 10 * u, lineHeight),
                                 at(plan.accent, (1 - q) * opacity));
            break;
        }
        case VideoMotion::TextAnimation::typewriter: {
            // The clip's right edge is the caret position after the characters shown so far; past
            // the last caret it falls back to the line width. Once settled it is the full width
            // plus 8 units.
            const int shown = int(std::floor(line.characters * q));
            double edge = line.width + 8 * u;
            if (!settled)
                edge = shown < line.carets.size() ? line.carets[shown] : line.width;
            painter.save();
            painter.setClipRect(QRectF(x - 4 * u, y - 1.2 * lineHeight, std::max(4 * u + edge, 0.0), 1.6 * lineHeight),
                                Qt::IntersectClip);
            fillLine(painter, line, QPointF(x, y), at(scene.textColor, ownAlpha * opacity));
            painter.restore();
            const bool lastSettled = i == n - 1 && settled;
            // After the last line settles, the cursor blinks with sin(10 tau), a period of about
            // 0.63 s, for 0.6 s more.
            const bool cursor = !settled || (lastSettled && std::sin(10 * tau) > 0 && tau < start + length + 0.6);
            if (cursor)
                painter.fillRect(QRectF(x + edge + 6 * u, y - 0.78 * lineHeight, 7 * u, 0.82 * lineHeight),
                                 at(plan.accent, std::min(opacity, 1.0)));
            break;
        }
        }
    }
    // The reported end is the last line's start, plus 0.7 stagger for typewriter, not the end of
    // its animation. With n = 3, k = 1, typewriter and a start of 0.3775, that gives 0.3775 + 1.2
    // + 0.42 = 1.9975.
    double end = headlineStart + delay * double(std::max<qsizetype>(n - 1, 0));
    if (typewriter)
        end += 0.7 * stagger;
    *headlineEnd = end;
}

} // namespace

double sceneTempo(double duration, VideoMotion::Pace pace)
{
    double k = std::clamp((duration - 0.45) / 1.6, 0.55, 1.0);
    switch (pace) {
    case VideoMotion::Pace::calm:
        k *= 1.3;
        break;
    case VideoMotion::Pace::balanced:
        break;
    case VideoMotion::Pace::punchy:
        k *= 0.68;
        break;
    }
    return std::clamp(k, 0.4, 1.3);
}

void drawSceneContent(QPainter &painter, const RenderPlan &plan, const SceneLayout &scene, double tau, double duration)
{
    const double u = plan.unit;
    const double w = plan.size.width();
    const double h = plan.size.height();
    const double k = sceneTempo(duration, plan.motion.pace);
    // Everything leaves over the scene's last 0.35 s, and nothing is drawn once opacity is gone.
    const double exit = easeInOutCubic(progressBetween(tau, duration - 0.35, 0.35));
    const double opacity = 1 - exit;
    if (opacity <= 0.001)
        return;
    painter.save();
    switch (plan.motion.transition) {
    case VideoMotion::Transition::lift:
        painter.translate(0, -70 * u * exit);
        break;
    case VideoMotion::Transition::fade:
        break;
    case VideoMotion::Transition::push: {
        const double in = progressBetween(tau, 0, 0.4 * k + 0.35);
        // Push enters from 90 units right, with the shift decaying as the cube of what remains,
        // and leaves 18% of the width to the left.
        painter.translate(-0.18 * w * exit + 90 * u * std::pow(1 - in, 3), 0);
        break;
    }
    case VideoMotion::Transition::zoom: {
        // Zoom grows the content about the frame's centre, up to 1.14 at the end.
        const double s = 1 + 0.14 * exit;
        painter.translate(w / 2, h / 2);
        painter.scale(s, s);
        painter.translate(-w / 2, -h / 2);
        break;
    }
    }

    if (scene.device)
        drawDeviceScene(painter, plan, *scene.device, tau, duration, 0.4175, opacity);

    const double e = easeOutCubic(progressBetween(tau, 0.2975, 0.55 * k));
    if (opacity * e > 0.001) {
        const double x = scene.centered ? scene.centerX - scene.eyebrowWidth() / 2 : scene.textX;
        fillLine(painter, scene.eyebrow, QPointF(x, scene.eyebrowTop + scene.eyebrowAscent + 20 * u * (1 - e)),
                 timesOwnAlpha(scene.eyebrowColor, opacity * e));
    }

    double headlineStart = 0.3775;
    if (scene.stat) {
        drawStatScene(painter, plan, *scene.stat, scene.centerX, tau, 0.3475, k, opacity);
        // A stat pushes the headline back to 0.2975 + 0.45k, after the stat's own entrance.
        headlineStart = 0.2975 + 0.45 * k;
    }
    double headlineEnd = headlineStart;
    drawSceneHeadline(painter, plan, scene, tau, k, opacity, headlineStart, &headlineEnd);

    // The accent bar grows from 0.22k after the headline end over 0.65k. Capping the x radius at
    // half the width keeps a short bar a pill.
    const double b = easeInOutCubic(progressBetween(tau, headlineEnd + 0.22 * k, 0.65 * k));
    if (b > 0.001) {
        const double width = b * scene.barWidth;
        const double x = scene.centered ? scene.centerX - width / 2 : scene.textX;
        QPainterPath bar;
        bar.addRoundedRect(QRectF(x, scene.barY, width, scene.barHeight), std::min(width / 2, scene.barHeight / 2),
                           scene.barHeight / 2);
        painter.fillPath(bar, at(plan.accent, std::min(opacity, 1.0)));
    }

    const VideoTextBlock &subtext = scene.subtext;
    if (subtext.lineCount() > 0) {
        // The subtext follows 0.38k after the headline end, rising 22 units, at 82% of the scene's
        // opacity.
        const double c = easeOutCubic(progressBetween(tau, headlineEnd + 0.38 * k, 0.7 * k));
        const double o = opacity * c * 0.82;
        if (o > 0.001) {
            const QColor color = at(scene.textColor, scene.textColor.a * o);
            for (qsizetype j = 0; j < subtext.lineCount(); ++j) {
                const VideoTextLine &line = subtext.lines[j];
                const double x = scene.centered ? scene.centerX - line.width / 2 : scene.textX;
                fillLine(
                    painter, line,
                    QPointF(x, scene.subtextTop + subtext.ascent + double(j) * subtext.lineHeight + 22 * u * (1 - c)),
                    color);
            }
        }
    }
    painter.restore();
}

void drawDeviceScene(QPainter &painter, const RenderPlan &plan, const DeviceSceneLayout &device, double tau,
                     double duration, double delay, double opacity)
{
    // Over 1.05 s from the delay, springEase drives the device from 78% to full size, 30% of the
    // frame height lower, and −0.075 rad of tilt toward rest. A cosine zoom of up to 2.5% spans
    // the whole scene.
    const double e = progressBetween(tau, delay, 1.05);
    const double o = easeOutCubic(2.6 * e) * opacity;
    if (o <= 0.001)
        return;
    const double sigma = springEase(e);
    const QRectF frame = device.geometry.frame;
    const QPointF center = frame.center();
    const double zoom = 1 + 0.025 * (1 - std::cos(M_PI * std::clamp(tau / std::max(duration, 0.001), 0.0, 1.0))) / 2;
    const double scale = (0.78 + 0.22 * sigma) * zoom;
    const double drop = 0.3 * plan.size.height() * (1 - sigma);
    const double tilt = -0.075 * (1 - sigma);

    // The glow is brighter on dark backgrounds. It sits 0.4 of the drop below the centre, the
    // shadow 0.55 and the body the full drop, so the three separate while the device rises.
    const double g = (plan.isDarkBackground ? 0.34 : 0.2) * o;
    if (g > 0.001) {
        const double radius = (0.75 + 0.25 * std::min(sigma, 1.0)) * device.glowRadius;
        if (radius > 0)
            fillRadialGradient(painter, glowStops(plan.accent, std::min(g, 1.0)),
                               QPointF(center.x(), center.y() + 0.4 * drop), radius, false);
    }

    if (!device.shadow.isNull()) {
        painter.save();
        multiplyOpacity(painter, std::clamp(0.75 * sigma + 0.25, 0.0, 1.0) * o);
        const double s = (1 + 0.14 * std::max(1 - sigma, 0.0)) * scale;
        painter.translate(center.x(), center.y() + 0.55 * drop);
        painter.scale(s, s);
        painter.translate(-center);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(device.shadowRect, device.shadow);
        painter.restore();
    }

    // The screen content's motion starts 0.95 s after the delay and spans the rest of the scene
    // less 0.105 s, but at least 0.6 s, with a cosine ease.
    const double v = [&] {
        const double start = delay + 0.95;
        const double span = std::max(duration - start - 0.105, 0.6);
        return (1 - std::cos(M_PI * progressBetween(tau, start, span))) / 2;
    }();
    const auto body = [&](QPainter &p) {
        if (device.geometry.kind == RenderDeviceKind::phone)
            drawPhoneBezel(p, device.geometry, device.theme);
        else
            drawDesktopChrome(p, device.geometry, device.theme);
        const QRectF screen = device.geometry.screen;
        p.save();
        p.setClipPath(device.geometry.screenPath(), Qt::IntersectClip);
        p.fillRect(screen, timesOwnAlpha(device.theme.screenBackground, 1));
        const QImage &content = device.content;
        if (!content.isNull() && content.width() >= 1 && content.height() >= 1) {
            // The content is cover-fitted to the screen, centred across and pinned to the top.
            const double f = std::max(screen.width() / content.width(), screen.height() / content.height());
            QSizeF size(content.width() * f, content.height() * f);
            QPointF origin(screen.left() + (screen.width() - size.width()) / 2, screen.top());
            if (device.scrollDistance > 0) {
                origin.ry() -= v * device.scrollDistance;
            } else {
                const bool phone = device.geometry.kind == RenderDeviceKind::phone;
                // Without a scroll the content zooms about a point on the screen's top edge: a
                // phone by 8% about its middle, a desktop by 14% with the point moving from 10% to
                // 60% across.
                const double zeta = 1 + (phone ? 0.08 : 0.14) * v;
                const double fx = phone ? 0.5 : 0.1 + 0.5 * v;
                const QPointF focus(screen.left() + screen.width() * fx, screen.top());
                if (zeta != 1) {
                    origin = focus + zeta * (origin - focus);
                    size *= zeta;
                }
            }
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(QRectF(origin, size), content);
        }
        p.restore();
        drawDeviceOverlay(p, device.geometry, device.theme);
    };
    painter.save();
    painter.translate(center.x(), center.y() + drop);
    painter.rotate(tilt * 180 / M_PI);
    painter.scale(scale, scale);
    painter.translate(-center);
    // A device still fading is drawn through drawInLayer; at full opacity its body goes straight
    // onto the painter.
    if (o < 0.999)
        drawInLayer(painter, o, body);
    else
        body(painter);
    painter.restore();
}

void drawStatScene(QPainter &painter, const RenderPlan &plan, const StatSceneLayout &stat, double centerX, double tau,
                   double delay, double tempo, double opacity)
{
    const double f = tau - delay;
    const double alpha = easeOutCubic(2 * f) * opacity;
    if (alpha <= 0.001)
        return;
    const double count = 1.35 * tempo;
    QString text;
    double pop = 1;
    // A countable value counts up with easeOutQuart over 1.35 × tempo and pops from 90%. Any other
    // value shows its original text and pops from 72%.
    if (stat.value.isAnimatable) {
        text = stat.value.countUpText(easeOutQuart(progressBetween(tau, delay, count)));
        pop = 0.9 + 0.1 * easeOutBack(progressBetween(tau, delay, 0.7), 1.4);
    } else {
        text = stat.value.original;
        pop = 0.72 + 0.28 * easeOutBack(progressBetween(tau, delay, 0.8), 1.4);
    }
    // Shaped here, in the drawing thread, from this thread's own copy of the font.
    const RenderTextLine line = makeTabularTextLine(text, stat.font, stat.kern);
    const double width = line.width;
    // A single bump peaking near the end of the count, which brightens both glows. Breath is a
    // slow ±10% swell.
    const double pulse = std::sin(M_PI * progressBetween(tau, count + delay - 0.25, 0.7));
    const double breath = 0.9 + 0.1 * std::sin(2.4 * tau);
    const double middle = stat.top + stat.height / 2;

    const double g = (breath + 0.45 * pulse) * (plan.isDarkBackground ? 0.36 : 0.22) * alpha;
    if (g > 0.001) {
        const double radius = std::max(1.3 * stat.height, 0.68 * stat.finalWidth);
        if (radius > 0) {
            painter.save();
            painter.translate(centerX, middle);
            // Squashing by 0.6 vertically turns the round glow into an ellipse around the figure.
            painter.scale(1, 0.6);
            fillRadialGradient(painter, glowStops(plan.accent, std::min(g, 1.0)), QPointF(0, 0), radius, false);
            painter.restore();
        }
    }

    painter.save();
    painter.translate(centerX, middle);
    painter.scale(pop, pop);
    painter.translate(-centerX, -middle);
    const QPointF origin(centerX - width / 2, stat.top + stat.ascent);
    QPainterPath outline = glyphOutlinePath(line);
    outline.translate(origin);
    const RenderShadow glow{QPointF(0, 0), 0.22 * stat.height * pop, at(plan.accent, (0.5 + 0.3 * pulse) * alpha)};
    const QRectF bounds = outline.isEmpty() ? QRectF() : outline.boundingRect();
    // The accent glow is drawn as a shadow of the outline filled in the bottom colour. The 3-stop
    // gradient, with its middle 40% of the way from top to bottom, is then laid inside the outline
    // over the figure's height.
    if (!bounds.isEmpty())
        drawWithShadow(painter, glow, bounds.adjusted(-2, -2, 2, 2),
                       [&](QPainter &p) { p.fillPath(outline, timesOwnAlpha(stat.bottomColor, alpha)); });
    if (!outline.isEmpty()) {
        const RenderColor top = stat.topColor;
        const RenderColor bottom = stat.bottomColor;
        const RenderColor mid{top.r + 0.4 * (bottom.r - top.r), top.g + 0.4 * (bottom.g - top.g),
                              top.b + 0.4 * (bottom.b - top.b), top.a + 0.4 * (bottom.a - top.a)};
        const auto scaled = [&](const RenderColor &c) { return c.withAlpha(std::clamp(c.a * alpha, 0.0, 1.0)); };
        if (const auto stops = makeGradient({scaled(top), scaled(mid), scaled(bottom)}, {0, 0.5, 1})) {
            painter.save();
            painter.setClipPath(outline, Qt::IntersectClip);
            fillLinearGradient(painter, *stops, QPointF(0, stat.top), QPointF(0, stat.top + stat.height), true, true);
            painter.restore();
        }
    }
    painter.restore();
}

void drawVideoFrame(QPainter &painter, const RenderPlan &plan, double t)
{
    const Timeline &timeline = plan.timeline;
    // t is clamped to 0…total before anything uses it.
    t = std::max(std::min(t, timeline.total), 0.0);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

    QList<FramePhoto> photos;
    const qsizetype count = std::min(plan.scenes.size(), timeline.sceneStarts.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (plan.scenes[i].image.isNull() || !frameSceneOnScreen(timeline, i, t))
            continue;
        const double tau = t - timeline.sceneStarts[i];
        const double d = timeline.sceneDurations[i];
        // Photos fade in over 0.35 s. They fade out only when the next scene has no photo, so
        // consecutive photos cross over, the later one fading in on top.
        const double fadeIn = easeInOutCubic(tau / 0.35);
        const bool nextHasPhoto = i + 1 < count && !plan.scenes[i + 1].image.isNull();
        const double fadeOut = nextHasPhoto ? 0 : easeInOutCubic(progressBetween(tau, d - 0.35, 0.35));
        const double opacity = fadeIn * (1 - fadeOut);
        if (opacity > 0.001)
            photos.append({i, tau, d, opacity});
    }
    const bool covered = std::any_of(photos.cbegin(), photos.cend(),
                                     [](const FramePhoto &p) { return p.opacity >= 0.999; });
    // A photo at full opacity hides the backdrop, so the backdrop is skipped.
    if (!covered)
        drawBackdrop(painter, plan, t);
    for (const FramePhoto &photo : photos)
        drawFramePhoto(painter, plan, photo);

    if (t < 1.6)
        drawIntro(painter, plan, t);
    drawWatermarkAndProgress(painter, plan, t, false);
    for (qsizetype i = 0; i < count; ++i) {
        if (frameSceneOnScreen(timeline, i, t))
            drawSceneContent(painter, plan, plan.scenes[i], t - timeline.sceneStarts[i], timeline.sceneDurations[i]);
    }
    if (t >= timeline.outroStart)
        drawOutro(painter, plan, t - timeline.outroStart);
    drawWatermarkAndProgress(painter, plan, t, true);
    painter.restore();
}

QImage renderVideoFrame(const RenderPlan &plan, double t)
{
    QImage image = makeRenderBitmap(plan.size.toSize());
    if (image.isNull())
        return {};
    // Drawing works from the plan's worker copy rather than the caller's plan. A null bitmap
    // yields an empty image.
    const RenderPlan own = plan.workerCopy();
    QPainter painter(&image);
    drawVideoFrame(painter, own, t);
    painter.end();
    return image;
}

} // namespace vesko
