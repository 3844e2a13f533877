/*
 * Lays out the title, stat and screenshot scenes of a video, each as a SceneLayout the frames
 * later draw. Every layout starts from sceneWithEyebrow, which sets the counter eyebrow, colours
 * and anchors. It then picks font sizes, column width and line limits by format and fits the
 * headline and subtext with sceneFittedBlock. Next it sums a vertical stack of eyebrow, gaps, bar
 * and text heights, places the stack's top from that sum, and derives the headline, bar and
 * subtext tops from it using the same gaps. The screenshot scene also sizes a device frame, its
 * screen content, scroll distance and shadow.
 */
#include "render/video/VideoPlanParts.h"
#include "render/visual/ImageDecoding.h"
#include "render/visual/MockScreens.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderText.h"

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

VideoTextBlock sceneFittedBlock(const QString &text, const QFont &font, int maxLines, bool balance, double width,
                                double minScale, double lineHeight, double kernFactor, bool carets)
{
    // Shrunk down to its smallest size, then cut: a scene's text never runs past its line count.
    const FittedTextBlock fitted = fitTextBlockWithin(text, font, maxLines, balance, width, minScale, lineHeight,
                                                      kernFactor);
    // The kerning is recomputed from the fitted font's pixel size, so it shrinks along with the
    // text: a 100 px headline fitted down to 60 px with factor −0.012 gets −0.72 px, not −1.2 px.
    return videoTextBlock(fitted.block, fitted.text, fitted.font, fontPixelSize(fitted.font) * kernFactor, carets);
}

// Builds the parts every scene kind shares. The counter reads index + 1 over count, each
// zero-padded to at least two digits: index 2 of 7 gives "03 / 07". A count of 0 is shown as 01,
// and counts of 100 or more print all their digits.
SceneLayout sceneWithEyebrow(int index, int count, const SceneLayoutInputs &in)
{
    SceneLayout layout;
    const QString counter = QStringLiteral("%1 / %2")
                                .arg(index + 1, 2, 10, QLatin1Char('0'))
                                .arg(std::max(count, 1), 2, 10, QLatin1Char('0'));
    layout.eyebrow = videoTextLine(makeTextLine(counter, in.eyebrowFont, 4 * in.u));
    layout.eyebrowAscent = in.eyebrowAscent;
    layout.eyebrowHeight = in.eyebrowHeight;
    layout.eyebrowColor = in.eyebrowColor;
    layout.textColor = in.baseText;
    // Both anchors are set; a scene draws from textX or from centerX depending on its centered
    // flag.
    layout.textX = in.m;
    layout.centerX = in.w / 2;
    layout.barHeight = 8 * in.u;
    return layout;
}

// Headline text uses the style's headline font in bold, body text the style's body font at normal
// weight.
QFont sceneHeadlineFont(const SceneLayoutInputs &in, double size)
{
    return resolveFont(in.style->headlineFontName, size, QFont::Bold, true);
}

QFont sceneBodyFont(const SceneLayoutInputs &in, double size)
{
    return resolveFont(in.style->bodyFontName, size, QFont::Normal, false);
}

// A made-up application screen at 1.2 × the screen's width, when the scene has no screenshot.
QImage sceneMockScreen(bool desktop, double screenWidth, const SceneLayoutInputs &in)
{
    return makeMockScreenImage(desktop, screenWidth, in.primary, in.secondary, in.accent, in.isDark, 1.2);
}

} // namespace

