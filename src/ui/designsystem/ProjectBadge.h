#pragma once
// The small rounded square that stands for a project everywhere: its logo when it has one, otherwise its emoji at
// half the size on a 16 % wash of its colour. `paint` draws it into any painter (list delegates, the tray popup);
// the widget repaints when the project changes in its store. The widget keeps the project's identifier, never a
// pointer across store changes, and draws nothing once the project is gone.
#include "model/store/PersistentIdentifier.h"

#include <QWidget>

namespace vesko {

class ModelContext;
class Project;

class ProjectBadge : public QWidget {
    Q_OBJECT
public:
    ProjectBadge(ModelContext &context, const Project &project, qreal size, qreal cornerRadius,
                 QWidget *parent = nullptr);

    static void paint(QPainter &painter, const QRectF &rect, const Project &project, qreal cornerRadius);
    // Names what `paint` draws for the project (its logo, or its emoji, colour and the theme's ink), for callers that
    // keep pictures holding a badge: equal names draw the same badge at the same size.
    static QString lookKey(const Project &project);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ModelContext &m_context;
    PersistentIdentifier m_project;
    qreal m_size;
    qreal m_cornerRadius;
};

} // namespace vesko
