// The two product templates: lockup, words and a device mock-up (desktop window or phone) showing the brand's
// screenshot or a made-up screen, with the stat in a floating chip. Side by side in the wide formats, stacked in
// the tall ones.
#include "render/visual/DeviceScene.h"
#include "render/visual/TemplateDrawers.h"
#include "render/visual/TemplateShared.h"

#include <QPainter>

#include <algorithm>

namespace vesko {

namespace {

// Sizes for the stacked layout, in field order. `reserve` is the fraction of H held back for the
// device while fitting the text. `bottom` is the line the device's bottom may reach. The desktop
// presets leave `deviceHeight` at 0, and it is filled in from the width.
struct StackedSizes {
    double top, lockup, lockupGap, deviceWidth, deviceHeight, bottom, gap, reserve;
    double headline, subtext, eyebrow, cta;
    int headlineLines, subtextLines;
    double chip;
};

double desktopHeight(const VisualCanvas &canvas, double w)
{
    const double aspect = canvas.screenshot.isNull()
                              ? 0.625
                              : double(canvas.screenshot.height()) / std::max(canvas.screenshot.width(), 1);
    return std::max(0.042 * w, 20.0) + std::clamp(aspect, 0.45, 0.8) * w;
}

VisualStackSpec specOf(const VisualContent &content, double headline, double subtext, double eyebrow, double cta,
                       double width, int headlineLines, int subtextLines, VisualAlign align)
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
    spec.headlineLines = headlineLines;
    spec.subtextLines = subtextLines;
    spec.align = align;
    return spec;
}

// The lockup comes first, then the text fitted above the device's reserved room, then the device
// centred below it. Rings are drawn behind a phone, and the stat chip goes on top.
void drawStacked(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content, RenderDeviceKind kind,
                 const StackedSizes &z)
{
    const double W = canvas.width();
    const double H = canvas.height();
    double y = z.top;
    if (canvas.hasLockup) {
        drawLockup(canvas, painter, QPointF((W - lockupWidth(canvas, z.lockup)) / 2, y), z.lockup);
        y += z.lockup + z.lockupGap;
    }
    // Text room is H less the smaller of `reserve` × H and the device height, the gap and the
    // current y, but never under 80. With H 1350 and `reserve` 0.42, 567 is reserved for any
    // device taller than that.
    const double available = std::max(H - std::min(z.reserve * H, z.deviceHeight) - z.gap - y, 80.0);
    const VisualStack stack = fitStack(canvas,
                                       specOf(content, z.headline, z.subtext, z.eyebrow, z.cta, W - 2 * canvas.margin,
                                              z.headlineLines, z.subtextLines, VisualAlign::center),
                                       available);
    const double total = stack.totalHeight();
    double deviceTop = y + total + z.gap;
    // When the device ends above `bottom`, 40 % of the spare space moves both the text and the
    // device down.
    if (z.bottom >= deviceTop + z.deviceHeight) {
        const double d = (z.bottom - deviceTop - z.deviceHeight) * 0.4;
        y += d;
        deviceTop += d;
    }
    const QRectF frame((W - z.deviceWidth) / 2, deviceTop, z.deviceWidth, z.deviceHeight);
    if (kind == RenderDeviceKind::phone) {
        // The rings are centred on the middle of the phone's visible part, since the frame may run
        // past the bottom.
        const double visibleMiddle = frame.top() + std::min(H - frame.top(), frame.height()) / 2;
        drawRings(canvas, painter, {0.78 * frame.width(), 1.1 * frame.width(), 1.42 * frame.width()},
                  QPointF(frame.center().x(), visibleMiddle));
    }
    drawStack(canvas, painter, stack, W / 2, y);
    drawDeviceScene(canvas, painter, kind, frame);

    if (content.stat.isEmpty())
        return;
    const QSizeF chip = statChipSize(canvas, content.stat, z.chip);
    QPointF at;
    // On a desktop the chip hangs 26 px past the frame's left edge, at no less than 24 px from the
    // canvas. Vertically it sits at 55 % of the visible frame, kept between top + 40 and the
    // visible bottom less the chip and 56. On a phone it straddles the right edge at 52 % of the
    // visible height.
    if (kind == RenderDeviceKind::desktop) {
        const double b = std::min(H, frame.bottom());
        at = QPointF(
            std::max(frame.left() - 26, 24.0),
            std::max(frame.top() + 40, std::min(frame.top() + (b - frame.top()) * 0.55, b - chip.height() - 56)));
    } else {
        const double b = std::min(H - 60, frame.bottom());
        at = QPointF(std::min(frame.right() - 0.35 * chip.width(), W - chip.width() - 30),
                     frame.top() + (b - frame.top()) * 0.52);
    }
    drawStatChip(canvas, painter, content.stat, at, z.chip);
}

} // namespace

