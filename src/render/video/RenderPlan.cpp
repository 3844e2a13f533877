/*
 * Builds, once per render, everything frame drawing needs that does not change over time. This
 * covers colours rotated by the storyboard palette, decorations drawn from the motion seed,
 * decoded pictures and logo, gradients, and per-scene layouts. It also covers the intro,
 * watermark, outro and call-to-action geometry, and pre-blurred shadows. Sizes scale by u, the
 * shorter side over 1080, with a margin m of 8% of the width. workerCopy gives another thread a
 * plan whose glyph paths and fonts no longer share data with the original.
 */
#include "render/video/RenderPlan.h"

#include "render/video/VideoPlanParts.h"
#include "render/visual/ImageDecoding.h"
#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderGradient.h"
#include "render/visual/RenderPictures.h"
#include "render/visual/RenderText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

constexpr RenderColor planBlack{0, 0, 0, 1};
// The smallest a brand name shrinks to before it is cut.
constexpr double kBrandMinScale = 0.6;

double planClamp(double a)
{
    return std::clamp(a, 0.0, 1.0);
}

// workerCopy calls this so each copy owns its path data. An empty path has no element to rewrite
// and is returned still shared.
QPainterPath detachedPath(const QPainterPath &path)
{
    QPainterPath copy = path;
    if (copy.elementCount() > 0) {
        // Any change detaches the shared data; putting the first point back where it is changes nothing else.
        const QPainterPath::Element first = copy.elementAt(0);
        copy.setElementPositionAt(0, first.x, first.y);
    }
    return copy;
}

// Does the same for QFont: changing the size and setting it back makes the copy own its data at
// the same point size.
QFont detachedFont(const QFont &font)
{
    QFont copy = font;
    const double size = font.pointSizeF();
    copy.setPointSizeF(size + 1);
    copy.setPointSizeF(size);
    return copy;
}

void detachLine(VideoTextLine &line)
{
    line.path = detachedPath(line.path);
}

void detachBlock(VideoTextBlock &block)
{
    for (VideoTextLine &line : block.lines)
        detachLine(line);
}

} // namespace

double VideoTextBlock::height() const
{
    // Three lines with lineHeight 40, ascent 30 and descent 10 give 2·40 + 30 + 10 = 120. The
    // first line brings its ascent and the last its descent.
    if (lines.isEmpty())
        return 0;
    return double(lines.size() - 1) * lineHeight + ascent + descent;
}

double VideoTextBlock::maxWidth() const
{
    double widest = 0;
    for (const VideoTextLine &line : lines)
        widest = std::max(widest, line.width);
    return widest;
}

VideoTextLine videoTextLine(const RenderTextLine &line)
{
    VideoTextLine result;
    result.path = glyphOutlinePath(line);
    result.width = line.width;
    result.characters = line.textLength;
    return result;
}

VideoTextBlock videoTextBlock(const RenderTextBlock &block, const QString &text, const QFont &font, double kern,
                              bool carets)
{
    VideoTextBlock result;
    result.ascent = block.ascent;
    result.descent = block.descent;
    result.lineHeight = block.lineHeight;
    // Each line's textStart and textLength are read as offsets into this trimmed text.
    const QString laidOut = text.trimmed();
    for (qsizetype i = 0; i < block.lines.size(); ++i) {
        VideoTextLine line = videoTextLine(block.lines[i]);
        // A width from block.widths, when there is one for this line, replaces the outline's own
        // width.
        if (i < block.widths.size())
            line.width = block.widths[i];
        // Caret n is the width of the line's first n characters laid out alone, plus kern, and
        // caret 0 is 0, so a line of k characters gets k+1 carets. Each prefix is laid out afresh,
        // so the work grows with the square of the line length.
        if (carets) {
            const QString lineText = laidOut.mid(block.lines[i].textStart, block.lines[i].textLength);
            line.carets.append(0);
            for (int n = 1; n <= lineText.size(); ++n) {
                const RenderTextLine prefix = makeTextLine(lineText.left(n), font, kern);
                line.carets.append(prefix.width + kern);
            }
        }
        result.lines.append(line);
    }
    return result;
}

