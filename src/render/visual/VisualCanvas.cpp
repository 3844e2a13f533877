/*
 * Builds the state one render needs. Size, unit and margin come from the format, and palette,
 * fonts and trimmed brand name come from the style. The logo is decoded or, failing that, made as
 * a monogram of the brand name; the screenshot is decoded only for templates that show one; and a
 * grain tile is prepared. draw then turns on smoothing hints, runs the template's drawer and tiles
 * the grain over the full canvas.
 */
#include "render/visual/VisualCanvas.h"

#include "render/visual/ImageDecoding.h"
#include "render/visual/RenderPictures.h"
#include "render/visual/TemplateDrawers.h"

#include <QPainter>

namespace vesko {

VisualCanvas::VisualCanvas(const VisualStyle &style, VisualFormat format, VisualTemplate visualTemplate)
    : size(pixelSize(format))
    , format(format)
    , u(formatUnit(format))
    , margin(formatMargin(format))
    , palette(style)
    , headlineFontName(style.headlineFontName)
    , bodyFontName(style.bodyFontName)
    , brandName(style.brandName.trimmed())
{
    if (!style.logoData.isEmpty())
        logo = decodeImage(style.logoData, 512);
    if (logo.isNull() && !brandName.isEmpty())
        logo = makeMonogramLogo(brandName, palette.primary, palette.secondary);
    // A lockup exists whenever there is a logo or a brand name.
    hasLockup = !logo.isNull() || !brandName.isEmpty();
    if (showsScreenshot(visualTemplate) && !style.screenshot.isEmpty())
        screenshot = decodeImage(style.screenshot, 2600);
    grain = makeGrainTile(192, palette.isDark, palette.isDark ? 0.075 : 0.05);
}

void VisualCanvas::draw(VisualTemplate visualTemplate, const VisualContent &content, QPainter &painter) const
{
    painter.save();
    // QPainter already has its origin at the top left with y growing downwards, and text is drawn as outlines,
    // so only the quality settings remain to set.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    templateDrawer(visualTemplate)(*this, painter, content);
    if (!grain.isNull()) {
        painter.save();
        // Resetting the transform, clip, opacity and composition mode makes the grain cover the
        // whole canvas in plain source-over, whatever state the painter is in after the drawer.
        painter.resetTransform();
        painter.setClipping(false);
        painter.setOpacity(1);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        drawTiled(painter, grain, QRectF(0, 0, size.width(), size.height()));
        painter.restore();
    }
    painter.restore();
}

} // namespace vesko
