// The features template: a lockup, an eyebrow and headline, up to three feature rows on frosted glass cards with
// glass check badges, two glossy orbs beside the list and a glass call-to-action button.
#include "render/visual/GlassEffects.h"
#include "render/visual/GlassKit.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderStatValue.h"
#include "render/visual/TemplateDrawers.h"
#include "render/visual/TemplateShared.h"

#include <QPainter>

#include <algorithm>
#include <optional>

namespace vesko {

namespace {

// Per-format sizes. top and bottom are used as pixels and subtracted straight from the height.
// headlineLines is a line cap. Every other field is multiplied by canvas.u where it is used.
struct FeatureSizes {
    double top, bottom, lockup, lockupRoom, headline, subtext, eyebrow, cta;
    int headlineLines;
    double rowText, rowPad, badge, rowGap, headGap, ctaGap, ctaPill, corner;
};

// Square formats, and any value not listed in the switch, fall through to the final return.
// Landscape sets headGap to 0 because the side-by-side layout never uses it.
FeatureSizes featureSizes(const VisualCanvas &c)
{
    const double m = c.margin;
    switch (c.format) {
    case VisualFormat::portrait:
        return {1.05 * m, 1.05 * m, 56, 50, 100, 36, 23, 32, 3, 43, 38, 88, 26, 70, 70, 33, 42};
    case VisualFormat::story:
        return {170, 190, 62, 64, 116, 40, 26, 36, 4, 50, 46, 104, 32, 90, 90, 37, 46};
    case VisualFormat::landscape:
        return {0.8 * m, 0.8 * m, 52, 26, 88, 34, 24, 32, 4, 36, 30, 68, 18, 0, 40, 30, 34};
    case VisualFormat::square:
        break;
    }
    return {m, m, 54, 40, 92, 34, 22, 30, 3, 38, 32, 76, 22, 56, 56, 31, 40};
}

struct Row {
    RenderTextBlock block;
    double height = 0;
};

// Holds everything measured at one scale s. rowsBlock is the height of all the cards plus the gaps
// between them. height is what the whole composition needs, and it is compared against the
// available space.
struct FeatureLayout {
    VisualStack stack;
    QList<Row> rows;
    double rowPad = 0, badge = 0, rowGap = 0, headGap = 0, ctaGap = 0;
    std::optional<VisualPill> cta;
    double rowsBlock = 0;
    double height = 0;
};

// Measures the layout at scale s. The row padding and badge stop shrinking below s = 0.7, while
// the gaps shrink fully. For example, at s = 0.5 with square sizes and u = 1: rowPad is 22.4,
// badge is 53.2 and rowGap is 11.
FeatureLayout featureLayoutAt(const VisualCanvas &canvas, const VisualContent &content, const FeatureSizes &z,
                              bool sideBySide, const QStringList &rowTexts, const QString &ctaText, double s,
                              double stackWidth, double rowWidth)
{
    const double u = canvas.u;
    VisualStackSpec spec;
    spec.eyebrow = content.eyebrow;
    spec.headline = content.headline;
    spec.eyebrowSize = z.eyebrow * u;
    spec.headlineSize = z.headline * u;
    spec.subtextSize = z.subtext * u;
    spec.ctaSize = z.cta * u;
    spec.headlineLines = z.headlineLines;
    spec.subtextLines = 1;
    spec.maxWidth = stackWidth;
    spec.align = sideBySide ? VisualAlign::leading : VisualAlign::center;
    FeatureLayout l{VisualStack(canvas, spec, s),
                    {},
                    u * z.rowPad * std::max(s, 0.7),
                    u * z.badge * std::max(s, 0.7),
                    z.rowGap * u * s,
                    z.headGap * u * s,
                    z.ctaGap * u * s,
                    std::nullopt,
                    0,
                    0};
    // The text gets the row width minus the badge and three paddings: left of the badge, between
    // badge and text, and at the right edge. This matches the text x used when drawing, card left
    // + 2·rowPad + badge.
    const double textWidth = rowWidth - 3 * l.rowPad - l.badge;
    const QFont rowFont = resolveFont(canvas.bodyFontName, z.rowText * u * s, QFont::DemiBold, true);
    for (const QString &text : rowTexts) {
        const FittedTextBlock fitted = fitTextBlock(text, rowFont, 3, true, textWidth, 0.8, 1.22, 0);
        // A card's height is the taller of badge and text plus padding above and below. For
        // example, a badge of 76, text of 90 and padding of 32 give 154.
        l.rows.append({fitted.block, std::max(l.badge, fitted.block.height()) + 2 * l.rowPad});
        l.rowsBlock += l.rows.last().height;
    }
    // n rows have n − 1 gaps. The guard keeps an empty list at 0 instead of −rowGap.
    if (!l.rows.isEmpty())
        l.rowsBlock += double(l.rows.size() - 1) * l.rowGap;
    if (!ctaText.isEmpty()) {
        const double q = z.ctaPill * u * std::max(s, 0.75);
        // The pill's width limit is stackWidth − 4.05q, but never below 40 px.
        l.cta = makeCtaPill(canvas, ctaText, q, std::max(40.0, stackWidth - 3 * 1.35 * q));
    }
    const double lockupPart = canvas.hasLockup ? (z.lockup + z.lockupRoom) * u : 0;
    const double ctaPart = l.cta ? l.cta->size.height() + l.ctaGap : 0;
    // Side by side, the left column (lockup, stack and CTA) and the right column of rows stand
    // next to each other, so the taller column sets the height. Stacked, every part adds up, and
    // the head gap counts only when there are rows.
    if (sideBySide)
        l.height = std::max(lockupPart + l.stack.totalHeight() + ctaPart, l.rowsBlock);
    else
        l.height = lockupPart + l.stack.totalHeight() + (l.rows.isEmpty() ? 0 : l.headGap + l.rowsBlock) + ctaPart;
    return l;
}

// The badge is a circular glass panel tinted with the accent at 0.78. The check mark's colour is
// chosen against 2 × 2 backdrop samples mixed 0.78 toward the accent, the same mix as the panel.
// The stroke is 8.5% of the side, and at least 2 px.
void drawCheckBadge(const VisualCanvas &canvas, QPainter &painter, const QImage &snapshot, const QRectF &square)
{
    const VisualPalette &p = canvas.palette;
    drawGlassPanel(canvas, painter, snapshot, square, square.width() / 2, p.accent, 0.78, 0.35, 0.6);
    QList<RenderColor> samples = snapshot.isNull() ? QList<RenderColor>{}
                                                   : sampleGlassColors(snapshot, 2, square, canvas.size);
    if (samples.isEmpty())
        samples = {p.accent};
    for (RenderColor &s : samples)
        s = s.mixedTowards(p.accent, 0.78);
    const double side = square.width();
    QPainterPath mark;
    mark.moveTo(square.left() + 0.3 * side, square.top() + 0.52 * side);
    mark.lineTo(square.left() + 0.44 * side, square.top() + 0.66 * side);
    mark.lineTo(square.left() + 0.71 * side, square.top() + 0.37 * side);
    painter.strokePath(mark, QPen(pickTextColor(samples).toQColor(), std::max(2.0, 0.085 * side), Qt::SolidLine,
                                  Qt::RoundCap, Qt::RoundJoin));
}

} // namespace

// Measures first, shrinking until the layout fits, then draws in a set order: backdrop, orbs,
// lockup and headline, then a frosted snapshot, the row cards on it, and finally the CTA. The
// cards therefore frost everything drawn before them, and the button also frosts the cards.
void drawFeatures(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content)
{
    const FeatureSizes z = featureSizes(canvas);
    const VisualPalette &p = canvas.palette;
    const double W = canvas.width();
    const double H = canvas.height();
    const double m = canvas.margin;
    const double u = canvas.u;
    const bool sideBySide = canvas.format == VisualFormat::landscape;
    const QStringList rowTexts = splitFeatureTexts(content.subtext);
    const QString ctaText = content.callToAction.trimmed();
    // Side by side, the stack gets the left half minus the margin and a 30u gutter, and the rows
    // fill from W/2 to W − m. Stacked, both span the full width inside the margins.
    const double stackWidth = sideBySide ? W / 2 - m - 30 * u : W - 2 * m;
    const double rowsX = sideBySide ? W / 2 : m;
    const double rowsWidth = sideBySide ? W / 2 - m : W - 2 * m;

    const double available = H - z.top - z.bottom;
    double s = 1;
    FeatureLayout layout = featureLayoutAt(canvas, content, z, sideBySide, rowTexts, ctaText, s, stackWidth, rowsWidth);
    // Each pass multiplies s by 0.94 until the layout fits or s is no longer above 0.45. After 12
    // steps s ≈ 0.476, so a 13th step gives ≈ 0.447, the last pass.
    while (layout.height > available && s > 0.45) {
        s *= 0.94;
        layout = featureLayoutAt(canvas, content, z, sideBySide, rowTexts, ctaText, s, stackWidth, rowsWidth);
    }

    drawGlassBackdrop(canvas, painter, GlassVariant::features);
    // Centres the layout in the available height. When it does not fit, the offset clamps to 0 and
    // the content starts at z.top.
    const double top = z.top + std::max(0.0, (available - layout.height) / 2);
    const double lockupPart = canvas.hasLockup ? (z.lockup + z.lockupRoom) * u : 0;
    const double stackHeight = layout.stack.totalHeight();
    // Side by side, the rows are centred on their own in the available height. Stacked, they
    // follow the lockup and stack after the head gap.
    const double rowsTop = sideBySide ? z.top + std::max(0.0, (available - layout.rowsBlock) / 2)
                                      : top + lockupPart + stackHeight + layout.headGap;
    if (!layout.rows.isEmpty()) {
        // The orb radius is 15% of the shorter side (16% side by side), capped at 0.45 ×
        // rowsBlock. On a 1080 × 1080 canvas with rowsBlock 500, that is min(162, 225) = 162.
        const double R = std::min((sideBySide ? 0.16 : 0.15) * std::min(W, H), 0.45 * layout.rowsBlock);
        // The orbs are drawn before the cards, so the frosted cards show them through the glass.
        // The larger accent orb sits at the top right of the rows. The smaller primary orb sits at
        // the bottom, on the left when stacked and mid-width side by side.
        drawOrb(canvas, painter, QPointF(rowsX + rowsWidth - 0.2 * R, rowsTop + 1.02 * R), R, p.accent);
        drawOrb(canvas, painter,
                QPointF(sideBySide ? rowsX + 0.55 * rowsWidth : rowsX + 0.1 * R, rowsTop + layout.rowsBlock - 0.4 * R),
                0.72 * R, p.primary);
    }
    double y = top;
    if (canvas.hasLockup) {
        const double s0 = z.lockup * u;
        const double lw = lockupWidth(canvas, s0);
        const QPointF at(sideBySide ? m : (W - lw) / 2, y);
        // Lays scrims under the lockup if needed, so its text reaches a contrast of 4.8.
        const VisualCanvas adapted = adaptedForText(canvas, painter, QRectF(at, QSizeF(lw, s0)), 4.8);
        drawLockup(adapted, painter, at, s0);
        y += lockupPart;
    }
    if (const auto width = layout.stack.width()) {
        const QRectF rect(sideBySide ? m : (W - *width) / 2, y, *width, stackHeight);
        const VisualCanvas adapted = adaptedForText(canvas, painter, rect, 4.8);
        // The stack's x anchor is the left margin when leading-aligned and the canvas centre when
        // centred.
        drawStack(adapted, painter, layout.stack, sideBySide ? m : W / 2, y);
    }
    const QImage snapshot = frostedSnapshot(canvas, painter);
    double rowY = rowsTop;
    for (const Row &row : std::as_const(layout.rows)) {
        const QRectF card(rowsX, rowY, rowsWidth, row.height);
        // The glass is light on light palettes and dark on dark ones. Its alpha rises until the
        // text reaches a contrast of 5 against the sampled backdrop.
        const GlassSurface surface = glassSurface(canvas, snapshot, !p.isDark, card, 5);
        // The corner radius is capped at half the card height, so short cards become pills.
        drawGlassPanel(canvas, painter, snapshot, card, std::min(row.height / 2, z.corner * u), surface.tint,
                       surface.alpha, 0.7, 0.9);
        drawCheckBadge(
            canvas, painter, snapshot,
            QRectF(card.left() + layout.rowPad, card.center().y() - layout.badge / 2, layout.badge, layout.badge));
        VisualPalette adapted = p;
        adapted.adaptText(surface.text, surface.samples);
        const double textX = card.left() + 2 * layout.rowPad + layout.badge;
        // The text block is centred vertically on the card. Line i's baseline is at textTop +
        // ascent + i × lineHeight.
        const double textTop = card.center().y() - row.block.height() / 2;
        for (qsizetype i = 0; i < row.block.lines.size(); ++i)
            drawTextLine(painter, row.block.lines[i],
                         QPointF(textX, textTop + row.block.ascent + double(i) * row.block.lineHeight),
                         adapted.text.toQColor());
        rowY += row.height + layout.rowGap;
    }
    if (layout.cta) {
        // This snapshot uses a lighter blur of 2% of the width instead of the default 2.6%. It is
        // taken after the cards, so the button's glass shows them.
        const QImage sharp = frostedSnapshot(canvas, painter, 0.02 * W);
        // Side by side, the CTA goes under the stack in the left column. Stacked, it is centred
        // under the rows, or under the stack when there are no rows.
        const QPointF at = sideBySide ? QPointF(m, y + stackHeight + layout.ctaGap)
                                      : QPointF((W - layout.cta->size.width()) / 2,
                                                layout.rows.isEmpty() ? y + stackHeight + layout.ctaGap
                                                                      : rowsTop + layout.rowsBlock + layout.ctaGap);
        drawGlassButton(canvas, painter, *layout.cta, sharp, true, at);
    }
}

} // namespace vesko
