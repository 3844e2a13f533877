#pragma once
// The chips of the video studio: `VideoChip`, a button showing a title with its symbol that is drawn inverted when
// selected, and `FlowChips`, a single-choice grid of chips whose columns adapt to the width (each at least 118 px,
// the width shared equally, 6 px apart). FlowChips knows its values by index; its owner maps them.
#include <QAbstractButton>
#include <QColor>
#include <QList>

QT_BEGIN_NAMESPACE
class QGridLayout;
class QSpacerItem;
QT_END_NAMESPACE

namespace vesko {

// `from` moved towards `to` by `amount`, held within 0 and 1 (a spring that overshoots never leaves the two colours).
QColor mixedColor(const QColor &from, const QColor &to, qreal amount);

struct VideoChipLook {
    qreal fontSize = 11;
    int horizontalPadding = 8;
    int verticalPadding = 7;
    qreal cornerRadius = 9; // negative: a capsule
    bool outlined = true;   // the unselected chip's hairline
    bool mutedWhenOff = false;
};

// A change of selection springs between the two looks.
class VideoChip : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qreal selectedAmount READ selectedAmount WRITE setSelectedAmount)
public:
    VideoChip(const QString &title, const QString &symbol, VideoChipLook look, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // 0 drawn as not selected, 1 as selected; in between while the spring runs.
    qreal selectedAmount() const { return m_selectedAmount; }
    void setSelectedAmount(qreal amount);
    QString title() const { return text(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int iconSide() const;
    int iconGap() const;

    QString m_symbol;
    VideoChipLook m_look;
    bool m_selected = false;
    qreal m_selectedAmount = 0;
};

class FlowChips : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 118;
    static constexpr int spacing = 6;

    struct Item {
        QString title;
        QString symbol;
    };
    explicit FlowChips(const QList<Item> &items, QWidget *parent = nullptr);

    // -1 selects none.
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    QList<VideoChip *> chips() const { return m_chips; }
    int columnCount() const { return m_columns; }
    // Columns that fit in `width`: as many as keep each at least minimumColumnWidth wide, at least one.
    static int columnsFor(int width);

Q_SIGNALS:
    // A press on a chip, the selected one included.
    void chosen(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout(int columns);

    QGridLayout *m_grid;
    QList<VideoChip *> m_chips;
    QList<QSpacerItem *> m_filler;
    int m_selected = -1;
    int m_columns = 0;
};

} // namespace vesko
