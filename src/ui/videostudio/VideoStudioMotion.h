#pragma once
// The studio's motion: fades and springs that only draw. The state they show (the page, the cards, the format)
// is set before they start, so a second change during one simply starts from where the picture is.
#include "ui/theme/Spring.h"

QT_BEGIN_NAMESPACE
class QObject;
class QWidget;
QT_END_NAMESPACE

namespace vesko {

// Fades `widget` in with the spring through an opacity effect that goes once the widget is opaque. The effect and
// its animation belong to the widget, so deleting the widget ends them. Effects do not nest: a widget inside one that
// is fading in comes with it, and fades inside `widget` end first.
void fadeInWithSpring(QWidget *widget, Spring spring);

// Ends the fades of `root` and its descendants at once, effects included.
void endFades(QWidget *root);

// Moves `property` of `target` to `to` with the spring when `animate`, else at once (ending a running spring on it).
void springOrSet(QObject *target, const char *property, const QVariant &to, Spring spring, bool animate);

// Ends every running spring of `root` and its descendants at its final value.
void finishSprings(QObject *root);

// Whether a spring of `root` or its descendants is running.
bool hasRunningSprings(const QObject *root);

} // namespace vesko
