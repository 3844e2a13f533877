/*
 * Measures the quote card from top to bottom at one scale, storing fonts, lines and heights for
 * the template to draw. The mark row holds the opening mark and the optional eyebrow pill. The
 * quotation, stripped of its enclosing marks, shrinks in steps until it fits its line limit and is
 * then balanced. The attribution row reserves room for the logo and stat chip before fitting the
 * source line, then takes the height of its tallest part. The gaps are zeroed for absent parts, so
 * `height` matches what the drawer steps through.
 */
#include "render/visual/QuoteLayout.h"

#include "render/visual/RenderFonts.h"
#include "render/visual/VisualCanvas.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Sizes at scale 1, multiplied by `u` × scale, except `quoteLines`, which is a line count.
struct QuoteLayoutSizes {
    double mark, eyebrow, quote;
    int quoteLines;
    double logo, name, stat, source;
};

QuoteLayoutSizes quoteLayoutSizes(VisualFormat format)
{
    switch (format) {
    case VisualFormat::portrait:
        return {210, 22, 68, 8, 66, 31, 32, 27};
    case VisualFormat::story:
        return {250, 25, 84, 10, 74, 34, 36, 30};
    case VisualFormat::landscape:
        return {180, 22, 62, 4, 62, 30, 30, 26};
    case VisualFormat::square:
        break;
    }
    return {200, 21, 60, 7, 64, 30, 30, 26};
}

} // namespace

// Pairs are tried in order, and the first whose open and close marks match both ends decides.
// „Hallo“ gives Hallo. «A» et «B» is kept whole, because the inner text still holds a mark. The
// same test stops "a" b "c" from losing its outer quotes.
QString QuoteLayout::bareQuotation(const QString &headline)
{
    struct Marks {
        char16_t open;
        char16_t close;
    };
    static constexpr Marks kEnclosing[] = {
        {u'\u00AB', u'\u00BB'}, {u'\u201C', u'\u201D'}, {u'"', u'"'},
        {u'\u201E', u'\u201C'}, {u'\u201E', u'\u201D'}, {u'\u2039', u'\u203A'},
    };
    const QString text = headline.trimmed();
    // Fewer than two characters cannot hold an opening and a closing mark.
    if (text.size() < 2)
        return text;
    for (const Marks &marks : kEnclosing) {
        if (text.front() != marks.open || text.back() != marks.close)
            continue;
        const QString inner = text.mid(1, text.size() - 2);
        if (inner.contains(marks.open) || inner.contains(marks.close))
            return text;        // several quotations, not one enclosed text
        return inner.trimmed(); // also the no-break spaces of French marks
    }
    return text;
}

