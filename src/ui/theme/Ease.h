#pragma once
// Timed eases of the interface (ease-in-out over a given duration), kept with the springs of Spring.h: a new ease or
// spring on the same property replaces a running one, and finishSprings() and hasRunningSprings() see eases too.
#include <QByteArray>
#include <QVariant>

QT_BEGIN_NAMESPACE
class QObject;
class QVariantAnimation;
QT_END_NAMESPACE

namespace vesko {

// Animates `property` of `target` to `to` over `durationMs`; the animation belongs to `target` and lands on `to`.
QVariantAnimation *animateWithEase(QObject *target, const QByteArray &property, const QVariant &to, int durationMs);
// Moves `property` to `to` with the ease when `animate`, else at once (ending a running ease or spring on it).
void easeOrSet(QObject *target, const QByteArray &property, const QVariant &to, int durationMs, bool animate);

} // namespace vesko
