#include "render/visual/RenderEffects.h"

#include "render/visual/RenderBitmap.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

// One box pass along each row, edges clamped. `src` and `dst` are distinct buffers of the same layout.
void horizontalPass(const quint32 *src, quint32 *dst, int w, int h, qsizetype stride, int radius)
{
    const quint32 window = quint32(2 * radius + 1);
    // Fixed-point reciprocal of the window: value = (sum × reciprocal + half) >> 24.
    const quint32 reciprocal = (quint32(1) << 24) / window;
    const quint32 half = quint32(1) << 23;
    for (int y = 0; y < h; ++y) {
        const quint32 *in = src + y * stride;
        quint32 *out = dst + y * stride;
        quint32 s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int i = -radius; i <= radius; ++i) {
            const quint32 p = in[std::clamp(i, 0, w - 1)];
            s0 += p & 0xFF;
            s1 += (p >> 8) & 0xFF;
            s2 += (p >> 16) & 0xFF;
            s3 += p >> 24;
        }
        for (int x = 0; x < w; ++x) {
            out[x] = ((s0 * reciprocal + half) >> 24) | (((s1 * reciprocal + half) >> 24) << 8)
                     | (((s2 * reciprocal + half) >> 24) << 16) | (((s3 * reciprocal + half) >> 24) << 24);
            const quint32 added = in[std::min(x + radius + 1, w - 1)];
            const quint32 removed = in[std::max(x - radius, 0)];
            s0 += (added & 0xFF) - (removed & 0xFF);
            s1 += ((added >> 8) & 0xFF) - ((removed >> 8) & 0xFF);
            s2 += ((added >> 16) & 0xFF) - ((removed >> 16) & 0xFF);
            s3 += (added >> 24) - (removed >> 24);
        }
    }
}

// One box pass down every column at once, sweeping the rows in order (cache friendly), edges clamped.
void verticalPass(const quint32 *src, quint32 *dst, int w, int h, qsizetype stride, int radius,
                  std::vector<quint32> &sums)
{
    const quint32 window = quint32(2 * radius + 1);
    const quint32 reciprocal = (quint32(1) << 24) / window;
    const quint32 half = quint32(1) << 23;
    sums.assign(qsizetype(w) * 4, 0);
    quint32 *sum = sums.data();
    for (int i = -radius; i <= radius; ++i) {
        const quint32 *row = src + std::clamp(i, 0, h - 1) * stride;
        for (int x = 0; x < w; ++x) {
            const quint32 p = row[x];
            sum[4 * x] += p & 0xFF;
            sum[4 * x + 1] += (p >> 8) & 0xFF;
            sum[4 * x + 2] += (p >> 16) & 0xFF;
            sum[4 * x + 3] += p >> 24;
        }
    }
    for (int y = 0; y < h; ++y) {
        quint32 *out = dst + y * stride;
        const quint32 *added = src + std::min(y + radius + 1, h - 1) * stride;
        const quint32 *removed = src + std::max(y - radius, 0) * stride;
        for (int x = 0; x < w; ++x) {
            quint32 *s = sum + 4 * x;
            out[x] = ((s[0] * reciprocal + half) >> 24) | (((s[1] * reciprocal + half) >> 24) << 8)
                     | (((s[2] * reciprocal + half) >> 24) << 16) | (((s[3] * reciprocal + half) >> 24) << 24);
            const quint32 a = added[x];
            const quint32 r = removed[x];
            s[0] += (a & 0xFF) - (r & 0xFF);
            s[1] += ((a >> 8) & 0xFF) - ((r >> 8) & 0xFF);
            s[2] += ((a >> 16) & 0xFF) - ((r >> 16) & 0xFF);
            s[3] += (a >> 24) - (r >> 24);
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
    std::vector<quint32> sums;
    for (int radius : boxRadii(sigma)) {
        if (radius <= 0)
            continue;
        horizontalPass(a, b, w, h, stride, radius);
        verticalPass(b, a, w, h, stride, radius, sums);
    }
    image.setColorSpace(source.colorSpace());
    return image;
}

// `image` reduced by a whole `factor`: each pixel the average of a factor × factor block (partial at the edges).
QImage boxDownscale(const QImage &image, int factor)
{
    const int w = image.width();
    const int h = image.height();
    const int sw = (w + factor - 1) / factor;
    const int sh = (h + factor - 1) / factor;
    QImage small(sw, sh, QImage::Format_ARGB32_Premultiplied);
    if (small.isNull())
        return {};
    std::vector<quint32> sums(qsizetype(sw) * 4);
    for (int sy = 0; sy < sh; ++sy) {
        std::fill(sums.begin(), sums.end(), 0);
        const int y0 = sy * factor;
        const int y1 = std::min(y0 + factor, h);
        for (int y = y0; y < y1; ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const quint32 p = line[x];
                quint32 *s = sums.data() + 4 * (x / factor);
                s[0] += p & 0xFF;
                s[1] += (p >> 8) & 0xFF;
                s[2] += (p >> 16) & 0xFF;
                s[3] += p >> 24;
            }
        }
        auto *out = reinterpret_cast<quint32 *>(small.scanLine(sy));
        for (int sx = 0; sx < sw; ++sx) {
            const quint32 count = quint32((std::min((sx + 1) * factor, w) - sx * factor) * (y1 - y0));
            const quint32 *s = sums.data() + 4 * sx;
            out[sx] = (s[0] / count) | ((s[1] / count) << 8) | ((s[2] / count) << 16) | ((s[3] / count) << 24);
        }
    }
    return small;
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
    // Heavy blurs run on a copy reduced by a whole factor, then are stretched back with bilinear filtering: the
    // result is smooth at any factor since the blur is far wider than one reduced pixel.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int factor = int(std::ceil(sigma / heaviestDirectSigma));
    const QImage small = boxDownscale(source, factor);
    if (small.isNull())
        return image;
    const double smallSigma = sigma / factor;
    const QImage blurredSmall = directBlur(small, smallSigma);
    QImage blurred(image.size(), QImage::Format_ARGB32_Premultiplied);
    if (blurred.isNull())
        return image;
    blurred.fill(Qt::transparent);
    {
        QPainter painter(&blurred);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Pixel centres line up: small pixel i covers source pixels i × factor … (i + 1) × factor.
        painter.drawImage(QRectF(0, 0, double(small.width()) * factor, double(small.height()) * factor), blurredSmall);
    }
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
