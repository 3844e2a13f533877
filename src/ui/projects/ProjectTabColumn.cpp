#include "ui/projects/ProjectTabColumn.h"

#include "ui/theme/SectionLabel.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vesko {

QVBoxLayout *projectTabColumn(QWidget *tab, const QString &title, int spacing)
{
    auto *outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(tab);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(spacing);
    column->addWidget(new SectionLabel(title, std::nullopt, content));
    scroll->setWidget(content);
    return column;
}

} // namespace vesko
