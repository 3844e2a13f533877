#include "ui/calendar/YearGrid.h"

#include "model/Post.h"
#include "ui/calendar/CalendarActions.h"
#include "ui/calendar/MiniMonth.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace vesko {

class YearGrid::Canvas : public QWidget {
public:
    explicit Canvas(CalendarActions &actions)
        : m_actions(actions)
    {
        setMouseTracking(true);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
        // A new year replays the cards' entrance, one after the other (0.025 s apart), each rising 10 points
        // into place with the gentle spring. At rest every card is fully visible.
        m_entrance = new QVariantAnimation(this);
        m_entrance->setStartValue(0.0);
        m_entrance->setEndValue(1.0);
        m_entrance->setDuration(entranceMs());
        connect(m_entrance, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

    static int entranceMs() { return 275 + springDurationMs(Spring::gentle); }
    // How far card `index` is into its entrance: 0 hidden and 10 points low, 1 in place.
    qreal entranceProgress(int index) const
    {
        if (m_entrance->state() != QAbstractAnimation::Running)
            return 1;
        const qreal seconds = m_entrance->currentValue().toReal() * entranceMs() / 1000.0 - index * 0.025;
        return seconds <= 0 ? 0 : springPosition(springParameters(Spring::gentle), seconds);
    }

    void setYear(const QList<QDateTime> &months, const QList<Post *> &posts)
    {
        const CalendarPeriods &periods = m_actions.rules().periods();
        if (!months.isEmpty() && (m_months.isEmpty() || m_months.first() != months.first()) && isVisible()) {
            m_entrance->stop();
            m_entrance->start();
        }
        m_months = months;
        m_perDay.clear();
        m_perMonth = QList<int>(months.size(), 0);
        for (const Post *post : posts) {
            const std::optional<QDateTime> date = post->scheduledAt();
            if (!date)
                continue;
            m_perDay[periods.startOfDay(*date).toMSecsSinceEpoch()] += 1;
            // The months are in order: the last one that starts at or before the date holds it.
            for (qsizetype m = months.size() - 1; m >= 0; --m) {
                if (months[m] <= *date) {
                    m_perMonth[m] += 1;
                    break;
                }
            }
        }
        m_hover = -1;
        updateGeometry();
        update();
    }

    int columns() const { return YearGrid::columnsFor(width()); }
    qreal cardWidth() const
    {
        const int n = columns();
        return (width() - 2 * YearGrid::margin - (n - 1) * YearGrid::spacing) / n;
    }
    QRectF cardRect(int index) const
    {
        const int n = columns();
        const int row = index / n, column = index % n;
        return QRectF(YearGrid::margin + column * (cardWidth() + YearGrid::spacing),
                      YearGrid::margin + row * (MiniMonth::height() + YearGrid::spacing), cardWidth(),
                      MiniMonth::height());
    }
    int heightFor(int width) const
    {
        const int n = YearGrid::columnsFor(width);
        const qsizetype rows = (m_months.size() + n - 1) / n;
        return int(2 * YearGrid::margin + rows * MiniMonth::height()
                   + std::max<qsizetype>(0, rows - 1) * YearGrid::spacing);
    }
    int hit(const QPointF &point) const
    {
        for (int i = 0; i < m_months.size(); ++i) {
            if (cardRect(i).contains(point))
                return i;
        }
        return -1;
    }

    QList<QDateTime> m_months;
    QHash<qint64, int> m_perDay;
    QList<int> m_perMonth;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (int i = 0; i < m_months.size(); ++i) {
            const qreal progress = entranceProgress(i);
            painter.setOpacity(std::clamp<qreal>(progress, 0, 1));
            MiniMonth::paint(painter, cardRect(i).translated(0, 10 * (1 - progress)), m_months[i], m_perMonth.value(i),
                             m_perDay, m_actions.rules(), i == m_hover);
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int index = hit(event->position());
        if (index != m_hover) {
            m_hover = index;
            setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
    }
    void leaveEvent(QEvent *) override
    {
        m_hover = -1;
        update();
    }
    void mousePressEvent(QMouseEvent *event) override { m_pressed = hit(event->position()); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int index = hit(event->position());
        if (event->button() == Qt::LeftButton && index >= 0 && index == m_pressed)
            m_actions.requestMonth(m_months[index]);
        m_pressed = -1;
    }

private:
    CalendarActions &m_actions;
    QVariantAnimation *m_entrance = nullptr;
    int m_hover = -1;
    int m_pressed = -1;
};

YearGrid::YearGrid(CalendarActions &actions, QWidget *parent)
    : QScrollArea(parent)
    , m_canvas(new Canvas(actions))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setWidget(m_canvas);
    // setWidget() turns the background on; the grid stands on the calendar's container.
    m_canvas->setAutoFillBackground(false);
}

int YearGrid::columnsFor(qreal width)
{
    // Each further card of at least 210 plus its spacing adds a column.
    return std::max(1, int((width - 2 * margin + spacing) / (minimumCardWidth + spacing)));
}

void YearGrid::setYear(const QList<QDateTime> &months, const QList<Post *> &posts)
{
    m_canvas->setYear(months, posts);
    m_canvas->setMinimumHeight(m_canvas->heightFor(viewport()->width()));
}

QList<QDateTime> YearGrid::months() const
{
    return m_canvas->m_months;
}

int YearGrid::postCount(int month) const
{
    return m_canvas->m_perMonth.value(month);
}

int YearGrid::postsOnDay(const QDateTime &day) const
{
    return m_canvas->m_perDay.value(day.toMSecsSinceEpoch());
}

QRectF YearGrid::cardRect(int month) const
{
    return m_canvas->cardRect(month);
}

void YearGrid::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    m_canvas->setMinimumHeight(m_canvas->heightFor(viewport()->width()));
}

} // namespace vesko
