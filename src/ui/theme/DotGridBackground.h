#pragma once
// A faint dot grid behind a page: a 1.6 × 1.6 dot of ink at 10 % every `spacing` pixels, from the top-left corner.
// It takes no pointer events, so clicks reach what lies behind. A spacing of 0 or less draws nothing.
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <vector>

namespace vesko {

class DotGridBackground : public QWidget {
    Q_OBJECT
public:
    explicit DotGridBackground(qreal spacing, QWidget *parent = nullptr);

    // The top-left corner of every dot of an area of `size`, row by row from the top.
    static std::vector<QPointF> dotPositions(QSizeF size, qreal spacing);
    static void paint(QPainter &painter, QSizeF size, qreal spacing);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_spacing;
};

} // namespace vesko
