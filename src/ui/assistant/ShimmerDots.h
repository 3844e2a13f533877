#pragma once
// Three small brand dots after the step being worked on: each fades between 0.25 and full opacity, half a second
// each way, the second and third starting 0.15 s and 0.3 s later, so the pulse travels from left to right. It runs
// only while shown.
#include <QElapsedTimer>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QVariantAnimation;
QT_END_NAMESPACE

namespace vesko {

class ShimmerDots : public QWidget {
    Q_OBJECT
public:
    explicit ShimmerDots(QWidget *parent = nullptr);

    // The opacity of dot `index` (0, 1, 2) `ms` milliseconds after the dots appeared.
    static qreal opacityAt(int index, qint64 ms);
    bool isShimmering() const;
    QSize sizeHint() const override { return QSize(3 * 4 + 2 * 3, 4); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_ticker;
    QElapsedTimer m_clock;
};

} // namespace vesko
