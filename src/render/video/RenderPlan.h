#pragma once
// Everything a video frame needs that does not change with time, prepared once per render (or per preview edit):
// colours, the logo, decoded pictures, text set as glyph outlines, gradients, pre-blurred shadows and the layout
// of every scene. Frames are then drawn from it in any order on any thread (VideoFrame.h).
//
// Threads: a plan is immutable once built. Its images and gradients may be read by several threads at once; its
// outlines and fonts may not (Qt fills caches inside them when they are drawn or measured), so each drawing thread
// works on its own workerCopy().
#include "model/video/VideoFormat.h"
#include "model/video/VideoMotion.h"
#include "model/video/VideoStoryboard.h"
#include "model/video/VideoStyle.h"
#include "render/video/VideoTimeline.h"
#include "render/visual/RenderColor.h"
#include "render/visual/RenderDevice.h"
#include "render/visual/RenderStatValue.h"

#include <QFont>
#include <QGradientStops>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vesko {

// One line of text as filled outlines, its baseline origin at (0, 0), y growing downwards.
struct VideoTextLine {
    QPainterPath path;
    double width = 0;
    // How many characters the line holds, and the x of the caret after 0, 1, … of them (typewriter scenes only;
    // empty otherwise).
    int characters = 0;
    QList<double> carets;
};

struct VideoTextBlock {
    QList<VideoTextLine> lines;
    double ascent = 0;
    double descent = 0;
    double lineHeight = 0;

    qsizetype lineCount() const { return lines.size(); }
    // (lines − 1) × lineHeight + ascent + descent; 0 without lines.
    double height() const;
    // The widest line; 0 without lines.
    double maxWidth() const;
};

// A soft shadow blurred once: `image` drawn into `rect`, given relative to the rectangle of the shape that casts
// it (a shape drawn elsewhere or larger moves and scales its shadow with it).
struct VideoShadowImage {
    QImage image;
    QRectF rect;
};

struct StatSceneLayout {
    RenderStatValue value{QString()};
    QFont font;        // the figure's font, set with tabular figures when it counts up
    double kern = 0;   // final font size × −0.03
    double top = 0;    // top of the figure
    double ascent = 0; // baseline below `top`
    double height = 0; // height of the figure's glyphs
    double finalWidth = 0;
    RenderColor topColor;
    RenderColor bottomColor;
};

struct DeviceSceneLayout {
    RenderDeviceGeometry geometry{RenderDeviceKind::phone, QRectF()};
    RenderDeviceTheme theme;
    QImage content; // the screenshot or made-up screen, at 1.2 × the screen's width
    QImage shadow;  // null when none
    QRectF shadowRect;
    double scrollDistance = 0; // 0: the content zooms instead of scrolling
    double glowRadius = 0;
};

struct SceneLayout {
    VideoTextLine eyebrow;
    double eyebrowTop = 0;
    double eyebrowAscent = 0;
    double eyebrowHeight = 0; // the eyebrow font's ascent + descent
    VideoTextBlock headline;
    double headlineTop = 0;
    double barY = 0;
    double barWidth = 0;
    double barHeight = 0;
    VideoTextBlock subtext;
    double subtextTop = 0;
    double textX = 0;
    QImage image; // full-frame picture of a title scene; null otherwise
    RenderColor textColor;
    RenderColor eyebrowColor;
    VideoStoryboard::SceneKind kind = VideoStoryboard::SceneKind::title;
    bool centered = false;
    double centerX = 0;
    std::optional<DeviceSceneLayout> device;
    std::optional<StatSceneLayout> stat;

    double eyebrowWidth() const { return eyebrow.width; }
};

struct VideoOrb {
    QPointF base;      // fractions of the frame
    double radius = 0; // fraction of (w + h) / 2
    double speed = 0;  // radians per second
    double phase = 0;  // radians
};

// The decorative values drawn from the motion's seed: orbs, wash phase, photo pan variation and grid spacing.
struct VideoDecorations {
    QList<VideoOrb> orbs;
    double washPhase = 0;
    int kenBurnsShift = 0;
    double gridStep = 120;
};
VideoDecorations drawDecorations(quint64 seed, QSizeF size);

