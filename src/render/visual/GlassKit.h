#pragma once
// The glass machinery of the five glass templates: the colourful backdrop, glossy orbs, frosted snapshots of what
// is drawn so far, the choice of a legible glass tint, the glass panel itself, the glass call-to-action button,
// and palettes adapted to the text that sits on glass or on a busy backdrop. Reads the canvas; draws on the painter
// it is given, whose device must be a QImage of the canvas size for the snapshots. Never fails.
#include "render/visual/VisualCanvas.h"
#include "render/visual/VisualStack.h"

#include <QImage>
#include <QList>
#include <QRectF>

class QPainter;

namespace vesko {

enum class GlassVariant { liquidGlass, dockIcon, notification, features, appStore };

struct GlassSurface {
    RenderColor tint;
    double alpha = 0.28;
    RenderColor text;
    QList<RenderColor> samples;
};

void drawGlassBackdrop(const VisualCanvas &canvas, QPainter &painter, GlassVariant variant);
void drawOrb(const VisualCanvas &canvas, QPainter &painter, QPointF centre, double radius, const RenderColor &color);

// A deep copy of what the painter's image holds now; null when the device is not an image.
QImage canvasSnapshot(QPainter &painter);
// The frosted copy of what is drawn so far: blur `blur` (0.026 W when not positive), saturation 1.45, brightness 0
// on dark palettes and 0.015 on light ones, half size.
QImage frostedSnapshot(const VisualCanvas &canvas, QPainter &painter, double blur = 0);

GlassSurface glassSurface(const VisualCanvas &canvas, const QImage &backdrop, bool light, const QRectF &rect,
                          double minimumContrast);
void drawGlassPanel(const VisualCanvas &canvas, QPainter &painter, const QImage &backdrop, const QRectF &rect,
                    double radius, const RenderColor &tint, double alpha, double shadowStrength, double lensStrength);
void drawGlassButton(const VisualCanvas &canvas, QPainter &painter, const VisualPill &pill, const QImage &backdrop,
                     bool arrow, QPointF origin);

// A copy of the canvas whose palette suits text over `rect` of what is drawn so far, after laying up to six soft
// scrims where the backdrop is too busy for `minimumContrast`.
VisualCanvas adaptedForText(const VisualCanvas &canvas, QPainter &painter, const QRectF &rect, double minimumContrast);
// A copy of the canvas whose palette has been adapted to `text` over `samples`.
VisualCanvas withAdaptedText(const VisualCanvas &canvas, const RenderColor &text, const QList<RenderColor> &samples);

// Near-white or near-black, whichever reads better over the worst of `samples`.
RenderColor pickTextColor(const QList<RenderColor> &samples);

} // namespace vesko
