#include "render/video/SmoothLayers.h"

#include "render/video/VideoDrawing.h"
#include "render/visual/RenderGradient.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <tuple>
#include <vector>

namespace vesko {

namespace {

// Every gradient is looked up in a ramp of this many colours, the way the painter's gradients are.
constexpr int kRampSize = 1024;
constexpr float kLastStep = float(kRampSize - 1);

bool isRadial(const SmoothLayer &layer)
{
    return layer.radius > 0;
}

bool isDrawable(const SmoothLayer &layer)
{
    const auto finite = [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    if (layer.stops.isEmpty() || !(layer.opacity > 0) || !finite(layer.start) || !finite(layer.end))
        return false;
    if (isRadial(layer))
        return std::isfinite(layer.radius);
    const QPointF axis = layer.end - layer.start;
    return axis.x() * axis.x() + axis.y() * axis.y() > 0;
}

// The layer's premultiplied colours at positions 0, 1/1023, … 1, opacity applied, drawn by the painter itself so
// that they are the very colours it lays.
std::vector<uint32_t> colorRamp(const SmoothLayer &layer)
{
    QImage line(kRampSize, 1, QImage::Format_ARGB32_Premultiplied);
    line.fill(Qt::transparent);
    QPainter painter(&line);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(std::clamp(layer.opacity, 0.0, 1.0));
    // Pixel i's centre lies at position i / 1023.
    QLinearGradient gradient(0.5, 0, kRampSize - 0.5, 0);
    gradient.setStops(layer.stops);
    painter.fillRect(QRectF(0, 0, kRampSize, 1), gradient);
    painter.end();
    const auto *colors = reinterpret_cast<const uint32_t *>(line.constScanLine(0));
    return {colors, colors + kRampSize};
}

// The premultiplied colour `source` laid over `target`, rounded as the painter rounds it.
inline uint32_t laidOver(uint32_t source, uint32_t target)
{
    const uint32_t keep = 255 - (source >> 24);
    uint32_t redBlue = (target & 0xff00ff) * keep;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    uint32_t alphaGreen = ((target >> 8) & 0xff00ff) * keep;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return source + (redBlue | alphaGreen);
}

// Eight pixels at once, for processors with AVX2: the same arithmetic on 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i laidOver8(__m256i source, __m256i target)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00ff00ff);
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i keep32 = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(source, 24));
    const __m256i keep = _mm256_or_si256(keep32, _mm256_slli_epi32(keep32, 16));
    __m256i redBlue = _mm256_mullo_epi16(_mm256_and_si256(target, lowBytes), keep);
    redBlue = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(redBlue, _mm256_srli_epi16(redBlue, 8)), half), 8);
    __m256i alphaGreen = _mm256_mullo_epi16(_mm256_srli_epi16(target, 8), keep);
    alphaGreen = _mm256_add_epi16(_mm256_add_epi16(alphaGreen, _mm256_srli_epi16(alphaGreen, 8)), half);
    alphaGreen = _mm256_andnot_si256(lowBytes, alphaGreen);
    return _mm256_add_epi32(source, _mm256_or_si256(redBlue, alphaGreen));
}

// The ramp's colours at eight steps. Eight plain loads: on the processors measured they beat the gather
// instruction.
__attribute__((target("avx2"))) inline __m256i lookUp8(const uint32_t *ramp, __m256i steps)
{
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(at), steps);
    return _mm256_setr_epi32(int(ramp[at[0]]), int(ramp[at[1]]), int(ramp[at[2]]), int(ramp[at[3]]), int(ramp[at[4]]),
                             int(ramp[at[5]]), int(ramp[at[6]]), int(ramp[at[7]]));
}

