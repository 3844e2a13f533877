/*
 * Builds a project tab's body: a frameless scroll area filling the tab, holding a column that
 * opens with the section label. insetLikeCards gives widgets that are not cards the same left and
 * right offset that a card's shadow gives its face.
 */
#include "ui/projects/ProjectTabColumn.h"

#include "ui/theme/CardFrame.h"
#include "ui/theme/SectionLabel.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vesko {

QVBoxLayout *projectTabColumn(QWidget *tab, const QString &title, int spacing)
{
    auto *outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(tab);
    // Without a resizable widget the content would keep its own size hint instead of following the
    // viewport's width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    // The column's sides are 24 less the shadow room, so a card's face, which starts after that
    // room, lands exactly 24 pixels in.
    const int side = 24 - CardFrame::shadowMargin;
    column->setContentsMargins(side, 0, side, 24);
    column->setSpacing(spacing);
    auto *label = new SectionLabel(title, std::nullopt, content);
    label->alignWithCards();
    column->addWidget(label);
    scroll->setWidget(content);
    return column;
}

void insetLikeCards(QWidget *widget)
{
    // Only the horizontal margins change; top and bottom stay at zero so the column's spacing
    // alone sets the vertical gaps.
    widget->setContentsMargins(CardFrame::shadowMargin, 0, CardFrame::shadowMargin, 0);
}

} // namespace vesko
