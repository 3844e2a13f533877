#include "render/visual/RenderEffects.h"

#include "render/visual/RenderBitmap.h"

#include <QPainter>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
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

// One box pass down every column, edges clamped: each output byte is the rounded mean of the 2 × radius + 1 bytes
// around it in its column. It works on bytes, not pixels (every channel is independent), so the inner loop runs over
// plain arrays of bytes, sixteen at a time with SSE2. Strides are in pixels; `src` and `dst` are distinct buffers.
void columnPass(const quint32 *src, qsizetype srcStride, quint32 *dst, qsizetype dstStride, int w, int h, int radius,
                std::vector<quint16> &sums)
{
    const quint32 window = quint32(2 * radius + 1);
    // mean = ((sum + window / 2) × reciprocal) >> 17, exactly round(sum / window) for windows up to 29 (sums up to
    // 255 × window then fit 16 bits); a sigma of 8 needs windows of 17 at most.
    Q_ASSERT(window <= 29);
    const quint32 reciprocal = ((quint32(1) << 17) + window - 1) / window;
    const auto halfWindow = quint16(window / 2);
    const qsizetype n = qsizetype(w) * 4;
    sums.assign(size_t(n), 0);
    quint16 *sum = sums.data();
    const auto row = [&](int y) {
        return reinterpret_cast<const quint8 *>(src + qsizetype(std::clamp(y, 0, h - 1)) * srcStride);
    };
    for (int i = -radius; i <= radius; ++i) {
        const quint8 *in = row(i);
        for (qsizetype j = 0; j < n; ++j)
            sum[j] = quint16(sum[j] + in[j]);
    }
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<quint8 *>(dst + qsizetype(y) * dstStride);
        const quint8 *added = row(y + radius + 1);
        const quint8 *removed = row(y - radius);
        qsizetype j = 0;
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(qint16(halfWindow));
        const __m128i scale = _mm_set1_epi16(qint16(quint16(reciprocal)));
        for (; j + 16 <= n; j += 16) {
            auto *sums16 = reinterpret_cast<__m128i *>(sum + j);
            __m128i low = _mm_loadu_si128(sums16);
            __m128i high = _mm_loadu_si128(sums16 + 1);
            const __m128i meanLow = _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(low, half), scale), 1);
            const __m128i meanHigh = _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(high, half), scale), 1);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), _mm_packus_epi16(meanLow, meanHigh));
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(added + j));
            const __m128i gone = _mm_loadu_si128(reinterpret_cast<const __m128i *>(removed + j));
            low = _mm_sub_epi16(_mm_add_epi16(low, _mm_unpacklo_epi8(in, zero)), _mm_unpacklo_epi8(gone, zero));
            high = _mm_sub_epi16(_mm_add_epi16(high, _mm_unpackhi_epi8(in, zero)), _mm_unpackhi_epi8(gone, zero));
            _mm_storeu_si128(sums16, low);
            _mm_storeu_si128(sums16 + 1, high);
        }
#endif
        for (; j < n; ++j) {
            out[j] = quint8(((quint32(sum[j]) + halfWindow) * reciprocal) >> 17);
            sum[j] = quint16(sum[j] + added[j] - removed[j]);
        }
    }
}

// `src` (w × h) written transposed into `dst` (h × w), in tiles small enough for both sides to stay in the cache;
// with SSE2, four by four pixels at a time.
void transposePixels(const quint32 *__restrict src, qsizetype srcStride, quint32 *__restrict dst, qsizetype dstStride,
                     int w, int h)
{
    constexpr int tile = 32;
    for (int ty = 0; ty < h; ty += tile) {
        const int yEnd = std::min(ty + tile, h);
        for (int tx = 0; tx < w; tx += tile) {
            const int xEnd = std::min(tx + tile, w);
            int y = ty;
#ifdef __SSE2__
            for (; y + 4 <= yEnd; y += 4) {
                const quint32 *in = src + qsizetype(y) * srcStride;
                int x = tx;
                for (; x + 4 <= xEnd; x += 4) {
                    const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x));
                    const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + srcStride + x));
                    const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * srcStride + x));
                    const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 3 * srcStride + x));
                    const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
                    const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
                    const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
                    const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
                    quint32 *out = dst + qsizetype(x) * dstStride + y;
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi64(t0, t1));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + dstStride), _mm_unpackhi_epi64(t0, t1));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * dstStride), _mm_unpacklo_epi64(t2, t3));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * dstStride), _mm_unpackhi_epi64(t2, t3));
                }
                for (; x < xEnd; ++x) {
                    for (int k = 0; k < 4; ++k)
                        dst[qsizetype(x) * dstStride + y + k] = in[k * srcStride + x];
                }
            }
