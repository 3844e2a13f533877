#pragma once
// The small indeterminate spinner of the studio: a turning arc in a given colour (the muted ink by default). It
// turns only while visible. `icon` draws one frame as a button icon.
#include <QColor>
#include <QIcon>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace vesko {

class StudioSpinner : public QWidget {
    Q_OBJECT
public:
    explicit StudioSpinner(int size = 16, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    // An arc starting at `angle` degrees, `size` pixels square.
    static QPixmap frame(int size, qreal angle, const QColor &color, qreal devicePixelRatio);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    qreal m_angle = 0;
    std::optional<QColor> m_color;
    QTimer *m_timer;
};

} // namespace vesko
