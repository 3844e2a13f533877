#pragma once
// Colours in between, for painting a hover or a focus that moves with a spring.
#include <QColor>

#include <algorithm>

namespace vesko {

// `from` at 0, `to` at 1, each channel (alpha too) in between; `amount` is clamped to 0...1.
inline QColor blendColors(const QColor &from, const QColor &to, qreal amount)
{
    const float t = float(std::clamp(amount, 0.0, 1.0));
    const auto mix = [t](float a, float b) { return a + (b - a) * t; };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

} // namespace vesko
