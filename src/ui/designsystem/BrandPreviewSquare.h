#pragma once
// The square of the design-system page's preview card: the newest preview, clipped to rounded corners, with a
// spinner until the first one is drawn. A new preview cross-fades over the one it replaces in 0.3 s.
#include <QImage>
#include <QWidget>

namespace vesko {

class BrandPreviewSquare : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal fadeAmount READ fadeAmount WRITE setFadeAmount)
public:
    explicit BrandPreviewSquare(QWidget *parent = nullptr);

    // An image replacing a shown one fades in over it; the first one, or one set while hidden, shows at once.
    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    // 0 shows the previous image, 1 the new one.
    qreal fadeAmount() const { return m_fade; }
    void setFadeAmount(qreal amount);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QImage m_image;
    QImage m_previous;
    qreal m_fade = 1;
};

} // namespace vesko
