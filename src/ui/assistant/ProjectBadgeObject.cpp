#include "ui/assistant/ProjectBadgeObject.h"

#include "ui/assistant/PromptBadges.h"
#include "ui/assistant/PromptTextView.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QFont projectBadgeFont()
{
    return Theme::systemFont(13, QFont::DemiBold);
}

QString firstGrapheme(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : QString();
}

} // namespace

ProjectBadgeObject::ProjectBadgeObject(PromptTextView *view)
    : QObject(view)
    , m_view(view)
{
}

qreal ProjectBadgeObject::width(const QString &name)
{
    // Every layout of the field asks again for each badge: a name is measured once.
    static QHash<QString, qreal> widths;
    if (const auto found = widths.constFind(name); found != widths.constEnd())
        return *found;
    if (widths.size() > 256)
        widths.clear();
    const qreal measured = std::ceil(QFontMetricsF(projectBadgeFont()).horizontalAdvance(name)) + 29 + 12;
    widths.insert(name, measured);
    return measured;
}

QSizeF ProjectBadgeObject::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const PromptEditorController *controller = m_view->controller();
    const PromptBadgeProject *project = controller ? controller->project(format.stringProperty(PromptFormat::projectID))
                                                   : nullptr;
    if (project == nullptr)
        return QSizeF(0, height);
    return QSizeF(width(project->name), height);
}

void ProjectBadgeObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                    const QTextFormat &format)
{
    const PromptEditorController *controller = m_view->controller();
    const PromptBadgeProject *project = controller ? controller->project(format.stringProperty(PromptFormat::projectID))
                                                   : nullptr;
    if (project != nullptr)
        paint(*painter, rect, *project);
}

void ProjectBadgeObject::paint(QPainter &painter, const QRectF &frame, const PromptBadgeProject &project)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = promptColorFromHex(project.colorHex);
    const QRectF r = frame.adjusted(1, 0, -1, 0);
    const qreal radius = r.height() / 2;
    painter.setPen(QPen(withOpacity(tint, 0.45), 1));
    painter.setBrush(withOpacity(tint, 0.16));
    painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const QRectF logoBox(r.left() + 3, r.center().y() - 9, 18, 18);
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(logoBox, 5, 5);
    painter.setClipPath(clip);
    if (project.logo && !project.logo->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(logoBox, *project.logo);
    } else {
        painter.fillRect(logoBox, tint);
        painter.setPen(Qt::white);
        painter.setFont(Theme::systemFont(10, QFont::Bold));
        painter.drawText(logoBox, Qt::AlignCenter, firstGrapheme(project.name).toUpper());
    }
    painter.restore();

    painter.setFont(projectBadgeFont());
    painter.setPen(themeColor(ColorToken::ink));
    const QRectF nameRect(logoBox.right() + 6, r.top(), r.right() - logoBox.right() - 6, r.height());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, project.name);
    painter.restore();
}

} // namespace vesko
