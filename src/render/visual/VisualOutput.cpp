/*
 * Turns a template, its texts, a brand style and a format into image bytes. Each entry point
 * builds a VisualCanvas, then renderCanvasImage rounds the canvas size to whole pixels, allocates
 * a bitmap and draws into it. The image is then encoded as JPEG or PNG. Any failure to get a
 * bitmap or start the painter is thrown as contextCreationFailed.
 */
#include "render/visual/VisualOutput.h"

#include "render/visual/BrandVisualRendererError.h"
#include "render/visual/ImageEncoding.h"
#include "render/visual/RenderBitmap.h"
#include "render/visual/VisualCanvas.h"

#include <QPainter>

#include <cmath>

namespace vesko {

QImage renderCanvasImage(const VisualCanvas &canvas, VisualTemplate visualTemplate, const VisualContent &content)
{
    // Rounded, not truncated: a width of 1079.6 gives 1080 pixels, while anything under 0.5 rounds
    // to zero and is refused just below.
    const QSize pixels(int(std::lround(canvas.size.width())), int(std::lround(canvas.size.height())));
    if (pixels.width() < 1 || pixels.height() < 1)
        throw BrandVisualRendererError(BrandVisualRendererError::Kind::contextCreationFailed);
    QImage image = makeRenderBitmap(pixels);
    // A bitmap of another size would clip or leave part of the canvas undrawn, so it is refused
    // like a missing one.
    if (image.isNull() || image.size() != pixels)
        throw BrandVisualRendererError(BrandVisualRendererError::Kind::contextCreationFailed);
    QPainter painter;
    if (!painter.begin(&image))
        throw BrandVisualRendererError(BrandVisualRendererError::Kind::contextCreationFailed);
    canvas.draw(visualTemplate, content, painter);
    // Painting is ended before the image is returned, so the image leaves here with no painter
    // still attached to it.
    painter.end();
    return image;
}

QByteArray renderVisualJPEG(VisualTemplate visualTemplate, const VisualContent &content, const VisualStyle &style,
                            VisualFormat format)
{
    const VisualCanvas canvas(style, format, visualTemplate);
    return encodeImage(renderCanvasImage(canvas, visualTemplate, content), ImageFileType::jpeg, 0.92, false);
}

QByteArray renderVisualPNG(VisualTemplate visualTemplate, const VisualContent &content, const VisualStyle &style,
                           VisualFormat format)
{
    const VisualCanvas canvas(style, format, visualTemplate);
    return encodeImage(renderCanvasImage(canvas, visualTemplate, content), ImageFileType::png, 0, true);
}

} // namespace vesko
