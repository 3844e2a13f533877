// The app store template: the product as an app listing on a frosted glass card (icon, name, subtitle, a glass
// "Obtenir" button, a rating or stat line with stars, a gallery of screens in the tall formats), with the headline
// and subtext above the card (beside it in landscape).
#include "render/visual/DeviceScene.h"
#include "render/visual/GlassEffects.h"
#include "render/visual/GlassKit.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderGradient.h"
#include "render/visual/RenderPictures.h"
#include "render/visual/RenderStatValue.h"
#include "render/visual/TemplateDrawers.h"
#include "render/visual/TemplateShared.h"

#include <QPainter>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Per-format layout presets. top and bottom bound the vertical band everything must fit in. factor
// enlarges the icon, name, button and stars. headline and subtext are multiplied by canvas.u, and
// so is gap, the space between the words and the card. gallery is the gallery height as a fraction
// of the card's inner width, and 0 means no gallery.
struct AppStoreSizes {
    double top, bottom, factor, headline, subtext;
    int headlineLines, subtextLines;
    double gap, gallery;
};

// Square falls out of the switch into the default return. Landscape sets gap and gallery to 0
// because the words sit beside the card. Story uses fixed pixel margins rather than multiples of
// the canvas margin.
AppStoreSizes appStoreSizes(const VisualCanvas &c)
{
    const double m = c.margin;
    switch (c.format) {
    case VisualFormat::portrait:
        return {1.05 * m, 1.05 * m, 1.1, 98, 36, 3, 2, 70, 0.42};
    case VisualFormat::story:
        return {190, 210, 1.24, 114, 41, 4, 3, 96, 0.74};
    case VisualFormat::landscape:
        return {0.8 * m, 0.8 * m, 1, 88, 34, 4, 4, 0, 0};
    case VisualFormat::square:
        break;
    }
    return {m, m, 1, 92, 34, 2, 2, 60, 0};
}

// Measured card layout in pixels, filled by layoutCard and read back by drawAppStore. header is
// the taller of the icon and the text column. stat stays empty when there is no stat text, and
// rating is set only when the stat parses as a star rating. height already includes padding at
// both ends.
struct Card {
    double k, pad, icon, gap, column;
    RenderTextBlock name, subtitle;
    VisualPill button;
    bool arrow = false;
    double header = 0;
    std::optional<RenderTextLine> stat;
    QFont statFont;
    std::optional<double> rating;
    double star = 0, statHeight = 0, gallery = 0, height = 0;
};

// Wraps text into at most two lines of the given width through fitTextBlock and keeps only the
// resulting block; floor is passed through unchanged.
RenderTextBlock shrinkBlock(const QString &text, const QFont &font, double width, double lineHeight, double kernFactor,
                            double floor)
{
    return fitTextBlock(text, font, 2, false, width, floor, lineHeight, kernFactor).block;
}

