#pragma once
// What the user can see of a widget: visible in its shown window, inside the window, and inside the visible part of
// every scroll area around it (not scrolled out of view). A widget's own flags, or accessibility's "showing", say
// nothing of the fold.
#include "ui/theme/StatusBanner.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QWidget>

namespace vesko::test {

// Whether the whole of `widget` is in view.
inline bool isSeen(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    if (!window || !window->isVisible() || !widget->isVisibleTo(window) || widget->width() <= 0
        || widget->height() <= 0)
        return false;
    const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (!window->rect().contains(place))
        return false;
    for (const QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(up)) {
            const QWidget *viewport = area->viewport();
            if (!QRect(viewport->mapTo(window, QPoint(0, 0)), viewport->size()).contains(place))
                return false;
        }
    }
    return true;
}

// The label or status banner under `root` whose text starts with `start` and that the user sees; null when none.
inline QWidget *seenShowing(const QWidget *root, const QString &start)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text().startsWith(start) && isSeen(label))
            return label;
    }
    for (StatusBanner *banner : root->findChildren<StatusBanner *>()) {
        if (banner->text().startsWith(start) && isSeen(banner))
            return banner;
    }
    return nullptr;
}

} // namespace vesko::test
