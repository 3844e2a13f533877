#pragma once
// Enter and leave transitions of the settings pages. They are only pictures: the caller shows, hides or deletes the
// widget at once, so what is shown, enabled and focused never waits for the motion.
//
// `settingsEnter` draws a widget that has just been shown through an effect that starts transparent (and moved or
// scaled) and settles with the spring; the effect goes once it is still. `settingsLeave` is called just before a
// widget is hidden or deleted: a picture of it, laid over its place on `stage` (its parent by default), fades out
// moving the other way, then deletes itself. Neither runs for a widget that is not on screen, a hidden window stops
// what runs, and a new transition of the same widget replaces the one running. Main thread only.
#include "ui/theme/Spring.h"

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace vesko {

enum class SettingsMotion {
    fade,            // opacity only
    riseBy8,         // from 8 px below its place; leaves 8 px down
    slideFromTop,    // from above by its own height; leaves upwards
    slideFromBottom, // from below by its own height; leaves downwards
    scale,           // grows from its centre; shrinks to it
};

void settingsEnter(QWidget *widget, SettingsMotion motion, Spring spring);
void settingsLeave(QWidget *widget, SettingsMotion motion, Spring spring, QWidget *stage = nullptr);
// Shows or hides `widget` at once and plays the matching transition when that changes its state.
void settingsSetVisible(QWidget *widget, bool visible, SettingsMotion motion, Spring spring);
// Whether a transition of `widget` (its effect or its leaving picture) is still on screen; for tests.
bool settingsInMotion(const QWidget *widget);

} // namespace vesko