__attribute__((target("avx2,fma"))) int layLinearEights(uint32_t *pixels, int width, const uint32_t *ramp, float start,
                                                        float slope)
{
    const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 first = _mm256_setzero_ps();
    const __m256 last = _mm256_set1_ps(kLastStep);
    const __m256 perPixel = _mm256_set1_ps(slope);
    const __m256 offset = _mm256_set1_ps(start + 0.5f);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256 column = _mm256_add_ps(_mm256_set1_ps(float(x)), lanes);
        const __m256 step = _mm256_min_ps(_mm256_max_ps(_mm256_fmadd_ps(perPixel, column, offset), first), last);
        const __m256i color = lookUp8(ramp, _mm256_cvttps_epi32(step));
        auto *at = reinterpret_cast<__m256i *>(pixels + x);
        _mm256_storeu_si256(at, laidOver8(color, _mm256_loadu_si256(at)));
    }
    return x;
}

__attribute__((target("avx2,fma"))) int layRadialEights(uint32_t *pixels, int x0, int x1, const uint32_t *ramp,
                                                        float cx, float dy2, float scale)
{
    const __m256 lanes = _mm256_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f);
    const __m256 last = _mm256_set1_ps(kLastStep);
    const __m256 across = _mm256_set1_ps(dy2);
    const __m256 perDistance = _mm256_set1_ps(scale);
    const __m256 half = _mm256_set1_ps(0.5f);
    int x = x0;
    for (; x + 8 <= x1; x += 8) {
        const __m256 dx = _mm256_sub_ps(_mm256_add_ps(_mm256_set1_ps(float(x)), lanes), _mm256_set1_ps(cx));
        const __m256 distance = _mm256_sqrt_ps(_mm256_fmadd_ps(dx, dx, across));
        const __m256 step = _mm256_min_ps(_mm256_fmadd_ps(distance, perDistance, half), last);
        const __m256i color = lookUp8(ramp, _mm256_cvttps_epi32(step));
        auto *at = reinterpret_cast<__m256i *>(pixels + x);
        _mm256_storeu_si256(at, laidOver8(color, _mm256_loadu_si256(at)));
    }
    return x;
}

bool hasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return avx2;
}

// Lays a linear ramp over pixels 0 ≤ x < width, the ramp's step at pixel x being start + x × slope.
void layLinearRun(uint32_t *pixels, int width, const uint32_t *ramp, float start, float slope)
{
    int x = hasAvx2() ? layLinearEights(pixels, width, ramp, start, slope) : 0;
    for (; x < width; ++x) {
        const float step = std::min(std::max(slope * float(x) + (start + 0.5f), 0.0f), kLastStep);
        pixels[x] = laidOver(ramp[int(step)], pixels[x]);
    }
}

// Lays a radial ramp over pixels x0 ≤ x < x1, the ramp's step at a pixel being its distance from the centre times
// `scale`; the centre lies `cx` across and dy² away from the row.
void layRadialRun(uint32_t *pixels, int x0, int x1, const uint32_t *ramp, float cx, float dy2, float scale)
{
    int x = hasAvx2() ? layRadialEights(pixels, x0, x1, ramp, cx, dy2, scale) : x0;
    for (; x < x1; ++x) {
        const float dx = float(x) + 0.5f - cx;
        const float step = std::min(std::sqrt(dx * dx + dy2) * scale + 0.5f, kLastStep);
        pixels[x] = laidOver(ramp[int(step)], pixels[x]);
    }
}

struct PreparedLayer {
    const SmoothLayer *layer;
    std::vector<uint32_t> ramp;
    // Radial: within this distance of the centre the ramp lays nothing.
    double emptyWithin = 0;
};

