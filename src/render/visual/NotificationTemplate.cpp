// The notification template: the message as a lock-screen notification, with a large clock, an eyebrow line, a
// frosted banner (logo as app icon, app name, "maintenant", title and body), two stacked cards peeking out below
// it and a glass call-to-action button.
#include "render/visual/GlassKit.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderGradient.h"
#include "render/visual/RenderPictures.h"
#include "render/visual/TemplateDrawers.h"
#include "render/visual/TemplateShared.h"

#include <QPainter>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Per-format sizes for the notification. The banner is laid out at 920 units wide, so `unit` turns
// those units into pixels. The clock sizes and `top`/`bottom` are used as pixels. `eyebrow`, `cta`
// and their two gaps are multiplied by the canvas `u` and by the shrink scale.
struct NotificationSizes {
    double bannerWidth, unit, clock, clockTop, clockGap, top, bottom;
    int bodyLines;
    double eyebrow, cta, eyebrowGap, ctaGap;
};

// In square, `unit` is the banner width over 920, so a banner 920 px wide gives 1. Portrait and
// story enlarge that by 1.06 and 1.16. Landscape takes 0.66 × W as the banner width and derives
// `unit` from `u` instead. Its clock sizes are 0, and drawNotification draws no clock there.
NotificationSizes notificationSizes(const VisualCanvas &c)
{
    const double W = c.width();
    const double m = c.margin;
    const double bw = W - 2 * m;
    switch (c.format) {
    case VisualFormat::portrait:
        return {bw, bw / 920 * 1.06, 240, 1.35 * m, 90, 0, 1.1 * m, 5, 25, 33, 80, 36};
    case VisualFormat::story:
        return {bw, bw / 920 * 1.16, 330, 250, 150, 0, 230, 6, 28, 37, 110, 44};
    case VisualFormat::landscape:
        return {0.66 * W, 1.12 * c.u, 0, 0, 0, 0.7 * m, 0.7 * m, 3, 24, 30, 34, 22};
    case VisualFormat::square:
        break;
    }
    // Square, and any format value the switch does not name, lands here.
    return {bw, bw / 920, 170, 0.95 * m, 60, 0, m, 4, 24, 31, 64, 30};
}

// The banner measured at one shrink scale. `cards()` is the front banner plus two peeks for the
// cards stacked behind it. `total()` adds the eyebrow and the call to action, each with its gap,
// only when it is present. drawNotification compares that sum against the free height.
struct Banner {
    double pad, icon, gapX;
    QFont appFont, timeFont;
    std::optional<RenderTextLine> appLine;
    RenderTextLine timeLine;
    RenderTextBlock title, body, eyebrow;
    std::optional<VisualPill> cta;
    double textHeight, height, peek, eyebrowGap, ctaGap;

    double cards() const { return 2 * peek + height; }
    double total() const
    {
        return (eyebrow.lines.isEmpty() ? 0 : eyebrow.height() + eyebrowGap) + cards()
               + (cta ? cta->size.height() + ctaGap : 0);
    }
};

// Passes the arguments to fitTextBlock in that function's own order and keeps only the fitted
// block.
RenderTextBlock shrunk(const QString &text, const QFont &font, double width, double lineHeight, double kernFactor,
                       double floor, int maxLines, bool balance)
{
    const FittedTextBlock fitted = fitTextBlock(text, font, maxLines, balance, width, floor, lineHeight, kernFactor);
    return fitted.block;
}

