#pragma once
// Made-up application screens for product visuals without a screenshot: a dashboard (1600 × 1000 design space) and
// a phone home screen (390 × 844), abstract (rounded bars stand for text) and tinted with the brand's colours. The
// caller scales the painter from the design space to its bitmap. No state; safe from any thread.
#include "render/visual/RenderColor.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace vesko {

void drawMockDesktopScreen(QPainter &painter, const RenderColor &primary, const RenderColor &secondary,
                           const RenderColor &accent, bool isDark);
void drawMockPhoneScreen(QPainter &painter, const RenderColor &primary, const RenderColor &secondary,
                         const RenderColor &accent, bool isDark);

// The screen rasterised for a device screen `screenWidth` pixels wide: max(round(widthFactor × width), 64) pixels wide,
// the design space's height in proportion (the stills draw it at 1.5 ×, the video at 1.2 ×). Null when the bitmap
// cannot be made.
QImage makeMockScreenImage(bool desktop, double screenWidth, const RenderColor &primary, const RenderColor &secondary,
                           const RenderColor &accent, bool isDark, double widthFactor = 1.5);

// Fills `rect` rounded by half its shorter side.
void fillCapsule(QPainter &painter, const QRectF &rect, const QColor &color);
// A white card with a faint shadow (light) or a dark card (dark), outlined in a hairline.
void drawMockCard(QPainter &painter, const QRectF &rect, double radius, bool isDark);
// A smooth line through `values` (0…1) over `rect` with a fill fading downwards. Nothing for fewer than 2 values.
void drawAreaChart(QPainter &painter, const QList<double> &values, const QRectF &rect, const RenderColor &color,
                   double lineWidth);
// Appends a Catmull-Rom curve through `points` to `path`, starting with a move (or a line).
void addSmoothCurve(QPainterPath &path, const QList<QPointF> &points, bool startWithMove);

} // namespace vesko