// k scales the card to its width and s is the shrink factor from drawAppStore's loop, so every
// length is multiplied by k·s. Example: a 920-pixel card at s = 1 gives k = 1, pad 44, gap 34 and,
// with factor 1, an icon of 196 and a text column of 920 − 88 − 196 − 34 = 602.
Card layoutCard(const VisualCanvas &canvas, const VisualContent &content, const AppStoreSizes &z, double width,
                double k, double s)
{
    Card c{};
    const double f = z.factor;
    c.k = k;
    c.pad = 44 * k * s;
    c.icon = 196 * k * f * s;
    c.gap = 34 * k * s;
    // The column is reserved beside the icon even when there is no logo, in which case
    // drawAppStore starts the text at the padding.
    c.column = width - 2 * c.pad - c.icon - c.gap;
    c.name = shrinkBlock(canvas.brandName, resolveFont(canvas.headlineFontName, 52 * k * f * s, QFont::Bold, true),
                         c.column, 1.05, -0.015, 0.7);
    c.subtitle = shrinkBlock(content.eyebrow.trimmed(),
                             resolveFont(canvas.bodyFontName, 32 * k * f * s, QFont::Normal, false), c.column, 1.2, 0,
                             0.85);
    const QString given = content.callToAction.trimmed();
    // Only a user-supplied call to action gets an arrow; the default "Obtenir" label is drawn
    // without one.
    c.arrow = !given.isEmpty();
    const double b = 28 * k * f * s;
    // The button may use the column width minus 3 × 1.35 button heights, and never less than 40.
    // With b = 28 and a 602 column that is 602 − 113.4 = 488.6.
    c.button = makeCtaPill(canvas, given.isEmpty() ? u"Obtenir"_s : given, b, std::max(40.0, c.column - 3 * 1.35 * b));
    // This sum must match the one recomputed in drawAppStore, which centres the name, subtitle and
    // button inside header; change both together.
    const double text = c.name.height() + (c.subtitle.lines.isEmpty() ? 0 : 10 * k * s + c.subtitle.height())
                        + 22 * k * s + c.button.size.height();
    c.header = std::max(c.icon, text);
    const QString stat = content.stat.trimmed();
    const double inner = width - 2 * c.pad;
    c.star = 36 * k * f * s;
    if (!stat.isEmpty()) {
        const auto rating = parseStarRating(stat);
        // When parseStarRating recognises the stat it supplies the number of stars and the label
        // to show. Otherwise the raw text is shown and no stars are drawn.
        const QString shown = rating ? rating->second : stat;
        if (rating)
            c.rating = rating->first;
        double size = 50 * k * f * s;
        c.statFont = resolveFont(canvas.headlineFontName, size, QFont::Bold, true);
        RenderTextLine line = makeTextLine(shown, c.statFont, 0);
        // 300·k·s is left free for the stars beside the text. The width > 0 test keeps the ratio
        // from dividing by zero, and the 0.99 leaves slack. Example: maximum 532 and width 700
        // give size 50 × 532 / 700 × 0.99 ≈ 37.6.
        const double maximum = inner - 300 * k * s;
        if (line.width > maximum && line.width > 0) {
            size *= std::max(maximum, 1.0) / line.width * 0.99;
            c.statFont = fontAtSize(c.statFont, size);
            line = makeTextLine(shown, c.statFont, 0);
        }
        c.stat = line;
        // The row is as tall as the larger of the cap height and a star, so the text and stars can
        // be centred on one line.
        c.statHeight = std::max(fontMetrics(c.statFont).capHeight, c.star);
    }
    c.gallery = z.gallery * inner;
    // The card height is the header, then the stat row and gallery, each with its leading space
    // only when present, plus top and bottom padding.
    c.height = c.header + (c.stat ? 48 * k * s + c.statHeight : 0) + (c.gallery > 0 ? 40 * k * s + c.gallery : 0)
               + 2 * c.pad;
    return c;
}

// Text sizes are scaled by canvas.u. Side by side, the words are limited to the area left of the
// card and aligned leading; otherwise they span the canvas and are centred.
VisualStack appStoreStack(const VisualCanvas &canvas, const VisualContent &content, const AppStoreSizes &z,
                          bool sideBySide, double s, double cardX)
{
    VisualStackSpec spec;
    spec.headline = content.headline;
    spec.subtext = content.subtext;
    spec.headlineSize = z.headline * canvas.u;
    spec.subtextSize = z.subtext * canvas.u;
    spec.headlineLines = z.headlineLines;
    spec.subtextLines = z.subtextLines;
    spec.maxWidth = (sideBySide ? cardX : canvas.width()) - 2 * canvas.margin;
    spec.align = sideBySide ? VisualAlign::leading : VisualAlign::center;
    return VisualStack(canvas, spec, s);
}

