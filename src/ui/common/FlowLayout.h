#pragma once
// Lays its items out left to right and starts a new row when the next item would pass the right edge, like words
// in a paragraph (hashtag chips, platform chips). Items keep their size hint: one wider than the width sits alone on
// its row and sticks out, it is never shrunk. `spacing` is used between items and between rows. Without a width
// the layout wraps at 400 pixels.
#include <QLayout>
#include <QList>

namespace vesko {

class FlowLayout : public QLayout {
    Q_OBJECT
public:
    static constexpr int unboundedWidth = 400;

    explicit FlowLayout(int spacing = 6, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int spacing() const { return m_spacing; }
    void setSpacing(int spacing);

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    // The height the items need in `width` (unboundedWidth when negative) and, when `place` is set, their geometry.
    int arrange(const QRect &rect, bool place) const;

private:
    QList<QLayoutItem *> m_items;
    int m_spacing;
};

} // namespace vesko
