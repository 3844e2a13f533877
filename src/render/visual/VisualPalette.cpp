/*
 * Derives one visual's colours from the brand's four hexadecimal colours, with fixed fallbacks for
 * unreadable ones. The background's luminance decides whether it counts as dark. The blob opacity
 * is then lowered until one text colour reaches 5:1 over the background and all three blob tints.
 * Muted, accent and headline-gradient colours are found by mixing towards that text colour until
 * each reaches its own threshold on every sample. adaptText repeats only the text part, for text
 * set over other colours.
 */
#include "render/visual/VisualPalette.h"

#include <algorithm>

namespace vesko {

namespace {

// Minimum contrast ratios the derived colours must reach on every sample.
constexpr double textContrast = 5.0;
constexpr double mutedContrast = 4.6;
constexpr double accentContrast = 3.2;
constexpr double ctaTextContrast = 3.6;
constexpr double ctaFillContrast = 1.7;
constexpr int blobAttempts = 16;

double smallestContrast(const RenderColor &color, const QList<RenderColor> &samples)
{
    // Starting at 21 means an empty sample list lets any colour pass every threshold.
    double smallest = 21;
    for (const RenderColor &s : samples)
        smallest = std::min(smallest, contrastRatio(color, s));
    return smallest;
}

// The first mix of `from` towards `to` in steps of 0.05 (both ends included) that reaches `contrast` on every
// sample; `to` itself when none does.
RenderColor firstReadableMix(const RenderColor &from, const RenderColor &to, const QList<RenderColor> &samples,
                             double contrast)
{
    for (int step = 0; step <= 20; ++step) {
        const RenderColor candidate = from.mixedTowards(to, step * 0.05);
        if (smallestContrast(candidate, samples) >= contrast)
            return candidate;
    }
    // When no step reaches the contrast, the target colour itself is used, fully opaque, even if
    // it still falls short.
    return to.withAlpha(1);
}

// How far `color` must be mixed towards `text` (0, 0.05 … 0.95) to read on every sample; 1 when no step does.
double textMixNeeded(const RenderColor &color, const RenderColor &text, const QList<RenderColor> &samples)
{
    // The loop stops before t = 1, so a colour that no step helps is ranked last with 1.
    for (int step = 0; step < 20; ++step) {
        const double t = step * 0.05;
        if (smallestContrast(color.mixedTowards(text, t), samples) >= accentContrast)
            return t;
    }
    return 1;
}

} // namespace

VisualPalette::VisualPalette(const VisualStyle &style)
{
    background = RenderColor::fromHex(style.backgroundHex, {0.05, 0.05, 0.075, 1}).withAlpha(1);
    const RenderColor parsedPrimary = RenderColor::fromHex(style.primaryHex, {0.36, 0.36, 0.96, 1});
    primary = parsedPrimary.withAlpha(1);
    secondary = RenderColor::fromHex(style.secondaryHex, primary).withAlpha(1);
    accent = RenderColor::fromHex(style.accentHex, primary).withAlpha(1);

    const double l = relativeLuminance(background);
    // Dark when near-white would contrast at least as much as near-black; a tie counts as dark.
    isDark = contrastRatio(l, nearWhiteLuminance) >= contrastRatio(l, nearBlackLuminance);

    blobAlpha = isDark ? 0.55 : 0.34;
    // The tints are taken at 80 % of the blob opacity. Each failed attempt lowers the opacity by
    // 15 %, for example 0.55, 0.4675, 0.397. The last attempt's text stands even if it still
    // misses 5:1.
    for (int attempt = 0; attempt < blobAttempts; ++attempt) {
        const double e = blobAlpha * 0.8;
        samples = {background, background.mixedTowards(primary, e), background.mixedTowards(secondary, e),
                   background.mixedTowards(accent, e)};
        text = textColorForBackgrounds(samples);
        if (smallestContrast(text, samples) >= textContrast)
            break;
        blobAlpha *= 0.85;
    }

    // The muted opacity starts at 0.70 and grows by 0.04 (0.74, 0.78 …) until text at that opacity
    // reaches 4.6:1 on every sample; it stops at 1 when no step does.
    double m = 0.70;
    while (true) {
        const bool allRead = std::all_of(samples.begin(), samples.end(), [&](const RenderColor &s) {
            return contrastRatio(s.mixedTowards(text, m), s) >= mutedContrast;
        });
        if (allRead)
            break;
        m += 0.04;
        if (m >= 1) {
            m = 1;
            break;
        }
    }
    muted = text.withAlpha(std::clamp(m, 0.0, 1.0));

    // Ties keep the earlier colour: accent, then primary.
    RenderColor candidate = accent;
    // The brand colour needing the least mixing towards the text colour to reach 3.2:1 becomes the
    // base, so coloured text stays as close to a brand colour as contrast allows.
    double need = textMixNeeded(accent, text, samples);
    for (const RenderColor &other : {primary, secondary}) {
        const double otherNeed = textMixNeeded(other, text, samples);
        if (otherNeed < need) {
            candidate = other;
            need = otherNeed;
        }
    }
    accentText = firstReadableMix(candidate, text, samples, accentContrast);
    // The headline gradient ends 38 % of the way from the text colour to that base, pulled back
    // towards the text colour until it reaches the full 5:1.
    headlineBottom = firstReadableMix(text.mixedTowards(candidate, 0.38), text, samples, textContrast);

    // The call-to-action fill is the first of accent and primary that reaches 1.7:1 against the
    // background; otherwise it is the text colour.
    if (contrastRatio(accent, background) >= ctaFillContrast)
        ctaFill = accent;
    else if (contrastRatio(primary, background) >= ctaFillContrast)
        ctaFill = primary;
    else
        ctaFill = text;
    const double lf = relativeLuminance(ctaFill);
    const double white = contrastRatio(lf, nearWhiteLuminance);
    // Near-white label when near-white reaches 3.6:1 on the fill or contrasts at least as much as
    // near-black; otherwise near-black.
    ctaText = white >= ctaTextContrast || white >= contrastRatio(lf, nearBlackLuminance) ? nearWhite : nearBlack;
}

void VisualPalette::adaptText(const RenderColor &color, const QList<RenderColor> &over)
{
    // Any colour other than near-white counts as light-background text here.
    isDark = color == nearWhite;
    text = color;
    samples = over;
    double t = 1;
    // Unlike the constructor, the muted opacity is tried only from 0.72 to 0.96 in seven steps,
    // and it stays fully opaque when none reads.
    for (int step = 0; step <= 6; ++step) {
        const double candidate = 0.72 + 0.04 * step;
        const bool allRead = std::all_of(over.begin(), over.end(), [&](const RenderColor &s) {
            return contrastRatio(s.mixedTowards(color, candidate), s) >= mutedContrast;
        });
        if (allRead) {
            t = candidate;
            break;
        }
    }
    muted = color.withAlpha(t);
    RenderColor base = accent;
    double need = textMixNeeded(accent, color, over);
    for (const RenderColor &other : {primary, secondary}) {
        const double otherNeed = textMixNeeded(other, color, over);
        if (otherNeed < need) {
            base = other;
            need = otherNeed;
        }
    }
    accentText = firstReadableMix(base, color, over, accentContrast);
    headlineBottom = firstReadableMix(color.mixedTowards(base, 0.38), color, over, textContrast);
}

} // namespace vesko
