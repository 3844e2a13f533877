#pragma once
// Drawing one frame of a video from its plan: the backdrop, full-frame photos, intro card, watermark, the scenes on
// screen with their entrances and exits, the closing card and the progress bar. Every function is a pure function
// of the plan and a time, so frames can be drawn alone, in any order and on several threads at once, each thread
// with its own RenderPlan::workerCopy().
//
// The painter's device has the plan's size; its origin is the top-left corner. Each function saves and restores
// whatever painter state it changes.
#include "render/video/RenderPlan.h"

#include <QImage>

class QPainter;

namespace vesko {

// The whole frame at t (clamped to 0…total).
void drawVideoFrame(QPainter &painter, const RenderPlan &plan, double t);

// A new bitmap of the plan's size holding the frame at t, drawn from a private copy of the plan's outlines: safe
// to call for the same plan from several threads. Null when the bitmap cannot be made.
QImage renderVideoFrame(const RenderPlan &plan, double t);

// ---- Layers, exposed for tests ----

void drawBackdrop(QPainter &painter, const RenderPlan &plan, double t);
void drawIntro(QPainter &painter, const RenderPlan &plan, double t);
// The colour of the watermark and the progress track at t: the text colour of the scene on screen, cross-fading
// over 0.35 s from each scene start, the plan's text colour before the first scene and from the outro on.
RenderColor watermarkColor(const RenderPlan &plan, double t);
void drawOutro(QPainter &painter, const RenderPlan &plan, double tau);
// One scene's foreground at its local time tau.
void drawSceneContent(QPainter &painter, const RenderPlan &plan, const SceneLayout &scene, double tau, double duration);
void drawDeviceScene(QPainter &painter, const RenderPlan &plan, const DeviceSceneLayout &device, double tau,
                     double duration, double delay, double opacity);
void drawStatScene(QPainter &painter, const RenderPlan &plan, const StatSceneLayout &stat, double centerX, double tau,
                   double delay, double tempo, double opacity);

// How fast a scene's entrances run: clamp((d − 0.45) / 1.6, 0.55, 1) × the pace's factor (calm 1.3, balanced 1,
// punchy 0.68), clamped to 0.4…1.3.
double sceneTempo(double duration, VideoMotion::Pace pace);

} // namespace vesko
