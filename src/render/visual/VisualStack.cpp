/*
 * Measures the text stack for one canvas at one scale. Each non-empty trimmed text becomes an
 * entry, in a fixed order: eyebrow, hero, headline, subtext, call to action. Each entry holds its
 * font, its fitted line or block, the gap above it, its height and its width. fitLine shrinks
 * single lines to a width. fittedBlock shrinks multi-line blocks until they keep to a line count
 * without breaking a word, then balances them. The gap above each entry depends on the kind placed
 * before it. totalHeight and width only read the finished list.
 */
#include "render/visual/VisualStack.h"

#include "render/visual/RenderFonts.h"
#include "render/visual/VisualCanvas.h"

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

// The line of `text` in `font` brought down to `limit`: one proportional step (with a 1 % margin), then at most
// three steps of 3 % while still too wide. The last line stands even when it is still too wide.
RenderTextLine fitLine(const QString &text, QFont &font, double kernFactor, double limit)
{
    // Tracking is kernFactor times the pixel size, so it scales with every size change.
    double f = fontPixelSize(font);
    RenderTextLine line = makeTextLine(text, font, kernFactor * f);
    if (line.width > limit && line.width > 0) {
        // A 1000-pixel line at size 100 with a 900-pixel limit becomes 100 × 0.9 × 0.99 = 89.1;
        // the zero-width check above keeps this from dividing by zero.
        f = f * limit / line.width * 0.99;
        font = fontAtSize(font, f);
        line = makeTextLine(text, font, kernFactor * f);
        // Kerning and rounding can keep the line too wide; three more steps take the size down to
        // at most about 91 % of the proportional one (0.97³ ≈ 0.913).
        for (int step = 0; step < 3 && line.width > limit; ++step) {
            f *= 0.97;
            font = fontAtSize(font, f);
            line = makeTextLine(text, font, kernFactor * f);
        }
    }
    return line;
}

// Shrinks a block by steps of 0.92 down to `floor` while it is too long or breaks a word, then balances it.
RenderTextBlock fittedBlock(const QString &text, const QFont &font, double width, int maxLines, double floor,
                            double lineHeight, double kernFactor)
{
    const double f = fontPixelSize(font);
    double c = 1;
    QFont current = font;
    RenderTextBlock block = layoutTextBlock(text, current, width, lineHeight, kernFactor * f);
    // With floor 0.72 the factor runs 1, 0.92, 0.8464, 0.7787, then is clamped to 0.72 and the
    // loop ends even if the block still does not fit.
    while (c > floor && (block.lines.size() > maxLines || block.brokeInsideWord)) {
        c = std::max(c * 0.92, floor);
        // Each size is taken from the original font times c, so the rounding of one step does not
        // carry into the next.
        current = fontAtSize(font, f * c);
        block = layoutTextBlock(text, current, width, lineHeight, kernFactor * f * c);
    }
    // A block of two or more lines is balanced at the final size and tracking; a single line stays
    // as laid out.
    if (block.lines.size() >= 2)
        block = balancedTextBlock(text, current, width, lineHeight, kernFactor * f * c);
    return block;
}

} // namespace

VisualPill makeEyebrowPill(const QString &bodyFontName, const QString &text, double size)
{
    VisualPill pill;
    pill.font = resolveFont(bodyFontName, size, QFont::DemiBold, true);
    pill.line = makeTextLine(text.trimmed().toUpper(), pill.font, 0.12 * size);
    pill.textWidth = pill.line.width;
    // At size 20 the pill is the text width plus 22 + 10 + 13 + 22 = 67 pixels wide and 46 high.
    pill.size = QSizeF(1.1 * size + 0.5 * size + 0.65 * size + pill.textWidth + 1.1 * size, 2.3 * size);
    return pill;
}