QuoteLayout::QuoteLayout(const VisualCanvas &canvas, const VisualContent &content, double width, double pad,
                         double scale)
    : pad(pad)
{
    const QuoteLayoutSizes base = quoteLayoutSizes(canvas.format);
    const double k = canvas.u * scale;
    const double W = width;

    // Mark.
    const double m = base.mark * k;
    markFont = quoteMarkFont(m);
    markLine = makeTextLine(u"\u201C"_s, markFont, 0);
    markBounds = glyphInkBounds(markLine);
    // When the mark has no ink bounds, a box in proportion to the mark size stands in, so the mark
    // row still has a height.
    if (markBounds.isNull() || markBounds.isEmpty())
        markBounds = QRectF(0, -0.7 * m, 0.5 * m, 0.4 * m);

    // Eyebrow.
    const QString eyebrowText = content.eyebrow.trimmed();
    if (!eyebrowText.isEmpty())
        eyebrow = makeEyebrowPill(canvas.bodyFontName, eyebrowText, base.eyebrow * k);
    markRowHeight = std::max(markBounds.height(), eyebrow ? eyebrow->size.height() : 0.0);

    // Quote: shrunk by 0.92 down to 0.75 while too long or broken inside a word, then balanced.
    const double q = base.quote * k;
    const QFont quoteFont = resolveFont(canvas.headlineFontName, q, QFont::DemiBold, true);
    QFont current = quoteFont;
    double factor = 1;
    const QString quotation = bareQuotation(content.headline);
    quote = layoutTextBlock(quotation, current, W, 1.16, -0.014 * q);
    // The factor goes 1, 0.92, 0.846, 0.779, then stops at 0.75, so there are at most four
    // relayouts. The tracking shrinks with the font size.
    while (factor > 0.75 && (quote.lines.size() > base.quoteLines || quote.brokeInsideWord)) {
        factor = std::max(factor * 0.92, 0.75);
        current = fontAtSize(quoteFont, q * factor);
        quote = layoutTextBlock(quotation, current, W, 1.16, -0.014 * q * factor);
    }
    // Balancing is done at the final size, and only for two or more lines.
    if (quote.lines.size() >= 2)
        quote = balancedTextBlock(quotation, current, W, 1.16, -0.014 * q * factor);

    // Attribution row.
    logoSide = base.logo * k;
    nameFont = resolveFont(canvas.bodyFontName, base.name * k, QFont::DemiBold, true);
    if (!canvas.brandName.isEmpty())
        nameLine = makeTextLine(canvas.brandName, nameFont, 0);

    statText = content.stat.trimmed();
    statSize = base.stat * k;
    double statRoom = 0;
    if (!statText.isEmpty()) {
        const QFont statFont = resolveFont(canvas.headlineFontName, statSize, QFont::Bold, true);
        const double w = makeTextLine(statText, statFont, -0.02 * statSize).width;
        // The room kept for the stat chip is the stat's width plus 3.1 × its size plus 24u.
        statRoom = w + 3.1 * statSize + 24 * canvas.u;
    }
    const bool hasLogo = !canvas.logo.isNull();
    const double logoRoom = hasLogo ? (22 + base.logo) * k : 0;
    // The source gets what is left after the logo and stat room, never under 80 px.
    const double sourceWidth = std::max(W - logoRoom - statRoom, 80.0);
    const double z = base.source * k;
    const QFont sourceFont = resolveFont(canvas.bodyFontName, z, QFont::Normal, false);
    double sourceFactor = 1;
    source = layoutTextBlock(content.subtext, sourceFont, sourceWidth, 1.3, 0);
    // The source steps down to 0.92 and then 0.85 while it takes three or more lines or breaks a
    // word.
    while (sourceFactor > 0.85 && (source.lines.size() >= 3 || source.brokeInsideWord)) {
        sourceFactor = std::max(sourceFactor * 0.92, 0.85);
        source = layoutTextBlock(content.subtext, fontAtSize(sourceFont, z * sourceFactor), sourceWidth, 1.3, 0);
    }

    // The name line and the source are stacked. The row is at least as tall as the logo and 2.35 ×
    // the stat size.
    double column = 0;
    if (nameLine) {
        const RenderFontMetrics metrics = fontMetrics(nameFont);
        column += metrics.ascent + metrics.descent;
    }
    if (!source.lines.isEmpty())
        column += 6 * k + source.height();
    if (hasLogo)
        column = std::max(column, logoSide);
    if (!statText.isEmpty())
        column = std::max(column, 2.35 * statSize);
    const bool hasAttribution = hasLogo || nameLine || !source.lines.isEmpty() || !statText.isEmpty();
    attributionHeight = hasAttribution ? column : 0;
    gapAttribution = hasAttribution ? 40 * k : 0;

    gapQuote = 34 * k;
    // The divider gap counts only after a quotation, and the attribution gaps only when there is
    // an attribution.
    gapDivider = quote.lines.isEmpty() ? 0 : 52 * k;
    height = 2 * pad + markRowHeight;
    if (!quote.lines.isEmpty())
        height += gapQuote + quote.height();
    if (hasAttribution)
        height += gapDivider + gapAttribution + attributionHeight;
}

} // namespace vesko