#endif
            for (; y < yEnd; ++y) {
                const quint32 *in = src + qsizetype(y) * srcStride;
                for (int x = tx; x < xEnd; ++x)
                    dst[qsizetype(x) * dstStride + y] = in[x];
            }
        }
    }
}

// The three box passes down the columns, then the same along the rows, run as columns of the transposed image:
// two transpositions in all, and every pass a vector loop. Box passes along different axes commute, so this is
// the same blur as alternating the axes, up to the rounding between passes.
QImage directBlur(const QImage &source, double sigma)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return source;
    std::vector<int> radii;
    for (int radius : boxRadii(sigma)) {
        if (radius > 0)
            radii.push_back(radius);
    }
    const int w = image.width();
    const int h = image.height();
    const auto pixels = size_t(w) * size_t(h);
    if (radii.empty() || pixels == 0)
        return image;
    // Kept per thread between calls: templates and video frames blur on every frame, and fresh buffers of this
    // size cost more in page faults than the passes themselves.
    thread_local std::vector<quint32> bufferA, bufferB;
    thread_local std::vector<quint16> sums;
    try {
        bufferA.resize(pixels);
        bufferB.resize(pixels);
    } catch (const std::bad_alloc &) {
        return source;
    }
    const qsizetype stride = image.bytesPerLine() / 4;
    auto *bits = reinterpret_cast<quint32 *>(image.bits());

    // Columns: from the image into a buffer, then back and forth between the two buffers (rows w pixels long).
    quint32 *current = bufferA.data();
    quint32 *other = bufferB.data();
    columnPass(bits, stride, current, w, w, h, radii[0], sums);
    for (size_t i = 1; i < radii.size(); ++i) {
        columnPass(current, w, other, w, w, h, radii[i], sums);
        std::swap(current, other);
    }
    // Rows: the columns of the transposed image (h × w, rows h pixels long), transposed back into the image.
    transposePixels(current, w, other, h, w, h);
    std::swap(current, other);
    for (int radius : radii) {
        columnPass(current, h, other, h, h, w, radius, sums);
        std::swap(current, other);
    }
    transposePixels(current, h, bits, stride, h, w);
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
        // The shape's alpha times the tint, premultiplied: one of 256 pixels, looked up.
        const QRgb tint = shadow.color.rgba();
        const int ta = qAlpha(tint);
        QRgb tinted[256];
        for (int alpha = 0; alpha < 256; ++alpha) {
            const int a = alpha * ta / 255;
            tinted[alpha] = qRgba(qRed(tint) * a / 255, qGreen(tint) * a / 255, qBlue(tint) * a / 255, a);
        }
        QImage mask(layer.size(), layer.format());
        if (!mask.isNull()) {
            mask.setColorSpace(layer.colorSpace());
            for (int y = 0; y < mask.height(); ++y) {
                const auto *from = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
                auto *to = reinterpret_cast<QRgb *>(mask.scanLine(y));
                for (int x = 0; x < mask.width(); ++x)
                    to[x] = tinted[qAlpha(from[x])];
            }
            mask = blurredImage(mask, sigma);
            painter.drawImage(QPointF(area.x() + shadow.offset.x(), area.y() - shadow.offset.y()), mask);
        }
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
