/*
 * Derives brand colours from the bytes of a logo image. buckets() decodes the image and stretches
 * it onto a 64 by 64 sample. It groups opaque, non-white pixels by their top four bits per
 * channel, keeping running mean colours, then merges buckets closer than the merge distance and
 * orders them by pixel count. topColors() takes the first bucket hexes. extract() picks primary,
 * secondary and accent colours from saturated mid-luminance buckets, with fallbacks, plus a text
 * colour chosen by the primary's luminance.
 */
#include "ui/designsystem/LogoPalette.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

// The sample holds at most 64 × 64 = 4096 pixels.
constexpr int kSampleSide = 64;
constexpr int kMinimumAlpha = 200; // pixels at or below are ignored
constexpr int kNearWhite = 246;    // pixels with all three channels at or above are ignored
// Euclidean distance in 0–255 RGB units.
constexpr double kMergeDistance = 40;

// Descending by count; the stable sort keeps first-seen order among equal counts.
void sortByCount(QList<LogoPalette::Bucket> &buckets)
{
    std::stable_sort(buckets.begin(), buckets.end(),
                     [](const LogoPalette::Bucket &a, const LogoPalette::Bucket &b) { return a.count > b.count; });
}

double distance(const LogoPalette::Bucket &a, const LogoPalette::Bucket &b)
{
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

// Black is rejected first because saturation divides by the largest channel; for (200, 100, 100)
// saturation is 100/200 = 0.5 and luminance is 121.26/255 ≈ 0.48, so it is a candidate.
bool isCandidate(const LogoPalette::Bucket &bucket)
{
    const double largest = std::max({bucket.r, bucket.g, bucket.b});
    const double smallest = std::min({bucket.r, bucket.g, bucket.b});
    if (largest == 0)
        return false;
    const double saturation = (largest - smallest) / largest;
    const double lum = LogoPalette::luminance(bucket);
    return saturation > 0.18 && lum > 0.06 && lum < 0.94;
}

} // namespace

QString LogoPalette::Bucket::hex() const
{
    // Channels are rounded means of 0–255 values, so each always fits two hex digits, written
    // uppercase with no '#'.
    const auto channel = [](double v) { return int(std::lround(v)); };
    return QString::asprintf("%02X%02X%02X", channel(r), channel(g), channel(b));
}

QList<LogoPalette::Bucket> LogoPalette::buckets(const QByteArray &imageData)
{
    // Undecodable or empty data gives an empty list, which extract() turns into no result.
    const QImage source = QImage::fromData(imageData);
    if (source.isNull() || source.width() == 0 || source.height() == 0)
        return {};
    QImage sample(kSampleSide, kSampleSide, QImage::Format_RGBA8888_Premultiplied);
    // The transparent fill means transparent parts of the source keep a low alpha and are skipped;
    // the source is stretched to the square regardless of its aspect ratio.
    sample.fill(Qt::transparent);
    {
        // The painter is scoped so drawing ends before the scan lines are read.
        QPainter painter(&sample);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, kSampleSide, kSampleSide), source);
    }

    // First-seen order keeps ties in a fixed order from run to run.
    QList<Bucket> seen;
    QHash<int, qsizetype> indexOfKey;
    for (int y = 0; y < kSampleSide; ++y) {
        const uchar *row = sample.constScanLine(y);
        for (int x = 0; x < kSampleSide; ++x) {
            // Four bytes per pixel in R, G, B, A order.
            const uchar *pixel = row + x * 4;
            const int r = pixel[0], g = pixel[1], b = pixel[2], a = pixel[3];
            if (a <= kMinimumAlpha)
                continue;
            if (r >= kNearWhite && g >= kNearWhite && b >= kNearWhite)
                continue;
            // For (200, 100, 100) the nibbles are 12, 6 and 6, so the key is 3072 + 96 + 6 = 3174;
            // at most 4096 distinct keys exist.
            const int key = (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
            const auto found = indexOfKey.constFind(key);
            if (found == indexOfKey.constEnd()) {
                indexOfKey.insert(key, seen.size());
                seen.append(Bucket{double(r), double(g), double(b), 1});
                continue;
            }
            Bucket &bucket = seen[*found];
            const double n = double(bucket.count);
            // A running mean: a bucket at 200 with one pixel, plus a pixel at 210, becomes 205.
            bucket.r = (bucket.r * n + r) / (n + 1);
            bucket.g = (bucket.g * n + g) / (n + 1);
            bucket.b = (bucket.b * n + b) / (n + 1);
            ++bucket.count;
        }
    }
    // Sorting first makes the largest buckets the seeds that smaller ones merge into.
    sortByCount(seen);

    QList<Bucket> merged;
    for (const Bucket &bucket : std::as_const(seen)) {
        // A bucket merges into the first entry within range, not the nearest; the entry's
        // count-weighted mean moves, and later comparisons use the moved colour.
        auto near = std::find_if(merged.begin(), merged.end(),
                                 [&](const Bucket &entry) { return distance(entry, bucket) < kMergeDistance; });
        if (near == merged.end()) {
            merged.append(bucket);
            continue;
        }
        const double n1 = double(near->count), n2 = double(bucket.count);
        near->r = (near->r * n1 + bucket.r * n2) / (n1 + n2);
        near->g = (near->g * n1 + bucket.g * n2) / (n1 + n2);
        near->b = (near->b * n1 + bucket.b * n2) / (n1 + n2);
        near->count += bucket.count;
    }
    // Re-sorted because merging changes the counts.
    sortByCount(merged);
    return merged;
}