// Every size is 920-unit design size × `unit` × s. The text column `c` is the banner width less
// both paddings, the icon and its gap. In square at `unit` 1 and s 1 that is 920 − 72 − 104 − 28 =
// 716. The text is wrapped to `c` even when no logo is drawn.
Banner bannerLayoutAt(const VisualCanvas &canvas, const VisualContent &content, const NotificationSizes &z,
                      const QString &appName, const QString &eyebrow, const QString &ctaText, double s)
{
    const double k = z.unit;
    const double u = canvas.u;
    Banner b{};
    b.pad = 36 * k * s;
    b.icon = 104 * k * s;
    b.gapX = 28 * k * s;
    const double c = z.bannerWidth - 2 * b.pad - b.icon - b.gapX;
    b.appFont = resolveFont(canvas.bodyFontName, 31 * k * s, QFont::DemiBold, true);
    b.timeFont = resolveFont(canvas.bodyFontName, 30 * k * s, QFont::Normal, false);
    // The fixed time label is measured first, because the app name must fit beside it on the same
    // row.
    b.timeLine = makeTextLine(u"maintenant"_s, b.timeFont, 0);
    if (!appName.isEmpty())
        b.appLine = fitLineToWidth(appName, b.appFont, 0, std::max(40.0, c - b.timeLine.width - 20 * k));
    // The title is balanced over at most 2 lines. The body, below it, may take up to the
    // per-format `bodyLines`.
    b.title = shrunk(content.headline, resolveFont(canvas.bodyFontName, 42 * k * s, QFont::DemiBold, true), c, 1.16, 0,
                     0.8, 2, true);
    b.body = shrunk(content.subtext, resolveFont(canvas.bodyFontName, 39 * k * s, QFont::Normal, false), c, 1.24, 0,
                    0.85, z.bodyLines, false);
    const RenderFontMetrics app = fontMetrics(b.appFont);
    // One app-row line, then the title after an 8-unit gap and the body after a 6-unit gap, each
    // only when it has lines. drawNotification steps through the same gaps, so the two must change
    // together.
    b.textHeight = app.ascent + app.descent + (b.title.lines.isEmpty() ? 0 : 8 * k * s + b.title.height())
                   + (b.body.lines.isEmpty() ? 0 : 6 * k * s + b.body.height());
    // The banner is never shorter than the icon plus padding. The text is later centred inside it.
    b.height = 2 * b.pad + std::max(b.icon, b.textHeight);
    const double e = z.eyebrow * u * s;
    b.eyebrow = shrunk(eyebrow, resolveFont(canvas.bodyFontName, e, QFont::DemiBold, true), z.bannerWidth, 1.2, 0.14,
                       0.7, 1, false);
    // The button's scale stops at 0.75, so it shrinks less than the banner. Its width limit leaves
    // 3 × 1.35 × q of room, with 40 px as the floor.
    if (!ctaText.isEmpty()) {
        const double q = z.cta * u * std::max(0.75, s);
        b.cta = makeCtaPill(canvas, ctaText, q, std::max(40.0, z.bannerWidth - 3 * 1.35 * q));
    }
    // `peek` is how far each of the two cards behind shows below the one in front of it.
    b.peek = 20 * k * s;
    b.eyebrowGap = z.eyebrowGap * u * s;
    b.ctaGap = z.ctaGap * u * s;
    return b;
}

} // namespace