VideoShadowImage makeShadowImage(QSizeF shapeSize, double blur, const QColor &color,
                                 const std::function<void(QPainter &)> &draw)
{
    // The pad is three blur sigmas plus 2 px on every side, so the blur spreads inside the image.
    // The returned rect puts the image at (-pad, -pad) from the shape's origin.
    const double pad = std::ceil(3 * shadowSigma(blur)) + 2;
    QImage image = makeRenderBitmap(
        QSize(int(std::ceil(shapeSize.width() + 2 * pad)), int(std::ceil(shapeSize.height() + 2 * pad))));
    // A bitmap that cannot be allocated gives an empty shadow.
    if (image.isNull())
        return {};
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.translate(pad, pad);
        draw(painter);
        // Keep the shape's coverage, replace its colours by the shadow's.
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    return {blurredImage(image, shadowSigma(blur)), QRectF(-pad, -pad, image.width(), image.height())};
}

VideoDecorations drawDecorations(quint64 seed, QSizeF size)
{
    VideoDecorations result;
    SplitMix64 stream(seed);
    // Seed 1 gets three fixed orbs and wash phase 0 without drawing from the stream. The stream
    // still supplies the Ken Burns shift and grid step below.
    if (seed == 1) {
        result.orbs = {{QPointF(0.18, 0.22), 0.62, 0.31, 0.0},
                       {QPointF(0.86, 0.78), 0.70, 0.23, 2.1},
                       {QPointF(0.80, 0.12), 0.48, 0.37, 4.2}};
        result.washPhase = 0;
    } else {
        // Each orb draws x, y, radius, speed and phase in that order, so a seed always gives the
        // same decorations. Centres stay within 0.08 to 0.92 of the frame.
        for (int i = 0; i < 3; ++i) {
            VideoOrb orb;
            const double x = 0.08 + 0.84 * stream.unit();
            const double y = 0.08 + 0.84 * stream.unit();
            orb.base = QPointF(x, y);
            orb.radius = 0.45 + 0.30 * stream.unit();
            orb.speed = 0.18 + 0.24 * stream.unit();
            orb.phase = 6.28 * stream.unit();
            result.orbs.append(orb);
        }
        result.washPhase = 6.28 * stream.unit();
    }
    // The low two bits of the next value give a shift of 0 to 3.
    result.kenBurnsShift = int(stream.next() & 3);
    static constexpr int divisions[] = {9, 11, 13};
    // The grid step divides the shorter side into 9, 11 or 13; for 1080 px and a remainder of 0,
    // the step is 120.
    result.gridStep = std::min(size.width(), size.height()) / divisions[stream.next() % 3];
    return result;
}

int paletteRotation(qint64 palette)
{
    // In C++ the % of a negative number is negative, so -1 % 3 is -1 and becomes 2. The result is
    // always 0, 1 or 2.
    const qint64 k = palette % 3;
    return int(k < 0 ? k + 3 : k);
}

RenderColor statBottomColor(const RenderColor &accent, const RenderColor &baseText, const RenderColor &background)
{
    const RenderColor tint = background.blendedTowards(accent, 0.3);
    // Walks from the accent toward the base text colour in 5% steps, 21 candidates in all. It
    // takes the first that reaches contrast 3.2 against both the background and a 30% accent tint
    // of it, and falls back to opaque base text.
    for (int step = 0; step <= 20; ++step) {
        const RenderColor candidate = accent.blendedTowards(baseText, step * 0.05);
        if (contrastRatio(candidate, background) >= 3.2 && contrastRatio(candidate, tint) >= 3.2)
            return candidate.withAlpha(1);
    }
    return baseText.withAlpha(1);
}

