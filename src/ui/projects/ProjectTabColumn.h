#pragma once
// The body of a project's tab: a column that scrolls, with 24-pixel sides, opened by the tab's section label.
#include <QString>

QT_BEGIN_NAMESPACE
class QVBoxLayout;
class QWidget;
QT_END_NAMESPACE

namespace vesko {

// Fills `tab` with the scrolling column and returns the column's layout; its widget (the layout's parentWidget()) is
// the parent of what goes in.
QVBoxLayout *projectTabColumn(QWidget *tab, const QString &title, int spacing);

} // namespace vesko
