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
    return Color::fromHex(project && !project->isDeleted() ? project->colorHex() : u"888888"_s);
}

QString CalendarPostChip::titleText(const Post &post)
{
    const QString title = post.title();
    return title.isEmpty() ? u"Sans titre"_s : title;
}

void CalendarPostChip::paint(QPainter &painter, const QRectF &rect, const Post &post, bool hovering)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = projectColor(post);
    const PostStatus status = post.status();
    QRectF box = rect;
    if (hovering) {
        // The lift: a little larger, with a shadow in the project's colour.
        const qreal dx = box.width() * 0.015, dy = box.height() * 0.015;
        box.adjust(-dx, -dy, dx, dy);
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, 2), 6, 6);
        painter.fillPath(shadow, withOpacity(color, 0.25));
    }
    const bool draft = status == PostStatus::draft;
    const QString key = u"chip|%1|%2|%3|%4"_s.arg(color.rgba())
                            .arg(themeColor(ColorToken::surfaceRaised).rgba())
                            .arg(hovering ? 1 : 0)
                            .arg(draft ? 1 : 0);
    ShapeCache::paint(painter, box, key, [&](QPainter &on, const QRectF &at) {
        QPainterPath shape;
        shape.addRoundedRect(at, 6, 6);
        // Over its shadow the lifted chip stands on the surface, so the shadow does not show through the wash.
        if (hovering)
            on.fillPath(shape, themeColor(ColorToken::surfaceRaised));
        on.fillPath(shape, withOpacity(color, draft ? 0.06 : 0.14));
        if (draft) {
            QPen dashed(withOpacity(color, 0.5), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
            dashed.setDashPattern({3, 2});
            on.setPen(dashed);
            on.setBrush(Qt::NoBrush);
            on.drawRoundedRect(at.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
        }
    });

    QRectF content = box.adjusted(5, 3, -5, -3);
    qreal x = content.left();
    const Project *project = post.project();
    if (project && !project->isDeleted()) {
        const QRectF badge(x, content.center().y() - 7, 14, 14);
        ProjectBadge::paint(painter, badge, *project, 3);
        x += 14 + 4;
    }
    qreal markWidth = 0;
    QString mark;
    QColor markColor;
    if (status == PostStatus::published) {
        mark = u"checkmark"_s;
        markColor = themeColor(ColorToken::success);
    } else if (status == PostStatus::failed) {
        mark = u"exclamationmark"_s;
        markColor = QColor(0xD9, 0x30, 0x25);
    }
    if (!mark.isEmpty()) {
        markWidth = 10;
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QPixmap pixmap = Symbols::pixmap(mark, 10, markColor, dpr);
        painter.drawPixmap(QRectF(content.right() - 10, content.center().y() - 5, 10, 10), pixmap,
                           QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    }
    const QRectF textRect(x, content.top(), std::max<qreal>(0, content.right() - markWidth - 4 - x), content.height());
    const QFont font = Theme::systemFont(11, QFont::Medium);
    painter.setFont(font);
    painter.setPen(themeColor(ColorToken::ink));
    const QString title = QFontMetricsF(font).elidedText(titleText(post), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    painter.restore();
}

} // namespace vesko
