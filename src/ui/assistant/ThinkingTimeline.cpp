/*
 * Shows the assistant's progress as a spinner beside a column of step rows, with one row for every
 * step up to the current one. setCurrent does all the work. It drops rows past the wanted count
 * and restyles the rows it keeps, ticking the one that was current. It then appends missing rows
 * in step order, each sliding in. Rows sit in m_steps in step order, so the last row is always the
 * current one, and dots() and currentPulse() read from it. A theme change restyles every row by
 * the same rule: all rows but the last are done.
 */
#include "ui/assistant/ThinkingTimeline.h"

#include "ui/assistant/ShimmerDots.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A small arc turning on a brand wash while the assistant works; it turns only while shown.
class TimelineSpinner : public QWidget {
public:
    // One turn runs from 0 to 360 degrees in 900 ms and loops without end (loop count -1). Each
    // new value repaints the widget.
    explicit TimelineSpinner(QWidget *parent)
        : QWidget(parent)
        , m_turn(new QVariantAnimation(this))
    {
        setFixedSize(30, 30);
        m_turn->setStartValue(0.0);
        m_turn->setEndValue(360.0);
        m_turn->setDuration(900);
        m_turn->setLoopCount(-1);
        // qOverload picks the no-argument update(), since QWidget::update is overloaded.
        connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorToken::brandSoft));
        painter.drawEllipse(QRectF(rect()));
        const QColor ink = themeColor(ColorToken::inkMuted);
        // Inset by 9 px on each side, so on the 30 px widget the track and arc form a 12 px circle
        // centred on the wash.
        const QRectF arc = QRectF(rect()).adjusted(9, 9, -9, -9);
        painter.setPen(QPen(withOpacity(ink, 0.2), 1.75));
        painter.drawEllipse(arc);
        painter.setPen(QPen(ink, 1.75, Qt::SolidLine, Qt::RoundCap));
        const qreal angle = m_turn->currentValue().toReal();
        // Qt measures arc angles in sixteenths of a degree. A negative start makes the 90-degree
        // arc move clockwise as the angle grows. At 90 degrees the start is -1440.
        painter.drawArc(arc, int(-angle * 16), 90 * 16);
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // The animation starts on show and stops on hide, so no timer repaints a widget nobody
        // sees.
        m_turn->start();
    }
    void hideEvent(QHideEvent *event) override
    {
        m_turn->stop();
        QWidget::hideEvent(event);
    }

private:
    QVariantAnimation *m_turn;
};

} // namespace

// A round marker: ticked for a finished step, the step's symbol on a brand wash for the current one.
class TimelineMarker : public QWidget {
public:
    TimelineMarker(QString symbol, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
    {
        setFixedSize(22, 22);
    }
    void setDone(bool done)
    {
        m_done = done;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor brand = themeColor(ColorToken::brand);
        painter.setBrush(m_done ? themeColor(ColorToken::success) : withOpacity(brand, 0.15));
        painter.drawEllipse(QRectF(rect()));
        const int side = 10;
        // A done marker draws a white checkmark on the success colour; the current one draws its
        // own symbol in brand on a 15% brand wash. The 10 px pixmap is centred: on the 22 px
        // marker it sits 6 px from each edge.
        const QPixmap symbol = Symbols::pixmap(m_done ? u"checkmark"_s : m_symbol, side,
                                               m_done ? QColor(Qt::white) : brand, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), symbol);
    }

private:
    QString m_symbol;
    bool m_done = false;
};

ThinkingTimeline::ThinkingTimeline(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_spinner = new TimelineSpinner(this);
    layout->addWidget(m_spinner, 0, Qt::AlignTop);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(9);
    layout->addLayout(m_rows);
    layout->addStretch(1);
    m_current = AssistantStep::checking; // so that the first call builds the first row
    // With no rows yet, this call builds the reading row alone, as the current step.
    setCurrent(AssistantStep::reading);
    // A theme change restyles the rows with the same rule setCurrent uses: every row but the last
    // is done.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        for (qsizetype i = 0; i < m_steps.size(); ++i)
            style(m_steps[i], i < m_steps.size() - 1);
    });
}

