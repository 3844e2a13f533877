/*
 * Draws device frames, either a desktop window or a phone, around screenshot content, sizing every
 * part as a fraction of the frame width so the kit scales with the canvas. RenderDeviceGeometry
 * derives the screen rectangle and radii from the frame once, and every draw function only reads
 * it, wrapping each clip it sets in save and restore. Layers paint over one another: body and
 * shadows first, then desktop chrome or phone bezel, then the screen content, and the overlay
 * last. makeDeviceShadow renders the same two shadows into a reusable image instead of drawing
 * them live.
 */
#include "render/visual/RenderDevice.h"

#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderGradient.h"
#include "render/visual/RenderText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

// Black here and white below clamp their alpha to 0–1, so scaled alphas such as 0.6 × opacity stay
// valid.
QColor black(double alpha)
{
    return RenderColor{0, 0, 0, std::clamp(alpha, 0.0, 1.0)}.toQColor();
}

QColor white(double alpha)
{
    return RenderColor{1, 1, 1, std::clamp(alpha, 0.0, 1.0)}.toQColor();
}

void strokePath(QPainter &painter, const QPainterPath &path, const QColor &color, double width)
{
    // Miter joins keep the corners where straight segments meet sharp rather than bevelled.
    QPen pen(color, width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(path, pen);
}

} // namespace

QPainterPath clampedRoundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    // The radius is limited to half the shorter side so opposite arcs never overlap; a 100 × 40
    // rect asked for radius 30 gets 20, and a zero or negative radius gives a plain rectangle.
    const double r = std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2));
    if (r > 0)
        path.addRoundedRect(rect, r, r);
    else
        path.addRect(rect);
    return path;
}

RenderDeviceGeometry::RenderDeviceGeometry(RenderDeviceKind kind, const QRectF &frame)
    : kind(kind)
    , frame(frame)
{
    const double w = frame.width();
    const double h = frame.height();
    // Phone: the corner radius and an even bezel are fractions of the width; a 400-wide frame gets
    // radius 66 and bezel 14.4, so the screen is inset 14.4 on every side with radius 51.6.
    if (kind == RenderDeviceKind::phone) {
        cornerRadius = 0.165 * w;
        const double bezel = 0.036 * w;
        screen = frame.adjusted(bezel, bezel, -bezel, -bezel);
        screenRadius = std::max(0.0, cornerRadius - bezel);
        titleBarHeight = 0;
    } else {
        // Desktop: the title bar and corner radius scale with width but never fall below 20 and 8;
        // width 1000 gives a 42 bar and radius 16, and the screen keeps the full width below the
        // bar with at least 1 of height.
        titleBarHeight = std::max(0.042 * w, 20.0);
        cornerRadius = std::max(0.016 * w, 8.0);
        screen = QRectF(frame.left(), frame.top() + titleBarHeight, w, std::max(h - titleBarHeight, 1.0));
        screenRadius = cornerRadius;
    }
}

QPainterPath RenderDeviceGeometry::screenPath() const
{
    const QRectF s = screen;
    const double half = std::min(s.width(), s.height()) * 0.5;
    if (kind == RenderDeviceKind::phone)
        return clampedRoundedRect(s, std::max(std::min(half, screenRadius), 0.0));
    // A desktop screen meets the title bar with square top corners, so the path is built by hand:
    // straight across the top, then arcs of radius rb only at the bottom right and bottom left.
    const double rb = std::max(std::min(half, screenRadius), 0.0);
    QPainterPath path;
    path.moveTo(s.topLeft());
    path.lineTo(s.topRight());
    path.lineTo(s.right(), s.bottom() - rb);
    path.arcTo(QRectF(s.right() - 2 * rb, s.bottom() - 2 * rb, 2 * rb, 2 * rb), 0, -90);
    path.lineTo(s.left() + rb, s.bottom());
    path.arcTo(QRectF(s.left(), s.bottom() - 2 * rb, 2 * rb, 2 * rb), -90, -90);
    path.closeSubpath();
    return path;
}

void drawDeviceBody(QPainter &painter, const RenderDeviceGeometry &geometry, bool isDark, double opacity)
{
    const double w = geometry.frame.width();
    const QPainterPath body = clampedRoundedRect(geometry.frame, geometry.cornerRadius);
    // Opacity scales both the silhouette fill and the shadow alphas, so a fading device loses its
    // shadow along with it.
    const double o = std::clamp(opacity, 0.0, 1.0);
    // Wide soft shadow, then a tight contact shadow.
    drawWithShadow(painter, {QPointF(0, -0.06 * w), 0.13 * w, black((isDark ? 0.6 : 0.26) * o)}, geometry.frame,
                   [&](QPainter &p) { p.fillPath(body, black(o)); });
    drawWithShadow(painter, {QPointF(0, -0.012 * w), 0.025 * w, black((isDark ? 0.45 : 0.16) * o)}, geometry.frame,
                   [&](QPainter &p) { p.fillPath(body, black(o)); });
}

