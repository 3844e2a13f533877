#pragma once
// A row of exclusive choices on a soft capsule, the current one on a raised plate that slides to the picked choice
// with the app spring. `hugging` segments are as wide as their titles (the calendar's mode switch); `filling`
// segments share the width equally on a canvas capsule with a hairline outline (the account form's mode switch);
// narrower than its titles need for equal segments, a filling control gives each title its own width and shares the
// rest, down to its minimum (each title with a little room).
// A click on a segment emits `picked`; the control moves only through setCurrentIndex, so its owner decides.
#include <QStringList>
#include <QWidget>

namespace vesko {

class SegmentedControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal plateX READ plateX WRITE setPlateX)
public:
    enum class Layout { hugging, filling };

    SegmentedControl(const QStringList &titles, Layout layout, QWidget *parent = nullptr);

    const QStringList &titles() const { return m_titles; }
    int currentIndex() const { return m_current; }
    // Moves the plate to `index`: at once while hidden or the first time, with the spring otherwise. -1 shows no
    // choice (no plate).
    void setCurrentIndex(int index);
    QRectF segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    qreal plateX() const { return m_plateX; }
    void setPlateX(qreal x);

Q_SIGNALS:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal inset() const;
    qreal gap() const;
    qreal textWidth(int index) const;
    qreal hugWidth(int index) const;

    QStringList m_titles;
    Layout m_layout;
    int m_current = 0;
    qreal m_plateX = -1;
};

} // namespace vesko
