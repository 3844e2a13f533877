#pragma once
// Cards in as many columns of at least `minimumWidth` as fit, `spacing` apart, measured between the cards as they are
// drawn: each item is a CardFrame whose shadow margins lie outside the laid-out rectangle and overlap their
// neighbours' (later items on top, so a card's face is never under another card's margin). The faces fill the
// rectangle's width; the cards of one row share its height. The parent must leave room for the margins around the
// rectangle. Hidden items take no place.
#include <QLayout>
#include <QList>
#include <QMargins>

namespace vesko {

class CardGridLayout : public QLayout {
    Q_OBJECT
public:
    CardGridLayout(int minimumWidth, int spacing);
    ~CardGridLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    int columnsFor(int width) const;
    // No more columns than this, however wide the rectangle (no cap by default).
    void setMaximumColumns(int columns) { m_maximumColumns = columns; }
    // How much larger a CardFrame is than the card it draws: the room of its shadow and hover growth.
    static QMargins cardShadowMargins();

private:
    int arrange(const QRect &rect, bool place) const;

    QList<QLayoutItem *> m_items;
    int m_minimumWidth;
    int m_spacing;
    int m_maximumColumns = 0;
};

} // namespace vesko
