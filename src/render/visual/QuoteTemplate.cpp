// The quote template: a card with a large gradient quotation mark, the quotation, a divider and an attribution row
// (logo, name, source, stat chip), with the call to action as a pill below the card.
#include "render/visual/QuoteLayout.h"
#include "render/visual/RenderDevice.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderGradient.h"
#include "render/visual/RenderPictures.h"
#include "render/visual/TemplateDrawers.h"
#include "render/visual/TemplateShared.h"

#include <QPainter>

#include <algorithm>
#include <optional>

namespace vesko {

namespace {

// Per-format card sizes. `side` and `vertical` are pixels. `pad`, `ctaGap`, `cta` and `corner` are
// multiplied by `u`. `logo` matches the layout's logo size at scale 1.
struct QuoteCardSizes {
    double side, pad, vertical, ctaGap, cta, corner, logo;
};

QuoteCardSizes quoteCardSizes(const VisualCanvas &c)
{
    const double m = c.margin;
    switch (c.format) {
    case VisualFormat::portrait:
        return {m, 68, m, 64, 32, 48, 66};
    case VisualFormat::story:
        return {m, 72, 200, 80, 36, 52, 74};
    case VisualFormat::landscape:
        return {0.8 * m, 64, 0.7 * m, 36, 32, 40, 62};
    case VisualFormat::square:
        break;
    }
    return {m, 64, m, 56, 30, 44, 64};
}

// Paints the layout at the positions QuoteLayout measured, using the same gaps in the same order.
// A change to either file's spacing must be made in both.
void drawQuoteBody(const VisualCanvas &canvas, QPainter &painter, const QRectF &card, const QuoteLayout &layout,
                   double nominalLogo)
{
    const VisualPalette &p = canvas.palette;
    const double u = canvas.u;
    const double x0 = card.left() + layout.pad;
    const double y0 = card.top() + layout.pad;
    const double inner = card.width() - 2 * layout.pad;

    // Mark, its gradient ending in a colour that reads on every sample.
    const double t = y0 + (layout.markRowHeight - layout.markBounds.height()) / 2;
    // The search mixes primary towards text in 5 % steps, from 0 to 20, and takes the first colour
    // with a contrast of at least 2 against every sample. If no step qualifies it stays the text
    // colour. With no samples it is primary.
    RenderColor end = p.text;
    if (p.samples.isEmpty()) {
        end = p.primary;
    } else {
        for (int step = 0; step * 0.05 <= 1.0001; ++step) {
            const RenderColor c = p.primary.mixedTowards(p.text, step * 0.05);
            if (std::all_of(p.samples.begin(), p.samples.end(),
                            [&](const RenderColor &s) { return contrastRatio(c, s) >= 2; })) {
                end = c;
                break;
            }
        }
    }
    const QPainterPath mark = glyphOutlinePath(layout.markLine);
    if (!mark.isEmpty()) {
        if (const auto stops = makeGradient({p.accentText, end.withAlpha(1)}, {0, 1})) {
            painter.save();
            // The outline is moved so the ink's left and top land at `x0` and `t`.
            painter.setClipPath(mark.translated(x0 - layout.markBounds.left(), t - layout.markBounds.top()),
                                Qt::IntersectClip);
            fillLinearGradient(painter, *stops, QPointF(0, t), QPointF(0, t + layout.markBounds.height()), true, true);
            painter.restore();
        }
    }
    // The eyebrow pill is right-aligned in the mark row and centred on its height.
    if (layout.eyebrow)
        drawEyebrowPill(canvas, painter, *layout.eyebrow,
                        QPointF(card.right() - layout.pad - layout.eyebrow->size.width(),
                                y0 + (layout.markRowHeight - layout.eyebrow->size.height()) / 2));

    double q = y0 + layout.markRowHeight;
    if (!layout.quote.lines.isEmpty()) {
        q += layout.gapQuote;
        for (qsizetype i = 0; i < layout.quote.lines.size(); ++i)
            drawTextLine(painter, layout.quote.lines[i],
                         QPointF(x0, q + layout.quote.ascent + double(i) * layout.quote.lineHeight), p.text.toQColor());
        q += layout.quote.height();
    }
    // A zero attribution height means nothing to attribute, so neither the divider nor the row is
    // drawn.
    if (layout.attributionHeight <= 0)
        return;
    q += layout.gapDivider;
    // The divider is 1.5u tall (at least 1 px) and fades from 0.18 alpha to nothing, left to
    // right.
    if (const auto stops = makeGradient({p.text.withAlpha(0.18), p.text.withAlpha(0)}, {0, 1})) {
        painter.save();
        painter.setClipRect(QRectF(x0, q, inner, std::max(1.5 * u, 1.0)), Qt::IntersectClip);
        fillLinearGradient(painter, *stops, QPointF(x0, 0), QPointF(x0 + inner, 0), false, false);
        painter.restore();
    }
    q += layout.gapAttribution;
    const double row = layout.attributionHeight;
    double textX = x0;
    if (!canvas.logo.isNull()) {
        const double side = layout.logoSide;
        drawLogo(painter, canvas.logo, QRectF(x0, q + (row - side) / 2, side, side));
        // The gap is 22 × the logo's ratio to its nominal size. The per-format nominal sizes equal
        // the layout's logo sizes, so the ratio is the shrink scale.
        textX = x0 + side + 22 * side / (nominalLogo * u);
    }
    const RenderFontMetrics nameMetrics = fontMetrics(layout.nameFont);
    const double h = layout.nameLine ? nameMetrics.ascent + nameMetrics.descent : 0;
    const double l = layout.source.height();
    const double g = layout.source.lines.isEmpty() ? 0 : 6 * u;
    // The name and source are centred as one group in the row.
    double z = q + (row - (l + h + g)) / 2;
    if (layout.nameLine) {
        drawTextLine(painter, *layout.nameLine, QPointF(textX, z + nameMetrics.ascent), p.text.toQColor());
        z += h + g;
    }
    for (qsizetype i = 0; i < layout.source.lines.size(); ++i)
        drawTextLine(painter, layout.source.lines[i],
                     QPointF(textX, z + layout.source.ascent + double(i) * layout.source.lineHeight),
                     p.muted.toQColor());
    // The chip is right-aligned at the padding and centred in the row.
    if (!layout.statText.isEmpty()) {
        const double f = layout.statSize;
        const QSizeF chip = statChipSize(canvas, layout.statText, f);
        drawStatChip(canvas, painter, layout.statText,
                     QPointF(card.right() - layout.pad - chip.width(), q + (row - chip.height()) / 2), f);
    }
}

} // namespace

// The layout starts at scale 1. k shrinks by 0.94 while the card plus the pill overflows H less
// twice `vertical`, stopping once k ≤ 0.35. The padding shrinks no further than 0.7 and the pill
// no further than 0.75.
void drawQuote(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content)
{
    const QuoteCardSizes z = quoteCardSizes(canvas);
    const VisualPalette &p = canvas.palette;
    const double W = canvas.width();
    const double H = canvas.height();
    const double u = canvas.u;
    drawBackground(canvas, painter, BackgroundVariant::quote);

    const double x = z.side;
    const double cw = W - 2 * z.side;
    const double pad = z.pad * u;
    const double iw = cw - 2 * pad;
    const QString ctaText = content.callToAction.trimmed();
    const auto pillAt = [&](double scale) -> std::optional<VisualPill> {
        if (ctaText.isEmpty())
            return std::nullopt;
        const double c = z.cta * u * scale;
        // The pill's width limit is the card width less 4.05 × its size, never under 40.
        return makeCtaPill(canvas, ctaText, c, std::max(cw - 4.05 * c, 40.0));
    };
    const double gap = z.ctaGap * u;
    QuoteLayout layout(canvas, content, iw, pad, 1);
    std::optional<VisualPill> pill = pillAt(1);
    const double available = H - 2 * z.vertical;
    double k = 1;
    const auto reserved = [&] { return pill ? pill->size.height() + gap : 0.0; };
    while (layout.height > available - reserved() && k > 0.35) {
        k *= 0.94;
        layout = QuoteLayout(canvas, content, iw, pad * std::max(0.7, k), k);
        pill = pillAt(std::max(0.75, k));
    }
    // The card and pill are centred together, but not above 0.6 × `vertical`, so a group still too
    // tall runs off the bottom.
    const double top = std::max(0.6 * z.vertical, (H - (layout.height + reserved())) / 2);
    const QRectF card(x, top, cw, layout.height);
    const QPainterPath shape = clampedRoundedRect(card, z.corner * u);
    // Dark cards are the background 5 % towards white at 0.8 alpha. Light cards are white at 0.82.
    const RenderColor fill = p.isDark ? p.background.mixedTowards({1, 1, 1, 1}, 0.05).withAlpha(0.8)
                                      : RenderColor{1, 1, 1, 0.82};
    drawWithShadow(painter, {QPointF(0, -30 * u), 80 * u, RenderColor{0, 0, 0, p.isDark ? 0.45 : 0.14}.toQColor()},
                   card, [&](QPainter &lp) { lp.fillPath(shape, fill.toQColor()); });
    painter.save();
    // The accent glow is clipped to the card and centred at its padded top-left corner. The guard
    // skips a radius of zero or less.
    painter.setClipPath(shape, Qt::IntersectClip);
    if (0.7 * cw > 0)
        fillRadialGradient(painter, glowStops(p.accent, p.isDark ? 0.16 : 0.1), QPointF(x + pad, top + pad), 0.7 * cw,
                           false);
    painter.restore();
    // The border is the shape's outline, 2u wide (at least 1 px), with its alpha varying
    // diagonally across the card.
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(2 * u, 1.0));
    const RenderColor ink = p.isDark ? RenderColor{1, 1, 1, 1} : RenderColor{0, 0, 0, 1};
    const QList<double> borderAlphas = p.isDark ? QList<double>{0.26, 0.06, 0.12} : QList<double>{0.1, 0.04, 0.06};
    if (const auto stops = makeGradient(
            {ink.withAlpha(borderAlphas[0]), ink.withAlpha(borderAlphas[1]), ink.withAlpha(borderAlphas[2])},
            {0, 0.5, 1})) {
        painter.save();
        painter.setClipPath(stroker.createStroke(shape), Qt::IntersectClip);
        fillLinearGradient(painter, *stops, card.topLeft(), card.bottomRight(), false, false);
        painter.restore();
    }
    drawQuoteBody(canvas, painter, card, layout, z.logo);
    // The call-to-action pill is centred under the card, one `ctaGap` below it.
    if (pill)
        drawCTAPill(canvas, painter, *pill, QPointF((W - pill->size.width()) / 2, card.bottom() + gap));
}

} // namespace vesko
