#pragma once
// Colours read from a logo, without AI or network: the dominant colours (swatches under the logo picker) and four
// proposed brand colours. Pure functions of the image bytes, sampled at a fixed 64 × 64 so the cost does not grow
// with the logo's size once it is decoded. Bytes that do not decode give no colours.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vesko {

struct LogoPalette {
    struct Bucket {
        double r = 0;
        double g = 0;
        double b = 0;
        qsizetype count = 0;
        // The mean colour as "RRGGBB", upper case, each mean rounded half away from zero.
        QString hex() const;
    };

    struct BrandColors {
        QString primary;
        QString secondary;
        QString accent;
        QString background;
        friend bool operator==(const BrandColors &, const BrandColors &) = default;
    };

    // Merged colour buckets of the opaque, not near-white pixels, most frequent first; empty when the bytes do not
    // decode or no pixel is kept.
    static QList<Bucket> buckets(const QByteArray &imageData);
    // The hex forms of the first `maximum` buckets.
    static QStringList topColors(const QByteArray &imageData, int maximum);
    // Primary, secondary, accent and background; nothing when there are no buckets.
    static std::optional<BrandColors> extract(const QByteArray &imageData);

    // Exposed for checks: the helpers extract() decides with.
    static double luminance(const Bucket &bucket);
    static double hue(const Bucket &bucket);
};

} // namespace vesko
