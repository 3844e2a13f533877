#include "render/visual/RenderEffects.h"

#include "render/visual/RenderBitmap.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace vesko {

namespace {

constexpr double heaviestDirectSigma = 8;

// Radii of three box filters whose succession approximates a Gaussian of `sigma`.
std::array<int, 3> boxRadii(double sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - 3 * lower * lower - 4 * 3 * lower - 3 * 3) / (-4 * lower - 4));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i)
        radii[i] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass along rows (step 1 between pixels, `lineStride` between lines) or columns, edges clamped. `src` and
// `dst` are distinct buffers of the same layout.
void boxPass(const quint32 *src, quint32 *dst, int count, int length, qsizetype lineStride, qsizetype step,
             int radius)
{
    if (radius <= 0) {
        for (int line = 0; line < count; ++line)
            for (int i = 0; i < length; ++i)
                dst[line * lineStride + i * step] = src[line * lineStride + i * step];
        return;
    }
    const quint32 window = quint32(2 * radius + 1);
    // Fixed-point reciprocal of the window: value = (sum × reciprocal + half) >> 24.
    const quint64 reciprocal = (quint64(1) << 24) / window;
    const quint64 half = quint64(1) << 23;
    for (int line = 0; line < count; ++line) {
        const quint32 *in = src + line * lineStride;
        quint32 *out = dst + line * lineStride;
        const auto pixel = [&](int i) { return in[qsizetype(std::clamp(i, 0, length - 1)) * step]; };
        quint32 sum[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i) {
            const quint32 p = pixel(i);
            for (int c = 0; c < 4; ++c)
                sum[c] += (p >> (8 * c)) & 0xFF;
        }
        for (int i = 0; i < length; ++i) {
            quint32 value = 0;
            for (int c = 0; c < 4; ++c)
                value |= quint32(std::min<quint64>((sum[c] * reciprocal + half) >> 24, 255)) << (8 * c);
            out[qsizetype(i) * step] = value;
            const quint32 added = pixel(i + radius + 1);
            const quint32 removed = pixel(i - radius);
            for (int c = 0; c < 4; ++c)
                sum[c] = sum[c] + ((added >> (8 * c)) & 0xFF) - ((removed >> (8 * c)) & 0xFF);
        }
    }
}

QImage directBlur(const QImage &source, double sigma)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return source;
    QImage scratch(image.size(), QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull())
        return source;
    const int w = image.width();
    const int h = image.height();
    const qsizetype stride = image.bytesPerLine() / 4;
    auto *a = reinterpret_cast<quint32 *>(image.bits());
    auto *b = reinterpret_cast<quint32 *>(scratch.bits());
    for (int radius : boxRadii(sigma)) {
        boxPass(a, b, h, w, stride, 1, radius);
        boxPass(b, a, w, h, 1, stride, radius);
    }
    image.setColorSpace(source.colorSpace());
    return image;
}

} // namespace

double shadowSigma(double blur)
{
    return std::max(blur, 0.0) / 2;
}

QImage blurredImage(const QImage &image, double sigma)
{
    if (image.isNull() || !(sigma >= 0.3))
        return image;
    if (sigma <= heaviestDirectSigma)
        return directBlur(image, sigma);
    const double factor = heaviestDirectSigma / sigma;
    const int w = std::max(1, int(std::lround(image.width() * factor)));
    const int h = std::max(1, int(std::lround(image.height() * factor)));
    const QImage small = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double smallSigma = sigma * double(w) / image.width();
    QImage blurred = directBlur(small, smallSigma)
                         .scaled(image.width(), image.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    blurred.setColorSpace(image.colorSpace());
    return blurred;
}

void applyColorControls(QImage &image, double saturation, double brightness)
{
    if (image.isNull() || (saturation == 1 && brightness == 0))
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 0)
                continue;
            const double r = qRed(p), g = qGreen(p), b = qBlue(p);
            const double luma = 0.2125 * r + 0.7154 * g + 0.0721 * b;
            const double lift = brightness * a;
            const auto channel = [&](double c) {
                return int(std::lround(std::clamp(luma + (c - luma) * saturation + lift, 0.0, double(a))));
            };
            line[x] = qRgba(channel(r), channel(g), channel(b), a);
        }
    }
}

void drawWithShadow(QPainter &painter, const RenderShadow &shadow, QRectF bounds,
                    const std::function<void(QPainter &)> &draw)
{
    QPaintDevice *device = painter.device();
    if (!device || bounds.isEmpty())
        return;
    const QTransform transform = painter.combinedTransform();
    const double sigma = shadowSigma(shadow.blur);
    const double spread = std::ceil(3 * sigma) + 2;
    const QRectF deviceRect(0, 0, device->width(), device->height());
    const double reach = spread + std::abs(shadow.offset.x()) + std::abs(shadow.offset.y());
    const QRect area = transform.mapRect(bounds)
                           .adjusted(-spread, -spread, spread, spread)
                           .intersected(deviceRect.adjusted(-reach, -reach, reach, reach))
                           .toAlignedRect();
    if (area.isEmpty())
        return;
    QImage layer = makeRenderBitmap(area.size());
    if (layer.isNull()) {
        draw(painter);
        return;
    }
    {
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        lp.setTransform(transform * QTransform::fromTranslate(-area.x(), -area.y()));
        draw(lp);
    }
    painter.save();
    painter.resetTransform();
    if (shadow.color.alpha() > 0) {
        QImage mask = layer;
        const QRgb tint = shadow.color.rgba();
        const int ta = qAlpha(tint);
        for (int y = 0; y < mask.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(mask.scanLine(y));
            for (int x = 0; x < mask.width(); ++x) {
                const int a = qAlpha(line[x]) * ta / 255;
                line[x] = qRgba(qRed(tint) * a / 255, qGreen(tint) * a / 255, qBlue(tint) * a / 255, a);
            }
        }
        mask = blurredImage(mask, sigma);
        painter.drawImage(QPointF(area.x() + shadow.offset.x(), area.y() - shadow.offset.y()), mask);
    }
    painter.drawImage(area.topLeft(), layer);
    painter.restore();
}

void drawInLayer(QPainter &painter, double opacity, const std::function<void(QPainter &)> &draw)
{
    QPaintDevice *device = painter.device();
    if (!device || opacity <= 0)
        return;
    QImage layer = makeRenderBitmap(QSize(device->width(), device->height()));
    if (layer.isNull())
        return;
    {
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        lp.setTransform(painter.combinedTransform());
        draw(lp);
    }
    painter.save();
    painter.resetTransform();
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
}

} // namespace vesko
