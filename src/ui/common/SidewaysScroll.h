#pragma once
// Makes a horizontal scroll area without scroll bars usable: the mouse wheel's vertical turns scroll it sideways,
// and its ends fade into `background` on each side where more content lies beyond the edge. Belongs to the area.
#include <QColor>
#include <QObject>

#include <functional>

QT_BEGIN_NAMESPACE
class QScrollArea;
class QWidget;
QT_END_NAMESPACE

namespace vesko {

class SidewaysScroll : public QObject {
    Q_OBJECT
public:
    SidewaysScroll(QScrollArea *area, std::function<QColor()> background, int fadeWidth = 20);

    // Whether the fade on the leading (left) or trailing (right) end shows: content continues past that edge.
    bool fadesLeading() const;
    bool fadesTrailing() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QScrollArea *m_area;
    QWidget *m_leading;
    QWidget *m_trailing;
    int m_fadeWidth;
};

} // namespace vesko
