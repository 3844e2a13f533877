/*
 * Draws the device mockups and faint ring decorations used by the product templates, taking every
 * colour from the canvas palette. screenContent picks the screen image, and drawDeviceScene places
 * it inside a RenderDeviceGeometry built from the frame. The layers are painted in order: glow,
 * body, then a phone bezel or desktop chrome, then the screen, then the overlay.
 */
#include "render/visual/DeviceScene.h"

#include "render/visual/MockScreens.h"
#include "render/visual/TemplateShared.h"

#include <QPainter>

#include <algorithm>

namespace vesko {

QImage screenContent(const VisualCanvas &canvas, RenderDeviceKind kind, double screenWidth)
{
    // A real screenshot always wins, whatever the device kind or width; the mock screen is
    // rendered at the device's screen width.
    if (!canvas.screenshot.isNull())
        return canvas.screenshot;
    const VisualPalette &p = canvas.palette;
    return makeMockScreenImage(kind == RenderDeviceKind::desktop, screenWidth, p.primary, p.secondary, p.accent,
                               p.isDark);
}

void drawDeviceScene(const VisualCanvas &canvas, QPainter &painter, RenderDeviceKind kind, const QRectF &frame)
{
    const VisualPalette &p = canvas.palette;
    const RenderDeviceGeometry geometry(kind, frame);
    // The glow radius is 0.72 of the frame's longer side, and it is stronger behind a phone (1)
    // than behind a desktop (0.8).
    drawGlow(painter, frame.center(), 0.72 * std::max(frame.width(), frame.height()),
             kind == RenderDeviceKind::phone ? 1 : 0.8, p.accent, p.isDark ? 0.34 : 0.22);
    const QImage content = screenContent(canvas, kind, geometry.screen.width());
    const RenderDeviceTheme theme{p.isDark, canvas.brandName,
                                  p.isDark ? RenderColor{0.07, 0.07, 0.09, 1} : RenderColor{0.97, 0.97, 0.98, 1}};
    drawDeviceBody(painter, geometry, p.isDark, 1);
    if (kind == RenderDeviceKind::phone)
        drawPhoneBezel(painter, geometry, theme);
    else
        drawDesktopChrome(painter, geometry, theme);
    drawDeviceScreen(painter, geometry, theme, content);
    drawDeviceOverlay(painter, geometry, theme);
}

void drawRings(const VisualCanvas &canvas, QPainter &painter, const QList<double> &radii, QPointF centre)
{
    const VisualPalette &p = canvas.palette;
    for (qsizetype i = 0; i < radii.size(); ++i) {
        // Each ring is fainter than the one before it: on a light palette the alphas run 0.08,
        // 0.06, 0.04, 0.02, then clamp to 0 from the fifth ring on.
        const double alpha = std::clamp((p.isDark ? 0.09 : 0.08) - 0.02 * double(i), 0.0, 1.0);
        QPainterPath ring;
        ring.addEllipse(centre, radii[i], radii[i]);
        painter.strokePath(ring, QPen(p.text.withAlpha(alpha).toQColor(), std::max(1.6 * canvas.u, 1.0)));
    }
}

} // namespace vesko