std::optional<QGradientStops> makeOrbGradient(const RenderColor &color, double alpha)
{
    // Alpha falls off over five stops from the centre to 0. Each alpha is clamped into 0..1, so an
    // alpha above 1 still gives valid colours.
    return makeGradient({color.withAlpha(planClamp(alpha)), color.withAlpha(planClamp(0.72 * alpha)),
                         color.withAlpha(planClamp(0.38 * alpha)), color.withAlpha(planClamp(0.12 * alpha)),
                         color.withAlpha(0)},
                        {0, 0.22, 0.48, 0.74, 1.0});
}

RenderColor scrimTint(const RenderColor &background)
{
    // A background with luminance below 0.2 is halved in each channel; lighter backgrounds get a
    // fixed near-black.
    if (relativeLuminance(background) < 0.2)
        return {background.r / 2, background.g / 2, background.b / 2, 1};
    return {0.03, 0.02, 0.04, 1};
}

QImage makeScrimImage(VideoFormat format, int width, int height, const RenderColor &background,
                      const RenderColor &primary)
{
    QImage image = makeRenderBitmap(QSize(width, height));
    if (image.isNull())
        return {};
    const RenderColor tint = scrimTint(background);
    QPainter painter(&image);
    const QRectF all(0, 0, width, height);
    painter.fillRect(all, tint.withAlpha(0.34).toQColor());
    painter.fillRect(all, primary.withAlpha(0.1).toQColor());
    // Landscape darkens from the left edge toward the right. Other formats darken from 28% of the
    // height down to the bottom.
    if (format == VideoFormat::landscape) {
        if (const auto stops = makeGradient({tint.withAlpha(0.88), tint.withAlpha(0.55), tint.withAlpha(0)},
                                            {0, 0.45, 0.85}))
            fillLinearGradient(painter, *stops, QPointF(0, 0), QPointF(width, 0), false, false);
    } else if (const auto stops = makeGradient({tint.withAlpha(0), tint.withAlpha(0.62), tint.withAlpha(0.9)},
                                               {0, 0.55, 1.0})) {
        fillLinearGradient(painter, *stops, QPointF(0, 0.28 * height), QPointF(0, height), false, true);
    }
    // Every format also gets a darkened band over the top 20% of the height.
    if (const auto stops = makeGradient({tint.withAlpha(0.55), tint.withAlpha(0)}, {0, 1}))
        fillLinearGradient(painter, *stops, QPointF(0, 0), QPointF(0, 0.2 * height), false, false);
    painter.end();
    return image;
}

QImage cachedScreenshot(qint64 index, const VideoStyle &style, QHash<qint64, QImage> &cache)
{
    // An out-of-range index gives a null image. A decoded screenshot is cached by index so scenes
    // reuse it, while a failed decode is not cached and is tried again.
    if (index < 0 || index >= style.screenshots.size())
        return {};
    if (const auto found = cache.constFind(index); found != cache.constEnd())
        return *found;
    QImage image = decodeImage(style.screenshots[index], 4096);
    if (!image.isNull())
        cache.insert(index, image);
    return image;
}