void layRow(uint32_t *pixels, int width, int y, const PreparedLayer &prepared)
{
    const SmoothLayer &layer = *prepared.layer;
    const double rowY = y + 0.5;
    if (!isRadial(layer)) {
        // Position along the axis, in steps of the ramp.
        const QPointF axis = layer.end - layer.start;
        const double perStep = (axis.x() * axis.x() + axis.y() * axis.y()) / kLastStep;
        const double start = ((0.5 - layer.start.x()) * axis.x() + (rowY - layer.start.y()) * axis.y()) / perStep;
        layLinearRun(pixels, width, prepared.ramp.data(), float(start), float(axis.x() / perStep));
        return;
    }
    const double cx = layer.start.x();
    const double dy = rowY - layer.start.y();
    const double dy2 = dy * dy;
    const float cxf = float(cx);
    const float dy2f = float(dy2);
    const float scale = float(kLastStep / layer.radius);
    // Pixels whose centre lies within `distance` of the centre: x + 0.5 within ±reach of cx.
    const auto within = [&](double distance) -> std::pair<int, int> {
        if (!(distance * distance > dy2))
            return {0, 0};
        const double reach = std::sqrt(distance * distance - dy2);
        return {int(std::clamp(std::ceil(cx - reach - 0.5), 0.0, double(width))),
                int(std::clamp(std::floor(cx + reach - 0.5) + 1, 0.0, double(width)))};
    };
    int x0 = 0;
    int x1 = width;
    if (!layer.extendEnd) {
        std::tie(x0, x1) = within(layer.radius);
    }
    // The empty middle (the vignette's) is left as it is.
    const auto [e0, e1] = within(prepared.emptyWithin);
    if (e0 < e1 && x0 <= e0 && e1 <= x1) {
        layRadialRun(pixels, x0, e0, prepared.ramp.data(), cxf, dy2f, scale);
        layRadialRun(pixels, e1, x1, prepared.ramp.data(), cxf, dy2f, scale);
    } else {
        layRadialRun(pixels, x0, x1, prepared.ramp.data(), cxf, dy2f, scale);
    }
}

} // namespace

SmoothLayer SmoothLayer::linear(const QGradientStops &stops, QPointF start, QPointF end)
{
    return {stops, start, end};
}

SmoothLayer SmoothLayer::radial(const QGradientStops &stops, QPointF center, double radius, bool extendEnd,
                                double opacity)
{
    return {stops, center, {}, radius, extendEnd, opacity};
}

void drawSmoothLayers(QPainter &painter, const QList<SmoothLayer> &layers)
{
    for (const SmoothLayer &layer : layers) {
        painter.save();
        videodraw::multiplyOpacity(painter, layer.opacity);
        if (isRadial(layer))
            fillRadialGradient(painter, layer.stops, layer.start, layer.radius, layer.extendEnd);
        else
            fillLinearGradient(painter, layer.stops, layer.start, layer.end, true, true);
        painter.restore();
    }
}

bool fillSmoothLayers(QPainter &painter, const std::optional<QColor> &base, const QList<SmoothLayer> &layers)
{
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto *image = static_cast<QImage *>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached() || painter.hasClipping()
        || painter.opacity() < 1 || !painter.combinedTransform().isIdentity()
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;

    std::vector<PreparedLayer> prepared;
    for (const SmoothLayer &layer : layers) {
        if (!isDrawable(layer))
            continue;
        PreparedLayer entry{&layer, colorRamp(layer)};
        if (isRadial(layer)) {
            // The first step that lays anything, a step short to stay clear of rounding.
            const auto first = std::find_if(entry.ramp.begin(), entry.ramp.end(), [](uint32_t c) { return c != 0; });
            const double steps = double(first - entry.ramp.begin()) - 1.5;
            entry.emptyWithin = std::max(steps, 0.0) / kLastStep * layer.radius;
        }
        prepared.push_back(std::move(entry));
    }
    const int width = image->width();
    const uint32_t baseColor = base ? qPremultiply(base->rgba()) : 0;
    for (int y = 0; y < image->height(); ++y) {
        auto *pixels = reinterpret_cast<uint32_t *>(image->scanLine(y));
        if (base)
            std::fill_n(pixels, width, baseColor);
        for (const PreparedLayer &layer : prepared)
            layRow(pixels, width, y, layer);
    }
    return true;
}

} // namespace vesko