// Draws a shadowed rounded tile and fills it with the image scaled to cover it. The image is
// centred horizontally but pinned to the top, so any overflow is clipped at the bottom. Example: a
// 500×300 tile and a 1000×2000 image give scale max(0.5, 0.15) = 0.5, drawn 500×1000, and the
// lower 700 is cut off.
void drawGalleryTile(const VisualCanvas &canvas, QPainter &painter, const QImage &image, const QRectF &rect, double r)
{
    const VisualPalette &p = canvas.palette;
    const QPainterPath shape = clampedRoundedRect(rect, r);
    drawWithShadow(painter, {QPointF(0, -0.3 * r), 1.2 * r, RenderColor{0, 0, 0, p.isDark ? 0.4 : 0.14}.toQColor()},
                   rect, [&](QPainter &lp) {
                       lp.fillPath(shape, p.isDark ? RenderColor{0.07, 0.07, 0.09, 1}.toQColor() : QColor(Qt::white));
                   });
    // Skipping empty images avoids dividing by a zero width or height.
    if (image.width() > 0 && image.height() > 0) {
        const double scale = std::max(rect.width() / image.width(), rect.height() / image.height());
        const QSizeF drawn(image.width() * scale, image.height() * scale);
        painter.save();
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.drawImage(
            QRectF(rect.left() + (rect.width() - drawn.width()) / 2, rect.top(), drawn.width(), drawn.height()), image);
        painter.restore();
    }
    painter.strokePath(shape,
                       QPen(p.isDark ? RenderColor{1, 1, 1, 0.12}.toQColor() : RenderColor{0, 0, 0, 0.08}.toQColor(),
                            std::max(1.0, 1.5 * canvas.u)));
}

} // namespace