RenderDeviceShadow makeDeviceShadow(const RenderDeviceGeometry &geometry, bool isDark)
{
    const double w = geometry.frame.width();
    const double h = geometry.frame.height();
    const double blur = 0.13 * w;
    const double drop = 0.06 * w;
    // The padding leaves room for the blurred edge (1.6 × blur) plus the drop so the shadow is not
    // cut off; width 400 gives blur 52, drop 24 and pad 107.2.
    const double pad = 1.6 * blur + drop;
    // Rounds a side up to whole pixels, with 1 as the smallest result.
    const auto side = [](double v) {
        const int n = int(std::ceil(v));
        return n < 2 ? 1 : n;
    };
    QImage image = makeRenderBitmap(QSize(side(w + 2 * pad), side(h + 2 * pad)));
    if (image.isNull())
        return {};
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The image is drawn upright (y down): the shape sits at (pad, pad) and its shadows fall below it.
        const QRectF shape(pad, pad, w, h);
        const QPainterPath body = clampedRoundedRect(shape, geometry.cornerRadius);
        // Each layer is painted into its own transparent bitmap and blurred before compositing, so
        // only the shadow reaches the image and the shape itself is never drawn.
        const auto shadowOnly = [&](double alpha, double dy, double layerBlur) {
            QImage mask = makeRenderBitmap(image.size());
            {
                QPainter mp(&mask);
                mp.setRenderHint(QPainter::Antialiasing);
                mp.fillPath(body.translated(0, dy), black(alpha));
            }
            painter.drawImage(QPointF(0, 0), blurredImage(mask, shadowSigma(layerBlur)));
        };
        shadowOnly(isDark ? 0.62 : 0.28, drop, blur);
        shadowOnly(isDark ? 0.4 : 0.14, 0.012 * w, 0.025 * w);
    }
    // The rect places the image relative to the frame's origin: it starts pad up and left of the
    // frame and is larger by pad on every side.
    return {image, QRectF(-pad, -pad, w + 2 * pad, h + 2 * pad)};
}

