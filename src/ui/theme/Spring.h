#pragma once
// The two springs of the interface as easing curves: `app` (response 0.35 s, damping 0.85) for hover and press
// feedback and quick changes, `gentle` (0.55 s, 0.78) for the progress ring and larger changes. A spring has no
// fixed duration; the animation lasts until the motion is within 0.1 % of its target.
#include <QByteArray>
#include <QEasingCurve>
#include <QVariant>

QT_BEGIN_NAMESPACE
class QObject;
class QVariantAnimation;
QT_END_NAMESPACE

namespace vesko {

enum class Spring { app, gentle };

struct SpringParameters {
    double response;        // seconds: the period of the undamped oscillation
    double dampingFraction; // below 1: a small overshoot
};

SpringParameters springParameters(Spring spring);
// Position of a spring released from 0 towards 1, `seconds` after release.
double springPosition(SpringParameters parameters, double seconds);
int springDurationMs(Spring spring);
QEasingCurve springCurve(Spring spring);

// Animates `property` of `target` to `to` with the spring; the animation belongs to `target`, replaces a running
// spring on the same property and lands exactly on `to`.
QVariantAnimation *animateWithSpring(QObject *target, const QByteArray &property, const QVariant &to, Spring spring);
// Moves `property` of `target` to `to` with the spring when `animate`, else at once (ending a running spring on it).
void springOrSet(QObject *target, const QByteArray &property, const QVariant &to, Spring spring, bool animate);
// Ends every running spring of `root` and its descendants at its final value.
void finishSprings(QObject *root);
// Whether a spring of `root` or its descendants is running.
bool hasRunningSprings(const QObject *root);

} // namespace vesko
