#pragma once
// The dispatch from a template to its drawer, and the ten drawers. Each drawer paints the whole canvas for its
// template from the canvas and the content, on a painter whose origin is the canvas's top left; drawers never fail.
#include "render/visual/VisualContent.h"
#include "render/visual/VisualTemplate.h"

class QPainter;

namespace vesko {

struct VisualCanvas;

using TemplateDrawer = void (*)(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content);

TemplateDrawer templateDrawer(VisualTemplate visualTemplate);

void drawAnnouncement(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content);
void drawProductDesktop(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content);
void drawProductMobile(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content);
void drawStat(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content);
void drawQuote(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content);
void drawLiquidGlass(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content);
void drawDockIcon(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content);
void drawNotification(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content);
void drawFeatures(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content);
void drawAppStore(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content);

} // namespace vesko