// Sizes and line limits start at the vertical values, and the switch overrides them for square and
// landscape. Landscape keeps the text to 60 % of the width.
SceneLayout layoutTitleScene(const VideoStoryboard::Scene &scene, int index, int count, int pictureNumber,
                             const SceneLayoutInputs &in)
{
    SceneLayout layout = sceneWithEyebrow(index, count, in);
    layout.kind = VideoStoryboard::SceneKind::title;
    const double w = in.w;
    const double h = in.h;
    const double u = in.u;
    double column = w - 2 * in.m;
    double headlineSize = 0.085 * w;
    double subtextSize = 42 * u;
    int headlineLines = 5;
    int subtextLines = 4;
    switch (in.format) {
    case VideoFormat::vertical:
        break;
    case VideoFormat::square:
        headlineSize = 0.074 * w;
        subtextSize = 38 * u;
        headlineLines = 4;
        break;
    case VideoFormat::landscape:
        column = 0.6 * w;
        headlineSize = 0.052 * w;
        subtextSize = 36 * u;
        headlineLines = 3;
        subtextLines = 3;
        break;
    }
    // Pictures are handed out in turn: picture number 5 with 3 pictures takes picture 2.
    if (!in.pictures.isEmpty())
        layout.image = in.pictures[pictureNumber % in.pictures.size()];
    // A null picture in the list counts as no picture, so the scene keeps its normal colours and
    // anchor.
    const bool picture = !layout.image.isNull();
    layout.headline = sceneFittedBlock(scene.headline, sceneHeadlineFont(in, headlineSize), headlineLines, false,
                                       column, 0.5, 1.08, -0.012, in.carets);
    layout.subtext = sceneFittedBlock(scene.subtext, sceneBodyFont(in, subtextSize), subtextLines, false, 0.94 * column,
                                      0.7, 1.36, 0, false);
    const double e = in.eyebrowHeight;
    // The stack is the eyebrow, a 30 u gap, the headline, a 40 u gap and the 8 u bar. The
    // subtext's 38 u gap is added only when there is subtext, so an empty subtext leaves no
    // trailing space.
    double stack = e + 30 * u + layout.headline.height() + 40 * u + 8 * u;
    if (layout.subtext.lineCount() > 0)
        stack += 38 * u + layout.subtext.height();
    double anchor = 0.53;
    double lowestTop = 0.20;
    double lowestBottom = 0.90;
    if (in.format == VideoFormat::vertical) {
        anchor = picture ? 0.60 : 0.50;
        lowestTop = 0.14;
        lowestBottom = 0.86;
    } else if (in.format == VideoFormat::square) {
        anchor = picture ? 0.56 : 0.53;
    }
    // The stack's middle sits at anchor × h, moved up if its bottom would pass lowestBottom × h.
    // The max makes the top limit win when the stack is too tall for both. For example, with h
    // 1920 (vertical, no picture) a 1700-tall stack gives min(110, −48.8), which is then raised to
    // 268.8.
    layout.eyebrowTop = std::max(lowestTop * h, std::min(anchor * h - stack / 2, lowestBottom * h - stack));
    // These tops reuse the stack's gaps in the same order. A gap changed here must also be changed
    // in the stack sum above, or the block drifts off its anchor.
    layout.headlineTop = layout.eyebrowTop + e + 30 * u;
    layout.barY = layout.headlineTop + layout.headline.height() + 40 * u;
    layout.subtextTop = layout.barY + 8 * u + 38 * u;
    layout.barWidth = std::min(0.24 * column, 190 * u);
    // Landscape scenes with a picture stay left-aligned even when the motion asks for centring.
    layout.centered = in.alignment == VideoMotion::Alignment::center
                      && !(in.format == VideoFormat::landscape && picture);
    // Over a photo the text is near-white whatever the background, and the eyebrow is the accent
    // lightened 35 % towards it.
    if (picture) {
        layout.textColor = nearWhite;
        layout.eyebrowColor = in.accent.blendedTowards(nearWhite, 0.35);
    }
    return layout;
}

