#pragma once
// The application's own icon at `size`: the image is 1.22 × size wide, centred on the size × size frame and not
// clipped, so it reaches 0.11 × size past every edge (the widget reserves that room).
#include <QWidget>

namespace vesko {

class AppMark : public QWidget {
    Q_OBJECT
public:
    explicit AppMark(qreal size, QWidget *parent = nullptr);

    qreal markSize() const { return m_size; }
    // Where the icon is drawn, relative to the frame's top-left corner.
    static QRectF imageRect(qreal size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};

} // namespace vesko
