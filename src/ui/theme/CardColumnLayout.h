#pragma once
// A column of cards spaced by their faces: each item's widget reaches past the face it draws by `overhang` (the room
// of a card's shadow), so items overlap by that much and their faces line up with the column's edges and stand
// `spacing` apart. What reaches past the column's edges is cut by the parent, as any child is.
#include <QLayout>
#include <QList>

namespace vesko {

class CardColumnLayout : public QLayout {
    Q_OBJECT
public:
    CardColumnLayout(QMargins overhang, int spacing, QWidget *parent = nullptr);
    ~CardColumnLayout() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    static void place(QLayoutItem *item, const QRect &geometry);
    // Lays the items out in `rect` when `apply`, and returns the height they take.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    QMargins m_overhang;
    int m_faceSpacing;
};

} // namespace vesko