void drawDesktopChrome(QPainter &painter, const RenderDeviceGeometry &geometry, const RenderDeviceTheme &theme)
{
    const QRectF f = geometry.frame;
    const double w = f.width();
    const double t = geometry.titleBarHeight;
    // Grey level of the lock and label: white on dark themes, black on light ones.
    const double g = theme.isDark ? 1 : 0;

    painter.save();
    // Everything up to the matching restore is clipped to the rounded window, so the title bar
    // gradient and screen fill do not spill past its corners.
    painter.setClipPath(clampedRoundedRect(f, geometry.cornerRadius), Qt::IntersectClip);
    const RenderColor top = theme.isDark ? RenderColor{0.2, 0.2, 0.23, 1} : RenderColor{0.965, 0.965, 0.975, 1};
    const RenderColor bottom = theme.isDark ? RenderColor{0.155, 0.155, 0.18, 1} : RenderColor{0.925, 0.925, 0.94, 1};
    if (const auto stops = makeGradient({top, bottom}, {0, 1})) {
        painter.save();
        // A nested clip limits the vertical gradient to the title bar band.
        painter.setClipRect(QRectF(f.left(), f.top(), w, t), Qt::IntersectClip);
        fillLinearGradient(painter, *stops, QPointF(0, f.top()), QPointF(0, f.top() + t), false, false);
        painter.restore();
    }
    painter.fillRect(geometry.screen, theme.screenBackground.toQColor());
    painter.restore();

    // Window buttons.
    const double r = 0.125 * t;
    // Button radius is one eighth of the bar height, centres are 3.3 radii apart starting 0.52 bar
    // heights from the left, and each gets a faint stroke just inside its edge.
    const RenderColor buttons[] = {{1.0, 0.373, 0.341, 1}, {0.996, 0.737, 0.18, 1}, {0.157, 0.784, 0.251, 1}};
    for (int k = 0; k < 3; ++k) {
        const QPointF centre(f.left() + 0.52 * t + k * 3.3 * r, f.top() + t / 2);
        QPainterPath circle;
        circle.addEllipse(centre, r, r);
        painter.fillPath(circle, buttons[k].toQColor());
        QPainterPath inset;
        inset.addEllipse(centre, r - 0.04 * r, r - 0.04 * r);
        strokePath(painter, inset, black(0.12), std::max(0.08 * r, 0.5));
    }

    // Address field.
    const double h = 0.56 * t;
    // The field takes 40% of the width but narrows to leave three bar heights on either side; w
    // 1000 and t 42 give min(748, 400) = 400.
    const double fieldWidth = std::min(w - 6 * t, 0.4 * w);
    const QRectF field(f.center().x() - fieldWidth / 2, f.top() + (t - h) / 2, fieldWidth, h);
    const QPainterPath fieldPath = clampedRoundedRect(field, 0.32 * h);
    if (theme.isDark) {
        painter.fillPath(fieldPath, black(0.28));
    } else {
        painter.fillPath(fieldPath, white(1));
        strokePath(painter, fieldPath, black(0.07), std::max(0.02 * t, 0.5));
    }
    const QColor fieldColor = RenderColor{g, g, g, theme.isDark ? 0.62 : 0.55}.toQColor();

    // Label, shrunk to the room left beside the lock.
    const QString label = theme.label.trimmed();
    double size = 0.48 * h;
    QFont font = systemFont(size, QFont::Medium);
    const double available = fieldWidth - 2 * h;
    RenderTextLine line = makeTextLine(label, font, 0);
    // A label too wide for the room beside the lock is first scaled in proportion with 1% to
    // spare, then shrunk by 3% up to three more times while it still overflows; the width check
    // before it avoids dividing by zero.
    if (line.width > available && line.width > 0) {
        size = size * available / line.width * 0.99;
        font = systemFont(size, QFont::Medium);
        line = makeTextLine(label, font, 0);
        for (int step = 0; step < 3 && line.width > available; ++step) {
            size *= 0.97;
            font = systemFont(size, QFont::Medium);
            line = makeTextLine(label, font, 0);
        }
    }

    // Lock and label as one centred group.
    const double lw = 0.3 * h;
    const double gap = 0.22 * h;
    // Lock and label are centred as one group; an empty label leaves just the lock, with no gap.
    const double group = lw + (label.isEmpty() ? 0 : gap + line.width);
    const QRectF lockBody(field.center().x() - group / 2, field.center().y() - 0.06 * h, lw, 0.26 * h);
    painter.fillPath(clampedRoundedRect(lockBody, 0.14 * lw), fieldColor);
    QPainterPath shackle;
    const double sr = 0.3 * lw;
    const QPointF shackleCentre(lockBody.center().x(), lockBody.top());
    // The shackle is the upper half circle of radius sr centred on the top edge of the lock body.
    shackle.arcMoveTo(QRectF(shackleCentre.x() - sr, shackleCentre.y() - sr, 2 * sr, 2 * sr), 180);
    shackle.arcTo(QRectF(shackleCentre.x() - sr, shackleCentre.y() - sr, 2 * sr, 2 * sr), 180, -180);
    QPen pen(fieldColor, std::max(0.16 * lw, 0.8));
    painter.strokePath(shackle, pen);
    if (!label.isEmpty()) {
        // Placing the baseline half a cap height below the field's centre line centres the
        // capitals vertically.
        const double baseline = field.center().y() + fontMetrics(font).capHeight / 2;
        drawTextLine(painter, line, QPointF(lockBody.left() + lw + gap, baseline), fieldColor);
    }
}

void drawPhoneBezel(QPainter &painter, const RenderDeviceGeometry &geometry, const RenderDeviceTheme &theme)
{
    const QRectF f = geometry.frame;
    const double w = f.width();
    const double h = f.height();
    // Each side button sticks out three quarters of bw past the frame edge; they are drawn before
    // the body so the body covers the rest of them.
    const double bw = 0.014 * w;
    const bool dark = theme.isDark;
    const RenderColor button = dark ? RenderColor{0.198, 0.198, 0.222, 1} : RenderColor{0.692, 0.682, 0.668, 1};
    const RenderColor a = dark ? RenderColor{0.38, 0.38, 0.42, 1} : RenderColor{0.9, 0.89, 0.87, 1};
    const RenderColor b = dark ? RenderColor{0.13, 0.13, 0.15, 1} : RenderColor{0.62, 0.61, 0.6, 1};
    const RenderColor c = dark ? RenderColor{0.3, 0.3, 0.33, 1} : RenderColor{0.8, 0.79, 0.77, 1};

    const QRectF buttons[] = {
        {f.left() - 0.75 * bw, f.top() + 0.175 * h, bw, 0.045 * h},
        {f.left() - 0.75 * bw, f.top() + 0.25 * h, bw, 0.075 * h},
        {f.left() - 0.75 * bw, f.top() + 0.34 * h, bw, 0.075 * h},
        {f.right() - 0.25 * bw, f.top() + 0.27 * h, bw, 0.115 * h},
    };
    for (const QRectF &r : buttons)
        painter.fillPath(clampedRoundedRect(r, 0.45 * bw), button.toQColor());

    const QPainterPath body = clampedRoundedRect(f, geometry.cornerRadius);
    // Five stops a, b, c, b, a along the diagonal give a symmetric sheen; when makeGradient
    // returns no stops this fill is skipped.
    if (const auto stops = makeGradient({a, b, c, b, a}, {0, 0.22, 0.5, 0.78, 1})) {
        painter.save();
        painter.setClipPath(body, Qt::IntersectClip);
        fillLinearGradient(painter, *stops, f.topLeft(), f.bottomRight(), false, false);
        painter.restore();
    }
    const double inset = 0.011 * w;
    // The near-black band is the body inset by 1.1% of the width with its radius shrunk by the
    // same amount, leaving a thin metal rim showing.
    painter.fillPath(clampedRoundedRect(f.adjusted(inset, inset, -inset, -inset), geometry.cornerRadius - inset),
                     RenderColor{0.02, 0.02, 0.025, 1}.toQColor());
    strokePath(painter, body, white(dark ? 0.22 : 0.45), std::max(0.004 * w, 1.0));
}