struct RenderPlan {
    QSizeF size;
    VideoFormat format = VideoFormat::vertical;
    double unit = 1;
    Timeline timeline;
    RenderColor background;
    RenderColor primary;
    RenderColor secondary;
    RenderColor accent;
    RenderColor baseText;
    bool isDarkBackground = true;
    QImage logo;
    QImage scrim;
    QString brandName;
    QList<SceneLayout> scenes;
    VideoMotion motion;
    QList<VideoOrb> orbs;
    double washPhase = 0;
    int kenBurnsShift = 0;
    double gridStep = 120;
    std::optional<QGradientStops> washGradient;
    QList<QGradientStops> orbGradients;
    std::optional<QGradientStops> vignette;
    // Set for a render, which draws many frames: the backdrops' gradients are then composed row by row in one
    // pass (SmoothLayers.h), their pixels within two levels of the painter's. Unset, the painter lays each one.
    bool rowFilledBackdrop = false;
    double introLogoSide = 0;
    QPointF introCenter;
    // The brand name as the intro card sets it (cut when too long even at its smallest size), its font, and the
    // width it stays within while its letters close up.
    QString introBrandText;
    QFont introBrandFont;
    double introBrandWidth = 0;
    double introBrandTop = 0;
    double introBrandAscent = 0;
    double watermarkLogoSide = 0;
    QPointF watermarkOrigin;
    VideoTextLine watermarkName;
    double watermarkAscent = 0;
    double watermarkDescent = 0;
    QRectF outroLogoRect;
    VideoTextLine outroBrand;
    double outroBrandBaseline = 0;
    VideoTextBlock ctaBlock;
    QRectF ctaPill;
    RenderColor ctaTextColor;
    // Shadows that keep their shape: the logo's (black at 1, blur 50 u on the intro, 40 u on the outro) and the
    // call-to-action pill's (the accent at 1, blur 60 u). Frames scale, move and fade them.
    VideoShadowImage introLogoShadow;
    VideoShadowImage outroLogoShadow;
    VideoShadowImage ctaShadow;

    double outroBrandWidth() const { return outroBrand.width; }

    // Never fails: unusable colours fall back, an unreadable logo becomes the monogram, unreadable pictures and
    // screenshots are skipped.
    static RenderPlan init(const VideoStoryboard &storyboard, const VideoStyle &style, VideoFormat format);

    // A copy whose outlines and fonts share nothing with this plan (images and gradients stay shared): what one
    // drawing thread works on.
    RenderPlan workerCopy() const;
};

// ---- Pieces of the plan, exposed for the scene layouts and for tests ----

// Five stops of `color` at alphas a, 0.72 a, 0.38 a, 0.12 a, 0 (clamped) at 0, 0.22, 0.48, 0.74, 1.
std::optional<QGradientStops> makeOrbGradient(const RenderColor &color, double alpha);
// The tint laid over full-frame photos: the background halved (dark backgrounds) or near-black, then gradients
// that darken the lower part (vertical, square) or the left side (landscape). Null when no bitmap can be made.
QImage makeScrimImage(VideoFormat format, int width, int height, const RenderColor &background,
                      const RenderColor &primary);
// The vignette's radius: half the frame's diagonal.
double vignetteRadius(QSizeF size);
// The tint the scrim is made of.
RenderColor scrimTint(const RenderColor &background);
// The style's screenshot `index` decoded at 4096 px at most, once per cache; null when out of range or unreadable
// (an unreadable one is tried again next time).
QImage cachedScreenshot(qint64 index, const VideoStyle &style, QHash<qint64, QImage> &cache);

// The palette rotation: index k = palette mod 3 (non-negative) of [primary, secondary, accent] becomes the primary.
int paletteRotation(qint64 palette);
// The figure's lower gradient colour: the first mix of accent towards the text colour (steps of 5 %) that reads
// at 3.2 against both the background and the background tinted 30 % towards the accent; the text colour if none.
RenderColor statBottomColor(const RenderColor &accent, const RenderColor &baseText, const RenderColor &background);

} // namespace vesko
