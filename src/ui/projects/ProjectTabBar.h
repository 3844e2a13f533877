#pragma once
// The project page's four tab buttons on a soft rounded bar; the selected one sits on a raised highlight that slides
// from one button to the next with the app spring (at once while the bar is hidden). Arrow keys move the selection.
#include <QWidget>

#include <functional>

namespace vesko {

class ProjectTabBar : public QWidget {
    Q_OBJECT
    // Where the highlight is, in buttons from the first: 1.5 is halfway between the second and the third.
    Q_PROPERTY(qreal highlight READ highlight WRITE setHighlight)
public:
    ProjectTabBar(QStringList labels, std::function<void(int)> onSelect, QWidget *parent = nullptr);

    int selected() const { return m_selected; }
    void setSelected(int index);
    qreal highlight() const { return m_highlight; }
    void setHighlight(qreal position);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QRectF buttonRect(int index) const;
    QRectF highlightRect() const;

    std::function<void(int)> m_onSelect;
    QStringList m_labels;
    int m_selected = 0;
    qreal m_highlight = 0;
};

} // namespace vesko