// In tall formats the desktop window is stacked under the text. In landscape it sits on the right
// at 0.465 W, 0.6 W wide, so it runs 0.065 W past the right edge. The text takes the left.
void drawProductDesktop(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content)
{
    drawBackground(canvas, painter, BackgroundVariant::product);
    const double W = canvas.width();
    const double H = canvas.height();
    const double m = canvas.margin;
    const double u = canvas.u;
    if (canvas.format != VisualFormat::landscape) {
        StackedSizes z{};
        switch (canvas.format) {
        case VisualFormat::portrait:
            z = {m, 54, 56, W - 128, 0, H - m, 68, 0.42, 96, 36, 23, 30, 3, 3, 42};
            break;
        case VisualFormat::story:
            z = {150, 60, 70, W - 112, 0, H - 230, 84, 0.36, 110, 40, 26, 34, 4, 3, 46};
            break;
        default:
            z = {m, 52, 44, W - 140, 0, H - m, 60, 0.4, 86, 34, 22, 28, 3, 2, 40};
            break;
        }
        // The window height follows the width, and the screenshot's aspect when there is one.
        z.deviceHeight = desktopHeight(canvas, z.deviceWidth);
        drawStacked(canvas, painter, content, RenderDeviceKind::desktop, z);
        return;
    }
    const QRectF frame(0.465 * W, 0.19 * H, 0.6 * W, desktopHeight(canvas, 0.6 * W));
    // The text starts below the lockup, when there is one: 54u tall, plus a 24u gap.
    const double t0 = 0.85 * m + (canvas.hasLockup ? 54 * u + 24 * u : 0);
    drawDeviceScene(canvas, painter, RenderDeviceKind::desktop, frame);
    if (canvas.hasLockup)
        drawLockup(canvas, painter, QPointF(m, 0.85 * m), 54 * u);
    const double bottom = H - 0.9 * m;
    // The text column ends 40u before the window.
    const VisualStack stack = fitStack(
        canvas, specOf(content, 92 * u, 34 * u, 22 * u, 30 * u, frame.left() - m - 40 * u, 4, 3, VisualAlign::leading),
        bottom - t0);
    const double total = stack.totalHeight();
    // The text is centred vertically, held no higher than `t0` and kept from running past `bottom`
    // where it can.
    drawStack(canvas, painter, stack, m, std::max(t0, std::min(bottom - total, (H - total) / 2)));
    if (!content.stat.isEmpty()) {
        const QSizeF chip = statChipSize(canvas, content.stat, 40 * u);
        // The chip overlaps the window's left edge by 28 % of its width, near the canvas bottom.
        drawStatChip(canvas, painter, content.stat,
                     QPointF(frame.left() - 0.28 * chip.width(), H - chip.height() - 44 * u), 40 * u);
    }
}

// Portrait and story stack the text over a fixed-size phone. The square and landscape formats
// place it beside the text on the right.
void drawProductMobile(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content)
{
    drawBackground(canvas, painter, BackgroundVariant::product);
    const double W = canvas.width();
    const double H = canvas.height();
    const double m = canvas.margin;
    const double u = canvas.u;
    if (canvas.format == VisualFormat::portrait || canvas.format == VisualFormat::story) {
        const bool story = canvas.format == VisualFormat::story;
        // Both phones keep height / width = 2.06 (1256.6 / 610 and 1112.4 / 540), the same ratio
        // used for `pw` below.
        const StackedSizes z = story ? StackedSizes{150, 60, 66, 610, 1256.6, H - 120, 80, 0.52,
                                                    108, 40, 26, 34,  4,      3,       44}
                                     : StackedSizes{m, 54, 52, 540, 1112.4, H, 64, 0.5, 92, 35, 23, 30, 3, 2, 40};
        drawStacked(canvas, painter, content, RenderDeviceKind::phone, z);
        return;
    }
    const bool landscape = canvas.format == VisualFormat::landscape;
    // The phone is 0.88 H (landscape) or 0.84 H tall and l / 2.06 wide. It is centred at 0.765 W
    // or 0.735 W and lowered by 1.5 % of H.
    const double l = (landscape ? 0.88 : 0.84) * H;
    const double pw = l / 2.06;
    const QRectF frame((landscape ? 0.765 : 0.735) * W - pw / 2, (H - l) / 2 + 0.015 * H, pw, l);
    const QPointF lockupAt(m, landscape ? 0.85 * m : m);
    const double lockup = (landscape ? 54 : 52) * u;
    const double t0 = lockupAt.y() + (canvas.hasLockup ? lockup + 30 * u : 0);
    // The rings are painted before the lockup, the text and the phone, so everything else lies
    // over them.
    drawRings(canvas, painter, {0.36 * l, 0.52 * l, 0.68 * l}, frame.center());
    if (canvas.hasLockup)
        drawLockup(canvas, painter, lockupAt, lockup);
    const double bottom = H - m;
    const VisualStack stack = fitStack(
        canvas,
        landscape
            ? specOf(content, 90 * u, 34 * u, 22 * u, 30 * u, frame.left() - m - 60 * u, 4, 3, VisualAlign::leading)
            : specOf(content, 84 * u, 32 * u, 21 * u, 28 * u, frame.left() - m - 56 * u, 5, 4, VisualAlign::leading),
        bottom - t0);
    const double total = stack.totalHeight();
    // The text is centred 3 % of H below the middle, within `t0` … `bottom`.
    drawStack(canvas, painter, stack, m, std::max(t0, std::min(bottom - total, (H - total) / 2 + 0.03 * H)));
    drawDeviceScene(canvas, painter, RenderDeviceKind::phone, frame);
    if (!content.stat.isEmpty()) {
        const double f = (landscape ? 38 : 36) * u;
        const QSizeF chip = statChipSize(canvas, content.stat, f);
        // The chip straddles the phone's right edge by 45 % of its width, kept 16u inside the
        // canvas, at 60 % of the phone's height.
        drawStatChip(canvas, painter, content.stat,
                     QPointF(std::min(frame.right() - 0.45 * chip.width(), W - chip.width() - 16 * u),
                             frame.top() + 0.6 * frame.height()),
                     f);
    }
}

} // namespace vesko
