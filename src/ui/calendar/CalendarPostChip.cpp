/*
 * Paints one post as a chip, caching the drawn image by its look. paint works out the project
 * colour and, when hovered, draws the lifted shadow and grows the box. It then builds a key from
 * every input the drawing reads (colour, theme scheme, hover, status, badge look, title) and hands
 * ShapeCache a callback into drawCalendarChip. drawCalendarChip layers the hover backing, the
 * tinted wash, a dashed outline for drafts, the badge, the status mark and the elided title.
 * projectColor and titleText feed both the key and the drawing, so the two always agree.
 */
#include "ui/calendar/CalendarPostChip.h"

#include "model/Color.h"
#include "model/Post.h"
#include "model/Project.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/theme/ShapeCache.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace vesko {

QColor CalendarPostChip::projectColor(const Post &post)
{
    const Project *project = post.project();
    // A deleted project counts as no project, so its posts turn grey too, the same test that
    // decides whether a badge is drawn.
    return Color::fromHex(project && !project->isDeleted() ? project->colorHex() : u"888888"_s);
}

QString CalendarPostChip::titleText(const Post &post)
{
    const QString title = post.title();
    return title.isEmpty() ? u"Sans titre"_s : title;
}

namespace {

// The chip's wash, border, badge, title and mark, `box` being its rectangle.
void drawCalendarChip(QPainter &painter, const QRectF &box, const Post &post, const QColor &color, bool hovering)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const PostStatus status = post.status();
    const bool draft = status == PostStatus::draft;
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    // Over its shadow the lifted chip stands on the surface, so the shadow does not show through the wash.
    if (hovering)
        painter.fillPath(shape, themeColor(ColorToken::surfaceRaised));
    // Drafts get a fainter wash (0.06 against 0.14), which their dashed outline then marks
    // instead.
    painter.fillPath(shape, withOpacity(color, draft ? 0.06 : 0.14));
    if (draft) {
        QPen dashed(withOpacity(color, 0.5), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dashed.setDashPattern({3, 2});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        // Inset by half a pixel so the 1-px dashed line sits on pixel centres; the radius 5.5
        // keeps it parallel to the 6-px outer shape.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    }

    // At the chip's height of 20, the content is 14 high: exactly the badge's size.
    QRectF content = box.adjusted(5, 3, -5, -3);
    qreal x = content.left();
    const Project *project = post.project();
    if (project && !project->isDeleted()) {
        // A 14 × 14 badge centred vertically; the title then starts 18 further right (badge plus a
        // 4-px gap).
        const QRectF badge(x, content.center().y() - 7, 14, 14);
        ProjectBadge::paint(painter, badge, *project, 3);
        x += 14 + 4;
    }
    qreal markWidth = 0;
    QString mark;
    QColor markColor;
    // Only published and failed posts carry a mark; otherwise markWidth stays 0 and the title gets
    // the whole width.
    if (status == PostStatus::published) {
        mark = u"checkmark"_s;
        markColor = themeColor(ColorToken::success);
    } else if (status == PostStatus::failed) {
        mark = u"exclamationmark"_s;
        markColor = QColor(0xD9, 0x30, 0x25);
    }
    if (!mark.isEmpty()) {
        markWidth = 10;
        // The symbol is rendered at the device's pixel ratio so it stays sharp on dense screens;
        // 1.0 when the painter has no device.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QPixmap pixmap = Symbols::pixmap(mark, 10, markColor, dpr);
        painter.drawPixmap(QRectF(content.right() - 10, content.center().y() - 5, 10, 10), pixmap,
                           QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    }
    // Title width = right edge − mark − 4-px gap − x, clamped at 0 for very narrow chips. For a
    // 150-wide box at 0 with a badge and a mark: content spans 5…145, x = 23, width = 145 − 10 − 4
    // − 23 = 108.
    const QRectF textRect(x, content.top(), std::max<qreal>(0, content.right() - markWidth - 4 - x), content.height());
    const QFont font = Theme::systemFont(11, QFont::Medium);
    painter.setFont(font);
    painter.setPen(themeColor(ColorToken::ink));
    painter.drawText(
        textRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(font).elidedText(CalendarPostChip::titleText(post), Qt::ElideRight, textRect.width()));
}

} // namespace

QRectF CalendarPostChip::paintLift(QPainter &painter, const QRectF &rect, const QColor &color, qreal grow, qreal drop,
                                   qreal radius)
{
    // `grow` is a fraction of the size added on each side: a 150 × 20 chip with 0.015 gains 2.25
    // px left and right and 0.3 px top and bottom.
    const qreal dx = rect.width() * grow, dy = rect.height() * grow;
    const QRectF box = rect.adjusted(-dx, -dy, dx, dy);
    QPainterPath shadow;
    // The shadow has the grown shape, shifted down by `drop`, at 25 % of the project colour.
    shadow.addRoundedRect(box.translated(0, drop), radius, radius);
    painter.fillPath(shadow, withOpacity(color, 0.25));
    return box;
}

void CalendarPostChip::paint(QPainter &painter, const QRectF &rect, const Post &post, bool hovering)
{
    // Saved and restored so the hint, pen and font set here do not leak into the grid's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = projectColor(post);
    // The shadow is painted directly on every call, outside the cache; the cached chip then fills
    // the grown box.
    const QRectF box = hovering ? paintLift(painter, rect, color, 0.015, 2, 6) : rect;
    // A month page draws a chip per post on every switch: each chip is drawn once per look (the theme's fonts are
    // fixed, its colours follow the scheme) and copied afterwards.
    const Project *project = post.project();
    // The two-string arg call fills %5 and %6 at once with the badge's look key (empty without a
    // live project) and the shown title.
    const QString key = u"chip|%1|%2|%3|%4|%5|%6"_s.arg(color.rgba())
                            .arg(int(Theme::instance().scheme()))
                            .arg(hovering ? 1 : 0)
                            .arg(int(post.status()))
                            .arg(project && !project->isDeleted() ? ProjectBadge::lookKey(*project) : QString(),
                                 titleText(post));
    ShapeCache::paint(painter, box, key,
                      [&](QPainter &on, const QRectF &at) { drawCalendarChip(on, at, post, color, hovering); });
    painter.restore();
}

} // namespace vesko