// Each of the four steps has its own symbol name; any other value gets the fallback below.
QString ThinkingTimeline::symbol(AssistantStep step)
{
    switch (step) {
    case AssistantStep::reading:
        return u"text.magnifyingglass"_s;
    case AssistantStep::dates:
        return u"calendar.badge.clock"_s;
    case AssistantStep::writing:
        return u"pencil.and.scribble"_s;
    case AssistantStep::checking:
        return u"checkmark.shield"_s;
    }
    return u"sparkles"_s;
}

int ThinkingTimeline::rowCount() const
{
    return int(m_steps.size());
}

ShimmerDots *ThinkingTimeline::dots() const
{
    // The last row is the current step. It is null only while no row exists.
    return m_steps.isEmpty() ? nullptr : m_steps.last().dots;
}

MotionPulse *ThinkingTimeline::currentPulse() const
{
    return m_steps.isEmpty() ? nullptr : m_steps.last().pulse;
}

// The marker, title and dots are children of the row widget, so deleting row.widget removes them
// together.
ThinkingTimeline::Row ThinkingTimeline::makeRow(AssistantStep step)
{
    auto *widget = new QWidget(this);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *marker = new TimelineMarker(symbol(step), widget);
    layout->addWidget(marker);
    auto *title = new QLabel(vesko::title(step), widget);
    layout->addWidget(title);
    auto *dots = new ShimmerDots(widget);
    layout->addWidget(dots, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return Row{widget, marker, title, dots, new MotionPulse(marker)};
}

// A done row has normal weight, muted ink, hidden dots and an idle pulse. The current row has
// demibold ink, visible dots and an active pulse.
void ThinkingTimeline::style(Row &row, bool done)
{
    row.marker->setDone(done);
    row.title->setFont(Theme::systemFont(13, done ? QFont::Normal : QFont::DemiBold));
    QPalette palette = row.title->palette();
    palette.setColor(QPalette::WindowText, themeColor(done ? ColorToken::inkMuted : ColorToken::ink));
    row.title->setPalette(palette);
    row.dots->setVisible(!done);
    row.pulse->setActive(!done);
}

void ThinkingTimeline::setCurrent(AssistantStep step)
{
    // Asking again for the step already shown changes nothing once rows exist.
    if (step == m_current && !m_steps.isEmpty())
        return;
    m_current = step;
    // A row is wanted for every step up to and including the current one. A step whose raw value
    // is 2 wants three rows.
    const int wanted = rawValue(step) + 1;
    // A new request starts again from the first step.
    while (m_steps.size() > wanted)
        delete m_steps.takeLast().widget;
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        Row &row = m_steps[i];
        // Rows below the last wanted index are done; the last kept row becomes current again.
        const bool done = i < wanted - 1;
        // This must be read before style() hides the dots. Only the row that was current gets the
        // tick animation, not rows that were already done. isHidden tests the row's own flag, so
        // it works even while the timeline itself is hidden.
        const bool ticked = done && !row.dots->isHidden(); // it was the current step
        style(row, done);
        if (ticked)
            enterWithSpring(row.marker, MotionStart{0, 0, 0.4}, Spring::app);
    }
    // This relies on a step's raw value being its index in m_steps. Steps that already have rows
    // are skipped, and the loop stops at the first step past the current one.
    for (const AssistantStep each : AssistantSteps::allCases()) {
        if (rawValue(each) < m_steps.size())
            continue;
        if (rawValue(each) >= wanted)
            break;
        Row row = makeRow(each);
        style(row, rawValue(each) < wanted - 1);
        m_rows->addWidget(row.widget);
        // A child added after its parent is shown stays hidden until shown explicitly.
        row.widget->show();
        m_steps.append(row);
        enterWithSpring(row.widget, MotionStart::fromEdge(Qt::TopEdge), Spring::gentle);
    }
}

} // namespace vesko