RenderPlan RenderPlan::init(const VideoStoryboard &storyboard, const VideoStyle &style, VideoFormat format)
{
    // Fonts are registered before any resolveFont call below.
    registerRenderFonts();
    RenderPlan plan;
    plan.format = format;
    plan.size = pixelSize(format);
    const double w = plan.size.width();
    const double h = plan.size.height();
    // A 1920×1080 frame gives u = 1 and m = 153.6; a 1080×1920 frame also gives u = 1, but m =
    // 86.4.
    const double u = std::min(w, h) / 1080;
    const double m = 0.08 * w;
    plan.unit = u;
    plan.timeline = Timeline::init(storyboard);
    plan.motion = storyboard.motion;

    // Colours.
    plan.background = RenderColor::fromHex(style.backgroundHex, {0.06, 0.06, 0.08, 1});
    // Background and primary fall back to fixed colours, while secondary and accent fall back to
    // the primary.
    const RenderColor p = RenderColor::fromHex(style.primaryHex, {0.36, 0.36, 0.96, 1});
    const RenderColor s = RenderColor::fromHex(style.secondaryHex, p);
    const RenderColor a = RenderColor::fromHex(style.accentHex, p);
    const QList<RenderColor> brand{p, s, a};
    // The rotation shifts roles: with k = 1, primary is s, secondary is a and accent is p.
    const int k = paletteRotation(storyboard.motion.palette);
    plan.primary = brand[k];
    plan.secondary = brand[(k + 1) % 3];
    plan.accent = brand[(k + 2) % 3];
    plan.baseText = readableTextColor(plan.background);
    // The background counts as dark when its readable text colour is light.
    plan.isDarkBackground = relativeLuminance(plan.baseText) > 0.5;
    plan.brandName = style.brandName.trimmed();

    const VideoDecorations decorations = drawDecorations(storyboard.motion.seed, plan.size);
    plan.orbs = decorations.orbs;
    plan.washPhase = decorations.washPhase;
    plan.kenBurnsShift = decorations.kenBurnsShift;
    plan.gridStep = decorations.gridStep;

    if (style.logoData)
        plan.logo = decodeImage(*style.logoData, 640);
    // With no logo data, or data that fails to decode, a monogram of the brand name is used.
    if (plan.logo.isNull())
        plan.logo = makeMonogramLogo(plan.brandName, plan.primary, plan.secondary);

    QList<QImage> pictures;
    // Pictures are decoded with 1.25 times the longer side as size argument, 2400 for 1920×1080.
    // Pictures that fail to decode are dropped.
    const int pictureSide = int(std::max(w, h) * 1.25);
    for (const QByteArray &data : style.imageData) {
        QImage picture = decodeImage(data, pictureSide);
        if (!picture.isNull())
            pictures.append(picture);
    }
    // A scrim is made only when at least one picture decoded; otherwise plan.scrim stays null.
    if (!pictures.isEmpty())
        plan.scrim = makeScrimImage(format, int(w), int(h), plan.background, plan.primary);

    // Gradients.
    const bool dark = plan.isDarkBackground;
    const double washAlpha = dark ? 0.30 : 0.16;
    const RenderColor middle{(plan.primary.r + plan.secondary.r) / 2, (plan.primary.g + plan.secondary.g) / 2,
                             (plan.primary.b + plan.secondary.b) / 2, 1};
    // The wash runs from primary to secondary with a faint midpoint, and is stronger on dark
    // backgrounds (0.30 against 0.16).
    plan.washGradient = makeGradient({plan.primary.withAlpha(planClamp(washAlpha)),
                                      middle.withAlpha(std::min(0.25 * washAlpha, 1.0)),
                                      plan.secondary.withAlpha(std::min(0.9 * washAlpha, 1.0))},
                                     {0, 0.5, 1});
    for (const RenderColor &color : {plan.accent, plan.primary, plan.secondary}) {
        // A colour whose gradient cannot be made is skipped, so orbGradients may hold fewer than
        // three entries.
        if (auto stops = makeOrbGradient(color, dark ? 0.42 : 0.26))
            plan.orbGradients.append(*stops);
    }
    plan.vignette = makeGradient({planBlack.withAlpha(0), planBlack.withAlpha(dark ? 0.38 : 0.06)}, {0.45, 1});

    // Scenes.
    SceneLayoutInputs in;
    in.style = &style;
    in.format = format;
    in.w = w;
    in.h = h;
    in.u = u;
    in.m = m;
    in.background = plan.background;
    in.primary = plan.primary;
    in.secondary = plan.secondary;
    in.accent = plan.accent;
    in.baseText = plan.baseText;
    in.isDark = dark;
    in.brandName = plan.brandName;
    in.pictures = pictures;
    // in.screenshotCache points at this local, so it is valid only while init runs.
    QHash<qint64, QImage> screenshotCache;
    in.screenshotCache = &screenshotCache;
    in.alignment = storyboard.motion.alignment;
    in.carets = storyboard.motion.text == VideoMotion::TextAnimation::typewriter;
    in.eyebrowFont = resolveFont(style.bodyFontName, 26 * u, QFont::DemiBold, true);
    const RenderFontMetrics eyebrowMetrics = fontMetrics(in.eyebrowFont);
    in.eyebrowAscent = eyebrowMetrics.ascent;
    in.eyebrowHeight = eyebrowMetrics.ascent + eyebrowMetrics.descent;
    // Eyebrows use the accent only when it reaches contrast 2.6 with the background, otherwise
    // base text at 70%.
    in.eyebrowColor = contrastRatio(plan.accent, plan.background) >= 2.6 ? plan.accent : plan.baseText.withAlpha(0.7);
    const int count = int(storyboard.scenes.size());
    int titleScenes = 0;
    for (int i = 0; i < count; ++i) {
        const VideoStoryboard::Scene &scene = storyboard.scenes[i];
        switch (scene.kind) {
        case VideoStoryboard::SceneKind::title:
            // titleScenes counts title scenes only, so the second title scene gets 1 whatever its
            // index.
            plan.scenes.append(layoutTitleScene(scene, i, count, titleScenes++, in));
            break;
        case VideoStoryboard::SceneKind::stat:
            plan.scenes.append(layoutStatScene(scene, i, count, in));
            break;
        case VideoStoryboard::SceneKind::screenshot:
            plan.scenes.append(layoutScreenshotScene(scene, i, count, in));
            break;
        }
    }

    // Intro card.
    plan.introLogoSide = (format == VideoFormat::landscape ? 250 : 270) * u;
    plan.introCenter = QPointF(w / 2, (format == VideoFormat::vertical ? 0.46 : 0.44) * h);
    // Brand names shrink to fit between the margins, then are cut.
    const FittedTextLine introBrand = fitTextLine(plan.brandName,
                                                  resolveFont(style.headlineFontName, 68 * u, QFont::Bold, true),
                                                  w - 2 * m, kBrandMinScale, -0.01 * 68 * u);
    plan.introBrandText = introBrand.text;
    plan.introBrandFont = introBrand.font;
    // introBrandWidth is the whole space between the margins, not the fitted text's width.
    plan.introBrandWidth = w - 2 * m;
    // The brand text's top sits 64·u below the intro logo's bottom edge.
    plan.introBrandTop = plan.introCenter.y() + plan.introLogoSide / 2 + 64 * u;
    plan.introBrandAscent = fontMetrics(plan.introBrandFont).ascent;

    // Watermark.
    plan.watermarkLogoSide = 60 * u;
    plan.watermarkOrigin = QPointF(m, (format == VideoFormat::vertical ? 0.055 : 0.075) * h);
    const QFont watermarkFont = resolveFont(style.bodyFontName, 28 * u, QFont::DemiBold, true);
    // Beside the logo (or its place), within the margins.
    const double watermarkWidth = w - 2 * m - plan.watermarkLogoSide - 20 * u;
    // For w = 1920 and u = 1, the name gets 1920 − 307.2 − 60 − 20 = 1532.8 px beside the logo.
    const FittedTextLine watermark = fitTextLine(plan.brandName, watermarkFont, watermarkWidth, kBrandMinScale,
                                                 0.5 * u);
    plan.watermarkName = videoTextLine(watermark.line);
    const RenderFontMetrics watermarkMetrics = fontMetrics(watermark.font);
    plan.watermarkAscent = watermarkMetrics.ascent;
    plan.watermarkDescent = watermarkMetrics.descent;

    // Call to action.
    const QFont ctaFont = resolveFont(style.bodyFontName, (format == VideoFormat::landscape ? 42 : 44) * u,
                                      QFont::DemiBold, true);
    // The call-to-action text gets at most 1200·u of width, less 116·u of pill padding, in up to 2
    // lines.
    const double ctaWidth = std::min(w - 2 * m, 1200 * u) - 116 * u;
    const FittedTextBlock cta = fitTextBlockWithin(storyboard.callToAction, ctaFont, 2, false, ctaWidth, 0.6, 1.25, 0);
    plan.ctaBlock = videoTextBlock(cta.block, cta.text, cta.font, 0, false);
    const double pillWidth = plan.ctaBlock.maxWidth() + 116 * u;
    // The pill is the text height plus 68·u, but never less than 96·u tall.
    const double pillHeight = std::max(plan.ctaBlock.height() + 68 * u, 96 * u);
    plan.ctaTextColor = readableTextColor(plan.accent);

    // Outro card, one stack centred vertically.
    const QFont outroFont = resolveFont(style.headlineFontName, 60 * u, QFont::Bold, true);
    const FittedTextLine outroBrand = fitTextLine(plan.brandName, outroFont, w - 2 * m, kBrandMinScale, -0.5 * u);
    plan.outroBrand = videoTextLine(outroBrand.line);
    const RenderFontMetrics outroMetrics = fontMetrics(outroBrand.font);
    const double brandHeight = outroMetrics.ascent + outroMetrics.descent;
    // The stack is a 170·u logo, a 44·u gap and the brand height, plus a 76·u gap and the pill
    // when there is call-to-action text. Centring it puts the logo top at h/2 − stack/2.
    double stack = 170 * u + 44 * u + brandHeight;
    if (plan.ctaBlock.lineCount() > 0)
        stack += 76 * u + pillHeight;
    plan.outroLogoRect = QRectF(w / 2 - 85 * u, h / 2 - stack / 2, 170 * u, 170 * u);
    plan.outroBrandBaseline = plan.outroLogoRect.y() + 170 * u + 44 * u + outroMetrics.ascent;
    plan.ctaPill = QRectF(w / 2 - pillWidth / 2, plan.outroLogoRect.y() + 170 * u + 44 * u + brandHeight + 76 * u,
                          pillWidth, pillHeight);

    // Shadows of shapes that never change, blurred once here.
    if (!plan.logo.isNull()) {
        const QImage logo = plan.logo;
        const auto logoShadow = [&](double side, double blur) {
            return makeShadowImage(QSizeF(side, side), blur, Qt::black,
                                   [&](QPainter &painter) { drawLogo(painter, logo, QRectF(0, 0, side, side)); });
        };
        // The intro and outro shadows differ only in size and blur, 50·u against 40·u.
        plan.introLogoShadow = logoShadow(plan.introLogoSide, 50 * u);
        plan.outroLogoShadow = logoShadow(plan.outroLogoRect.width(), 40 * u);
    }
    if (plan.ctaBlock.lineCount() > 0) {
        // A one-line pill is fully rounded at half its height; a two-line pill uses a radius of at
        // most 48·u.
        const double radius = plan.ctaBlock.lineCount() < 2 ? pillHeight / 2 : std::min(48 * u, pillHeight / 2);
        plan.ctaShadow = makeShadowImage(
            plan.ctaPill.size(), 60 * u, plan.accent.withAlpha(1).toQColor(), [&](QPainter &painter) {
                // The black fill only gives coverage, which makeShadowImage recolours with the
                // accent.
                painter.fillPath(clampedRoundedRect(QRectF(QPointF(0, 0), plan.ctaPill.size()), radius), Qt::black);
            });
    }
    return plan;
}

double vignetteRadius(QSizeF size)
{
    // This is half the frame's diagonal, about 1101.4 for 1920×1080.
    return std::hypot(size.width(), size.height()) / 2;
}

RenderPlan RenderPlan::workerCopy() const
{
    // The plain copy still shares paths and fonts with this plan, so each of them is detached
    // below.
    RenderPlan copy = *this;
    copy.introBrandFont = detachedFont(introBrandFont);
    detachLine(copy.watermarkName);
    detachLine(copy.outroBrand);
    detachBlock(copy.ctaBlock);
    for (SceneLayout &scene : copy.scenes) {
        detachLine(scene.eyebrow);
        detachBlock(scene.headline);
        detachBlock(scene.subtext);
        if (scene.stat)
            scene.stat->font = detachedFont(scene.stat->font);
    }
    return copy;
}

} // namespace vesko