VisualStack::VisualStack(const VisualCanvas &canvas, const VisualStackSpec &spec, double scale)
    : align(spec.align)
{
    // The last kind added decides each gap, so the first entry, whichever it is, always gets no
    // gap.
    std::optional<Kind> previous;

    const QString eyebrow = spec.eyebrow.trimmed();
    if (!eyebrow.isEmpty()) {
        const double s = spec.eyebrowSize * scale;
        Entry entry;
        entry.kind = Kind::eyebrow;
        entry.pill = makeEyebrowPill(canvas.bodyFontName, eyebrow, s);
        entry.gap = 0;
        entry.height = entry.pill.size.height();
        entry.width = entry.pill.size.width();
        elements.append(entry);
        previous = Kind::eyebrow;
    }

    const QString hero = spec.hero.trimmed();
    // Only the hero needs a positive size; the other texts are laid out whatever their size.
    if (!hero.isEmpty() && spec.heroSize > 0) {
        const double size = spec.heroSize * scale;
        Entry entry;
        entry.kind = Kind::hero;
        QFont font = resolveFont(canvas.headlineFontName, size, QFont::Bold, true);
        // The hero is tracked tighter (−0.035) and kept on one line within the unscaled maxWidth.
        // fitLine may shrink the font, so the font is stored only after the call.
        entry.hero.line = fitLine(hero, font, -0.035, spec.maxWidth);
        entry.hero.font = font;
        entry.hero.width = entry.hero.line.width;
        const QRectF ink = glyphInkBounds(entry.hero.line);
        const double cap = fontMetrics(font).capHeight;
        // Ink bounds are y-down: the ink's top is -ink.top(), its depth below the baseline ink.bottom().
        entry.hero.ascent = std::max(ink.isNull() ? 0.0 : -ink.top(), cap);
        // The full height adds the ink's depth below the baseline, never less than zero.
        entry.hero.height = entry.hero.ascent + std::max(ink.isNull() ? 0.0 : ink.bottom(), 0.0);
        entry.gap = previous == Kind::eyebrow ? 0.1 * size : 0;
        entry.height = entry.hero.height;
        entry.width = entry.hero.width;
        elements.append(entry);
        previous = Kind::hero;
    }

    const QString headline = spec.headline.trimmed();
    if (!headline.isEmpty()) {
        const double size = spec.headlineSize * scale;
        Entry entry;
        entry.kind = Kind::headline;
        const QFont font = resolveFont(canvas.headlineFontName, size, QFont::Bold, true);
        // Headline: floor 72 % of its size, line height 1.06, tracking −0.022.
        entry.block = fittedBlock(headline, font, spec.maxWidth, spec.headlineLines, 0.72, 1.06, -0.022);
        if (previous == Kind::eyebrow)
            entry.gap = 0.42 * size;
        else if (previous == Kind::hero)
            entry.gap = 0.3 * size;
        entry.height = entry.block.height();
        entry.width = entry.block.maxWidth();
        elements.append(entry);
        previous = Kind::headline;
    }

    const QString subtext = spec.subtext.trimmed();
    if (!subtext.isEmpty()) {
        const double size = spec.subtextSize * scale;
        Entry entry;
        entry.kind = Kind::subtext;
        const QFont font = resolveFont(canvas.bodyFontName, size, QFont::Normal, false);
        // Centred subtext takes 90 % of the width; leading subtext takes all of it.
        const double column = spec.align == VisualAlign::center ? 0.9 * spec.maxWidth : spec.maxWidth;
        // Subtext: floor 84 % of its size, line height 1.36, no tracking.
        entry.block = fittedBlock(subtext, font, column, spec.subtextLines, 0.84, 1.36, 0);
        if (previous == Kind::hero)
            entry.gap = 1.0 * size;
        else if (previous)
            entry.gap = 0.85 * size;
        entry.height = entry.block.height();
        entry.width = entry.block.maxWidth();
        elements.append(entry);
        previous = Kind::subtext;
    }

    const QString cta = spec.cta.trimmed();
    if (!cta.isEmpty()) {
        const double s = spec.ctaSize * scale;
        Entry entry;
        entry.kind = Kind::cta;
        QFont font = resolveFont(canvas.bodyFontName, s, QFont::DemiBold, true);
        const double p = 1.35 * s;
        // The label gets maxWidth less three paddings of 1.35 × size, never under 40: at size 30
        // and width 600 that is 600 − 121.5 = 478.5.
        const double limit = std::max(spec.maxWidth - 3 * p, 40.0);
        entry.pill.line = fitLine(cta, font, 0, limit);
        entry.pill.font = font;
        entry.pill.textWidth = entry.pill.line.width;
        // The larger of 2.6 × the fitted size and 2.2 × the asked size keeps a shrunken label's
        // pill at least 2.2 × size high.
        entry.pill.size = QSizeF(entry.pill.textWidth + 3 * p, std::max(2.6 * fontPixelSize(font), 2.2 * s));
        // The call to action sits 1.9 × its size below whatever precedes it.
        entry.gap = previous ? 1.9 * s : 0;
        entry.height = entry.pill.size.height();
        entry.width = entry.pill.size.width();
        elements.append(entry);
    }
}

double VisualStack::totalHeight() const
{
    double total = 0;
    for (const Entry &e : elements)
        total += e.gap + e.height;
    return total;
}

std::optional<double> VisualStack::width() const
{
    if (elements.isEmpty())
        return std::nullopt;
    // Widths are not negative, so starting at zero returns the true widest entry.
    double widest = 0;
    for (const Entry &e : elements)
        widest = std::max(widest, e.width);
    return widest;
}

} // namespace vesko