// The order of painting matters. The frosted snapshots copy what has already been painted: the
// backdrop, clock and eyebrow go under the glass, and the button's snapshot also holds the banner.
void drawNotification(const VisualCanvas &canvas, QPainter &painter, const VisualContent &content)
{
    const NotificationSizes z = notificationSizes(canvas);
    const VisualPalette &p = canvas.palette;
    const double W = canvas.width();
    const double H = canvas.height();
    const bool clock = canvas.format != VisualFormat::landscape;

    const QString eyebrowText = content.eyebrow.trimmed().toUpper();
    const QString ctaText = content.callToAction.trimmed();
    // The app name falls back to the eyebrow. When the two read the same in upper case, the
    // eyebrow line is dropped. For example, with no brand name and eyebrow "news", the app name is
    // "NEWS" and no eyebrow line is drawn.
    const QString appName = canvas.brandName.isEmpty() ? eyebrowText : canvas.brandName;
    const QString eyebrowLine = eyebrowText == appName.toUpper() ? QString() : eyebrowText;

    drawGlassBackdrop(canvas, painter, GlassVariant::notification);

    QRectF clockBox;
    RenderTextLine clockLine;
    double top = z.top;
    if (clock) {
        // The clock always shows the fixed time, tracked tighter by 0.02 of its size.
        clockLine = makeTextLine(u"9:41"_s, systemFont(z.clock, QFont::DemiBold), -0.02 * z.clock);
        const QRectF ink = glyphInkBounds(clockLine);
        // The box uses the glyphs' ink height rather than the font's line height, so `clockGap` is
        // measured from visible ink.
        clockBox = QRectF((W - clockLine.width) / 2, z.clockTop, clockLine.width, ink.height());
        top = clockBox.bottom() + z.clockGap;
    }
    const double available = H - z.bottom - top;
    double s = 1;
    Banner banner = bannerLayoutAt(canvas, content, z, appName, eyebrowLine, ctaText, s);
    // s shrinks by 0.94 while the banner overflows. The test comes before each step, so the last s
    // is 0.94¹³ ≈ 0.447, and the banner may still overflow at that scale.
    while (banner.total() > available && s > 0.45) {
        s *= 0.94;
        banner = bannerLayoutAt(canvas, content, z, appName, eyebrowLine, ctaText, s);
    }
    // Spare height is split 42 % above with a clock, placing the group a little high, and 50 %
    // without one. An overflow adds nothing.
    top += std::max(0.0, (available - banner.total()) * (clock ? 0.42 : 0.5));

    if (clock) {
        // The text colour is chosen against what lies behind the clock box, widened by 5 % of the
        // clock size above and below.
        const VisualCanvas adapted = adaptedForText(canvas, painter,
                                                    clockBox.adjusted(0, -0.05 * z.clock, 0, 0.05 * z.clock), 4.8);
        const RenderColor text = adapted.palette.text;
        const QRectF ink = glyphInkBounds(clockLine);
        // The baseline origin is set so that the ink's top lands on `clockBox.top()`.
        const QPointF origin(clockBox.left(), clockBox.top() - ink.top());
        // The shadow is stronger (0.25 alpha) when the clock text is near white, and 0.05
        // otherwise.
        drawWithShadow(painter,
                       {QPointF(0, -0.02 * z.clock), 0.12 * z.clock,
                        RenderColor{0, 0, 0, text == nearWhite ? 0.25 : 0.05}.toQColor()},
                       ink.translated(origin),
                       [&](QPainter &lp) { drawTextLine(lp, clockLine, origin, text.withAlpha(0.94).toQColor()); });
        // The gradient is clipped to the glyph outlines. It runs from the text colour to a 35 %
        // blend towards the accent text colour. No gradient is drawn when makeGradient gives none.
        if (const auto stops = makeGradient(
                {text.withAlpha(0.9 * text.a), text.blendedTowards(adapted.palette.accentText, 0.35).withAlpha(0.9)},
                {0, 1})) {
            painter.save();
            painter.setClipPath(glyphOutlinePath(clockLine).translated(origin), Qt::IntersectClip);
            fillLinearGradient(painter, *stops, QPointF(0, clockBox.top()), QPointF(0, clockBox.bottom()), true, true);
            painter.restore();
        }
    }

    double y = top;
    if (!banner.eyebrow.lines.isEmpty()) {
        const double w = banner.eyebrow.maxWidth();
        const QRectF rect((W - w) / 2, y, w, banner.eyebrow.height());
        const VisualCanvas adapted = adaptedForText(canvas, painter, rect.adjusted(-10, -6, 10, 6), 4.8);
        // Each eyebrow line is centred on its own width. Baselines step by the block's line
        // height.
        for (qsizetype i = 0; i < banner.eyebrow.lines.size(); ++i)
            drawTextLine(painter, banner.eyebrow.lines[i],
                         QPointF((W - banner.eyebrow.widths[i]) / 2,
                                 y + banner.eyebrow.ascent + double(i) * banner.eyebrow.lineHeight),
                         adapted.palette.muted.toQColor());
        y += banner.eyebrow.height() + banner.eyebrowGap;
    }

    // The snapshot is taken before any glass is drawn.
    const QImage snapshot = frostedSnapshot(canvas, painter, 0.035 * W);
    const QRectF rect((W - z.bannerWidth) / 2, y, z.bannerWidth, banner.height);
    const GlassSurface surface = glassSurface(canvas, snapshot, !p.isDark, rect, 5);
    const double k = z.unit;
    // The corner radius is at most half the banner height, which makes a capsule at its largest.
    const double r = std::min(banner.height / 2, 64 * k * s);
    // The back cards are painted first, from R = 2, the farthest, to R = 1. Each is inset by 26 ·
    // R units a side and moved down by R peeks. At k = s = 1, R = 2 is inset 52 and lowered 40 +
    // 10.4, and R = 1 is inset 26 and lowered 25.2. Their alpha is 0.55 and 0.75 of the front
    // banner's.
    for (int R = 2; R >= 1; --R) {
        const double i = 26 * R * k * s;
        drawGlassPanel(canvas, painter, snapshot,
                       QRectF(rect.left() + i, rect.top() + R * banner.peek + 0.2 * i, z.bannerWidth - 2 * i,
                              banner.height - 0.2 * i),
                       r, surface.tint, surface.alpha * (R == 2 ? 0.55 : 0.75), 0.5, 0.6);
    }
    drawGlassPanel(canvas, painter, snapshot, rect, r, surface.tint, surface.alpha, 1, 1);
    // A copy of the palette, so the banner text adapts to the glass samples without touching the
    // canvas palette.
    VisualPalette adapted = p;
    adapted.adaptText(surface.text, surface.samples);

    double column = rect.left() + banner.pad;
    if (!canvas.logo.isNull()) {
        const QRectF icon(column, rect.center().y() - banner.icon / 2, banner.icon, banner.icon);
        drawWithShadow(painter, {QPointF(0, -0.04 * banner.icon), 0.12 * banner.icon, QColor(0, 0, 0, 46)}, icon,
                       [&](QPainter &lp) { drawLogo(lp, canvas.logo, icon); });
        column = icon.right() + banner.gapX;
    }
    // The text block is centred in the banner. The app name and the right-aligned time share the
    // first baseline.
    double t = rect.top() + (banner.height - banner.textHeight) / 2;
    const RenderFontMetrics app = fontMetrics(banner.appFont);
    const double baseline = t + app.ascent;
    if (banner.appLine)
        drawTextLine(painter, *banner.appLine, QPointF(column, baseline), adapted.muted.toQColor());
    drawTextLine(painter, banner.timeLine, QPointF(rect.right() - banner.pad - banner.timeLine.width, baseline),
                 adapted.muted.toQColor());
    t += app.ascent + app.descent;
    if (!banner.title.lines.isEmpty()) {
        t += 8 * k * s;
        for (qsizetype i = 0; i < banner.title.lines.size(); ++i)
            drawTextLine(painter, banner.title.lines[i],
                         QPointF(column, t + banner.title.ascent + double(i) * banner.title.lineHeight),
                         adapted.text.toQColor());
        t += banner.title.height();
    }
    if (!banner.body.lines.isEmpty()) {
        t += 6 * k * s;
        // The body colour is the text colour mixed 30 % towards muted. Its alpha is 0.9 moved by
        // 0.3 of the muted alpha's distance from 0.9, clamped to 0…1. With a muted alpha of 0.6
        // this gives 0.81.
        const RenderColor bodyColor = adapted.text.mixedTowards(adapted.muted, 0.3)
                                          .withAlpha(std::clamp(0.9 + 0.3 * (adapted.muted.a - 0.9), 0.0, 1.0));
        for (qsizetype i = 0; i < banner.body.lines.size(); ++i)
            drawTextLine(painter, banner.body.lines[i],
                         QPointF(column, t + banner.body.ascent + double(i) * banner.body.lineHeight),
                         bodyColor.toQColor());
    }
    // A sharper snapshot, which now includes the banner. The button sits below the front banner
    // and both peeks, with `eyebrowGap` as the gap when no eyebrow was drawn and `ctaGap`
    // otherwise.
    if (banner.cta) {
        const QImage sharp = frostedSnapshot(canvas, painter, 0.02 * W);
        const double gap = banner.eyebrow.lines.isEmpty() ? banner.eyebrowGap : banner.ctaGap;
        drawGlassButton(canvas, painter, *banner.cta, sharp, true,
                        QPointF((W - banner.cta->size.width()) / 2, rect.bottom() + 2 * banner.peek + gap));
    }
}

} // namespace vesko
