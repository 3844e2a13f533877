/*
 * Computes scene start times from a storyboard, the shared easing curves, and a SplitMix64 stream.
 * Every function here depends only on its arguments, apart from the generator's own state.
 */
#include "render/video/VideoTimeline.h"

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

constexpr quint64 goldenGamma = 0x9E3779B97F4A7C15ull;

double clampedUnit(double x)
{
    // A NaN fails x > 0 and becomes 0. In progressBetween, a zero duration at t == start gives
    // NaN, hence 0, and a later t gives infinity, hence 1.
    if (!(x > 0))
        return 0;
    return std::min(x, 1.0);
}

} // namespace

Timeline Timeline::init(const VideoStoryboard &storyboard)
{
    Timeline timeline;
    double clock = 1.25;
    for (const VideoStoryboard::Scene &scene : storyboard.scenes) {
        double duration = std::isfinite(scene.duration) ? scene.duration : 3.0;
        duration = std::clamp(duration, 1.5, 8.0);
        timeline.sceneStarts.append(clock);
        timeline.sceneDurations.append(duration);
        // Two scenes of 3 s and 10 s (the second clamped to 8) start at 1.25 and 3.9; the outro
        // starts at 11.55 and the total is 13.95.
        clock += duration - videoHandOver;
    }
    timeline.outroStart = clock;
    timeline.total = clock + videoOutroLength;
    return timeline;
}

double progressBetween(double t, double start, double duration)
{
    return clampedUnit((t - start) / duration);
}

double easeInOutCubic(double x)
{
    x = clampedUnit(x);
    if (x < 0.5)
        return 4 * x * x * x;
    const double r = 2 - 2 * x;
    return 1 - r * r * r / 2;
}

double easeOutCubic(double x)
{
    const double r = 1 - clampedUnit(x);
    return 1 - r * r * r;
}

double easeOutBack(double x, double overshoot)
{
    const double r = clampedUnit(x) - 1;
    return 1 + (overshoot + 1) * r * r * r + overshoot * r * r;
}

double easeOutQuart(double x)
{
    const double r = 1 - clampedUnit(x);
    return 1 - r * r * r * r;
}

SplitMix64::SplitMix64(quint64 state)
    : m_state(state == 0 ? goldenGamma : state)
{
}

quint64 SplitMix64::next()
{
    m_state += goldenGamma;
    quint64 z = m_state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double SplitMix64::unit()
{
    // Takes the top 53 bits scaled by 2^−53, so the result never reaches 1.
    return double(next() >> 11) * 0x1.0p-53;
}

} // namespace vesko
