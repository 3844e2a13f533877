#pragma once
// Pictures show views at rest, however busy the machine: events are handled until the view says it is ready and
// nothing of it moves any more (no spring, no entrance, no leaving picture), never for a fixed time.
#include <QtGlobal>

#include <chrono>
#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace vesko {

// Handles events until `ready` (when given) holds and no passing motion of `root` (a spring, an entrance, a leaving
// picture; not an endless pulse) has run for a few passes in a row: a transition that ends, or a layout that
// settles, may start the next one. False when `limit` passed first.
bool settleForShot(QWidget &root, const std::function<bool()> &ready = {},
                   std::chrono::milliseconds limit = std::chrono::minutes(2));
// Whether every guide step under `root` has begun its entrance (a step starts it a moment after it is shown).
bool guideStepsHaveAppeared(const QWidget &root);
// Whether no local model card under `root` is reading the model's status.
bool localModelStatusRead(const QWidget &root);

} // namespace vesko