// A stat figure is laid out only when the scene's stat text is non-empty. Otherwise the bar takes
// the figure's place.
SceneLayout layoutStatScene(const VideoStoryboard::Scene &scene, int index, int count, const SceneLayoutInputs &in)
{
    SceneLayout layout = sceneWithEyebrow(index, count, in);
    layout.kind = VideoStoryboard::SceneKind::stat;
    const double w = in.w;
    const double h = in.h;
    const double u = in.u;
    double width = w - 2 * in.m;
    double figureSize = 0.27 * w;
    double headlineSize = 0.066 * w;
    double subtextSize = 40 * u;
    int subtextLines = 3;
    if (in.format == VideoFormat::square) {
        figureSize = 0.22 * w;
        headlineSize = 0.056 * w;
        subtextSize = 36 * u;
    } else if (in.format == VideoFormat::landscape) {
        width = 0.7 * w;
        figureSize = 0.28 * h;
        headlineSize = 0.034 * w;
        subtextSize = 34 * u;
        subtextLines = 2;
    }

    double figureHeight = 0;
    const RenderStatValue value(scene.stat);
    if (!value.original.isEmpty()) {
        StatSceneLayout stat;
        stat.value = value;
        const QFont base = resolveFont(in.style->headlineFontName, figureSize, QFont::ExtraBold, true);
        double size = figureSize;
        QFont font = base;
        RenderTextLine line = makeTabularTextLine(value.original, font, size * -0.03);
        const auto remake = [&](double newSize) {
            size = newSize;
            font = fontAtSize(base, size);
            line = makeTabularTextLine(value.original, font, size * -0.03);
        };
        // A figure wider than the column is first scaled in proportion, with 1 % to spare, and
        // then shrunk by 3 % at most three times. For example, a 1100-wide figure at 270 px in a
        // 900 column goes to 218.7 px, then 212.1, 205.8 and 199.6 px while still too wide. A zero
        // width skips the division.
        if (line.width > width && line.width > 0) {
            remake(width * size / line.width * 0.99);
            for (int step = 0; step < 3 && line.width > width; ++step)
                remake(size * 0.97);
        }
        stat.font = font;
        // The same −0.03 factor used for measuring, so the drawn width matches finalWidth.
        stat.kern = size * -0.03;
        stat.finalWidth = line.width;
        const RenderFontMetrics metrics = fontMetrics(font);
        const QRectF bounds = glyphInkBounds(line);
        // With no ink, the cap height serves as both ascent and height. Otherwise the ascent is at
        // least the cap height, and ink below the baseline adds to the height.
        if (bounds.isNull() || bounds.isEmpty()) {
            stat.ascent = metrics.capHeight;
            stat.height = metrics.capHeight;
        } else {
            stat.ascent = std::max(metrics.capHeight, -bounds.top());
            stat.height = stat.ascent + std::max(bounds.bottom(), 0.0);
        }
        stat.topColor = in.baseText;
        stat.bottomColor = statBottomColor(in.accent, in.baseText, in.background);
        figureHeight = stat.height;
        layout.stat = stat;
    }

    // Headlines here are balanced over at most 3 lines and may shrink to 55 %.
    layout.headline = sceneFittedBlock(scene.headline, sceneHeadlineFont(in, headlineSize), 3, true, width, 0.55, 1.08,
                                       -0.012, in.carets);
    layout.subtext = sceneFittedBlock(scene.subtext, sceneBodyFont(in, subtextSize), subtextLines, true, 0.94 * width,
                                      0.75, 1.34, 0, false);
    const double e = in.eyebrowHeight;
    // The stat stack is the eyebrow, a 34 u gap, the 8 u bar, a 44 u gap and the headline. The
    // figure adds its height plus 40 u, and the subtext adds 30 u plus its height.
    double stack = e + 34 * u + 8 * u + 44 * u + layout.headline.height();
    if (layout.stat)
        stack += figureHeight + 40 * u;
    if (layout.subtext.lineCount() > 0)
        stack += 30 * u + layout.subtext.height();
    // Centred on h / 2, but the top never rises above 12 % of h (vertical) or 15 % (other
    // formats). There is no bottom limit.
    layout.eyebrowTop = std::max((in.format == VideoFormat::vertical ? 0.12 : 0.15) * h, h / 2 - stack / 2);
    const double figureTop = layout.eyebrowTop + e + 34 * u;
    if (layout.stat) {
        layout.stat->top = figureTop;
        layout.barY = figureTop + figureHeight + 40 * u;
    } else {
        layout.barY = figureTop;
    }
    layout.headlineTop = layout.barY + 8 * u + 44 * u;
    layout.subtextTop = layout.headlineTop + layout.headline.height() + 30 * u;
    layout.barWidth = std::min(150 * u, 0.2 * width);
    // Stat scenes are always centred, whatever the motion's alignment.
    layout.centered = true;
    return layout;
}

