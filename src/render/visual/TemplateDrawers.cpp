/*
 * Picks a template's drawer by using the template's underlying enum value as an index into a table
 * of ten drawers. Any value past the end of the table falls back to the announcement drawer.
 */
#include "render/visual/TemplateDrawers.h"

#include "render/visual/VisualCanvas.h"

#include <QPainter>

namespace vesko {

namespace {

// The entry at index i serves the template whose value is i, so this order must follow
// VisualTemplate's order.
constexpr TemplateDrawer drawers[] = {
    drawAnnouncement, drawProductDesktop, drawProductMobile, drawStat,     drawQuote,
    drawLiquidGlass,  drawDockIcon,       drawNotification,  drawFeatures, drawAppStore,
};

} // namespace

TemplateDrawer templateDrawer(VisualTemplate visualTemplate)
{
    const auto index = static_cast<std::size_t>(visualTemplate);
    return index < std::size(drawers) ? drawers[index] : drawAnnouncement;
}

} // namespace vesko
