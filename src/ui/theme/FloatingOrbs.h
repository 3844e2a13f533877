#pragma once
// A decorative glow: three soft discs of the brand colour drifting slowly in closed loops around the centre of a
// slot the host gives (the welcome step's mark, the assistant's empty state). Each disc follows a smooth closed
// curve through four points around the centre (right, below, left, above, then back), each at its own period
// (7, 9 and 6 s). The widget takes no input at all: clicks and scrolls reach what lies beneath.
//
// The discs reach beyond the slot, so the widget is larger than it: it is a child of the slot's parent (or of any
// ancestor), placed behind the slot's content and centred on it, and follows the slot when it moves or resizes. A
// change of the slot's size restarts every loop at its first point. One animation drives all three discs, and only
// while the widget is visible.
#include <QPointer>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QVariantAnimation;
QT_END_NAMESPACE

namespace vesko {

class FloatingOrbs : public QWidget {
    Q_OBJECT
public:
    struct Orb {
        qreal radius;
        qreal dx; // horizontal reach of the loop
        qreal dy; // vertical reach, upwards
        qreal opacity;
        int periodMs;
    };
    static const QList<Orb> &orbs();

    // Follows `slot` inside `parent` (an ancestor of the slot); without a slot, the widget's own rectangle is the
    // slot.
    explicit FloatingOrbs(QWidget *slot, QWidget *parent);

    // The brand colour's opacity at a disc's centre: 0.9 in the dark theme, 1 in the light one.
    static qreal centreOpacity();
    // Where disc `index` is `elapsedMs` after its loop started, relative to the slot's centre (y downwards).
    static QPointF offsetAt(int index, qint64 elapsedMs);
    // Milliseconds since the loops last started.
    qint64 elapsed() const;
    bool isAnimating() const;
    // One frame `elapsedMs` after the start, centred on `centre`.
    static void paintFrame(QPainter &painter, QPointF centre, qint64 elapsedMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();
    void restart();

    QPointer<QWidget> m_slot;
    QSize m_slotSize;
    QVariantAnimation *m_clock;
};

} // namespace vesko