QStringList LogoPalette::topColors(const QByteArray &imageData, int maximum)
{
    QStringList colors;
    const QList<Bucket> all = buckets(imageData);
    // A maximum of zero or less gives an empty list.
    for (qsizetype i = 0; i < all.size() && i < maximum; ++i)
        colors.append(all[i].hex());
    return colors;
}

double LogoPalette::luminance(const Bucket &bucket)
{
    // Rec. 709 weights applied directly to the 0–255 channel values and scaled to 0–1.
    return (0.2126 * bucket.r + 0.7152 * bucket.g + 0.0722 * bucket.b) / 255;
}

double LogoPalette::hue(const Bucket &bucket)
{
    // Hue in degrees from 0 up to 360, and 0 for greys; (200, 100, 150) gives 60 × fmod(-0.5, 6) =
    // -30, which becomes 330.
    const double largest = std::max({bucket.r, bucket.g, bucket.b});
    const double delta = largest - std::min({bucket.r, bucket.g, bucket.b});
    if (delta == 0)
        return 0;
    double h;
    if (bucket.r == largest)
        h = 60 * std::fmod((bucket.g - bucket.b) / delta, 6.0);
    else if (bucket.g == largest)
        h = 60 * ((bucket.b - bucket.r) / delta + 2);
    else
        h = 60 * ((bucket.r - bucket.g) / delta + 4);
    return h < 0 ? h + 360 : h;
}

std::optional<LogoPalette::BrandColors> LogoPalette::extract(const QByteArray &imageData)
{
    const QList<Bucket> all = buckets(imageData);
    if (all.isEmpty())
        return std::nullopt;
    QList<Bucket> candidates;
    std::copy_if(all.begin(), all.end(), std::back_inserter(candidates), isCandidate);

    // The primary is the most common candidate, or the most common bucket when none qualifies.
    const Bucket primary = candidates.isEmpty() ? all.first() : candidates.first();
    const double primaryHue = hue(primary);
    std::optional<Bucket> secondary;
    for (const Bucket &candidate : std::as_const(candidates)) {
        // The hue difference is taken without wrapping round 360, so hues of 350 and 10 count as
        // 340 apart.
        if (std::abs(hue(candidate) - primaryHue) > 25) {
            secondary = candidate;
            break;
        }
    }
    // Falls back to the first bucket of a different hex, then to the primary itself.
    if (!secondary) {
        for (const Bucket &bucket : all) {
            if (bucket.hex() != primary.hex()) {
                secondary = bucket;
                break;
            }
        }
    }
    if (!secondary)
        secondary = primary;
    std::optional<Bucket> accent;
    for (const Bucket &candidate : std::as_const(candidates)) {
        // The accent is the first candidate whose hex differs from both, or else the secondary.
        if (candidate.hex() != primary.hex() && candidate.hex() != secondary->hex()) {
            accent = candidate;
            break;
        }
    }
    if (!accent)
        accent = secondary;

    // The text colour is the first fixed hex when the primary's luminance is above 0.55, otherwise
    // the second.
    return BrandColors{primary.hex(), secondary->hex(), accent->hex(),
                       luminance(primary) > 0.55 ? QStringLiteral("141210") : QStringLiteral("FAF8F4")};
}

} // namespace vesko
