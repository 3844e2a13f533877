/*
 * Adds edge fades and wheel handling to a QScrollArea from outside it, as an event filter owned by
 * the area. Two EdgeFade overlays are children of the area and are laid over the viewport by
 * place(). place() runs on construction, on every scroll value or range change, and on the area's
 * resize or layout requests. Each fade shows only while the scroll bar can still move toward its
 * edge.
 */
#include "ui/common/SidewaysScroll.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace vesko {

namespace {

// The background colour at the edge, going transparent towards the middle.
class EdgeFade : public QWidget {
public:
    EdgeFade(bool leading, std::function<QColor()> background, QWidget *parent)
        : QWidget(parent)
        , m_leading(leading)
        , m_background(std::move(background))
    {
        // Clicks and wheel turns over a fade reach the content beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The colour is asked for at each paint, so any repaint picks up a changed background.
        const QColor solid = m_background();
        QColor clear = solid;
        clear.setAlpha(0);
        QLinearGradient gradient(m_leading ? QPointF(0, 0) : QPointF(width(), 0),
                                 m_leading ? QPointF(width(), 0) : QPointF(0, 0));
        gradient.setColorAt(0, solid);
        gradient.setColorAt(1, clear);
        painter.fillRect(rect(), gradient);
    }

private:
    bool m_leading;
    std::function<QColor()> m_background;
};

} // namespace

SidewaysScroll::SidewaysScroll(QScrollArea *area, std::function<QColor()> background, int fadeWidth)
    : QObject(area)
    , m_area(area)
    , m_leading(new EdgeFade(true, background, area))
    , m_trailing(new EdgeFade(false, std::move(background), area))
    , m_fadeWidth(fadeWidth)
{
    // Wheel events are caught at the viewport, where they arrive. Geometry changes are watched on
    // the area itself, whose coordinates the fades use.
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
    QScrollBar *bar = area->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &SidewaysScroll::place);
    connect(bar, &QScrollBar::rangeChanged, this, &SidewaysScroll::place);
    place();
}

bool SidewaysScroll::fadesLeading() const
{
    return m_area->horizontalScrollBar()->value() > m_area->horizontalScrollBar()->minimum();
}

bool SidewaysScroll::fadesTrailing() const
{
    return m_area->horizontalScrollBar()->value() < m_area->horizontalScrollBar()->maximum();
}

void SidewaysScroll::place()
{
    const QRect viewport = m_area->viewport()->geometry();
    // The fade width is capped at half the viewport so the two fades never overlap: a 30-wide
    // viewport with fadeWidth 20 gets two 15-wide fades.
    const int width = std::min(m_fadeWidth, viewport.width() / 2);
    m_leading->setGeometry(viewport.left(), viewport.top(), width, viewport.height());
    // QRect::right() is left + width − 1, hence the + 1 that ends the fade flush with the
    // viewport's edge.
    m_trailing->setGeometry(viewport.right() + 1 - width, viewport.top(), width, viewport.height());
    m_leading->setVisible(fadesLeading());
    m_trailing->setVisible(fadesTrailing());
    // Raised so that both fades stay above the viewport, their sibling under the same area.
    m_leading->raise();
    m_trailing->raise();
}

bool SidewaysScroll::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = m_area->horizontalScrollBar();
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        // A sideways turn is the bar's own; a vertical one moves it by the same amount a step would move a list.
        const int delta = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                           : (angle.x() != 0 ? angle.x() : angle.y()) * bar->singleStep() * 3 / 120;
        // With nothing to scroll or no movement, the event is left to the viewport.
        if (bar->maximum() > bar->minimum() && delta != 0) {
            // The delta is subtracted, so turning the wheel away (a positive delta) moves toward
            // the start.
            bar->setValue(bar->value() - delta);
            return true;
        }
    }
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace vesko