void drawDeviceOverlay(QPainter &painter, const RenderDeviceGeometry &geometry, const RenderDeviceTheme &theme)
{
    const QRectF f = geometry.frame;
    const QRectF s = geometry.screen;
    const double w = f.width();
    if (geometry.kind == RenderDeviceKind::desktop) {
        // The desktop overlay is a hairline at least 1 pixel thick just above the screen's top
        // edge plus the window outline; the rest of the function is phone only.
        const double lt = std::max(0.0008 * w, 1.0);
        painter.fillRect(QRectF(f.left(), s.top() - lt, w, lt), black(theme.isDark ? 0.35 : 0.08));
        strokePath(painter, clampedRoundedRect(f, geometry.cornerRadius), theme.isDark ? white(0.14) : black(0.12),
                   std::max(0.0012 * w, 1.0));
        return;
    }
    const double sw = s.width();
    const double sh = s.height();
    // The glare is white fading from 10% alpha to 0 between the screen's top left and a point 55%
    // across and 35% down, clipped to the screen.
    if (const auto stops = makeGradient({{1, 1, 1, 0.1}, {1, 1, 1, 0}}, {0, 1})) {
        painter.save();
        painter.setClipPath(geometry.screenPath(), Qt::IntersectClip);
        fillLinearGradient(painter, *stops, s.topLeft(), QPointF(s.left() + 0.55 * sw, s.top() + 0.35 * sh), false,
                           false);
        painter.restore();
    }
    const double ih = 0.09 * sw;
    // The camera island is a pill 31% of the screen width wide and 9% of it high, centred and set
    // 3.2% of the width below the top, with a lens and an offset highlight at its right end.
    const QRectF island(s.center().x() - 0.155 * sw, s.top() + 0.032 * sw, 0.31 * sw, ih);
    painter.fillPath(clampedRoundedRect(island, ih / 2), black(1));
    const double d = 0.36 * ih;
    const QPointF lens(island.right() - ih / 2, island.center().y());
    const QRectF lensRect(lens.x() - d / 2, lens.y() - d / 2, d, d);
    QPainterPath lensPath;
    lensPath.addEllipse(lensRect);
    painter.fillPath(lensPath, RenderColor{0.09, 0.09, 0.16, 1}.toQColor());
    QPainterPath highlight;
    highlight.addEllipse(lensRect.adjusted(0.3 * d, 0.3 * d, -0.3 * d, -0.3 * d).translated(-0.08 * d, -0.08 * d));
    painter.fillPath(highlight, RenderColor{0.25, 0.3, 0.55, 0.5}.toQColor());
}

void drawDeviceScreen(QPainter &painter, const RenderDeviceGeometry &geometry, const RenderDeviceTheme &theme,
                      const QImage &image)
{
    const QRectF s = geometry.screen;
    painter.save();
    painter.setClipPath(geometry.screenPath(), Qt::IntersectClip);
    painter.fillRect(s, theme.screenBackground.toQColor());
    // An empty image leaves only the background fill.
    if (image.width() > 0 && image.height() > 0) {
        // Taking the larger scale makes the image cover the whole screen, and the clip cuts the
        // overflow; a 1000 × 2000 image in a 400 × 600 screen scales by max(0.4, 0.3) = 0.4 to 400
        // × 800, losing its bottom 200.
        const double scale = std::max(s.width() / image.width(), s.height() / image.height());
        const QSizeF drawn(image.width() * scale, image.height() * scale);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(s.left() + (s.width() - drawn.width()) / 2, s.top(), drawn.width(), drawn.height()),
                          image);
    }
    painter.restore();
}

} // namespace vesko
