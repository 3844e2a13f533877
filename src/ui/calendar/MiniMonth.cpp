/*
 * Paints one month card of the year view onto a caller's painter, with no widget of its own.
 * height() gives the fixed card height the caller lays out. paint() draws the card frame, the
 * locale's month name and a post-count pill, then a grid of seven columns filled from the periods'
 * miniMonthCells. Each day's post count is looked up by the day's instant in milliseconds. Today
 * gets a filled brand circle, and other days with posts get a rounded tint whose opacity the
 * scheduling rules derive from the count. The painter's state is saved and restored around all of
 * it.
 */
#include "ui/calendar/MiniMonth.h"

#include "ui/calendar/CalendarScheduling.h"
#include "ui/theme/Pill.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr qreal headerHeight = 22;

} // namespace

qreal MiniMonth::height()
{
    // Six rows are always reserved, so every card has the same height whatever the month: 12 + 22
    // + 8 + 6·20 + 5·2 + 12 = 184.
    return padding + headerHeight + 8 + rows * cellHeight + (rows - 1) * spacing + padding;
}

void MiniMonth::paint(QPainter &painter, const QRectF &rect, const QDateTime &month, int postCount,
                      const QHash<qint64, int> &postsPerDay, const CalendarScheduling &rules, bool hovering)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const CalendarPeriods &periods = rules.periods();
    // The card look: raised surface, hairline outline, a soft shadow that grows while hovered.
    QPainterPath card;
    card.addRoundedRect(rect, 18, 18);
    QPainterPath shadow;
    shadow.addRoundedRect(rect.translated(0, hovering ? 4 : 2), 18, 18);
    painter.fillPath(shadow, QColor(0, 0, 0, hovering ? 26 : 12));
    painter.fillPath(card, themeColor(ColorToken::surfaceRaised));
    painter.setPen(QPen(themeColor(ColorToken::line), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 17.5, 17.5);

    const QRectF content = rect.adjusted(padding, padding, -padding, -padding);
    // The month's name exactly as the locale writes it on its own.
    painter.setFont(Theme::systemFont(13, QFont::DemiBold));
    painter.setPen(themeColor(ColorToken::ink));
    painter.drawText(QRectF(content.left(), content.top(), content.width(), headerHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, periods.format(month, u"LLLL"_s));
    // An empty month gets no pill; otherwise the pill is right-aligned and centred vertically in
    // the header band.
    if (postCount > 0) {
        const QString text = QString::number(postCount);
        const QSizeF size = Pill::measure(text);
        Pill::paint(painter,
                    QRectF(content.right() - size.width(), content.top() + (headerHeight - size.height()) / 2,
                           size.width(), size.height()),
                    text, themeColor(ColorToken::brand));
    }

    const QList<std::optional<QDateTime>> cells = periods.miniMonthCells(month);
    const qreal top = content.top() + headerHeight + 8;
    // Seven columns share the width left after six gaps, e.g. content 200 wide gives (200 − 12) /
    // 7 ≈ 26.9 per column.
    const qreal columnWidth = (content.width() - 6 * spacing) / 7;
    const QColor brand = themeColor(ColorToken::brand);
    for (int i = 0; i < cells.size(); ++i) {
        // A cell without a date is left blank but keeps its slot, because row and column come from
        // the index.
        if (!cells[i])
            continue;
        const QDateTime &day = *cells[i];
        const int row = i / 7, column = i % 7;
        const QRectF box(content.left() + column * (columnWidth + spacing), top + row * (cellHeight + spacing),
                         columnWidth, cellHeight);
        const bool today = rules.isToday(day);
        // A day missing from the hash counts as 0 and gets neither tint nor brand colour. The key
        // is the cell's own instant, so it must equal the key the caller used for that day.
        const int n = postsPerDay.value(day.toMSecsSinceEpoch());
        // Today's circle takes precedence over the post tint, so a busy today shows only the
        // circle.
        if (today) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(brand);
            const qreal side = std::min(box.width(), box.height());
            painter.drawEllipse(QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side));
        } else if (n > 0) {
            QPainterPath tint;
            const qreal side = std::min(box.width(), box.height());
            tint.addRoundedRect(QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), 4, 4);
            painter.fillPath(tint, withOpacity(brand, CalendarScheduling::dayTintOpacity(n)));
        }
        painter.setFont(Theme::monospacedFont(9, today ? QFont::Bold : QFont::Normal));
        painter.setPen(today ? Theme::instance().onBrand() : n > 0 ? brand : themeColor(ColorToken::inkMuted));
        painter.drawText(box, Qt::AlignCenter, periods.dayNumber(day));
    }
    painter.restore();
}

} // namespace vesko
