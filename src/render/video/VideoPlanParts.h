#pragma once
// The plan builder's own tools, shared by its files: text set as outlines, shadows blurred once, and the scene
// layouts with the values every scene of a plan shares.
#include "render/video/RenderPlan.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

namespace vesko {

struct RenderTextLine;
struct RenderTextBlock;

// The line as outlines; with `carets`, the caret x after each of its `characters` (the line's text given).
VideoTextLine videoTextLine(const RenderTextLine &line);
VideoTextBlock videoTextBlock(const RenderTextBlock &block, const QString &text, const QFont &font, double kern,
                              bool carets);

// A shadow of whatever `draw` paints inside a shape of `shapeSize` (its top-left at the origin), as `color` at
// full strength, blurred with the platform blur length `blur`.
VideoShadowImage makeShadowImage(QSizeF shapeSize, double blur, const QColor &color,
                                 const std::function<void(QPainter &)> &draw);

struct SceneLayoutInputs {
    const VideoStyle *style = nullptr;
    VideoFormat format = VideoFormat::vertical;
    double w = 0;
    double h = 0;
    double u = 1;
    double m = 0;
    RenderColor background;
    RenderColor primary;
    RenderColor secondary;
    RenderColor accent;
    RenderColor baseText;
    bool isDark = true;
    QString brandName;
    QList<QImage> pictures;
    QHash<qint64, QImage> *screenshotCache = nullptr;
    VideoMotion::Alignment alignment = VideoMotion::Alignment::leading;
    bool carets = false; // typewriter: lines need their caret positions
    // Shared by every scene.
    QFont eyebrowFont;
    double eyebrowAscent = 0;
    double eyebrowHeight = 0;
    RenderColor eyebrowColor;
};

// `pictureNumber`: how many title scenes come before this one.
SceneLayout layoutTitleScene(const VideoStoryboard::Scene &scene, int index, int count, int pictureNumber,
                             const SceneLayoutInputs &in);
SceneLayout layoutStatScene(const VideoStoryboard::Scene &scene, int index, int count, const SceneLayoutInputs &in);
SceneLayout layoutScreenshotScene(const VideoStoryboard::Scene &scene, int index, int count,
                                  const SceneLayoutInputs &in);

} // namespace vesko
