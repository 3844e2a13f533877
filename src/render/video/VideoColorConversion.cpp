// BGRA → YUV 4:2:0 with the BT.709 matrix, limited range, in 16-bit fixed point. Each luma sample comes from its
// own pixel; each chroma sample from the average of the 2 × 2 pixels it covers. The alpha channel is ignored, as
// if the frame were laid on black (frames are opaque once their backdrop is drawn). The rows are written so the
// compiler vectorises them; processors with AVX2 get their own copy of each, chosen when the library loads.
#include "render/video/VideoWriter.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>

namespace vesko {

namespace {

constexpr int kShift = 16;

constexpr int fixedPoint(double value)
{
    return int(value * (1 << kShift) + (value < 0 ? -0.5 : 0.5));
}

// BT.709 luma weights and the limited range's spans (219 levels of luma, 224 of chroma).
constexpr double kRed = 0.2126;
constexpr double kBlue = 0.0722;
constexpr double kGreen = 1 - kRed - kBlue;
constexpr double kLumaSpan = 219.0 / 255.0;
constexpr double kChromaSpan = 224.0 / 255.0;

constexpr int kYr = fixedPoint(kLumaSpan * kRed);
constexpr int kYg = fixedPoint(kLumaSpan * kGreen);
constexpr int kYb = fixedPoint(kLumaSpan * kBlue);
constexpr int kUr = fixedPoint(-kChromaSpan * kRed / (2 * (1 - kBlue)));
constexpr int kUg = fixedPoint(-kChromaSpan * kGreen / (2 * (1 - kBlue)));
constexpr int kUb = fixedPoint(kChromaSpan / 2);
constexpr int kVr = fixedPoint(kChromaSpan / 2);
constexpr int kVg = fixedPoint(-kChromaSpan * kGreen / (2 * (1 - kRed)));
constexpr int kVb = fixedPoint(-kChromaSpan * kBlue / (2 * (1 - kRed)));
// The offsets (16 for luma, 128 for chroma) with half a step for rounding.
constexpr int kLumaOffset = (16 << kShift) + (1 << (kShift - 1));
constexpr int kChromaOffset = (128 << kShift) + (1 << (kShift - 1));

constexpr int red(uint32_t pixel)
{
    return int((pixel >> 16) & 0xff);
}
constexpr int green(uint32_t pixel)
{
    return int((pixel >> 8) & 0xff);
}
constexpr int blue(uint32_t pixel)
{
    return int(pixel & 0xff);
}

// The chroma of four pixels whose channels add up to r, g and b.
inline void chromaOfFour(int r, int g, int b, uint8_t *u, uint8_t *v)
{
    *u = uint8_t((kUr * r + kUg * g + kUb * b + 4 * kChromaOffset) >> (kShift + 2));
    *v = uint8_t((kVr * r + kVg * g + kVb * b + 4 * kChromaOffset) >> (kShift + 2));
}

__attribute__((target_clones("avx2", "default"))) void lumaRow(const uint32_t *__restrict source,
                                                               uint8_t *__restrict luma, int width)
{
    for (int x = 0; x < width; ++x) {
        const uint32_t p = source[x];
        luma[x] = uint8_t((kYr * red(p) + kYg * green(p) + kYb * blue(p) + kLumaOffset) >> kShift);
    }
}

// Chroma of the pairs of pixels 2x, 2x + 1 in rows `top` and `bottom`, for x < pairs.
__attribute__((target_clones("avx2", "default"))) void chromaRow(const uint32_t *__restrict top,
                                                                 const uint32_t *__restrict bottom,
                                                                 uint8_t *__restrict u, uint8_t *__restrict v,
                                                                 int pairs)
{
    for (int x = 0; x < pairs; ++x) {
        const uint32_t a = top[2 * x];
        const uint32_t b = top[2 * x + 1];
        const uint32_t c = bottom[2 * x];
        const uint32_t d = bottom[2 * x + 1];
        chromaOfFour(red(a) + red(b) + red(c) + red(d), green(a) + green(b) + green(c) + green(d),
                     blue(a) + blue(b) + blue(c) + blue(d), u + x, v + x);
    }
}

} // namespace

bool convertToYuv(VideoFrameBuffer &buffer)
{
    if (!buffer.isValid())
        return false;
    AVFrame *frame = buffer.yuv();
    const QImage &image = buffer.image();
    const int width = image.width();
    const int height = image.height();
    if (frame->width != width || frame->height != height || av_frame_make_writable(frame) < 0)
        return false;
    for (int y = 0; y < height; y += 2) {
        const auto *top = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
        // The last chroma row of an odd height covers one row: it counts twice.
        const auto *bottom = y + 1 < height ? reinterpret_cast<const uint32_t *>(image.constScanLine(y + 1)) : top;
        lumaRow(top, frame->data[0] + qsizetype(y) * frame->linesize[0], width);
        if (bottom != top)
            lumaRow(bottom, frame->data[0] + qsizetype(y + 1) * frame->linesize[0], width);
        uint8_t *u = frame->data[1] + qsizetype(y / 2) * frame->linesize[1];
        uint8_t *v = frame->data[2] + qsizetype(y / 2) * frame->linesize[2];
        chromaRow(top, bottom, u, v, width / 2);
        // The last chroma sample of an odd width covers one column: it counts twice.
        if (width % 2 == 1) {
            const uint32_t a = top[width - 1];
            const uint32_t c = bottom[width - 1];
            chromaOfFour(2 * (red(a) + red(c)), 2 * (green(a) + green(c)), 2 * (blue(a) + blue(c)), u + width / 2,
                         v + width / 2);
        }
    }
    return true;
}

} // namespace vesko
