#pragma once
// The colours of one visual, derived from the brand's four hexadecimal colours so that every text colour reaches a
// stated contrast over every colour it may sit on. Built once per visual; a plain value.
#include "render/visual/RenderColor.h"
#include "render/visual/VisualStyle.h"

namespace vesko {

struct VisualPalette {
    RenderColor background;
    RenderColor primary;
    RenderColor secondary;
    RenderColor accent;
    // The background is dark: light text reads better on it than dark text.
    bool isDark = true;
    // Opacity at which templates paint brand-colour blobs over the background.
    double blobAlpha = 0.55;
    // Main text colour: near-white or near-black.
    RenderColor text;
    // Secondary text: `text` with a reduced alpha.
    RenderColor muted;
    // Coloured text (eyebrows, highlights) that still reads on every sample.
    RenderColor accentText;
    // Bottom colour of a headline's vertical gradient, which starts at `text`.
    RenderColor headlineBottom;
    RenderColor ctaFill;
    RenderColor ctaText;
    // The four colours text must read on: the background, then the primary, secondary and accent blob tints.
    QList<RenderColor> samples;

    // Unreadable colour texts take fixed fallbacks; never fails.
    explicit VisualPalette(const VisualStyle &style);

    // Re-derives the text colours (isDark, text, muted, accentText, headlineBottom, samples) for text in `color`
    // over `over`, keeping the brand colours and the call-to-action colours.
    void adaptText(const RenderColor &color, const QList<RenderColor> &over);
};

} // namespace vesko
