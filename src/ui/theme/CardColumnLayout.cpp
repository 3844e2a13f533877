/*
 * Stacks items top to bottom so that the faces they draw, not their widget rectangles, line up
 * with the column's edges and stand the spacing apart. Each widget is widened by the left and
 * right overhang and shifted up and left by it, so neighbours overlap by their overhang. One
 * routine, arrange, both measures the column (for sizeHint, minimumSize and heightForWidth) and
 * places the items (for setGeometry), so the measured and the applied heights always agree. The
 * layout owns its items.
 */
#include "ui/theme/CardColumnLayout.h"

#include <QWidget>

#include <algorithm>

namespace vesko {

CardColumnLayout::CardColumnLayout(QMargins overhang, int spacing, QWidget *parent)
    : QLayout(parent)
    , m_overhang(overhang)
    , m_faceSpacing(spacing)
{
    // arrange works on the whole rectangle it is given and never reads the contents margins, so
    // they are kept at zero.
    setContentsMargins(0, 0, 0, 0);
}

CardColumnLayout::~CardColumnLayout()
{
    // Items added to the layout are owned by it and are deleted with it.
    qDeleteAll(m_items);
}

void CardColumnLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *CardColumnLayout::itemAt(int index) const
{
    // QList::value gives a null pointer for an index out of range, which is what itemAt must
    // return past the last item.
    return m_items.value(index);
}

QLayoutItem *CardColumnLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize CardColumnLayout::sizeHint() const
{
    int width = 0;
    // The widest face is the width an item asks for less its side overhang. For example, a hint of
    // 300 with an overhang of 10 on each side gives 280.
    for (const QLayoutItem *item : m_items)
        width = std::max(width, item->sizeHint().width() - m_overhang.left() - m_overhang.right());
    return {width, heightForWidth(width)};
}

QSize CardColumnLayout::minimumSize() const
{
    // The width is 0 so the column can shrink sideways. The height is the one the items need at
    // the hinted width.
    return {0, heightForWidth(sizeHint().width())};
}

int CardColumnLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void CardColumnLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

void CardColumnLayout::place(QLayoutItem *item, const QRect &geometry)
{
    // A widget goes straight where it is asked: the widget item would keep it inside the column, which puts the
    // face one overhang in from the column's edge.
    if (QWidget *widget = item->widget())
        widget->setGeometry(geometry);
    else
        item->setGeometry(geometry);
}

int CardColumnLayout::arrange(const QRect &rect, bool apply) const
{
    // Each item is given the column's width plus both side overhangs. For example, a 400 column
    // with an overhang of 10 on each side gives 420.
    const int itemWidth = rect.width() + m_overhang.left() + m_overhang.right();
    int y = rect.top();
    bool first = true;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        if (!first)
            y += m_faceSpacing;
        first = false;
        const int height = item->hasHeightForWidth() ? item->heightForWidth(itemWidth) : item->sizeHint().height();
        // y advances by the face only, so the next widget's top overhang lies over this one's
        // bottom overhang. For example, with top 5 and bottom 15, a 120 high item has a 100 face,
        // and with spacing 8 the next face starts at 108.
        const int face = height - m_overhang.top() - m_overhang.bottom();
        if (apply)
            place(item, QRect(rect.left() - m_overhang.left(), y - m_overhang.top(), itemWidth, height));
        y += face;
    }
    // The height of the faces and the gaps between them. A column with no shown item gives 0.
    return y - rect.top();
}

} // namespace vesko
