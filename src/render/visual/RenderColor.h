#pragma once
// A colour as the renderers use it: sRGB components from 0 to 1, alpha last. Parsing, mixing and the WCAG
// measures that decide which text colour reads on which background. Plain values, safe from any thread.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

namespace vesko {

struct RenderColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    friend bool operator==(const RenderColor &, const RenderColor &) = default;

    // Reads "RGB", "RRGGBB" or "RRGGBBAA" with an optional "#" or "0x" and white space around it. Any text it cannot
    // read gives `fallback` unchanged. Kept apart from the interface's own colour parser on purpose: this one knows
    // short and transparent forms and has a fallback per use.
    static RenderColor fromHex(QStringView text, const RenderColor &fallback);

    // This colour mixed towards `other` by `t` in r, g and b (c + (other − c) × t); alpha 1.
    RenderColor mixedTowards(const RenderColor &other, double t) const;
    // The same mix applied to all four components, alpha included.
    RenderColor blendedTowards(const RenderColor &other, double t) const;
    RenderColor withAlpha(double alpha) const { return {r, g, b, alpha}; }

    // The colour handed to QPainter: sRGB, floating-point components.
    QColor toQColor() const;
    // "RenderColor(r, g, b, a)" for test failures.
    QString toString() const;
};

// The renderer's two text colours and their relative luminances.
inline constexpr RenderColor nearWhite{0.98, 0.975, 0.99, 1};
inline constexpr RenderColor nearBlack{0.075, 0.07, 0.09, 1};
inline constexpr double nearWhiteLuminance = 0.9488213383327206;
inline constexpr double nearBlackLuminance = 0.006291349803633561;

// WCAG relative luminance of sRGB components; alpha plays no part.
double relativeLuminance(double r, double g, double b);
double relativeLuminance(const RenderColor &color);
// WCAG contrast ratio of two relative luminances: (lighter + 0.05) / (darker + 0.05).
double contrastRatio(double l1, double l2);
double contrastRatio(const RenderColor &c1, const RenderColor &c2);

// Near-white when it reaches a contrast of 3 against `color`, or at least near-black's contrast; otherwise
// near-black. The input's alpha is ignored; the result is opaque.
RenderColor readableTextColor(const RenderColor &color);

// Near-white or near-black, whichever reads better over the worst of `colors`; near-white for an empty list.
RenderColor textColorForBackgrounds(const QList<RenderColor> &colors);

} // namespace vesko
