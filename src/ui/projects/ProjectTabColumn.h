#pragma once
// The body of a project's tab: a column that scrolls, opened by the tab's section label. Its text starts 24 pixels in,
// as do the faces of its cards: the column keeps 24 pixels less a card's shadow room on each side, so a card's
// shadow lies in that room, and widgets that are not cards are inset by the same room (alignWithCards).
#include <QString>

QT_BEGIN_NAMESPACE
class QVBoxLayout;
class QWidget;
QT_END_NAMESPACE

namespace vesko {

// Fills `tab` with the scrolling column and returns the column's layout; its widget (the layout's parentWidget()) is
// the parent of what goes in.
QVBoxLayout *projectTabColumn(QWidget *tab, const QString &title, int spacing);
// Insets a widget that is not a card by a card's shadow room, so it lines up with the cards' faces.
void insetLikeCards(QWidget *widget);

} // namespace vesko
