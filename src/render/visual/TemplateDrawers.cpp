#include "render/visual/TemplateDrawers.h"

#include "render/visual/VisualCanvas.h"

#include <QPainter>

namespace vesko {

namespace {

// Until a template has its own drawer it shows the brand background.
void drawPlainBackground(const VisualCanvas &canvas, QPainter &painter, const VisualContent &)
{
    painter.fillRect(QRectF(QPointF(0, 0), canvas.size), canvas.palette.background.toQColor());
}

constexpr TemplateDrawer drawers[] = {
    drawPlainBackground, // announcement
    drawPlainBackground, // productDesktop
    drawPlainBackground, // productMobile
    drawPlainBackground, // stat
    drawPlainBackground, // quote
    drawPlainBackground, // liquidGlass
    drawPlainBackground, // dockIcon
    drawPlainBackground, // notification
    drawPlainBackground, // features
    drawPlainBackground, // appStore
};

} // namespace

TemplateDrawer templateDrawer(VisualTemplate visualTemplate)
{
    const auto index = static_cast<std::size_t>(visualTemplate);
    return index < std::size(drawers) ? drawers[index] : drawPlainBackground;
}

} // namespace vesko
