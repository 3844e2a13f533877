#pragma once
// The device kit of the product visuals and the video's screenshot scenes: a desktop application window or a
// phone around a screen, with its drop shadows, window chrome, phone body and bezel, and the overlay drawn over
// the screen content. Lengths are canvas pixels, origin at the top left, y growing downwards. Everything draws on
// the painter it is given; no state; safe from any thread.
#include "render/visual/RenderColor.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace vesko {

enum class RenderDeviceKind { desktop, phone };

struct RenderDeviceGeometry {
    RenderDeviceKind kind = RenderDeviceKind::phone;
    QRectF frame;  // the window or the phone body
    QRectF screen; // where the screen content goes
    double cornerRadius = 0;
    double screenRadius = 0;
    double titleBarHeight = 0; // 0 for a phone

    RenderDeviceGeometry(RenderDeviceKind kind, const QRectF &frame);

    // The screen's outline, used as a clip: a phone's screen rounded with screenRadius on every corner, a desktop's
    // with square top corners (under the title bar) and rounded bottom corners; radii clamped to half the shorter
    // side and never below 0.
    QPainterPath screenPath() const;
};

struct RenderDeviceTheme {
    bool isDark = true;
    QString label; // the desktop window's address field
    RenderColor screenBackground;
};

// A pre-rendered device shadow and where to draw it, relative to the frame's origin. A null image when the bitmap
// cannot be made.
struct RenderDeviceShadow {
    QImage image;
    QRectF rect;
};

// A rounded rectangle with its radius clamped to 0 … half the shorter side.
QPainterPath clampedRoundedRect(const QRectF &rect, double radius);

// The device silhouette with its two live drop shadows; the chrome or bezel covers the silhouette afterwards.
void drawDeviceBody(QPainter &painter, const RenderDeviceGeometry &geometry, bool isDark, double opacity);
// The same two shadows rendered once into an image (for the video, which draws it in every frame).
RenderDeviceShadow makeDeviceShadow(const RenderDeviceGeometry &geometry, bool isDark);
// Title bar, window buttons, address field with lock and label, screen background.
void drawDesktopChrome(QPainter &painter, const RenderDeviceGeometry &geometry, const RenderDeviceTheme &theme);
// Side buttons, metal body, black bezel band and edge highlight.
void drawPhoneBezel(QPainter &painter, const RenderDeviceGeometry &geometry, const RenderDeviceTheme &theme);
// Desktop: the hairline under the title bar and the window outline. Phone: glare and camera island.
void drawDeviceOverlay(QPainter &painter, const RenderDeviceGeometry &geometry, const RenderDeviceTheme &theme);

// `image` aspect-filled into the screen, centred horizontally and top-aligned, clipped to the screen path over the
// theme's screen background.
void drawDeviceScreen(QPainter &painter, const RenderDeviceGeometry &geometry, const RenderDeviceTheme &theme,
                      const QImage &image);

} // namespace vesko
