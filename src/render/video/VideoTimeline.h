#pragma once
// When each part of a video plays, the easing curves every frame drawer shares, and the small random stream that
// varies the decorative shapes between videos. Plain values and pure functions; safe from any thread.
#include "model/video/VideoStoryboard.h"

#include <QList>

namespace vesko {

struct Timeline {
    QList<double> sceneStarts;    // seconds, storyboard order
    QList<double> sceneDurations; // seconds, after clamping
    double outroStart = 1.25;
    double total = 3.65;

    // The intro takes the first 1.25 s; each scene lasts its duration (3 s when not finite, clamped to 1.5…8 s) and
    // overlaps the next by 0.35 s; the outro starts 0.35 s before the last scene ends and lasts 2.4 s.
    static Timeline init(const VideoStoryboard &storyboard);
};

// How long scenes overlap, and how long the outro lasts.
inline constexpr double videoHandOver = 0.35;
inline constexpr double videoOutroLength = 2.4;

// clamp((t − start) / duration, 0, 1).
double progressBetween(double t, double start, double duration);
// Every curve clamps x to 0…1 first.
double easeInOutCubic(double x);
double easeOutCubic(double x);
double easeOutBack(double x, double overshoot);
double easeOutQuart(double x);

// SplitMix64 on 64-bit unsigned integers; a state of 0 is replaced by the golden-ratio increment.
class SplitMix64 {
public:
    explicit SplitMix64(quint64 state);
    quint64 next();
    // (next() >> 11) × 2^−53, in 0…1.
    double unit();

private:
    quint64 m_state;
};

} // namespace vesko
