/*
 * Lays out and paints project badges that sit as object characters in the prompt text.
 * intrinsicSize() and drawObject() both read the project id from the character's format. They look
 * it up through the view's controller, so width and drawing follow the current project list. A
 * missing controller or an unknown id gives a zero-width badge that draws nothing. paint() takes
 * the capsule and its logo tile from a sprite cache keyed by tint and by logo or initial, then
 * draws the name as text over it.
 */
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

// Takes the first user-perceived character, so an emoji or a letter with combining marks stays
// whole. An empty string gives an empty result.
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
    // The cache is a function-local static, shared by every badge object.
    if (const auto found = widths.constFind(name); found != widths.constEnd())
        return *found;
    // Once it holds more than 256 names the cache is emptied in one go. This bounds memory without
    // evicting entries one by one.
    if (widths.size() > 256)
        widths.clear();
    // Example: a name 60.3 px wide rounds up to 61, plus 29 + 12 gives 102.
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
    const QColor tint = promptColorFromHex(project.colorHex);
    const QRectF r = frame.adjusted(1, 0, -1, 0);
    const bool hasLogo = project.logo && !project.logo->isNull();
    const QString initial = firstGrapheme(project.name).toUpper();
    // The key joins the tint as ARGB hex with either the logo's cache key or a slash plus the
    // initial. The slash keeps an initial such as "1" from matching a logo key of 1. The name is
    // not part of the key because it is drawn outside the sprite.
    const QString key = tint.name(QColor::HexArgb) + u'|'
                        + (hasLogo ? QString::number(project.logo->cacheKey()) : u'/' + initial);
    m_capsules.paint(painter, r, key, [&](QPainter &into, const QRectF &capsule) {
        into.setRenderHint(QPainter::Antialiasing);
        const qreal radius = capsule.height() / 2;
        into.setPen(QPen(withOpacity(tint, 0.45), 1));
        into.setBrush(withOpacity(tint, 0.16));
        into.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        // The 18 × 18 logo box sits 3 px from the left and is centred vertically. In a 22 px
        // capsule it spans from 2 to 20.
        const QRectF logoBox(capsule.left() + 3, capsule.center().y() - 9, 18, 18);
        QPainterPath clip;
        clip.addRoundedRect(logoBox, 5, 5);
        into.setClipPath(clip);
        if (hasLogo) {
            into.setRenderHint(QPainter::SmoothPixmapTransform);
            into.drawImage(logoBox, *project.logo);
        } else {
            into.fillRect(logoBox, tint);
            into.setPen(Qt::white);
            into.setFont(Theme::systemFont(10, QFont::Bold));
            into.drawText(logoBox, Qt::AlignCenter, initial);
        }
    });

    // The same box is computed again in the outer painter's coordinates to place the name 6 px to
    // its right. It must match the box drawn inside the sprite.
    const QRectF logoBox(r.left() + 3, r.center().y() - 9, 18, 18);
    // Saving and restoring keeps the font and pen from reaching the text layout's painter.
    painter.save();
    painter.setFont(projectBadgeFont());
    painter.setPen(themeColor(ColorToken::ink));
    const QRectF nameRect(logoBox.right() + 6, r.top(), r.right() - logoBox.right() - 6, r.height());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, project.name);
    painter.restore();
}

} // namespace vesko