// Lays out the card and words, shrinking s until they fit, then places them. It paints the
// backdrop, orbs and words first, and only then snapshots the canvas, so the glass card blurs
// whatever lies under it.
void drawAppStore(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content)
{
    const AppStoreSizes z = appStoreSizes(canvas);
    const VisualPalette &p = canvas.palette;
    const double W = canvas.width();
    const double H = canvas.height();
    const double m = canvas.margin;
    const double u = canvas.u;
    const bool sideBySide = canvas.format == VisualFormat::landscape;
    // In landscape the card covers the right half: it starts at W/2 − m/2 with the same width, so
    // its right edge lands at W − m.
    const double cardWidth = sideBySide ? W / 2 - m / 2 : W - 2 * m;
    const double cardX = sideBySide ? W / 2 - m / 2 : m;
    // Outside landscape, k treats 920 pixels as the card's reference width.
    const double k = sideBySide ? 1.05 * u : cardWidth / 920;
    const double band = H - z.top - z.bottom;

    double s = 1;
    Card card = layoutCard(canvas, content, z, cardWidth, k, s);
    VisualStack stack = appStoreStack(canvas, content, z, sideBySide, s, cardX);
    // Side by side, the taller of the two blocks must fit the band; stacked, they add up, with the
    // gap only when the stack has elements.
    const auto needed = [&] {
        return sideBySide ? std::max(stack.totalHeight(), card.height)
                          : stack.totalHeight() + (stack.elements.isEmpty() ? 0 : z.gap * u) + card.height;
    };
    // Each pass shrinks by 6%. After 13 passes s ≈ 0.447 and the loop stops even if the content
    // still overflows; the max(0, …) offsets below then pin it to z.top.
    while (needed() > band && s > 0.45) {
        s *= 0.94;
        card = layoutCard(canvas, content, z, cardWidth, k, s);
        stack = appStoreStack(canvas, content, z, sideBySide, s, cardX);
    }
    double stackTop, cardTop;
    const double stackHeight = stack.totalHeight();
    if (sideBySide) {
        stackTop = z.top + std::max(0.0, (band - stackHeight) / 2);
        cardTop = z.top + std::max(0.0, (band - card.height) / 2);
    } else {
        // Stacked, the words and card are centred together as one block, and the card follows the
        // words.
        stackTop = z.top + std::max(0.0, (band - needed()) / 2);
        cardTop = stackTop + stackHeight + (stack.elements.isEmpty() ? 0 : z.gap * u);
    }
    const QRectF rect(cardX, cardTop, cardWidth, card.height);

    drawGlassBackdrop(canvas, painter, GlassVariant::appStore);
    // The orbs are placed relative to the card and painted before the snapshot, so they show
    // blurred through the glass.
    const double R = 0.12 * std::min(W, H);
    drawOrb(canvas, painter, QPointF(rect.right() - 0.3 * R, rect.top() + 1.05 * R), R, p.accent);
    drawOrb(canvas, painter, QPointF(rect.left() + 0.1 * rect.width(), rect.bottom() - 0.2 * R), 0.75 * R, p.primary);
    // The words are drawn only when the stack reports a width, using a canvas adapted for the
    // backdrop under their rectangle.
    if (const auto width = stack.width()) {
        const double anchor = sideBySide ? m : W / 2;
        const QRectF stackRect(sideBySide ? m : anchor - *width / 2, stackTop, *width, stackHeight);
        const VisualCanvas adapted = adaptedForText(canvas, painter, stackRect, 4.8);
        drawStack(adapted, painter, stack, anchor, stackTop);
    }
    const QImage snapshot = frostedSnapshot(canvas, painter);
    const GlassSurface surface = glassSurface(canvas, snapshot, !p.isDark, rect, 5.5);
    // The corner radius follows s but stops shrinking below 0.7 of its full size.
    const double corner = 60 * k * std::max(0.7, s);
    drawGlassPanel(canvas, painter, snapshot, rect, corner, surface.tint, surface.alpha, 1, 1);
    VisualPalette adapted = p;
    adapted.adaptText(surface.text, surface.samples);
    // This second snapshot is taken after the panel is painted, so the button's glass shows the
    // card beneath it.
    const QImage sharp = frostedSnapshot(canvas, painter, 0.015 * W);

    const double headerTop = rect.top() + card.pad;
    double textX = rect.left() + card.pad;
    if (!canvas.logo.isNull()) {
        const QRectF icon(textX, headerTop + (card.header - card.icon) / 2, card.icon, card.icon);
        drawWithShadow(
            painter,
            {QPointF(0, -0.05 * card.icon), 0.14 * card.icon, RenderColor{0, 0, 0, p.isDark ? 0.45 : 0.2}.toQColor()},
            icon, [&](QPainter &lp) { drawLogo(lp, canvas.logo, icon); });
        textX = icon.right() + card.gap;
    }
    // Same sum as in layoutCard; it vertically centres the text column within the header.
    const double textHeight = card.name.height()
                              + (card.subtitle.lines.isEmpty() ? 0 : 10 * k * s + card.subtitle.height()) + 22 * k * s
                              + card.button.size.height();
    double y = headerTop + (card.header - textHeight) / 2;
    for (qsizetype i = 0; i < card.name.lines.size(); ++i)
        drawTextLine(painter, card.name.lines[i],
                     QPointF(textX, y + card.name.ascent + double(i) * card.name.lineHeight), adapted.text.toQColor());
    y += card.name.height();
    if (!card.subtitle.lines.isEmpty()) {
        y += 10 * k * s;
        for (qsizetype i = 0; i < card.subtitle.lines.size(); ++i)
            drawTextLine(painter, card.subtitle.lines[i],
                         QPointF(textX, y + card.subtitle.ascent + double(i) * card.subtitle.lineHeight),
                         adapted.muted.toQColor());
        y += card.subtitle.height();
    }
    drawGlassButton(canvas, painter, card.button, sharp, card.arrow, QPointF(textX, y + 22 * k * s));

    double cursor = headerTop + card.header;
    if (card.stat) {
        const double top = cursor + 40 * k * s;
        const double inner = rect.width() - 2 * card.pad;
        // A hairline separator 20·k·s above the stat row, drawn by clipping a gradient that fades
        // out at both ends to a rectangle about 1.5·u tall.
        if (const auto stops = makeGradient(
                {adapted.text.withAlpha(0), adapted.text.withAlpha(0.16), adapted.text.withAlpha(0)}, {0, 0.5, 1})) {
            painter.save();
            painter.setClipRect(QRectF(rect.left() + card.pad, top - 20 * k * s, inner, std::max(1.5 * u, 1.0)),
                                Qt::IntersectClip);
            fillLinearGradient(painter, *stops, QPointF(rect.left() + card.pad, 0), QPointF(rect.right() - card.pad, 0),
                               false, false);
            painter.restore();
        }
        // Twenty-four k·s of space, five stars and four quarter-star gaps; this matches the
        // 1.25·star step below, so text and stars centre as one group.
        const double starsWidth = card.rating ? 24 * k * s + 5 * card.star + 4 * 0.25 * card.star : 0;
        const double group = card.stat->width + starsWidth;
        const double x = rect.center().x() - group / 2;
        const double cap = fontMetrics(card.statFont).capHeight;
        // Places the baseline so the cap height sits centred in the row.
        const double baseline = top + (card.statHeight + cap) / 2;
        drawGradientText(painter, *card.stat, {adapted.text, adapted.headlineBottom}, x, baseline, baseline - cap,
                         baseline, 1);
        if (card.rating) {
            double sx = x + card.stat->width + 24 * k * s;
            const double sy = top + (card.statHeight - card.star) / 2;
            for (int i = 0; i < 5; ++i) {
                // Each star is filled by the rating minus its index, clamped to 0..1. A rating of
                // 3.5 gives 1, 1, 1, 0.5, 0.
                drawStar(painter, QRectF(sx, sy, card.star, card.star), std::clamp(*card.rating - i, 0.0, 1.0),
                         adapted.accentText, adapted.text.withAlpha(0.18));
                sx += 1.25 * card.star;
            }
        }
        cursor = top + 8 * k * s + card.statHeight;
    }
    if (card.gallery > 0) {
        const double top = cursor + 40 * k * s;
        const double inner = rect.width() - 2 * card.pad;
        const double r = 26 * k * s;
        painter.save();
        // The clip to the card's rounded shape keeps gallery tiles from spilling past the card.
        painter.setClipPath(clampedRoundedRect(rect, corner), Qt::IntersectClip);
        // A screenshot fills one full-width tile. Without one, screenContent returns mock screens
        // for a desktop and a phone placed side by side.
        if (!canvas.screenshot.isNull()) {
            drawGalleryTile(canvas, painter, canvas.screenshot,
                            QRectF(rect.left() + card.pad, top, inner, card.gallery), r);
        } else {
            // Example with an 832 inner width at gallery 0.42: the gallery is 349.4 high, the
            // desktop min(559, 615.7) = 559 wide, and the phone 161.8 wide. Together with the 22
            // gap that is 742.8 of 832.
            const double desktopWidth = std::min(1.6 * card.gallery, 0.74 * inner);
            const QRectF desktop(rect.left() + card.pad, top, desktopWidth, card.gallery);
            const QImage desktopImage = screenContent(canvas, RenderDeviceKind::desktop, desktopWidth);
            if (!desktopImage.isNull())
                drawGalleryTile(canvas, painter, desktopImage, desktop, r);
            const double phoneWidth = card.gallery / 2.16;
            const QImage phoneImage = screenContent(canvas, RenderDeviceKind::phone, phoneWidth);
            if (!phoneImage.isNull())
                drawGalleryTile(canvas, painter, phoneImage,
                                QRectF(desktop.right() + 22 * k * s, top, phoneWidth, card.gallery), r);
        }
        painter.restore();
    }
}

} // namespace vesko
