#pragma once
// The dispatch from a template to its drawer. Each drawer paints the whole canvas for its template from the
// canvas and the content, on a painter whose origin is the canvas's top left; drawers never fail.
#include "render/visual/VisualContent.h"
#include "render/visual/VisualTemplate.h"

class QPainter;

namespace vesko {

struct VisualCanvas;

using TemplateDrawer = void (*)(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content);

TemplateDrawer templateDrawer(VisualTemplate visualTemplate);

} // namespace vesko
