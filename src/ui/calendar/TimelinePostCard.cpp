/*
 * Draws a post's timeline card: a rounded tinted surface with a colour bar, a title row with the
 * project badge, an optional one-line body, and a footer of enabled platforms and the time. paint
 * gathers the texts and builds a key from every input that changes the card's look. It then hands
 * drawTimelineCard to ShapeCache under that key, with the box lifted when hovering. The canvas
 * uses it both for its cards and for drag previews.
 */
#include "ui/calendar/TimelinePostCard.h"

#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialPlatform.h"
#include "ui/calendar/CalendarPeriods.h"
#include "ui/calendar/CalendarPostChip.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/theme/ShapeCache.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The card's surface, wash, border and bar in logical coordinates, `box` being the card's rectangle.
void drawTimelineCardBackground(QPainter &painter, const QRectF &box, const QColor &color, bool hovering)
{
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    // Cards may overlap: each stands on the surface so the one above stays readable.
    painter.fillPath(shape, themeColor(ColorToken::surfaceRaised));
    // Hovering deepens the wash from 0.12 to 0.2 and the border from 0.3 to 0.6.
    painter.fillPath(shape, withOpacity(color, hovering ? 0.2 : 0.12));
    painter.setPen(QPen(withOpacity(color, hovering ? 0.6 : 0.3), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a pixel with radius 7.5, so the 1-pixel stroke falls inside the 8-radius fill
    // outline.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    const QRectF content = box.adjusted(6, 6, -6, -6);
    QPainterPath bar;
    // A 3-wide bar along the content's left edge; text starts 8 further in.
    bar.addRoundedRect(QRectF(content.left(), content.top(), 3, content.height()), 2, 2);
    painter.fillPath(bar, color);
}

// What a card shows besides its colour, read once per paint.
struct TimelineCardText {
    QString title;
    QString body; // empty unless expanded
    QList<SocialPlatform> platforms;
    QString time;
};

void drawTimelineCard(QPainter &painter, const QRectF &box, const Post &post, const TimelineCardText &text,
                      const QColor &color, bool expanded, bool hovering)
{
    painter.setRenderHint(QPainter::Antialiasing);
    drawTimelineCardBackground(painter, box, color, hovering);
    const QRectF content = box.adjusted(6, 6, -6, -6);
    // Zero when collapsed, so the footer follows the title row directly.
    const qreal bodyHeight = expanded ? QFontMetricsF(Theme::systemFont(11)).height() : 0;
    // Everything below stays inside the content's rectangle, which lies within the rounded shape, unless the footer
    // or the badge runs out of it: only then is clipping to the shape needed.
    const qreal footerRight = content.left() + 3 + 8
                              + std::max<qreal>(16 + 5, qreal(text.platforms.size()) * (10 + 4) - 4);
    // Title 16, gap 3, an optional body plus 3, then footer 12; a collapsed card needs 31 below
    // the content top.
    const qreal footerBottom = content.top() + 16 + 3 + (expanded ? bodyHeight + 3 : 0) + 12;
    if (footerRight > content.right() || footerBottom > box.bottom() - 2) {
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        painter.setClipPath(shape);
    }
    const qreal left = content.left() + 3 + 8;
    // Clamped at zero so very narrow cards do not get a negative text width.
    const qreal width = std::max<qreal>(0, content.right() - left);
    qreal y = content.top();

    // Title row.
    qreal x = left;
    const Project *project = post.project();
    if (project && !project->isDeleted()) {
        ProjectBadge::paint(painter, QRectF(x, y, 16, 16), *project, 4);
        x += 16 + 5;
    }
    const QFont titleFont = Theme::systemFont(11, QFont::DemiBold);
    painter.setFont(titleFont);
    painter.setPen(themeColor(ColorToken::ink));
    const QRectF titleRect(x, y, std::max<qreal>(0, content.right() - x), 16);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(text.title, Qt::ElideRight, titleRect.width()));
    y += 16 + 3;

    if (expanded) {
        const QFont bodyFont = Theme::systemFont(11);
        painter.setFont(bodyFont);
        painter.setPen(themeColor(ColorToken::inkMuted));
        painter.drawText(QRectF(left, y, width, bodyHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(bodyFont).elidedText(text.body, Qt::ElideRight, width));
        y += bodyHeight + 3;
    }

    // Footer: the platforms the post goes out on, then its time.
    x = left;
    const qreal footer = 12;
    // Icons are rendered at the device's pixel ratio, or at 1 when the painter has no device.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const SocialPlatform platform : text.platforms) {
        const QPixmap icon = Symbols::pixmap(symbolName(platform), 10, vesko::color(platform), dpr);
        painter.drawPixmap(QRectF(x, y + 1, 10, 10), icon, QRectF(QPointF(0, 0), QSizeF(icon.size())));
        x += 10 + 4;
    }
    // An undated post has no time text, so its footer shows only the icons.
    if (!text.time.isEmpty()) {
        painter.setFont(Theme::monospacedFont(9));
        painter.setPen(themeColor(ColorToken::inkMuted));
        painter.drawText(QRectF(x, y, std::max<qreal>(0, content.right() - x), footer),
                         Qt::AlignLeft | Qt::AlignVCenter, text.time);
    }
}

} // namespace

void TimelinePostCard::paint(QPainter &painter, const QRectF &rect, const Post &post, bool expanded, bool hovering,
                             const CalendarPeriods &periods)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = CalendarPostChip::projectColor(post);
    // When hovering, everything is drawn in the box paintLift returns instead of the given rect.
    const QRectF box = hovering ? CalendarPostChip::paintLift(painter, rect, color, 0.01, 3, 8) : rect;
    TimelineCardText text;
    text.title = CalendarPostChip::titleText(post);
    if (expanded)
        text.body = post.body().simplified();
    for (const PostVariant *variant : post.variants()) {
        if (variant->isEnabled())
            text.platforms.append(variant->platform());
    }
    if (const std::optional<QDateTime> date = post.scheduledAt())
        text.time = periods.format(*date, u"jmm"_s);
    // A week page draws a card per post on every switch: each card is drawn once per look and copied afterwards.
    QString platforms;
    for (const SocialPlatform platform : std::as_const(text.platforms))
        platforms += QChar(u'a' + int(platform));
    const Project *project = post.project();
    // The key holds every input drawTimelineCard reads: colour, scheme, hover, expansion, badge
    // look, platforms, time, title and body. Posts that look the same therefore share one cached
    // drawing.
    const QString key = u"card|%1|%2|%3|%4|%5|%6|%7|%8|%9"_s.arg(color.rgba())
                            .arg(int(Theme::instance().scheme()))
                            .arg(hovering ? 1 : 0)
                            .arg(expanded ? 1 : 0)
                            .arg(project && !project->isDeleted() ? ProjectBadge::lookKey(*project) : QString(),
                                 platforms, text.time, text.title, text.body);
    // The lambda captures the local texts and colour by reference, so ShapeCache may use it only
    // within this call.
    ShapeCache::paint(painter, box, key, [&](QPainter &on, const QRectF &at) {
        drawTimelineCard(on, at, post, text, color, expanded, hovering);
    });
    painter.restore();
}

} // namespace vesko
