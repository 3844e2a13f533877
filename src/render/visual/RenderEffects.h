#pragma once
// The renderer's image effects: one fast blur (three box passes, O(1) per pixel whatever the radius, edges
// clamped), the one shadow helper that every drop shadow goes through, and the colour controls of the frosted
// glass. Images are in the renderer's format (RenderBitmap.h). Safe from any thread.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

namespace vesko {

// The Gaussian blur standing for a platform shadow "blur" length: sigma = blur / 2, the one mapping every shadow
// of the renderer uses.
double shadowSigma(double blur);

// `image` blurred with a Gaussian of `sigma` pixels approximated by three box passes; pixels beyond the edges
// repeat the edge pixels. Heavy blurs (sigma above 8) run on a copy scaled down so the sigma becomes 8 and are
// scaled back, which looks the same and costs far less. A sigma below 0.3 returns the image unchanged.
QImage blurredImage(const QImage &image, double sigma);

// Saturation around the luma (0.2125, 0.7154, 0.0721) and an added brightness, on premultiplied pixels.
void applyColorControls(QImage &image, double saturation, double brightness);

// A drop shadow: `offset` in the platform's base space (a negative y puts the shadow below the shape), `blur` the
// platform's shadow blur length (see shadowSigma), both in device pixels and unaffected by the painter's transform.
struct RenderShadow {
    QPointF offset;
    double blur = 0;
    QColor color;
};

// Runs `draw` into a transparency layer covering `bounds` (logical coordinates of `painter`), then paints the
// layer's shadow and the layer itself. What `draw` paints outside `bounds` is cut.
void drawWithShadow(QPainter &painter, const RenderShadow &shadow, QRectF bounds,
                    const std::function<void(QPainter &)> &draw);

// Runs `draw` into a transparency layer as large as the painter's device and composites it at `opacity`.
void drawInLayer(QPainter &painter, double opacity, const std::function<void(QPainter &)> &draw);

} // namespace vesko