// The scene's own screenshot is tried first, then each of the style's screenshots in order until
// one decodes. If none does, a mock screen is used. A portrait screenshot selects a phone frame.
SceneLayout layoutScreenshotScene(const VideoStoryboard::Scene &scene, int index, int count,
                                  const SceneLayoutInputs &in)
{
    SceneLayout layout = sceneWithEyebrow(index, count, in);
    layout.kind = VideoStoryboard::SceneKind::screenshot;
    const double w = in.w;
    const double h = in.h;
    const double u = in.u;

    QImage screenshot;
    if (scene.screenshotIndex >= 0)
        screenshot = cachedScreenshot(scene.screenshotIndex, *in.style, *in.screenshotCache);
    for (qint64 i = 0; screenshot.isNull() && i < in.style->screenshots.size(); ++i)
        screenshot = cachedScreenshot(i, *in.style, *in.screenshotCache);

    bool phone = false;
    double aspect = 0;
    if (!screenshot.isNull()) {
        phone = screenshot.width() < screenshot.height();
        aspect = double(screenshot.height()) / std::max(screenshot.width(), 1);
    } else {
        phone = in.format == VideoFormat::vertical;
        // Without a screenshot, vertical videos show a phone and the others a desktop, each with a
        // fixed aspect for its mock screen.
        aspect = phone ? 2.164 : 0.625;
    }

    bool sideBySide = false;
    double column = w - 2 * in.m;
    double headlineSize = 0.072 * w;
    double subtextSize = 40 * u;
    int headlineLines = 3;
    int subtextLines = 2;
    // Landscape always puts text and device side by side. Square does so only for a phone; other
    // cases stack the device below the text.
    if (in.format == VideoFormat::landscape) {
        sideBySide = true;
        column = 0.36 * w;
        headlineSize = 0.04 * w;
        subtextSize = 34 * u;
        headlineLines = 4;
        subtextLines = 3;
    } else if (in.format == VideoFormat::square && phone) {
        sideBySide = true;
        column = 0.44 * w;
        headlineSize = 0.066 * w;
        subtextSize = 34 * u;
        headlineLines = 4;
        subtextLines = 3;
    } else if (in.format == VideoFormat::square) {
        headlineSize = 0.058 * w;
        subtextSize = 34 * u;
        headlineLines = 2;
        subtextLines = 2;
    }
    layout.headline = sceneFittedBlock(scene.headline, sceneHeadlineFont(in, headlineSize), headlineLines, true, column,
                                       0.55, 1.08, -0.012, in.carets);
    layout.subtext = sceneFittedBlock(scene.subtext, sceneBodyFont(in, subtextSize), subtextLines, true, 0.96 * column,
                                      0.75, 1.34, 0, false);
    const double e = in.eyebrowHeight;
    double stack = e + 26 * u + layout.headline.height() + 34 * u + 8 * u;
    if (layout.subtext.lineCount() > 0)
        stack += 32 * u + layout.subtext.height();

    QRectF area;
    if (sideBySide) {
        layout.eyebrowTop = std::max(0.17 * h, 0.53 * h - stack / 2);
        const double x = in.m + column + 70 * u;
        // The device gets the right-hand part, from 70 u past the text column to 4 % from the
        // right edge, covering 9 % to 93 % of the height.
        area = QRectF(x, 0.09 * h, w - 0.04 * w - x, 0.84 * h);
    } else {
        const bool vertical = in.format == VideoFormat::vertical;
        layout.eyebrowTop = (vertical ? 0.12 : 0.155) * h;
        // The device area starts below the whole text stack plus 80 u or 56 u. It is at least 0.25
        // h tall even if that runs past the bottom limit.
        const double top = layout.eyebrowTop + stack + (vertical ? 80 : 56) * u;
        const double bottom = vertical ? 0.955 : 0.975;
        const double side = (vertical ? 50 : 70) * u;
        area = QRectF(side, top, w - 2 * side, std::max(bottom * h - top, 0.25 * h));
    }

    double deviceWidth = 0;
    double deviceHeight = 0;
    // A phone fills the area's height at 1 : 2.06, unless that is too wide. For example, a 600 ×
    // 1000 area gives 485.4 × 1000, and a 400 × 1000 area gives 400 × 824.
    if (phone) {
        deviceHeight = area.height();
        deviceWidth = deviceHeight / 2.06;
        if (area.width() < deviceWidth) {
            deviceWidth = area.width();
            deviceHeight = deviceWidth * 2.06;
        }
    } else {
        // A desktop's height is its screen at the clamped aspect plus a bar of 4.2 % of its width,
        // at least 20. On vertical the device is 1.22 × the frame width, which is wider than the
        // area. If too tall, the width is reduced to fit, to between 100 and the area's width.
        const double q = std::clamp(aspect, 0.45, 0.8);
        deviceWidth = in.format == VideoFormat::vertical ? 1.22 * w : area.width();
        deviceHeight = q * deviceWidth + std::max(0.042 * deviceWidth, 20.0);
        if (deviceHeight > area.height()) {
            const double bar = std::max(0.042 * area.width(), 20.0);
            deviceWidth = std::min(area.width(), std::max((area.height() - bar) / q, 100.0));
            deviceHeight = q * deviceWidth + std::max(0.042 * deviceWidth, 20.0);
        }
    }
    // Side by side, the device is centred vertically. Stacked, 40 % of the spare height goes above
    // it. A device wider than its area starts at the area's left edge and overflows to the right.
    const double deviceY = sideBySide ? area.center().y() - deviceHeight / 2
                                      : area.top() + (area.height() - deviceHeight) * 0.4;
    const double deviceX = deviceWidth > area.width() ? area.left() : area.center().x() - deviceWidth / 2;
    const QRectF frame(deviceX, deviceY, deviceWidth, deviceHeight);

    DeviceSceneLayout device;
    device.geometry = RenderDeviceGeometry(phone ? RenderDeviceKind::phone : RenderDeviceKind::desktop, frame);
    const double screenWidth = device.geometry.screen.width();
    // Content is made at 1.2 × the screen's width in pixels, with at least 1 px.
    const int pixelWidth = int(std::lround(screenWidth * 1.2));
    device.content = screenshot.isNull() ? sceneMockScreen(!phone, screenWidth, in)
                                         : resizeImage(screenshot, std::max(pixelWidth, 1));
    const QRectF screen = device.geometry.screen;
    if (!device.content.isNull() && device.content.width() >= 1) {
        // The excess is how far the content, scaled to the screen's width, overshoots the screen's
        // height. Scrolling happens only past 8 % of the screen height and is capped at 1.6 screen
        // heights. For example, a 300 × 650 screen with 360 × 1800 content has 1500 − 650 = 850
        // excess and scrolls 850.
        const double excess = screen.width() * device.content.height() / device.content.width() - screen.height();
        if (excess > 0.08 * screen.height())
            device.scrollDistance = std::min(1.6 * screen.height(), excess);
    }
    const RenderDeviceShadow shadow = makeDeviceShadow(device.geometry, in.isDark);
    if (!shadow.image.isNull()) {
        device.shadow = shadow.image;
        // The shadow's rect is given relative to the frame, so it is moved to the frame's
        // position. Without a shadow image the rect is just the frame.
        device.shadowRect = shadow.rect.translated(frame.topLeft());
    } else {
        device.shadowRect = frame;
    }
    device.theme.isDark = in.isDark;
    device.theme.label = in.brandName;
    device.theme.screenBackground = in.isDark ? RenderColor{0.07, 0.07, 0.09, 1} : RenderColor{0.97, 0.97, 0.98, 1};
    device.glowRadius = 0.7 * std::max(deviceWidth, deviceHeight);
    layout.device = device;

    // These tops use the same 26 u, 34 u, 8 u and 32 u gaps as the stack that placed eyebrowTop
    // and the device area.
    layout.headlineTop = layout.eyebrowTop + e + 26 * u;
    layout.barY = layout.headlineTop + layout.headline.height() + 34 * u;
    layout.subtextTop = layout.barY + 8 * u + 32 * u;
    layout.barWidth = std::min(150 * u, 0.24 * column);
    layout.centered = false;
    return layout;
}

} // namespace vesko
