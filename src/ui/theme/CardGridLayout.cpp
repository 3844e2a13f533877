/*
 * Lays items out in rows of equal columns measured by the cards' faces. Each item's widget is
 * given the face rectangle grown by CardFrame's shadow room. columnsFor picks how many columns
 * fit. arrange both measures the grid (for heightForWidth and sizeHint) and places the items (for
 * setGeometry), so the two agree. Each row is as tall as the tallest face in it, and the layout
 * owns its items.
 */
#include "ui/theme/CardGridLayout.h"

#include "ui/theme/CardFrame.h"

#include <QVBoxLayout>
#include <QWidget>

namespace vesko {

CardGridLayout::CardGridLayout(int minimumWidth, int spacing)
    : m_minimumWidth(minimumWidth)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

CardGridLayout::~CardGridLayout()
{
    // The layout owns its items: they are taken out one by one and deleted until none is left.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void CardGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *CardGridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *CardGridLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QMargins CardGridLayout::cardShadowMargins()
{
    return CardFrame::shadowRoom();
}

int CardGridLayout::columnsFor(int width) const
{
    // n columns have n - 1 gaps, so one spacing is added to the width before dividing. For
    // example, width 1000, minimum 300 and spacing 16 give 1016 / 316 = 3. A rectangle narrower
    // than one card still gets 1 column.
    const int fitting = std::max(1, (width + m_spacing) / (m_minimumWidth + m_spacing));
    // A cap of 0 or less means no cap.
    return m_maximumColumns > 0 ? std::min(fitting, m_maximumColumns) : fitting;
}

int CardGridLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // The contents margins are taken off before arranging, as setGeometry does, and the top and
    // bottom ones are added back to the height.
    return arrange(QRect(0, 0, width - margins.left() - margins.right(), 0), false) + margins.top() + margins.bottom();
}

QSize CardGridLayout::sizeHint() const
{
    // At the minimum width the grid has one column, so the hint is the height of a single column
    // of cards.
    return QSize(m_minimumWidth, heightForWidth(m_minimumWidth));
}

QSize CardGridLayout::minimumSize() const
{
    return QSize(m_minimumWidth, 0);
}

void CardGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

int CardGridLayout::arrange(const QRect &rect, bool place) const
{
    const QMargins margins = cardShadowMargins();
    const int columns = columnsFor(rect.width());
    // The width left after the gaps is shared evenly. For example, 1000 with 3 columns and spacing
    // 16 gives (1000 - 32) / 3 = 322, and the 2 pixels of remainder stay empty on the right. The
    // width is never below 1.
    const int faceWidth = std::max(1, (rect.width() - (columns - 1) * m_spacing) / columns);
    // The shadow room is added on each side, so 322 becomes 342 with CardFrame's 10 at each side.
    const int outerWidth = faceWidth + margins.left() + margins.right();
    // Hidden items are dropped first so they take no slot in the grid.
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            shown.append(item);
    }
    int y = rect.top();
    for (qsizetype start = 0; start < shown.size(); start += columns) {
        const qsizetype end = std::min<qsizetype>(start + columns, shown.size());
        int faceHeight = 0;
        for (qsizetype i = start; i < end; ++i) {
            QLayoutItem *item = shown[i];
            // An item is measured at the outer width because that is the width its widget gets.
            const int outer = item->hasHeightForWidth() ? item->heightForWidth(outerWidth) : item->sizeHint().height();
            // The face height is the outer height less the top and bottom room.
            faceHeight = std::max(faceHeight, outer - margins.top() - margins.bottom());
        }
        if (place) {
            for (qsizetype i = start; i < end; ++i) {
                const QRect face(rect.left() + int(i - start) * (faceWidth + m_spacing), y, faceWidth, faceHeight);
                // Straight to the widget: a layout item keeps its rectangle inside the parent, and the first
                // card's margin lies outside it.
                if (QWidget *card = shown[i]->widget())
                    card->setGeometry(face.marginsAdded(margins));
                else
                    shown[i]->setGeometry(face.marginsAdded(margins));
            }
        }
        // The next row starts below this row's tallest face, one spacing further down.
        y += faceHeight + m_spacing;
    }
    // The spacing added after the last row is taken off again. No shown item gives 0.
    return shown.isEmpty() ? 0 : y - m_spacing - rect.top();
}

} // namespace vesko
