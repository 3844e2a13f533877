#pragma once
// The device scene of the product templates: a glow behind the device, its shadows and body, the screen content
// (the brand's screenshot, or a made-up screen in the brand colours) and the overlay; and the faint rings drawn
// behind a phone. Reads the canvas; draws on the painter it is given.
#include "render/visual/RenderDevice.h"
#include "render/visual/VisualCanvas.h"

#include <QList>

class QPainter;

namespace vesko {

void drawDeviceScene(const VisualCanvas &canvas, QPainter &painter, RenderDeviceKind kind, const QRectF &frame);

// The canvas's screenshot, or a made-up screen rendered for a device screen `screenWidth` pixels wide.
QImage screenContent(const VisualCanvas &canvas, RenderDeviceKind kind, double screenWidth);

void drawRings(const VisualCanvas &canvas, QPainter &painter, const QList<double> &radii, QPointF centre);

} // namespace vesko
