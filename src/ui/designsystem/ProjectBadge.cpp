/*
 * Draws a project's rounded-square badge: its brand logo clipped to the rounded shape, or its
 * emoji over a tint of its colour, with a faint outline in both cases. The static `paint` builds a
 * key from the badge's look and corner radius. It hands that key to ShapeCache together with a
 * lambda that draws the badge. The emoji picture goes through a second, process-wide pixmap cache
 * keyed by emoji, size, ink colour and pixel ratio. The widget keeps the project's identifier,
 * looks the project up on each paint, and repaints when the model context or the theme changes.
 */
#include "ui/designsystem/ProjectBadge.h"

#include "model/Color.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/ProjectLogo.h"
#include "ui/theme/ShapeCache.h"
#include "ui/theme/Theme.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace vesko {

ProjectBadge::ProjectBadge(ModelContext &context, const Project &project, qreal size, qreal cornerRadius,
                           QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_project(project.persistentModelID())
    , m_size(size)
    , m_cornerRadius(cornerRadius)
{
    // The size is rounded up on both sides, so a badge of 26.5 gets a fixed 27 × 27 widget.
    setFixedSize(sizeHint());
    // A store change may alter the logo, emoji or colour. `qOverload<>` selects the no-argument
    // `update` among its overloads.
    connect(&context, &ModelContext::didChange, this, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize ProjectBadge::sizeHint() const
{
    return QSize(qCeil(m_size), qCeil(m_size));
}

namespace {

// A colour emoji is a PNG inside the font: drawing it as text decodes that PNG on every paint, which dominated the
// calendar's repaint with a chip per post. Each (emoji, size, ink, pixel ratio) is drawn once and kept.
QPixmap projectBadgeEmoji(const QString &emoji, const QSizeF &size, qreal ratio)
{
    // A function-local static shared by every badge; it fills across calls and is emptied only by
    // the size check below.
    static QHash<QString, QPixmap> drawn;
    const QColor ink = themeColor(ColorToken::ink);
    // The ink's RGBA value is part of the key, so a theme switch adds new entries instead of
    // reusing pictures drawn in the old ink.
    const QString key = u"%1|%2x%3|%4|%5"_s.arg(emoji).arg(size.width()).arg(size.height()).arg(ink.rgba()).arg(ratio);
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    // The backing store is in device pixels: 26 × 26 at ratio 2 gives 52 × 52 pixels that still
    // paint as 26 logical pixels.
    QPixmap pixmap((size * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The glyph is half the badge height, for example 13 for a 26-point badge, centred by the
        // text flags below.
        painter.setFont(Theme::systemFont(size.height() / 2));
        painter.setPen(ink);
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, emoji);
    }
    // Once 512 entries are held, the whole hash is emptied before the new entry goes in; nothing
    // is evicted one by one.
    if (drawn.size() >= 512) // projects are few; this only bounds odd sizes and theme switches
        drawn.clear();
    drawn.insert(key, pixmap);
    return pixmap;
}

} // namespace

namespace {

void drawProjectBadgeOutline(QPainter &painter, const QRectF &rect, qreal cornerRadius)
{
    // The pen is black at alpha 15 of 255 and half a pixel wide.
    painter.setPen(QPen(QColor(0, 0, 0, 15), 0.5));
    painter.setBrush(Qt::NoBrush);
    // The inset is half the pen width, so the stroke falls inside `rect` rather than straddling
    // its edge.
    painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius, cornerRadius);
}

} // namespace

QString ProjectBadge::lookKey(const Project &project)
{
    // A logo always takes precedence over the emoji. The image's cache key stays the same while
    // `projectLogoImage` returns its cached copy.
    if (const std::optional<QImage> logo = projectLogoImage(project))
        return u"logo:%1"_s.arg(logo->cacheKey());
    // The colour hex and the theme scheme are both in the name, since the tint and the emoji ink
    // depend on them.
    return u"emoji:%1|%2|%3"_s.arg(project.emoji(), project.colorHex()).arg(int(Theme::instance().scheme()));
}

void ProjectBadge::paint(QPainter &painter, const QRectF &rect, const Project &project, qreal cornerRadius)
{
    // The render hints are set between save and restore, so the caller's painter gets its own
    // state back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A badge is the same picture wherever it stands: drawn once per look and size, then copied (calendar pages
    // draw one per post).
    const std::optional<QImage> logo = projectLogoImage(project);
    // The logo is looked up once and reused both for the key and inside the drawing lambda.
    const QString look = logo ? u"logo:%1"_s.arg(logo->cacheKey()) : lookKey(project);
    ShapeCache::paint(painter, rect, u"badge|%1|%2"_s.arg(look).arg(cornerRadius), [&](QPainter &on, const QRectF &at) {
        on.setRenderHint(QPainter::Antialiasing);
        on.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(at, cornerRadius, cornerRadius);
        if (logo) {
            on.save();
            on.setClipPath(shape);
            on.drawImage(at, *logo);
            on.restore();
        } else {
            on.fillPath(shape, withOpacity(Color::fromHex(project.colorHex()), 0.16));
            // A painter without a device falls back to ratio 1.
            const qreal ratio = on.device() ? on.device()->devicePixelRatioF() : 1.0;
            // The emoji pixmap is exactly `at`'s size with the glyph centred in it, so it is
            // placed at the top-left corner.
            on.drawPixmap(at.topLeft(), projectBadgeEmoji(project.emoji(), at.size(), ratio));
        }
        drawProjectBadgeOutline(on, at, cornerRadius);
    });
    painter.restore();
}

void ProjectBadge::paintEvent(QPaintEvent *)
{
    // If the project has left the store, nothing is painted at all.
    const Project *project = m_context.model<Project>(m_project);
    if (!project)
        return;
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), *project, m_cornerRadius);
}

} // namespace vesko
