#include "ui/designsystem/ProjectBadge.h"

#include "model/Color.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/ProjectLogo.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace vesko {

ProjectBadge::ProjectBadge(ModelContext &context, const Project &project, qreal size, qreal cornerRadius,
                           QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_project(project.persistentModelID())
    , m_size(size)
    , m_cornerRadius(cornerRadius)
{
    setFixedSize(sizeHint());
    connect(&context, &ModelContext::didChange, this, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize ProjectBadge::sizeHint() const
{
    return QSize(qCeil(m_size), qCeil(m_size));
}

void ProjectBadge::paint(QPainter &painter, const QRectF &rect, const Project &project, qreal cornerRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    if (const std::optional<QImage> logo = projectLogoImage(project)) {
        painter.setClipPath(shape);
        painter.drawImage(rect, *logo);
        painter.setClipping(false);
    } else {
        painter.fillPath(shape, withOpacity(Color::fromHex(project.colorHex()), 0.16));
        QFont font = Theme::systemFont(rect.height() / 2);
        painter.setFont(font);
        painter.setPen(themeColor(ColorToken::ink));
        painter.drawText(rect, Qt::AlignCenter, project.emoji());
    }
    painter.setPen(QPen(QColor(0, 0, 0, 15), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius, cornerRadius);
    painter.restore();
}

void ProjectBadge::paintEvent(QPaintEvent *)
{
    const Project *project = m_context.model<Project>(m_project);
    if (!project)
        return;
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), *project, m_cornerRadius);
}

} // namespace vesko
